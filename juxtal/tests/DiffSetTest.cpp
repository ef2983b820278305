/*
 * Compares real files in a temporary directory through DiffSet, mostly with the installed diff and
 * diff3, and checks merges, line arithmetic, alerts, word marks and context diffs. A test builds a
 * file set with pairSet, hands it to initFromFileSet, then sets merge states on the hunks and
 * reads mergeString or the line numbers. Where a comparison asks a question, an AlertRecorder made
 * beforehand supplies the answer and keeps the message. ScriptedRunner and FakeWindow stand in for
 * the programs and for the window.
 */
#include <gtest/gtest.h>

#include <random>

#include "TestSupport.h"
#include "juxtal/ComparisonWindow.h"
#include "juxtal/DiffController.h"
#include "juxtal/DiffSet.h"
#include "juxtal/FileSet.h"
#include "juxtal/JuxtalText.h"
#include "plinthar/HVException.h"

using namespace juxtal;
using jxtest::AlertRecorder;
using jxtest::TempDir;

namespace {

// The key set here turns word marks off, so tests about hunks do not depend on them; WordMarks
// erases it again. An empty x means a comparison without an ancestor.
HVValue pairSet(const std::string& a, const std::string& b, const std::string& x = "") {
  HVValue set = DiffController::dictionaryForFileA(a, b, x, std::string(), std::nullopt);
  set.set(keys::kNoMiniDiffs, "TRUE");
  return set;
}

// A merge ends its last line even where the chosen file does not, so the expected text gets the
// newline too. An empty file stays empty.
std::string withFinalNewline(std::string s) {
  if (!s.empty() && s.back() != '\n') s += '\n';
  return s;
}

// Lines drawn from a small alphabet so that pairs share much and differ often.
std::string randomText(std::mt19937& rng, bool allowNoFinalNewline) {
  // "." and ".." are in the pool because a lone period ends a text block in an ed script, so diff
  // has to escape such lines and the parser has to restore them.
  static const char* const pool[] = {"a", "b", "c", ".", "..", "d e", "", "x\ty"};
  // pick reaches 8, one past the pool's last index of 7.
  std::uniform_int_distribution<int> lines(0, 12), pick(0, 8), coin(0, 3);
  std::string s;
  const int n = lines(rng);
  for (int i = 0; i < n; ++i) {
    const int k = pick(rng);
    // 8 stands for a line with a NUL inside. Its explicit length of 4 keeps the two letters after
    // the NUL, which a plain literal would lose.
    if (k == 8)
      s += std::string("n\0ul", 4);
    else
      s += pool[k];
    s += '\n';
  }
  // About one text in four loses its final newline. If its last line was empty the text still ends
  // in a newline afterwards: "a\n\n" becomes "a\n".
  if (allowNoFinalNewline && !s.empty() && coin(rng) == 0) s.pop_back();
  return s;
}

// The framework builds a new fixture for each test, so settings made on the controller do not
// reach the next one.
class DiffSetTest : public ::testing::Test {
 protected:
  DiffController controller;
  TempDir dir;
};

}  // namespace

TEST_F(DiffSetTest, IdenticalFilesHaveNoDifferences) {
  const auto a = dir.write("a", "one\ntwo\n"), b = dir.write("b", "one\ntwo\n");
  DiffSet set(controller);
  ASSERT_TRUE(set.initFromFileSet(pairSet(a, b)));
  EXPECT_EQ(set.count(), 0u);
  ASSERT_EQ(set.descriptionString().size(), 1u);
  EXPECT_EQ(set.descriptionString()[0].text, "0 differences");
}

