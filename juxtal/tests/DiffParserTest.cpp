/*
 * Feeds literal diff and diff3 output to DiffItem's two stream parsers and compares the hunks
 * field by field, without running either program. parseEd and parse3 wrap the text in a
 * DiffLineReader, call the parser until it returns nothing and flatten each item into a Hunk for
 * expectHunks. The last test fills DiffItems by hand and checks what they derive from their
 * counts, streams and merge state.
 */
#include <gtest/gtest.h>

#include "juxtal/DiffItem.h"
#include "juxtal/DiffLineReader.h"
#include "plinthar/HVException.h"

using namespace juxtal;

namespace {

struct Hunk {
  int lineNumber, lineNumberTrue, numLines, numAddLines, operation, state;
  bool conflict;
};

std::vector<Hunk> parseEd(const std::string& out, std::string* error = nullptr) {
  DiffLineReader in(out);
  std::vector<Hunk> hunks;
  DiffParseError e;
  // The loop ends alike at the end of the script and at a line the parser refuses. Only the error
  // text tells the two apart, which is why HunkFields also expects it to be empty.
  while (auto d = DiffItem::initFromDiffStream(in, &e))
    hunks.push_back({d->lineNumber, d->lineNumberTrue(), d->numLines(), d->numAddLines, d->operation, d->mergeState,
                     d->conflict});
  if (error) *error = e.text;
  return hunks;
}

std::vector<Hunk> parse3(const std::string& out) {
  DiffLineReader in(out);
  std::vector<Hunk> hunks;
  while (auto d = DiffItem::initFromDiff3Stream(in))
    hunks.push_back({d->lineNumber, d->lineNumberTrue(), d->numLines(), d->numAddLines, d->operation, d->mergeState,
                     d->conflict});
  return hunks;
}

void expectHunks(const std::vector<Hunk>& got, const std::vector<Hunk>& want, const std::string& what) {
  // The sizes must agree before the loop, which indexes want by got's size. A failed ASSERT leaves
  // this helper only; the calling test goes on with its next case.
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].lineNumber, want[i].lineNumber) << what << " #" << i;
    EXPECT_EQ(got[i].lineNumberTrue, want[i].lineNumberTrue) << what << " #" << i;
    EXPECT_EQ(got[i].numLines, want[i].numLines) << what << " #" << i;
    EXPECT_EQ(got[i].numAddLines, want[i].numAddLines) << what << " #" << i;
    EXPECT_EQ(got[i].operation, want[i].operation) << what << " #" << i;
    EXPECT_EQ(got[i].state, want[i].state) << what << " #" << i;
    EXPECT_EQ(got[i].conflict, want[i].conflict) << what << " #" << i;
  }
}

}  // namespace

