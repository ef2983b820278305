/*
 * Runs freshlist on a scratch tree whose modification times are set by hand and compares what it
 * prints. The reference files are all dated 2000, so entries at 1000 are older, those at 3000
 * newer and one is exactly as old. A case therefore tests either the build type in the reference
 * file or the times in the tree. A new entry needs a time of its own, or it counts as just
 * changed.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tools/testkit/ToolRun.h"

using toolkit::runTool;
using toolkit::ScratchDir;
namespace fs = std::filesystem;

namespace {

class Freshlist : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string longType(300, 't');
    const std::pair<std::string, std::string> files[] = {
        {"ref", "debug\nmore\n"}, {"refnonl", "debug"}, {"refempty", ""}, {"refblank", "\n"},
        {"reflong", longType + "\n"}, {"a", ""}, {"b", ""}, {"same", ""},
        {"d/x", ""}, {"d/sub/y", ""}, {"d2/sub/y", ""}, {"d2/old", ""}, {"dhid/.hidden", ""},
        {"dots/...", ""},
    };
    for (const auto& [name, text] : files) dir.write(name, text);
    // ln points to a file that is newer than the reference, dangling to nothing.
    fs::create_symlink("b", dir / "ln");
    fs::create_symlink("gone", dir / "dangling");
    // Times last, from the leaves up: writing an entry touches its directory.
    const std::pair<const char*, long> times[] = {
        {"ref", 2000}, {"refnonl", 2000}, {"refempty", 2000}, {"refblank", 2000}, {"reflong", 2000},
        {"a", 1000}, {"b", 3000}, {"same", 2000}, {"ln", 1000}, {"dangling", 1000},
        {"d/x", 1000}, {"d/sub/y", 1000}, {"d/sub", 1000}, {"d", 1000},
        {"d2/sub/y", 3000}, {"d2/old", 1000}, {"d2/sub", 1000}, {"d2", 1000},
        {"dhid/.hidden", 3000}, {"dhid", 1000}, {"dots/...", 3000}, {"dots", 1000},
    };
    // The time must be set on a link itself. Following ln would set b back to 1000, and dangling
    // has no target to set.
    for (auto [name, t] : times) toolkit::setMtime(dir / name, t);
  }
  ScratchDir dir;
};

TEST_F(Freshlist, Table) {
  const std::string longType(300, 't');
  // Files are listed when newer than the reference, so equal times don't count. An unreadable
  // reference, another build type or an empty one lists everything. In d2 only the deepest file is
  // new, which shows that the search goes down through older directories.
  struct Case {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"ref", "debug", "a", "b"}, "b \n"},
      {{"ref", "release", "a", "b"}, "a b \n"},
      {{"missing-ref", "debug", "a", "b"}, "a b \n"},
      {{"refempty", "debug", "a"}, "a \n"},
      {{"refblank", "", "a"}, "a \n"},
      // A first line without a line feed is still the whole build type.
      {{"refnonl", "debug", "a", "b"}, "b \n"},
      {{"reflong", longType, "a", "b"}, "b \n"},
      {{"ref", "debug", "same"}, "\n"},
      {{"ref", "debug", "missing"}, "missing \n"},
      {{"ref", "debug", "d"}, "\n"},
      {{"ref", "debug", "d2", "a"}, "d2 \n"},
      // Every entry but "." and ".." is looked at, dot files included.
      {{"ref", "debug", "dhid"}, "dhid \n"},
      {{"ref", "debug", "dots"}, "dots \n"},
      // Links are judged by their own time, never followed.
      {{"ref", "debug", "ln", "dangling"}, "\n"},
      {{"ref"}, "\n"},
      {{"ref", "debug"}, "\n"},
      {{"missing-ref", "debug"}, "\n"},
  };
  for (const auto& c : cases) {
    std::string label;
    // Cut to 20 characters so that the 300-character build type doesn't flood a failure message.
    for (auto& a : c.args) label += a.substr(0, 20) + " ";
    auto r = runTool("freshlist", c.args, dir.path());
    EXPECT_EQ(r.status, 0) << label;
    EXPECT_EQ(r.out, c.out) << label;
    EXPECT_EQ(r.err, "") << label;
  }
}

TEST_F(Freshlist, Usage) {
  auto r = runTool("freshlist", {}, dir.path());
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "Usage: freshlist <referenceFile> <buildtype> [file1 ... fileN]\n"
            "          (note: <referenceFile> must contain <buildtype> for no changes to be identified)\n");
}

}  // namespace

TEST_F(Freshlist, OutputLostOnAFullDiskFails) {
  toolkit::RunOptions full;
  full.stdoutPath = "/dev/full";
  // Neither a.c nor b.c exists, so both count as changed and there is text to lose.
  auto r = runTool("freshlist", {"ref", "debug", "a.c", "b.c"}, dir.path(), full);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "freshlist: cannot write standard output: No space left on device\n");
}