TEST_F(DiffSetTest, ChoosingOneSideReproducesItByteForByte) {
  // The fixed seed repeats the same texts on each run. The generator's numbers are standardized
  // but the distributions are not, so another standard library may draw other texts.
  std::mt19937 rng(20261221);
  AlertRecorder alerts;
  alerts.answers.assign(400, HVAlertOtherReturn);  // "Proceed anyway" for the files holding NUL bytes
  for (int round = 0; round < 60; ++round) {
    const std::string left = randomText(rng, true), right = randomText(rng, true);
    const auto a = dir.write("l" + std::to_string(round), left), b = dir.write("r" + std::to_string(round), right);
    DiffSet set(controller);
    ASSERT_TRUE(set.initFromFileSet(pairSet(a, b))) << round;
    // Text outside the hunks is common to both files, so choosing the right side in every hunk
    // must give the right file. Going on to the left with the same set shows that a choice leaves
    // the other side's text intact.
    for (std::size_t i = 0; i < set.count(); ++i) set.diffAt(i).setMergeState(kMergeRight);
    EXPECT_EQ(utf8FromText(set.mergeString()), withFinalNewline(right)) << "round " << round << "\n" << set.description();
    for (std::size_t i = 0; i < set.count(); ++i) set.diffAt(i).setMergeState(kMergeLeft);
    EXPECT_EQ(utf8FromText(set.mergeString()), withFinalNewline(left)) << "round " << round;
  }
}

TEST_F(DiffSetTest, ThreeWayChoicesReproduceEachSide) {
  std::mt19937 rng(7);
  AlertRecorder alerts;
  alerts.answers.assign(400, HVAlertOtherReturn);
  for (int round = 0; round < 40; ++round) {
    // The ancestor always ends in a newline here; only the two sides may lack one.
    const std::string base = randomText(rng, false);
    const std::string left = randomText(rng, true), right = randomText(rng, true);
    const auto x = dir.write("x" + std::to_string(round), base);
    const auto a = dir.write("l" + std::to_string(round), left), b = dir.write("r" + std::to_string(round), right);
    DiffSet set(controller);
    ASSERT_TRUE(set.initFromFileSet(pairSet(a, b, x))) << round;
    EXPECT_TRUE(set.useDiff3());
    // A change made alike on both sides yields no hunk, but there the left and right texts agree,
    // so choosing one side throughout still reproduces that file.
    for (std::size_t i = 0; i < set.count(); ++i) set.diffAt(i).setMergeState(kMergeRight);
    EXPECT_EQ(utf8FromText(set.mergeString()), withFinalNewline(right)) << "round " << round << "\n" << set.description();
    for (std::size_t i = 0; i < set.count(); ++i) set.diffAt(i).setMergeState(kMergeLeft);
    EXPECT_EQ(utf8FromText(set.mergeString()), withFinalNewline(left)) << "round " << round;
  }
}

TEST_F(DiffSetTest, Diff3ConflictsAndSummary) {
  const auto x = dir.write("x", "a\nb\nc\nd\n");
  const auto a = dir.write("a", "a\nB\nc\nd\n");      // left changed line 2
  const auto b = dir.write("b", "a\nb\nc\nD\nE\n");   // right changed line 4 and added
  DiffSet set(controller);
  ASSERT_TRUE(set.initFromFileSet(pairSet(a, b, x)));
  ASSERT_EQ(set.count(), 2u);
  // Each hunk starts out with the side that departs from the ancestor, so a set without conflicts
  // is merged before anyone chooses.
  EXPECT_EQ(set.diffAt(0).mergeState, kMergeLeft);
  EXPECT_EQ(set.diffAt(1).mergeState, kMergeRight);
  EXPECT_EQ(set.numConflicts(), 0);
  const auto runs = set.descriptionString();
  std::string text;
  for (const auto& r : runs) text += r.text;
  EXPECT_EQ(text, "2 differences    (1 left,  1 right,  0 conflicts)");
  // The initial choices give the merge of both changes.
  EXPECT_EQ(utf8FromText(set.mergeString()), "a\nB\nc\nD\nE\n");

  const auto c = dir.write("c", "a\nQ\nc\nd\n");  // right changes line 2 too: a conflict
  DiffSet conflict(controller);
  ASSERT_TRUE(conflict.initFromFileSet(pairSet(a, c, x)));
  ASSERT_EQ(conflict.count(), 1u);
  EXPECT_TRUE(conflict.diffAt(0).conflict);
  EXPECT_EQ(conflict.numConflicts(), 1);
  EXPECT_EQ(conflict.descriptionString()[2].color, SummaryRun::Color::Reddish);
}

