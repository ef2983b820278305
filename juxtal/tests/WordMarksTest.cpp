// Word marks found in the process agree with GNU diff run on the token files
// of each hunk, over real file pairs: versions of this suite's own sources
// from its history, and a table of small cases where diff's choices matter.
#include <gtest/gtest.h>

#include <cstdio>

#include "TestSupport.h"
#include "juxtal/DiffController.h"
#include "juxtal/DiffItem.h"
#include "juxtal/DiffSet.h"
#include "juxtal/FileSet.h"
#include "juxtal/JuxtalText.h"
#include "juxtal/LineDiff.h"
#include "juxtal/MyTextStorage.h"
#include "juxtal/ProgramRunner.h"
#include "juxtal/TemporaryFiles.h"
#include "plinthar/HVString.h"

using namespace juxtal;

namespace {

// Runs the command through the shell and gathers its standard output. A command that can't start
// gives the same empty string as one that prints nothing, and the exit status is dropped, so
// callers judge by the text alone.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buf[65536];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
  pclose(p);
  return out;
}

// Running totals: one Compared is passed through many compareMarks calls, and firstMismatch keeps
// the text of the first disagreement among them.
struct Compared {
  int hunks = 0, mismatches = 0;
  std::string firstMismatch;
};

// Every hunk of the pair: the marks both ways.
void compareMarks(const std::string& left, const std::string& right, Compared& c) {
  const std::string diff = findProgramOnPath("diff");
  // The views point into left and right, which must outlive them.
  const std::vector<std::string_view> l = splitIntoLines(left), r = splitIntoLines(right);
  // Joins count lines starting at from, and ends each with a newline even if the file's last line
  // had none, so both ways of marking get the same text.
  auto text = [](const std::vector<std::string_view>& lines, int from, int count) {
    std::u16string t;
    for (int i = from; i < from + count; ++i) t += HVUTF16FromUTF8(std::string(lines[static_cast<std::size_t>(i)])) + u"\n";
    return t;
  };
  for (const LineHunk& h : diffLines(l, r)) {
    // A pure insertion or deletion has text on one side only, so there are no words to set against
    // each other.
    if (h.count0 == 0 || h.count1 == 0) continue;
    const std::u16string a = text(l, h.line0, h.count0), b = text(r, h.line1, h.count1);
    DiffItem inProcess, byProgram;
    // The short form finds the marks in the process; the long form is given the diff program, a
    // runner and a directory for its token files.
    inProcess.initMiniDiff(a, b);
    byProgram.initMiniDiff(a, b, diff, ProgramRunner::system(), privateTemporaryDirectory());
    ++c.hunks;
    if (inProcess.boldList1 != byProgram.boldList1 || inProcess.boldList2 != byProgram.boldList2) {
      if (c.mismatches++ == 0) c.firstMismatch = HVUTF8FromUTF16(a) + "----\n" + HVUTF8FromUTF16(b);
    }
  }
}

}  // namespace

TEST(WordMarks, SmallCasesWhereDiffsChoicesShow) {
  if (findProgramOnPath("diff").empty()) GTEST_SKIP() << "no diff";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"int foo = 1;\n", "int barz = 1;\n"},
      {"a b c d e\n", "a c b d e\n"},
      {"x = f(a, b, c);\n", "x = f(b, c, a);\n"},
      {"    return (a + b) * (c + d);\n", "    return a + (b * c) + d;\n"},
      {"one two two two three\n", "one two three three\n"},
      {"( ( ( a ) ) )\n", "( ( a ) )\n"},
      {"if (x) { y(); } else { z(); }\n", "if (x) {\n  y();\n} else {\n  w();\n}\n"},
      {"a.b.c.d\n", "a.c.b.d.e\n"},
      {"the the the cat\n", "the cat the the\n"},
  };
  Compared c;
  for (const auto& [a, b] : cases) compareMarks(a, b, c);
  EXPECT_EQ(c.mismatches, 0) << c.firstMismatch;
  // Each case must give exactly one hunk, even the one where a single line becomes five. Without
  // this check, pairs that gave no hunk would pass with zero mismatches.
  EXPECT_EQ(c.hunks, static_cast<int>(cases.size()));
}

TEST(WordMarks, AgreeWithGnuDiffOnRealFilePairs) {
  if (findProgramOnPath("diff").empty() || findProgramOnPath("git").empty()) GTEST_SKIP() << "needs diff and git";
  const std::string repo = BW_SOURCE_DIR;
  // Pairs of versions of the suite's sources: each commit's file against its parent's.
  const std::string log = run("git -C '" + repo + "' log --format=%H -n 200 -- '*.cpp' '*.h' 2>/dev/null");
  Compared c;
  int pairs = 0;
  for (std::string_view rev : splitIntoLines(log)) {
    // The break in the inner loop leaves only the files of one commit; this test ends the walk
    // over the commits.
    if (pairs >= 150) break;
    const std::string r(rev);
    // A commit without a parent makes git fail on ~1. Its message goes to /dev/null and the output
    // is empty, so the commit adds no pairs.
    const std::string files =
        run("git -C '" + repo + "' diff --name-only " + r + "~1 " + r + " -- '*.cpp' '*.h' 2>/dev/null");
    for (std::string_view f : splitIntoLines(files)) {
      const std::string path(f);
      const std::string before = run("git -C '" + repo + "' show " + r + "~1:'" + path + "' 2>/dev/null");
      const std::string after = run("git -C '" + repo + "' show " + r + ":'" + path + "' 2>/dev/null");
      // An empty side means the file was added or deleted in this commit, or that git failed;
      // neither is a pair to compare.
      if (before.empty() || after.empty() || before == after) continue;
      compareMarks(before, after, c);
      if (++pairs >= 150) break;
    }
  }
  RecordProperty("pairs", pairs);
  RecordProperty("hunks", c.hunks);
  // A shallow clone has little history, so the test is skipped there instead of failing on the
  // hunk count below.
  if (pairs < 5) GTEST_SKIP() << "the history holds too few file pairs (" << pairs << ")";
  EXPECT_EQ(c.mismatches, 0) << c.mismatches << " of " << c.hunks << " hunks differ; the first:\n" << c.firstMismatch;
  EXPECT_GT(c.hunks, 100);
}

