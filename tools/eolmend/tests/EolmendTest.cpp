/*
 * Tests the conversion at two levels: the built eolmend program on real files, and CrLfFilter
 * directly for control over where the input is cut. The program tests also check that the input
 * file stays as it was and that failures give status 1 with a message.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "CrLfFilter.h"
#include "tools/testkit/ToolRun.h"

using toolkit::runTool;
using toolkit::ScratchDir;

namespace {

// The texts are std::string because one case holds a NUL byte, where a plain C string would end.
struct Case {
  const char* label;
  std::string input;
  std::string output;
};

TEST(Eolmend, ConvertsOnlyCrLfPairs) {
  const Case cases[] = {
      {"pairs", "a\r\nb\r\n", "a\nb\n"},
      {"last line ends in CR-LF", "one\r\ntwo\r\n", "one\ntwo\n"},
      {"CR CR LF keeps the first CR", "x\r\r\ny", "x\r\ny"},
      {"lone CR in the middle", "a\rb", "a\rb"},
      {"CR at end of file", "a\r", "a\r"},
      {"only a CR", "\r", "\r"},
      {"LF CR stays", "\n\r", "\n\r"},
      {"plain LF", "a\nb", "a\nb"},
      {"empty", "", ""},
      {"NUL bytes pass", std::string("a\0\r\nb", 5), std::string("a\0\nb", 4)},
  };
  ScratchDir dir;
  for (const Case& c : cases) {
    dir.write("in.txt", c.input);
    auto r = runTool("eolmend", {"in.txt"}, dir.path());
    EXPECT_EQ(r.status, 0) << c.label;
    EXPECT_EQ(r.out, c.output) << c.label;
    EXPECT_EQ(r.err, "") << c.label;
    EXPECT_EQ(toolkit::readFile(dir / "in.txt"), c.input) << c.label << ": the file was changed";
  }
}

TEST(Eolmend, Failures) {
  ScratchDir dir;
  // A directory can be opened for reading, so the tool has to refuse it by its file type.
  std::filesystem::create_directory(dir / "adir");
  struct Fail {
    std::vector<std::string> args;
    std::string message;
  } fails[] = {
      {{}, "no file specified\n"},
      {{"missing.txt"}, "unable to eolmend file missing.txt\n"},
      {{"adir"}, "unable to eolmend file adir\n"},
  };
  for (const Fail& f : fails) {
    auto r = runTool("eolmend", f.args, dir.path());
    EXPECT_EQ(r.status, 1) << f.message;
    EXPECT_EQ(r.out, "");
    // Only the end of the log line is compared, which leaves room for a prefix. The size check
    // keeps the subtraction below from wrapping.
    ASSERT_GE(r.err.size(), f.message.size());
    EXPECT_EQ(r.err.substr(r.err.size() - f.message.size()), f.message);
  }
}

TEST(Eolmend, ExtraArgumentsAreIgnored) {
  ScratchDir dir;
  dir.write("a", "1\r\n");
  // The second name does not exist, so success shows that it was never opened.
  auto r = runTool("eolmend", {"a", "missing"}, dir.path());
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "1\n");
}

TEST(Eolmend, AFailedWriteIsNotSuccess) {
  ScratchDir dir;
  // At 200002 bytes the file is longer than three of the tool's 65536-byte pieces.
  dir.write("a", std::string(200000, 'x') + "\r\n");
  std::string cmd = "cd '" + dir.path().string() + "' && '" + toolkit::toolPath("eolmend").string() +
                    "' a > /dev/full 2> err";
  int status = std::system(cmd.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(toolkit::readFile(dir / "err").find("raised: "), std::string::npos);
  EXPECT_NE(toolkit::readFile(dir / "err").find("; trying to process file: a"), std::string::npos);
}

// Ten megabytes in a cycle of odd length, so that CR-LF pairs and lone CRs
// fall across every boundary of the pieces the tool reads.
TEST(Eolmend, LargeFile) {
  // The cycle has 9 bytes and 65536 leaves 7 when divided by 9, so with full reads each piece
  // starts 7 places further on in the cycle. Nine pieces in a row thus start at all nine places.
  const std::string cycle = "x\r\ny\r\r\nz\r";
  const std::string expectedCycle = "x\ny\r\nz\r";
  std::string input, expected;
  const std::size_t count = (10u << 20) / cycle.size() + 1;
  input.reserve(count * cycle.size());
  expected.reserve(count * expectedCycle.size());
  for (std::size_t i = 0; i < count; ++i) {
    input += cycle;
    expected += expectedCycle;
  }
  // The closing CR-LF pair leaves the last cycle's lone CR in place.
  input += "\r\n";
  expected += "\n";
  ScratchDir dir;
  dir.write("big.txt", input);
  auto r = runTool("eolmend", {"big.txt"}, dir.path());
  EXPECT_EQ(r.status, 0);
  ASSERT_EQ(r.out.size(), expected.size());
  // A plain comparison keeps a failure from printing both ten-megabyte texts.
  EXPECT_TRUE(r.out == expected);
}

TEST(CrLfFilter, AnySplitGivesTheSameResult) {
  const std::string input = "a\r\n\r\r\nb\r\rc\r\n\r";
  std::string whole;
  CrLfFilter f;
  f.feed(input, whole);
  f.finish(whole);
  // Checked against a literal first, because the loop below uses this result as its measure.
  EXPECT_EQ(whole, "a\n\r\nb\r\rc\n\r");
  // The first and last cuts leave one piece empty, which must not disturb a held CR.
  for (std::size_t cut = 0; cut <= input.size(); ++cut) {
    std::string out;
    CrLfFilter g;
    g.feed(std::string_view(input).substr(0, cut), out);
    g.feed(std::string_view(input).substr(cut), out);
    g.finish(out);
    EXPECT_EQ(out, whole) << "cut at " << cut;
  }
}

}  // namespace