TEST_F(DiffSetTest, MergedLineArithmetic) {
  const auto a = dir.write("a", "1\n2\n3\n4\n5\n6\n7\n8\n");
  const auto b = dir.write("b", "1\nX\nY\n3\n4\n6\n7\nZ\n8\n");
  DiffSet set(controller);
  ASSERT_TRUE(set.initFromFileSet(pairSet(a, b)));
  ASSERT_EQ(set.count(), 3u);  // 2c2,3  5d  7a
  EXPECT_EQ(set.diffAt(0).operation, kDiffChange);
  EXPECT_EQ(set.diffAt(1).operation, kDiffDelete);
  EXPECT_EQ(set.diffAt(2).operation, kDiffAdd);
  EXPECT_EQ(set.computeRightLineNumberFor(set.diffAt(1)), 6);
  EXPECT_EQ(set.computeRightLineNumberFor(set.diffAt(2)), 8);

  set.diffAt(0).setMergeState(kMergeBothLeftFirst);  // 3 lines where the left had 1
  set.diffAt(1).setMergeState(kMergeLeft);
  set.diffAt(2).setMergeState(kMergeNeither);
  // In the merge the shift comes from the chosen text. Both sides of hunk 0 give 3 lines for 1, so
  // hunk 1 moves from 5 to 7. Hunk 1 keeps its one left line and shifts nothing, so hunk 2 moves
  // from 8 to 10.
  EXPECT_EQ(set.computeMergeLineNumberFor(set.diffAt(0)), 2);
  EXPECT_EQ(set.computeMergeLineNumberFor(set.diffAt(1)), 7);
  EXPECT_EQ(set.computeMergeLineNumberFor(set.diffAt(2)), 10);
  set.diffAt(1).mergeEndDelta = 2;  // the user typed two lines inside hunk 1
  EXPECT_EQ(set.computeMergeLineNumberFor(set.diffAt(2)), 12);
  set.diffAt(1).mergeEndDelta = 0;
  EXPECT_EQ(utf8FromText(set.mergeString()), "1\n2\nX\nY\n3\n4\n5\n6\n7\n8\n");

  // An item that is not in the set has no place in the merge, so asking for one raises instead of
  // answering a number.
  DiffItem stranger;
  EXPECT_THROW(set.computeMergeLineNumberFor(stranger), HVException);
}

TEST_F(DiffSetTest, LeftFileWithoutFinalNewlineGetsOneInTheMerge) {
  const auto a = dir.write("a", "a\nb"), b = dir.write("b", "a\nc");
  DiffSet set(controller);
  ASSERT_TRUE(set.initFromFileSet(pairSet(a, b)));  // diff answers 2 here, with a note only
  ASSERT_EQ(set.count(), 1u);
  set.diffAt(0).setMergeState(kMergeLeft);
  EXPECT_EQ(utf8FromText(set.mergeString()), "a\nb\n");
}

TEST_F(DiffSetTest, MissingAndUnreadableFilesAreReported) {
  AlertRecorder alerts;
  const auto a = dir.write("a", "x\n");
  DiffSet set(controller);
  EXPECT_FALSE(set.initFromFileSet(pairSet(a, dir.path("nope"))));
  ASSERT_EQ(alerts.alerts.size(), 1u);
  // The reasons for the two files are joined with "; ". The first is empty because a exists.
  EXPECT_EQ(alerts.alerts[0].message, "Unable to \"compare\" files: ; " + dir.path("nope") + " does not exist");
  EXPECT_TRUE(set.fileSet().isNone());
}

