/*
 * Checks how the start of a line is found from a text's newlines, and how earlier indexes are kept
 * from one save to the next. The first test computes an index for small texts and compares each
 * line start with a plain scan for newlines. The second pushes numbered indexes into the history
 * and walks back through its ring by slot.
 */
#include <gtest/gtest.h>

#include "projects/NewlineIndex.h"

TEST(NewlineIndex, LinesDeltasAndBuckets) {
  struct Case {
    std::u16string text;
    int lines, buckets;
  };
  for (const Case& c : {Case{u"", 1, 1}, Case{u"a", 1, 1}, Case{u"a\n", 2, 1}, Case{u"1\n2\n3\n4\n5\n6\n7\n8\n9", 9, 2},
                        Case{u"1\n2\n3\n4\n5\n6\n7\n8\n9\n", 10, 2}}) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    NewlineIndex index = NewlineIndex::compute(c.text, 5, 7);
    EXPECT_EQ(index.lineCount(), c.lines);
    // There is one delta more than there are lines, because kEnd closes the list: "a\n" has 2
    // lines and 3 deltas.
    EXPECT_EQ(index.numDeltas(), c.lines + 1);
    EXPECT_EQ(index.deltas.front(), 0);
    EXPECT_EQ(index.deltas.back(), NewlineIndex::kEnd);
    EXPECT_EQ(index.numBuckets(), c.buckets);
    // Every line starts where a scan of the text says.
    long start = 0;
    for (int line = 1; line <= c.lines; ++line) {
      EXPECT_EQ(index.positionOfLine(line), start) << "line " << line;
      std::size_t nl = c.text.find(u'\n', std::size_t(start));
      // Without a further newline the start moves to the end of the text.
      start = nl == std::u16string::npos ? long(c.text.size()) : long(nl) + 1;
    }
    EXPECT_EQ(index.positionOfLine(0), -1);
    EXPECT_EQ(index.positionOfLine(c.lines + 1), -1);
  }
  NewlineIndex nine = NewlineIndex::compute(u"1\n2\n3\n4\n5\n6\n7\n8\n9", 0, 0);
  EXPECT_EQ(nine.buckets[1], 16u) << "bucket 1 holds the start of line 9";
}

TEST(NewlineIndex, TheRingKeepsTheFiveSnapshotsBeforeTheCurrentOne) {
  NewlineHistory history;
  for (int save = 1; save <= 6; ++save) history.push(NewlineIndex::compute(u"x", 0, save));
  EXPECT_EQ(history.current().internalTime, 6);
  std::vector<int> kept;
  for (int i = 0, slot = history.priorSaveIndex(); i < NewlineHistory::kSlots;
       ++i, slot = NewlineHistory::prevPriorSaveIndex(slot))
    kept.push_back(history.prior(slot).internalTime);
  EXPECT_EQ(kept, (std::vector<int>{5, 4, 3, 2, 1}));
  EXPECT_EQ(NewlineHistory::prevPriorSaveIndex(0), 4);
  EXPECT_EQ(NewlineHistory::nextPriorSaveIndex(4), 0);
}
