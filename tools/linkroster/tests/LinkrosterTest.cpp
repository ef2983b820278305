/*
 * Runs the built linkroster as a separate process in a scratch directory and compares its exit
 * status, both output streams and the files it leaves. A table covers how names are chosen,
 * ordered and stripped. The later tests cover the output file: how it replaces an old list, what
 * happens when writing fails or the run is killed, and that a very long line is handled in bounded
 * time.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tools/testkit/ToolRun.h"

using toolkit::readFile;
using toolkit::runTool;
using toolkit::ScratchDir;
namespace fs = std::filesystem;

namespace {

// Spelled out again rather than shared with the tool, so a change to its usage text must be made
// here too.
const std::string kUsage =
    "Usage: linkroster file1.o file2.o ... list1.ofileList list2.ofileList ... [-o ofileList] "
    "[-removePrefix <prefix>] [-inDirectory <ofileDir>]\n";

// A line longer than any reading piece, with the prefix again where a piece
// of 1023 bytes would begin.
const std::string kLongLine = "obj/" + std::string(1019, 'x') + "obj/tail.o\n";

class Linkroster : public ::testing::Test {
 protected:
  void SetUp() override {
    dir.write("l1.ofileList", "obj/b.o\n./obj/c.o\nobj/obj/d.o\n");
    // No line feed at the end, on purpose: the tool must add one, or the next name would join this
    // one.
    dir.write("l2.ofileList", "last.o");
    dir.write("long.ofileList", kLongLine);
  }
  ScratchDir dir;
};

// The prefix "./obj/" is also tried as "obj/", and each comes off as often as it repeats, so
// obj/obj/d.o becomes d.o. It comes off the start only, which is why y/x/b.o keeps its x/. Options
// are known by their first letter, so -rm acts as -removePrefix. The directory goes on before
// prefixes come off: a.o becomes build/a.o and then a.o again. Lines from lists do not get the
// directory.
TEST_F(Linkroster, Table) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  } cases[] = {
      {{"-removePrefix", "./obj/", "./obj/a.o", "l1.ofileList"}, "a.o\nb.o\nc.o\nd.o\n", ""},
      {{"-r", "x/", "x/x/x/a.o", "y/x/b.o"}, "a.o\ny/x/b.o\n", ""},
      {{"-rm", "obj/", "obj/a.o"}, "a.o\n", ""},
      {{"-inDirectory", "build", "-removePrefix", "build/", "a.o", "l1.ofileList"},
       "a.o\nobj/b.o\n./obj/c.o\nobj/obj/d.o\n", ""},
      {{"-i", "build", "a.o", "sub/b.o"}, "build/a.o\nbuild/sub/b.o\n", ""},
      // Object files come first, then the lists, each in the order given.
      {{"l2.ofileList", "z.o", "l1.ofileList", "y.o"}, "z.o\ny.o\nlast.o\nobj/b.o\n./obj/c.o\nobj/obj/d.o\n", ""},
      {{"l2.ofileList", "l2.ofileList"}, "last.o\nlast.o\n", ""},
      {{"-r", "obj/", "long.ofileList"}, kLongLine.substr(4), ""},
      {{"a.o", "readme", "notes.txt", "x.o.bak", "b.o"}, "a.o\nb.o\n",
       "linkroster: readme is not a .o or .ofileList.  Ignoring....\n"
       "linkroster: notes.txt is not a .o or .ofileList.  Ignoring....\n"
       "linkroster: x.o.bak is not a .o or .ofileList.  Ignoring....\n"},
      {{"gone.ofileList", "a.o"}, "a.o\n", "linkroster: gone.ofileList cannot be read.  Ignoring....\n"},
      // An option without its value at the end is ignored.
      {{"a.o", "-o"}, "a.o\n", ""},
      {{"a.o", "-removePrefix"}, "a.o\n", ""},
      {{"-removePrefix", "", "a.o"}, "a.o\n", ""},
      {{"readme"}, "", "linkroster: readme is not a .o or .ofileList.  Ignoring....\n"},
  };
  for (const auto& c : cases) {
    std::string label;
    for (auto& a : c.args) label += a + " ";
    auto r = runTool("linkroster", c.args, dir.path());
    // Every row expects 0: names of the wrong kind and unreadable lists are reported and skipped,
    // not treated as failures.
    EXPECT_EQ(r.status, 0) << label;
    EXPECT_EQ(r.out, c.out) << label;
    EXPECT_EQ(r.err, c.err) << label;
  }
}

TEST_F(Linkroster, UsageErrors) {
  // No arguments at all, two unknown options, and a lone "-", which counts as an option and not as
  // standard input.
  const std::vector<std::string> cases[] = {{}, {"-x", "a.o"}, {"a.o", "-"}, {"-verbose"}};
  for (const auto& args : cases) {
    auto r = runTool("linkroster", args, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, kUsage);
  }
}

TEST_F(Linkroster, OutputFile) {
  dir.write("victim", "keep\n");
  // The tool's stat follows the link to a regular file, so it writes a temporary and renames that
  // over the name out.ofileList. The rename replaces the link itself and leaves victim alone.
  fs::create_symlink("victim", dir / "out.ofileList");
  auto r = runTool("linkroster", {"-o", "out.ofileList", "a.o", "l2.ofileList"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_FALSE(fs::is_symlink(dir / "out.ofileList"));
  EXPECT_EQ(readFile(dir / "out.ofileList"), "a.o\nlast.o\n");
  EXPECT_EQ(readFile(dir / "victim"), "keep\n");

  r = runTool("linkroster", {"-o", "out.ofileList", "b.o"}, dir.path());
  // The new list replaces the old one whole; nothing of the two earlier lines remains.
  EXPECT_EQ(readFile(dir / "out.ofileList"), "b.o\n");

  r = runTool("linkroster", {"a.o", "-o", "nodir/x.ofileList"}, dir.path());
  EXPECT_EQ(r.status, 1);
  // The output is opened before any name is written, so a.o does not end up on standard output
  // instead.
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "linkroster: Couldn't open output file nodir/x.ofileList (No such file or directory)\n");
}

TEST_F(Linkroster, AReplacedListKeepsItsModeAndADeviceIsWrittenInPlace) {
  dir.write("out.ofileList", "old.o\n");
  // Mode 0600 is not what a new list would usually get: with a umask of 022 that is 0644. The mode
  // must therefore come from the old file.
  fs::permissions(dir / "out.ofileList", fs::perms::owner_read | fs::perms::owner_write);
  auto r = runTool("linkroster", {"-o", "out.ofileList", "a.o"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(dir / "out.ofileList"), "a.o\n");
  EXPECT_EQ(fs::status(dir / "out.ofileList").permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  // A full disk is an error, and the device stays a device.
  r = runTool("linkroster", {"a.o", "-o", "/dev/full"}, dir.path());
  // The few bytes fit the stdio buffer, so the error shows only when finish flushes it. A device
  // is not a regular file and is opened directly, with no rename that could replace it.
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "linkroster: Couldn't write /dev/full (No space left on device)\n");
  EXPECT_TRUE(fs::is_character_file("/dev/full"));
  toolkit::RunOptions full;
  full.stdoutPath = "/dev/full";
  r = runTool("linkroster", {"a.o", "l1.ofileList"}, dir.path(), full);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "linkroster: Couldn't write standard output (No space left on device)\n");
  // Nothing is left beside the target.
  size_t entries = 0;
  // A temporary would be named out.ofileList. plus six characters and would be counted too, so 1
  // means that only the target is there.
  for (const auto& e : fs::directory_iterator(dir.path())) entries += e.path().filename().string().rfind("out.", 0) == 0;
  EXPECT_EQ(entries, 1u);
}

TEST_F(Linkroster, AKilledRunLeavesTheOldListWhole) {
  std::string big, stripped;
  for (int i = 0; i < 3000000; ++i) {
    big += "obj/" + std::to_string(i) + ".o\n";
    stripped += std::to_string(i) + ".o\n";
  }
  dir.write("big.ofileList", big);
  const std::string old = "old.o\n";
  int killed = 0;
  for (int attempt = 0; attempt < 5; ++attempt) {
    // Written anew each time, because a run that finished before the kill has replaced it.
    dir.write("out.ofileList", old);
    const pid_t pid = toolkit::startTool("linkroster", {"-r", "obj/", "big.ofileList", "-o", "out.ofileList"},
                                         dir.path());
    // The kill comes after 20, 50, 80, 110 and 140 ms, to catch the tool at different points of
    // its work.
    usleep(useconds_t(20000 + attempt * 30000));
    ::kill(pid, SIGKILL);
    killed += WIFSIGNALED(toolkit::waitTool(pid));
    const std::string now = readFile(dir / "out.ofileList");
    // The rename is the only step that changes the target, so a reader finds the old list or the
    // complete new one, never a part.
    EXPECT_TRUE(now == old || now == stripped) << "attempt " << attempt << ": " << now.size() << " bytes";
  }
  // If no run was really killed, the checks above would have shown nothing about interruption.
  EXPECT_GT(killed, 0) << "every run ended before it was killed";
}

TEST_F(Linkroster, PrefixesComeOffALongLineInLinearTime) {
  // 4 M copies of the prefix: taking them off one at a time would move
  // the rest of the line each time and not end in any reasonable time.
  std::string line;
  // Three bytes each, so the line is 12 MiB of prefixes before z.o.
  for (int i = 0; i < 4 * 1024 * 1024; ++i) line += "ab/";
  dir.write("huge.ofileList", line + "z.o\n");
  toolkit::RunOptions bounded;
  // The limit is what tells one pass over the line from repeated erasing, as both would give the
  // same output.
  bounded.timeoutSeconds = 30;
  auto r = runTool("linkroster", {"-r", "ab/", "huge.ofileList"}, dir.path(), bounded);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "z.o\n");
}

}  // namespace