TEST_F(DiffSetTest, MissingAncestorAsksAndCanBeDeclined) {
  AlertRecorder alerts;
  // Declining the ancestor question fails the whole comparison, so a second alert follows. Both
  // its reasons are empty, since neither compared file is missing.
  alerts.answers = {HVAlertOtherReturn};  // "Cancel"
  const auto a = dir.write("a", "x\n"), b = dir.write("b", "y\n");
  DiffSet set(controller);
  EXPECT_FALSE(set.initFromFileSet(pairSet(a, b, dir.path("gone"))));
  ASSERT_EQ(alerts.alerts.size(), 2u);
  EXPECT_EQ(alerts.alerts[0].message, "Unable to find ancestor file: " + dir.path("gone"));
  EXPECT_EQ(alerts.alerts[1].message, "Unable to \"compare\" files: ; ");

  // A recorder without prepared answers gives the question's default. For a missing ancestor that
  // is to go on, while for binary files it is to cancel.
  AlertRecorder anyway;  // "Compare anyway": two files
  DiffSet again(controller);
  ASSERT_TRUE(again.initFromFileSet(pairSet(a, b, dir.path("gone"))));
  // Once the ancestor is dropped, the set runs the two-way diff, and the single differing line is
  // one hunk.
  EXPECT_FALSE(again.useDiff3());
  EXPECT_EQ(again.count(), 1u);
}

TEST_F(DiffSetTest, BinaryFilesAskBeforeComparing) {
  const auto a = dir.write("a", std::string("x\0y\n", 4)), b = dir.write("b", std::string("x\0z\n", 4));
  {
    AlertRecorder alerts;  // default: "Cancel"
    DiffSet set(controller);
    EXPECT_FALSE(set.initFromFileSet(pairSet(a, b)));
    EXPECT_EQ(alerts.alerts.at(0).message, "Files are not ascii.");
  }
  AlertRecorder proceed;
  proceed.answers = {HVAlertOtherReturn};
  DiffSet set(controller);
  ASSERT_TRUE(set.initFromFileSet(pairSet(a, b)));
  EXPECT_EQ(set.count(), 1u);
}

namespace {

// Answers each run with the prepared result, starts no process and keeps the arguments of every
// call.
class ScriptedRunner : public ProgramRunner {
 public:
  ProgramResult result;
  std::vector<std::vector<std::string>> calls;
  ProgramResult run(const std::vector<std::string>& argv, const ProgramOptions&) override {
    calls.push_back(argv);
    return result;
  }
};

}  // namespace

TEST_F(DiffSetTest, TroubleFromDiffIsAnErrorNotNoDifferences) {
  const auto a = dir.write("a", "x\n"), b = dir.write("b", "y\n");
  ScriptedRunner runner;
  controller.setProgramRunner(&runner);
  struct Case {
    ProgramResult result;
    std::string message;
  };
  // The cases are a program that did not start, one that reports trouble with status 2, and one
  // that ended without a word. In each the text found goes into the message, and if there is none
  // the message says so. Taking any of them for an empty script would show the files as identical.
  const Case cases[] = {
      {{false, -1, "", "", "No such file or directory"}, "could not be run (No such file or directory)"},
      {{true, 2, "", "diff: memory exhausted\n", ""}, "diff failed: diff: memory exhausted"},
      {{true, -1, "", "", ""}, "diff failed: no reason given"},
  };
  for (const auto& c : cases) {
    AlertRecorder alerts;
    runner.result = c.result;
    DiffSet set(controller);
    EXPECT_FALSE(set.initFromFileSet(pairSet(a, b)));
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_NE(alerts.alerts[0].message.find(c.message), std::string::npos) << alerts.alerts[0].message;
  }
  // The arguments: one each, the program first.
  ASSERT_FALSE(runner.calls.empty());
  // The first call holds the program, one flag argument and the two paths. Each path is an
  // argument of its own, so blanks in a name need no quoting.
  EXPECT_EQ(runner.calls[0].size(), 4u);
  EXPECT_EQ(runner.calls[0][1], "-ea");
  EXPECT_EQ(runner.calls[0][2], a);
  // The runner is a local and dies before the fixture's controller, so the controller must let go
  // of it first.
  controller.setProgramRunner(nullptr);
}

TEST_F(DiffSetTest, ProgramsFallBackToThoseOnPath) {
  const std::string diff = controller.diffUtilityPath(false), diff3 = controller.diffUtilityPath(true);
  EXPECT_EQ(diff, findProgramOnPath("diff"));
  EXPECT_EQ(diff3, findProgramOnPath("diff3"));
  // The configured diff names no file, so the lookup falls back to the one found before.
  controller.setDiffProgramPaths("$(HOME)/nowhere/diff", "/usr/gnu/bin/diff3");
  EXPECT_EQ(controller.diffUtilityPath(false), diff);
}

