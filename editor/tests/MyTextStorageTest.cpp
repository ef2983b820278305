/*
 * Edits a text storage directly and checks what it keeps beside the characters: the line index,
 * the marks of processed blocks and the calls to its delegate. The line index is built on request
 * and then adjusted by each edit, so it is compared with one counted afresh. Block marks are set
 * by reading attributes and must be dropped when unprocessed text moves into a block.
 */
#include <gtest/gtest.h>

#include <random>

#include "editor/MyTextStorage.h"
#include "plinthar/HVString.h"

namespace {

// Writes each call as one string, "will old>new@position", so that a single vector comparison
// checks both arguments and order.
struct Recorder : HVObject, MyTextStorageDelegate {
  std::vector<std::string> calls;
  void willReplaceText(const std::u16string& o, const std::u16string& n, unsigned at) override {
    calls.push_back("will " + HVUTF8FromUTF16(o) + ">" + HVUTF8FromUTF16(n) + "@" + std::to_string(at));
  }
  void didReplaceText(const std::u16string& o, const std::u16string& n, unsigned at) override {
    calls.push_back("did " + HVUTF8FromUTF16(o) + ">" + HVUTF8FromUTF16(n) + "@" + std::to_string(at));
  }
  void textDidEndEditing() override { calls.push_back("end"); }
};

HVRef<MyTextStorage> storageWith(const std::u16string& text) {
  auto ts = HVMake<MyTextStorage>();
  ts->replaceCharactersInRange({0, 0}, text);
  return ts;
}

TEST(MyTextStorage, LinesOfPositionsAndStartsOfLines) {
  struct Case {
    std::u16string text;
    std::vector<int> lineOfPosition;   // for positions 0..
    std::vector<unsigned> startOfLine;  // for lines 0..
  } cases[] = {
      {u"a\nb", {1, 1, 2, 2, 3}, {3, 0, 2, 3}},
      {u"a\n", {1, 1, 2, 3}, {2, 0, 2, 2}},
      {u"", {1, 2}, {0, 0, 0}},
      {u"\n\n", {1, 2, 3}, {2, 0, 1, 2, 2}},
  };
  for (const auto& c : cases) {
    auto ts = storageWith(c.text);
    for (std::size_t p = 0; p < c.lineOfPosition.size(); ++p)
      EXPECT_EQ(ts->lineFromCharacterPosition(static_cast<long>(p)), c.lineOfPosition[p])
          << HVUTF8FromUTF16(c.text) << " position " << p;
    for (std::size_t l = 0; l < c.startOfLine.size(); ++l)
      EXPECT_EQ(ts->characterPositionFromLine(static_cast<long>(l)), c.startOfLine[l])
          << HVUTF8FromUTF16(c.text) << " line " << l;
    EXPECT_EQ(ts->characterPositionFromLine(-3), c.text.size());
  }
}

TEST(MyTextStorage, LineIndexFollowsEditsAsAFreshCountWould) {
  auto ts = storageWith(u"one\ntwo\nthree\n");
  ts->lineCache();  // built, then kept up to date edit by edit
  // The fixed seed repeats the same edits on every run, so a failing edit number can be
  // reproduced.
  std::mt19937 rng(7);
  const std::u16string pieces[] = {u"x", u"\n", u"ab\ncd", u"\n\n", u"", u"line\n"};
  for (int i = 0; i < 400; ++i) {
    unsigned n = ts->length();
    int where = i % 3;  // start, middle, end
    unsigned at = where == 0 ? 0 : where == 1 ? (n ? rng() % n : 0) : n;
    // Deletes at most three characters and never past the end: with one character left the
    // remainder is taken by 2, giving 0 or 1.
    unsigned len = at < n ? rng() % std::min(4u, n - at + 1) : 0;
    ts->replaceCharactersInRange({at, len}, pieces[rng() % 6]);
    ASSERT_TRUE(ts->checkInvariant()) << "after edit " << i;
  }
  auto fresh = storageWith(ts->string());
  EXPECT_EQ(ts->lineCache(), fresh->lineCache());
}

TEST(MyTextStorage, DelegateHearsEachReplacementBeforeAndAfter) {
  auto ts = storageWith(u"hello");
  auto d = HVMake<Recorder>();
  // Set after the text is in place, so the insertion of "hello" is not recorded.
  ts->setDelegate(d.get());
  ts->beginEditing();
  ts->replaceCharactersInRange({1, 3}, u"ipp");
  ts->endEditing();
  EXPECT_EQ(d->calls, (std::vector<std::string>{"will ell>ipp@1", "did ell>ipp@1", "end"}));
  d->calls.clear();
  ts->replaceCharactersInRange({0, 1}, HVAttributedString(std::u16string(u"J")));
  // Replacing with an attributed string changes the text but tells the delegate nothing.
  EXPECT_TRUE(d->calls.empty());
  EXPECT_EQ(ts->string(), u"Jippo");
}

TEST(MyTextStorage, BlockTableGrowsWithTheText) {
  auto ts = storageWith(std::u16string(5000, u'a'));
  ts->attributesAtIndex(0, nullptr);
  EXPECT_TRUE(ts->isBlockProcessed(0));
  // The text grows far past the size the table was made for.
  ts->replaceCharactersInRange({ts->length(), 0}, std::u16string(35000, u'b') + u"\nlast");
  ts->attributesAtIndex(ts->length() - 1, nullptr);
  EXPECT_GE(ts->blockTableSize(), ts->length() / MyTextStorage::kBlockSize + 1);
  EXPECT_TRUE(ts->isBlockProcessed((ts->length() - 1) / MyTextStorage::kBlockSize));
  EXPECT_EQ(ts->lineFromCharacterPosition(ts->length()), 2);
  EXPECT_EQ(ts->characterPositionFromLine(2), 40001u);
}

TEST(MyTextStorage, TextMovedIntoABlockKeepsItsMarkOnlyWhenItWasProcessed) {
  auto ts = storageWith(std::u16string(35000, u'a'));
  ts->attributesAtIndex(25000, nullptr);  // block 2, not block 1
  ASSERT_TRUE(ts->isBlockProcessed(2));
  ASSERT_FALSE(ts->isBlockProcessed(1));
  // Unprocessed text of block 1 moves into block 2.
  ts->replaceCharactersInRange({0, 0}, std::u16string(100, u'x'));
  // The last 100 characters of block 1 were pushed into block 2 without ever being processed, so
  // the mark of block 2 no longer holds.
  EXPECT_FALSE(ts->isBlockProcessed(2));
  ts->attributesAtIndex(25000, nullptr);
  // Deleting as much again brings processed text back where it was.
  ts->attributesAtIndex(15000, nullptr);
  ts->replaceCharactersInRange({0, 100}, u"");
  // The text block 1 gained at its end comes from block 2, which was processed again above, so its
  // mark survives.
  EXPECT_TRUE(ts->isBlockProcessed(1));
  EXPECT_FALSE(ts->isBlockProcessed(2));  // part of its text comes from block 3, never processed
}

}  // namespace