TEST(WordMarks, HunksOfLinesAgreeWithGnuDiff) {
  if (findProgramOnPath("diff").empty()) GTEST_SKIP() << "no diff";
  jxtest::TempDir dir;
  // The line search itself, on two versions of a long file: the hunks diff
  // reports are the ones found here.
  std::string a, b;
  // The three periods put the edits at changing distances, and now and then together. At i = 749
  // (749 % 31 = 5 and 749 % 53 = 7) b gains an inserted line and loses the original, which makes a
  // change hunk; at i = 5 there is only an insertion and at i = 7 only a deletion.
  for (int i = 0; i < 3000; ++i) {
    a += "line " + std::to_string(i % 97) + " of " + std::to_string(i / 7) + "\n";
    if (i % 31 == 5) b += "inserted " + std::to_string(i) + "\n";
    if (i % 53 != 7) b += "line " + std::to_string(i % 97) + " of " + std::to_string(i / 7) + "\n";
    if (i % 41 == 3) b += "}\n";
  }
  const std::string pa = dir.write("a", a), pb = dir.write("b", b);
  const std::string normal = run("LC_ALL=C diff '" + pa + "' '" + pb + "'");
  std::string mine;
  // Writes a range as diff's normal format does, counting from 1. An empty side names the line
  // before the gap, whose number from 1 equals the index from 0 of the line after it. With from =
  // 4, a count of 0 gives "4", 1 gives "5" and 3 gives "5,7".
  auto range = [](int from, int count) {
    if (count == 0) return std::to_string(from);
    if (count == 1) return std::to_string(from + 1);
    return std::to_string(from + 1) + "," + std::to_string(from + count);
  };
  for (const LineHunk& h : diffLines(splitIntoLines(a), splitIntoLines(b))) {
    const char op = h.count0 == 0 ? 'a' : h.count1 == 0 ? 'd' : 'c';
    mine += range(h.line0, h.count0) + op + range(h.line1, h.count1) + "\n";
  }
  std::string headers;
  // Only the hunk headers start with a digit in normal format; the lines of text start with "<" or
  // ">", and the separator with "-".
  for (std::string_view line : splitIntoLines(normal))
    if (!line.empty() && line[0] >= '0' && line[0] <= '9') headers += std::string(line) + "\n";
  EXPECT_EQ(mine, headers);
}

TEST(WordMarks, FilesInEveryEncodingGiveTheMarksOfTheirText) {
  if (findProgramOnPath("diff").empty()) GTEST_SKIP() << "no diff";
  jxtest::TempDir dir;
  DiffController controller;
  // UTF-16 holds zero bytes: the user proceeds anyway.
  jxtest::AlertRecorder alerts;
  alerts.answers = {HVAlertOtherReturn, HVAlertOtherReturn, HVAlertOtherReturn};
  struct Case {
    std::string name, left, right;
  };
  const std::string body = "same line\nanother same line\n";
  // The UTF-16 strings are given their length, 10, because their zero bytes would end a plain
  // literal. They are written in two pieces so that the "a" is not read as part of the hex escape
  // before it.
  for (const Case& c : std::vector<Case>{
           {"utf-8 with a mark", "\xEF\xBB\xBFint caf\xC3\xA9 = 1;\n" + body, "\xEF\xBB\xBFint caf\xC3\xA9 = 2;\n" + body},
           {"latin-1", body + "a caf\xE9 here\n" + body + body, body + "a th\xE9 here\n" + body + body},
           {"utf-16", std::string("\xFF\xFE" "a\0 \0b\0\n\0", 10), std::string("\xFF\xFE" "a\0 \0c\0\n\0", 10)}}) {
    const std::string a = dir.write("a", c.left), b = dir.write("b", c.right);
    DiffSet set(controller);
    HVValue s = dictionaryForFiles(a, b, std::nullopt, std::nullopt, "");
    ASSERT_TRUE(set.initFromFileSet(s)) << c.name;
    ASSERT_EQ(set.count(), 1u) << c.name;
    const DiffItem& d = set.diffAt(0);
    // The same hunk's marks from the texts decoded whole.
    MyTextStorage l(decodeText(c.left)), r(decodeText(c.right));
    DiffItem expected;
    // The item holds only the left line number; the set works out the matching right one. Both
    // count lines in the whole decoded text.
    expected.initMiniDiff(l.textOfLines(d.lineNumberTrue(), d.numLines()),
                          r.textOfLines(set.computeRightLineNumberFor(d), d.numAddLines));
    EXPECT_TRUE(d.boldsKnown) << c.name;
    EXPECT_EQ(d.boldList1, expected.boldList1) << c.name;
    EXPECT_EQ(d.boldList2, expected.boldList2) << c.name;
    // Two empty lists would also be equal, so the marks must exist for the comparisons above to
    // mean something.
    EXPECT_FALSE(d.boldList1.empty()) << c.name;
  }
}