TEST_F(DiffSetTest, WordMarks) {
  const auto a = dir.write("a", "int foo = 1;\nsame\n"), b = dir.write("b", "int barz = 1;\nsame\n");
  DiffSet set(controller);
  HVValue s = pairSet(a, b);
  // Without the key the comparison also fills in the word marks.
  s.dictionary().erase(keys::kNoMiniDiffs);
  ASSERT_TRUE(set.initFromFileSet(s));
  ASSERT_EQ(set.count(), 1u);
  // The lists hold pairs of offsets, start included and end excluded: foo covers 4 to 7 and barz 4
  // to 8. The unchanged words around them get no marks.
  EXPECT_EQ(set.diffAt(0).boldList1, (std::vector<int>{4, 7}));
  EXPECT_EQ(set.diffAt(0).boldList2, (std::vector<int>{4, 8}));

  // A period token and a pure addition.
  DiffItem item;
  // The period splits "a.b" into separate tokens, so only the letter at 2 to 3 is marked and not
  // the whole word.
  item.initMiniDiff(u"a.b\n", u"a.c\n", findProgramOnPath("diff"), ProgramRunner::system(), "/tmp");
  EXPECT_EQ(item.boldList1, (std::vector<int>{2, 3}));
  EXPECT_EQ(item.boldList2, (std::vector<int>{2, 3}));
  // With no left text there is nothing to set word against word. The same item is used again, so
  // the marks of the call before must be cleared as well.
  item.initMiniDiff(u"", u"new\n", findProgramOnPath("diff"), ProgramRunner::system(), "/tmp");
  EXPECT_TRUE(item.boldList1.empty());
  EXPECT_TRUE(item.boldList2.empty());
}

namespace {

// Lays text out with 10 units to a line, line n starting at n * 10, so expected rectangles can be
// worked out by hand. The merge view also adds down to the end of its span.
class FakeWindow : public ComparisonWindow {
 public:
  std::vector<std::string> left, right;
  std::vector<int> selected;
  void rangeForLine(int line, int delta, int otherLine, int otherDelta, Span& first, Span& second) override {
    first = {line * 10.0, (line + delta) * 10.0};
    second = {otherLine * 10.0, (otherLine + otherDelta) * 10.0};
  }
  void rangeForLineInMergeView(int line, int delta, int, int, double, double down, Span& first) override {
    first = {line * 10.0, (line + delta) * 10.0 + down};
  }
  std::optional<std::u16string> textForView(int side, int first, int last) override {
    const auto& lines = side == 0 ? left : right;
    // Lines count from 1 and both ends are included. A range that is empty or leaves the text
    // gives nothing at all, not the part that would fit.
    if (first > last || first < 1 || last > static_cast<int>(lines.size())) return std::nullopt;
    std::string s;
    for (int i = first; i <= last; ++i) s += lines[i - 1] + "\n";
    return textFromUtf8(s);
  }
  bool isSelected(int i) override { return std::find(selected.begin(), selected.end(), i) != selected.end(); }
};

}  // namespace