TEST(EdScriptParser, HunkFields) {
  struct Case {
    const char* name;
    std::string output;
    std::vector<Hunk> hunks;  // in the script's order (from the end backwards)
  };
  // Ranges include both ends, so "2,4c" covers 4 - 2 + 1 = 3 lines. In "dot lines inside" the
  // block is reopened twice and brings x, ".", y, "." and z, hence 5 added lines in one hunk; the
  // "1d" after it shows that the reader stopped at the right line.
  const Case cases[] = {
      {"add", "5a\nx\ny\n.\n", {{5, 6, 0, 2, kDiffAdd, kMergeRight, false}}},
      {"delete", "3,4d\n", {{3, 3, 2, 0, kDiffDelete, kMergeRight, false}}},
      {"change", "7c\nz\n.\n", {{7, 7, 1, 1, kDiffChange, kMergeRight, false}}},
      {"change range", "2,4c\na\n.\n", {{2, 2, 3, 1, kDiffChange, kMergeRight, false}}},
      {"add at top", "0a\nq\n.\n", {{0, 1, 0, 1, kDiffAdd, kMergeRight, false}}},
      // A right line holding only "." is escaped as "..", ".", "s/.//".
      {"dot line", "2c\n..\n.\ns/.//\n", {{2, 2, 1, 1, kDiffChange, kMergeRight, false}}},
      // ... and when more lines follow, the block goes on after "a".
      {"dot lines inside",
       "2c\nx\n..\n.\ns/.//\na\ny\n..\n.\ns/.//\na\nz\n.\n1d\n",
       {{2, 2, 1, 5, kDiffChange, kMergeRight, false}, {1, 1, 1, 0, kDiffDelete, kMergeRight, false}}},
      {"several", "9d\n4a\nb\n.\n1c\nc\nd\n.\n",
       {{9, 9, 1, 0, kDiffDelete, kMergeRight, false},
        {4, 5, 0, 1, kDiffAdd, kMergeRight, false},
        {1, 1, 1, 2, kDiffChange, kMergeRight, false}}},
      {"unknown command skipped", "3x\n4d\n", {{4, 4, 1, 0, kDiffDelete, kMergeRight, false}}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) {
    std::string error;
    expectHunks(parseEd(c.output, &error), c.hunks, c.name);
    EXPECT_EQ(error, "") << c.name;
  }
}

TEST(EdScriptParser, RefusesOutputThatIsNotAnEdScript) {
  std::string error;
  const auto hunks = parseEd("Binary files a and b differ\n", &error);
  EXPECT_TRUE(hunks.empty());
  EXPECT_EQ(error, "Binary files a and b differ");
}

TEST(Diff3Parser, HunkFieldsBySectionDigit) {
  struct Case {
    const char* name;
    std::string output;
    std::vector<Hunk> hunks;
  };
  const Case cases[] = {
      // GNU prints the sections of "====2" as 1, 3, 2.
      {"left only", "====2\n1:2c\n3:2c\n  b\n2:2c\n  B\n", {{2, 2, 1, 1, kDiffChange, kMergeLeft, false}}},
      {"left deleted", "====2\n1:2c\n3:2c\n  b\n2:1a\n", {{1, 2, 0, 1, kDiffAdd, kMergeLeft, false}}},
      {"right only", "====3\n1:2c\n2:2c\n  b\n3:2,3c\n  x\n  y\n", {{2, 2, 1, 2, kDiffChange, kMergeRight, false}}},
      {"right deleted", "====3\n1:2c\n2:2c\n  b\n3:1a\n", {{2, 2, 1, 0, kDiffDelete, kMergeRight, false}}},
      {"right added", "====3\n1:3a\n2:3a\n3:4c\n  z\n", {{3, 4, 0, 1, kDiffAdd, kMergeRight, false}}},
      {"same change on both sides", "====1\n1:2c\n  b\n2:2c\n3:2c\n  B\n", {}},
      {"conflict",
       "====\n1:1,2c\n  a\n  b\n2:1,2c\n  a\n  B\n3:1,2c\n  A\n  b\n",
       {{1, 1, 2, 2, kDiffChange, kMergeRight, true}}},
      {"incomplete last lines",
       "====\n1:2,3c\n  b\n  c\n2:2c\n  b\n\\ No newline at end of file\n3:2c\n  c\n\\ No newline at end of file\n",
       {{2, 2, 1, 1, kDiffChange, kMergeRight, true}}},
      {"two hunks",
       "====1\n1:1c\n  a\n2:1c\n3:1c\n  A\n====3\n1:5a\n2:5a\n3:6,7c\n  p\n  q\n",
       {{5, 6, 0, 2, kDiffAdd, kMergeRight, false}}},
  };
  for (const auto& c : cases) expectHunks(parse3(c.output), c.hunks, c.name);
}

TEST(Diff3Parser, InconsistentOutputRaises) {
  // This parser raises on malformed sections, while the ed parser hands the refused line back as
  // an error text.
  const char* bad[] = {
      "====\n1:1a\n2:1a\n3:1a\n",          // add on both sides
      "====3\n1:1c\n  a\n2:1c\nx\n3:1c\n  b\n",  // a section line without its blanks
      "====2\n1:1c\n  a\n",                 // the sections end early
  };
  for (const char* out : bad) EXPECT_THROW(parse3(out), HVException) << out;
}

TEST(DiffItem, DerivedValues) {
  DiffItem add;
  add.operation = kDiffAdd;
  add.lineNumber = 5;
  add.numLinesHeader = 1;
  add.numAddLines = 2;
  // numLinesHeader is 1 here, yet an addition has no left lines, so the delta is 2 - 0 and both
  // sides together make 0 + 2 lines.
  EXPECT_EQ(add.rightDelta(), 2);
  EXPECT_EQ(add.numLines(), 0);
  add.mergeState = kMergeBothLeftFirst;
  EXPECT_EQ(add.numMergeLines(), 2);

  DiffItem change;
  change.numLinesHeader = 3;
  change.numAddLines = 1;
  change.leftStream = u"a\nb\nc\n";
  change.riteStream = u"X\n";
  // One right line replaces three left ones: 1 - 3 = -2. The operation was left at its default,
  // which the description below shows to be a change.
  EXPECT_EQ(change.rightDelta(), -2);
  struct Case {
    int state;
    std::u16string merged;
    int lines;
  };
  const Case cases[] = {{kMergeLeft, u"a\nb\nc\n", 3},
                        {kMergeRight, u"X\n", 1},
                        {kMergeBothLeftFirst, u"a\nb\nc\nX\n", 4},
                        {kMergeBothRightFirst, u"X\na\nb\nc\n", 4},
                        {kMergeNeither, u"", 0}};
  // One item passes through all the states, so each merge must be derived afresh from the two
  // streams. The last case leaves it at neither, which the description after the loop relies on.
  for (const auto& c : cases) {
    change.setMergeState(c.state);
    EXPECT_EQ(change.mergeStream(), c.merged) << c.state;
    EXPECT_EQ(change.numMergeLines(), c.lines) << c.state;
  }
  EXPECT_EQ(change.description(),
            "line: 0, delta: 3, numAddLines: 1, op: change, state: neither (editStartDelta=0, editEndDelta=0)");
}
