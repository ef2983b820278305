/*
 * Runs the built stubhead program in a scratch directory and checks both what it prints and what
 * it leaves on disk. The fixture lays out three headers and an output tree without files before
 * each test, and generated headers are compared with the line importOf builds from the resolved
 * root. Other tests put stale files, symbolic links or awkward names in the way and check that
 * their targets and the real headers survive. The tool stops at its first failing header, so
 * argument order decides which files exist after an error.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "tools/testkit/ToolRun.h"

using toolkit::readFile;
using toolkit::runTool;
using toolkit::ScratchDir;
namespace fs = std::filesystem;

namespace {

class Stubhead : public ::testing::Test {
 protected:
  void SetUp() override {
    // The tool builds its import lines from getcwd, which answers a path free of symbolic links. A
    // temporary directory reached through a link would not match them unless it is resolved here
    // too.
    root = fs::canonical(dir.path()).string();
    dir.write("a.h", "int a;\n");
    dir.write("sub/b.h", "int b;\n");
    dir.write("inc/c.h", "int c;\n");
    // The tool creates files but no directories, so "sub" must exist under "out" before "sub/b.h"
    // can be written there.
    fs::create_directories(dir / "out/sub");
  }
  std::string importOf(const std::string& path) const { return "#import \"" + path + "\"\n"; }

  ScratchDir dir;
  std::string root;
};

TEST_F(Stubhead, FewerThanTwoArgumentsDoNothing) {
  for (auto args : {std::vector<std::string>{}, std::vector<std::string>{"a.h"}}) {
    auto r = runTool("stubhead", args, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
  }
  EXPECT_FALSE(fs::exists(dir / "out/a.h"));
}

// A relative header keeps its subdirectory below the destination, while an absolute one keeps only
// its last component: root + "/inc/c.h" lands in "out/c.h".
TEST_F(Stubhead, WritesForwardingHeaders) {
  auto r = runTool("stubhead", {"a.h", "sub/b.h", root + "/inc/c.h", "out"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out + r.err, "");
  EXPECT_EQ(readFile(dir / "out/a.h"), importOf(root + "/a.h"));
  EXPECT_EQ(readFile(dir / "out/sub/b.h"), importOf(root + "/sub/b.h"));
  EXPECT_EQ(readFile(dir / "out/c.h"), importOf(root + "/inc/c.h"));
}

TEST_F(Stubhead, SecondRunRewritesNothing) {
  ASSERT_EQ(runTool("stubhead", {"a.h", "sub/b.h", "out"}, dir.path()).status, 0);
  // A time far in the past makes any rewrite show, since writing would set it to the present.
  toolkit::setMtime(dir / "out/a.h", 1000000);
  toolkit::setMtime(dir / "out/sub/b.h", 1000000);
  // A forwarding header whose first line is right counts as up to date
  // whatever follows it.
  toolkit::writeFile(dir / "out/sub/b.h", importOf(root + "/sub/b.h") + "// kept\n");
  // Set again because the write just above has moved the time to now.
  toolkit::setMtime(dir / "out/sub/b.h", 1000000);
  ASSERT_EQ(runTool("stubhead", {"a.h", "sub/b.h", "out"}, dir.path()).status, 0);
  EXPECT_EQ(toolkit::mtimeOf(dir / "out/a.h"), 1000000);
  EXPECT_EQ(toolkit::mtimeOf(dir / "out/sub/b.h"), 1000000);
  EXPECT_EQ(readFile(dir / "out/sub/b.h"), importOf(root + "/sub/b.h") + "// kept\n");
}

TEST_F(Stubhead, StaleHeaderIsRewritten) {
  // Each entry has "more" and a line feed added, so the empty one gives a first line of "more" and
  // the ten-character one gives #import "/more. The last is the right line without its line feed,
  // so "more" runs on from it and the line no longer matches.
  const std::string stale[] = {"#import \"/elsewhere/a.h\"\n", "", importOf(root + "/a.h").substr(0, 10),
                               "#import \"" + root + "/a.h\""};
  for (const std::string& old : stale) {
    toolkit::writeFile(dir / "out/a.h", old + "more\n");
    ASSERT_EQ(runTool("stubhead", {"a.h", "out"}, dir.path()).status, 0);
    EXPECT_EQ(readFile(dir / "out/a.h"), importOf(root + "/a.h")) << old;
  }
}

TEST_F(Stubhead, SymbolicLinkIsReplacedNotWrittenThrough) {
  // One link to an unrelated file, one to a file that already holds the
  // right line: both become plain files and neither target changes.
  dir.write("victim", "precious\n");
  // Read through the link, this content would count as up to date and the link would stay; the
  // tool must refuse to follow it when reading as well as when writing.
  dir.write("lookalike", importOf(root + "/sub/b.h"));
  fs::create_symlink(dir / "victim", dir / "out/a.h");
  fs::create_symlink(dir / "lookalike", dir / "out/sub/b.h");
  auto r = runTool("stubhead", {"a.h", "sub/b.h", "out"}, dir.path());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_FALSE(fs::is_symlink(dir / "out/a.h"));
  EXPECT_FALSE(fs::is_symlink(dir / "out/sub/b.h"));
  EXPECT_EQ(readFile(dir / "out/a.h"), importOf(root + "/a.h"));
  EXPECT_EQ(readFile(dir / "out/sub/b.h"), importOf(root + "/sub/b.h"));
  EXPECT_EQ(readFile(dir / "victim"), "precious\n");
  EXPECT_EQ(readFile(dir / "lookalike"), importOf(root + "/sub/b.h"));
}

TEST_F(Stubhead, Errors) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
    // Whether out/a.h exists after the failed run: headers are handled in order, so one named
    // before the missing header has already been written.
    bool aWritten;
  } cases[] = {
      {{"missing.h", "a.h", "out"}, root + "/missing.h: No such file or directory\n", false},
      {{"a.h", "missing.h", "out"}, root + "/missing.h: No such file or directory\n", true},
      // A drive path counts as absolute: it is not joined to the working directory.
      {{"C:/x/a.h", "out"}, "C:/x/a.h: No such file or directory\n", false},
      {{"a.h", "nowhere"}, "nowhere/a.h: No such file or directory\n", false},
  };
  for (const Case& c : cases) {
    // Clears what an earlier case wrote, so that aWritten speaks of this run alone.
    fs::remove(dir / "out/a.h");
    auto r = runTool("stubhead", c.args, dir.path());
    EXPECT_EQ(r.status, 1) << c.err;
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(fs::exists(dir / "out/a.h"), c.aWritten) << c.err;
  }
}

TEST_F(Stubhead, RefusesToWriteOutsideTheDestinationOrOverTheSource) {
  dir.write("src/a.h", "int real;\n");
  dir.write("src/q\"x.h", "int q;\n");
  dir.write("src/nl\n#error x.h", "int n;\n");
  dir.write("src/inner/i.h", "int inner;\n");
  // The tool looks for the source before it checks the destination, so "sub" must exist for
  // "sub/../../src/a.h" to resolve. Its depth then runs 1, 0, -1 and is refused at the second
  // "..".
  fs::create_directories(dir / "src/sub");
  fs::create_directories(dir / "dst");
  // "inner/i.h" holds no "..", so only resolving the output's parent shows that it leads out of
  // "dst" and back into "src".
  fs::create_directory_symlink(dir / "src/inner", dir / "dst/inner");
  struct Case {
    // Relative to the scratch directory; the tool starts there, so "../dst" is seen from "src".
    std::string cwd;
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {"src", {"../src/a.h", "../dst"}, "stubhead: ../src/a.h: the forwarding header would lie outside ../dst\n"},
      {"src", {"sub/../../src/a.h", "../dst"},
       "stubhead: sub/../../src/a.h: the forwarding header would lie outside ../dst\n"},
      {"src", {"inner/i.h", "../dst"}, "stubhead: inner/i.h: the forwarding header would lie outside ../dst\n"},
      {"src", {"a.h", "."}, "stubhead: a.h: the forwarding header would replace the header itself\n"},
      {".", {root + "/src/a.h", root + "/src"},
       "stubhead: " + root + "/src/a.h: the forwarding header would replace the header itself\n"},
      {"src", {"q\"x.h", "../dst"}, "stubhead: q\"x.h: the header's path holds a quote or a line end\n"},
      {"src", {"nl\n#error x.h", "../dst"},
       "stubhead: nl\n#error x.h: the header's path holds a quote or a line end\n"},
  };
  for (const Case& c : cases) {
    auto r = runTool("stubhead", c.args, dir / c.cwd);
    EXPECT_EQ(r.status, 1) << c.args[0];
    EXPECT_EQ(r.err, c.err);
    // Checked after each case, as several of the outputs would land on this very file.
    EXPECT_EQ(readFile(dir / "src/a.h"), "int real;\n") << c.args[0];
  }
  EXPECT_EQ(readFile(dir / "src/inner/i.h"), "int inner;\n");
  // The one entry is the "inner" link made above, so no refused run left a file behind.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir / "dst"), fs::directory_iterator()), 1);
  // A header in a subdirectory of the destination is still written there.
  auto r = runTool("stubhead", {"a.h", "../dst"}, dir / "src");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(readFile(dir / "dst/a.h"), importOf(root + "/src/a.h"));
}

}  // namespace