TEST_F(DiffSetTest, RectanglesAndContextDiffOfTheSelection) {
  const auto a = dir.write("a", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\n16\n");
  const auto b = dir.write("b", "1\n2\nthree\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n14\n15\nnew\n16\n");
  DiffSet set(controller);
  ASSERT_TRUE(set.initFromFileSet(pairSet(a, b)));
  ASSERT_EQ(set.count(), 2u);
  FakeWindow w;
  for (int i = 1; i <= 16; ++i) w.left.push_back(std::to_string(i));
  w.right = w.left;
  w.right[2] = "three";
  w.right.insert(w.right.begin() + 15, "new");
  set.computeDiffRects(w);
  EXPECT_EQ(set.diffAt(0).displayRectLeft, HVMakeRect(0, 30, 10000000, 10));
  EXPECT_EQ(set.diffAt(1).displayRectRight, HVMakeRect(0, 160, 10000000, 10));
  EXPECT_EQ(set.diffAt(1).displayRectMerge, HVMakeRect(0, 160, 10000000, 13));

  w.selected = {0};
  const std::string text = set.contextDiffOfSelection(w);
  // The headings above the row of stars name the files and carry more after the tab, so only their
  // beginning is checked, further down.
  const std::string body = text.substr(text.find("***************"));
  EXPECT_EQ(body,
            "***************\n"
            "*** 1,6 ****\n  1\n  2\n! 3\n  4\n  5\n  6\n"
            "--- 1,6 ----\n  1\n  2\n! three\n  4\n  5\n  6\n");
  EXPECT_EQ(text.rfind("*** " + a + "\t", 0), 0u);

  w.selected = {1};
  const std::string add = set.contextDiffOfSelection(w);
  // The line is added after 15, which gives 13 to 15 before it and only 16 after it. The left part
  // has a range but no text, since nothing on the left changed; the right part counts one line
  // more.
  EXPECT_NE(add.find("*** 13,16 ****\n--- 13,17 ----\n  13\n  14\n  15\n+ new\n  16\n"), std::string::npos) << add;
}

TEST_F(DiffSetTest, RealDiff3Cases) {
  struct Case {
    const char *name, *base, *left, *right;
    std::vector<std::tuple<int, int, bool>> hunks;  // operation, state, conflict
  };
  // These run the real diff3, where the parser tests use fixed text. Operations again go from left
  // to right: a line the left deleted appears as an addition and one it added as a deletion, both
  // with the left chosen. A conflict starts with the right side. The last case has lines holding
  // only a period in all three files.
  const Case cases[] = {
      {"left changed", "a\nb\nc\n", "a\nB\nc\n", "a\nb\nc\n", {{kDiffChange, kMergeLeft, false}}},
      {"left deleted", "a\nb\nc\n", "a\nc\n", "a\nb\nc\n", {{kDiffAdd, kMergeLeft, false}}},
      {"left added", "a\nc\n", "a\nb\nc\n", "a\nc\n", {{kDiffDelete, kMergeLeft, false}}},
      {"right changed", "a\nb\nc\n", "a\nb\nc\n", "a\nX\nc\n", {{kDiffChange, kMergeRight, false}}},
      {"right added at end", "a\n", "a\n", "a\nz\n", {{kDiffAdd, kMergeRight, false}}},
      {"same change on both", "a\nb\n", "a\nB\n", "a\nB\n", {}},
      {"both changed the line", "a\nb\nc\n", "a\nL\nc\n", "a\nR\nc\n", {{kDiffChange, kMergeRight, true}}},
      {"left deleted, right changed", "a\nb\nc\n", "a\nc\n", "a\nR\nc\n", {{kDiffAdd, kMergeRight, true}}},
      {"both added different lines", "a\n", "a\nL\n", "a\nR\n", {{kDiffChange, kMergeRight, true}}},
      {"a period on each side", "a\n.\n", "a\n.\nl\n", "x\n.\n", {{kDiffChange, kMergeRight, false},
                                                                 {kDiffDelete, kMergeLeft, false}}},
  };
  for (const auto& c : cases) {
    const auto x = dir.write("x", c.base), a = dir.write("a", c.left), b = dir.write("b", c.right);
    DiffSet set(controller);
    ASSERT_TRUE(set.initFromFileSet(pairSet(a, b, x))) << c.name;
    ASSERT_EQ(set.count(), c.hunks.size()) << c.name << "\n" << set.description();
    for (std::size_t i = 0; i < set.count(); ++i) {
      EXPECT_EQ(set.diffAt(i).operation, std::get<0>(c.hunks[i])) << c.name;
      EXPECT_EQ(set.diffAt(i).mergeState, std::get<1>(c.hunks[i])) << c.name;
      EXPECT_EQ(set.diffAt(i).conflict, std::get<2>(c.hunks[i])) << c.name;
    }
  }
}
