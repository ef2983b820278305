/*
 * Edits text through a GenericText view and the TextDocument behind it, which share one text
 * storage, then checks text, selection, undo records and mapped positions. The fixture gives each
 * test a fresh pair, and setText puts in the starting contents. Undo steps are bounded with
 * closeTopUndo or with batchUndos and unbatchUndos. Position tests must read currentTime before
 * the edits, because that time names the text a position belongs to.
 */
#include <gtest/gtest.h>

#include <functional>
#include <random>

#include "core/tests/AlertAnswerer.h"
#include "editor/GenericText.h"
#include "editor/TextDocument.h"
#include "plinthar/HVString.h"

namespace {

// The clock is declared before doc because members are initialised in declaration order and the
// document is built with it. The constructor then gives the view the document's storage, so an
// edit in one is seen in the other.
struct Doc {
  EditClock clock;
  HVRef<TextDocument> doc = HVMake<TextDocument>(clock);
  HVRef<GenericText> view = HVMake<GenericText>(HVMakeRect(0, 0, 400, 300));
  Doc() {
    view->replaceTextStorage(HVRef<HVTextStorage>(doc->textStorage()));
    doc->setMostRecentView(view.get());
  }
  std::u16string text() const { return doc->textStorage()->string(); }
  // Inserts one code unit per call, as keystrokes would arrive, so joining into a single record is
  // really exercised.
  void type(const std::u16string& s) {
    for (char16_t c : s) view->insertText(std::u16string(1, c));
  }
};
struct TextDocumentTest : ::testing::Test, Doc {};

TEST_F(TextDocumentTest, TypingIsOneRecordAndUndoSelectsItsStart) {
  doc->setText(u"xy");
  view->setSel(1);
  type(u"abc");
  // Three insertions at 1, 2 and 3 count as one record, since each starts where the one before
  // ended. Undo therefore removes all of "abc" and leaves an empty selection at 1.
  EXPECT_EQ(doc->historyCount(), 1u);
  doc->undo(view.get());
  EXPECT_EQ(text(), u"xy");
  EXPECT_EQ(view->selectedRange(), (HVRange{1, 0}));
  doc->redo(view.get());
  EXPECT_EQ(text(), u"xabcy");
}

TEST_F(TextDocumentTest, RecordsJoinOnlyWhereTheLastOneEnds) {
  struct Case {
    const char* what;
    std::function<void(Doc&)> edit;
    std::size_t records;
  } cases[] = {
      {"typing then deleting the next character",
       [](Doc& f) {
         // The text is now "0ab123" with the caret at 3. Deleting forward removes the "1" at 3,
         // exactly where the typing ended, so it joins that record.
         f.type(u"ab");
         f.view->deleteForward(nullptr);
       },
       1},
      {"typing then replacing the next character",
       [](Doc& f) {
         // The replacement also starts at 3, but it both removes and inserts text, and that opens
         // a second record.
         f.type(u"ab");
         f.view->setSelectedRange(3, 1);
         f.view->insertText(std::u16string(u"X"));
       },
       2},
      {"typing then deleting backwards",
       [](Doc& f) {
         // Deleting backwards removes the "b" at 2, before the end of the typing, so it cannot
         // join.
         f.type(u"ab");
         f.view->backDelete(nullptr);
       },
       2},
  };
  for (const auto& c : cases) {
    // Every case needs its own document, or the records of one would count in the next.
    Doc f;
    f.doc->setText(u"0123");
    f.view->setSel(1);
    c.edit(f);
    EXPECT_EQ(f.doc->historyCount(), c.records) << c.what;
    // Undoing exactly the expected number of records must bring back the start text, which shows
    // that joining lost nothing.
    for (std::size_t i = 0; i < c.records; ++i) f.doc->undo(f.view.get());
    EXPECT_EQ(f.text(), u"0123") << c.what;
  }
}

TEST_F(TextDocumentTest, PositionsMapThroughLaterEdits) {
  doc->setText(u"0123456789012345678901234567890");
  int before = doc->currentTime();
  view->setSel(5);
  type(u"ABCDE");  // five characters at 5
  struct Case {
    long position;
    long now;
  } cases[] = {{3, 3}, {5, 10}, {15, 20}, {30, 35}};
  // Position 5 is the insertion point itself: with true it moves behind the five new characters to
  // 10, and 10 maps back to 5. Position 3 lies before the edit and stays.
  for (const auto& c : cases) {
    EXPECT_EQ(doc->transformPositionFromTime(c.position, before, true), c.now) << c.position;
    EXPECT_EQ(doc->transformPositionToTime(c.now, before, true), c.position) << c.position;
  }
  // A position inside text deleted later goes to the deletion point.
  int t = doc->currentTime();
  // Removes six characters from 2 up to 8. Position 4 falls inside and collapses to 2, while 12
  // lies behind and becomes 12 - 6 = 6.
  view->setSelectedRange(2, 6);
  view->backDelete(nullptr);
  EXPECT_EQ(doc->transformPositionFromTime(4, t, true), 2);
  EXPECT_EQ(doc->transformPositionFromTime(12, t, false), 6);
}

// An undo or redo must count as an edit of its own in the mapping, so that times taken on either
// side of it stay usable.
TEST_F(TextDocumentTest, PositionsTakenBeforeAnUndoneEditStillMap) {
  doc->setText(u"abcdefghij");
  view->setSel(0);
  type(u"XYZ");
  int afterTyping = doc->currentTime();  // "XYZabcdefghij": j at 12
  doc->undo(view.get());                 // j back at 9
  EXPECT_EQ(doc->transformPositionFromTime(12, afterTyping, true), 9);
  int afterUndo = doc->currentTime();
  doc->redo(view.get());
  EXPECT_EQ(doc->transformPositionFromTime(9, afterUndo, true), 12);
}

TEST_F(TextDocumentTest, BatchesUndoAsOneAndMapMembersLastToFirst) {
  doc->setText(u"abcdef");
  int t = doc->currentTime();
  doc->batchUndos();
  view->setSel(2);
  view->insertText(std::u16string(u"12"));
  // Ends the record but not the batch, so the batch holds two members.
  doc->closeTopUndo();
  view->setSel(2);
  view->insertText(std::u16string(u"34"));
  doc->unbatchUndos();
  EXPECT_EQ(text(), u"ab3412cdef");
  EXPECT_EQ(doc->historyCount(), 1u);
  // The last insertion must be taken back first: 8 - 2 = 6, then 6 - 2 = 4. Mapping forward adds
  // the members in the order they were made.
  EXPECT_EQ(doc->transformPositionToTime(8, t, true), 4);  // 'e'
  EXPECT_EQ(doc->transformPositionFromTime(4, t, true), 8);
  doc->undo(view.get());
  EXPECT_EQ(text(), u"abcdef");
}

TEST_F(TextDocumentTest, SavedStateIsTheEntryAtTheSaveEvenAfterBatches) {
  AlertAnswerer alerts;
  doc->setText(u"text");
  doc->noteFileLoaded(100);
  view->setSel(4);
  doc->batchUndos();
  type(u"12");
  doc->unbatchUndos();
  doc->noteFileSaved(200);
  EXPECT_FALSE(doc->isEdited());
  // Typing after the save must start a new record even though it continues at the same place.
  // Otherwise one undo would also remove "12" and miss the saved state.
  type(u"3");
  EXPECT_TRUE(doc->isEdited());
  doc->undo(view.get());
  EXPECT_EQ(text(), u"text12");
  EXPECT_FALSE(doc->isEdited());
  EXPECT_TRUE(alerts.asked.empty());
  // One more undo goes past the save: asked, and Cancel changes nothing.
  alerts.answer = HVAlertAlternateReturn;
  doc->undo(view.get());
  ASSERT_EQ(alerts.asked.size(), 1u);
  EXPECT_EQ(text(), u"text12");
  alerts.answer = HVAlertDefaultReturn;
  doc->undo(view.get());
  EXPECT_EQ(text(), u"text");
  EXPECT_TRUE(doc->isEdited());
  // Redo returns to the entry that was current at the save, so the document counts as unedited
  // again without another save.
  doc->redo(view.get());
  EXPECT_EQ(text(), u"text12");
  EXPECT_FALSE(doc->isEdited());
}

TEST_F(TextDocumentTest, HistoryLimitDropsTheOldestBatchesOnly) {
  doc->setText(u"");
  doc->setHistoryLimit(3);
  // Closing the record after each letter gives five separate steps. With a limit of 3 the steps
  // for "a" and "b" are dropped, so those letters can no longer be undone.
  for (int i = 0; i < 5; ++i) {
    view->setSel(static_cast<long>(text().size()));
    view->insertText(std::u16string(1, static_cast<char16_t>(u'a' + i)));
    doc->closeTopUndo();
  }
  EXPECT_EQ(doc->historyCount(), 3u);
  // A batch still open is never dropped, however many records it holds.
  doc->batchUndos();
  for (int i = 0; i < 6; ++i) {
    view->setSel(0);
    view->insertText(std::u16string(u"z"));
    doc->closeTopUndo();
  }
  doc->unbatchUndos();
  // The closed batch counts as one entry, whatever it holds, and pushes out the step for "c". What
  // remains is "d", "e" and the batch.
  EXPECT_EQ(doc->historyCount(), 3u);
  doc->undo(view.get());
  EXPECT_EQ(text(), u"abcde");
  doc->undo(view.get());
  doc->undo(view.get());
  EXPECT_EQ(text(), u"abc");
  doc->undo(view.get());  // nothing more: beeps, changes nothing
  EXPECT_EQ(text(), u"abc");
}

TEST_F(TextDocumentTest, LinesAndColumnsOfASavedFileFollowLaterEdits) {
  doc->setText(u"ab\ncd\n");
  doc->noteFileSaved(1000);
  const FileSaveInfo& info = doc->fileSaveInfoForExternalTime(1000);
  struct Case {
    long position;
    LineColumn lc;
  } cases[] = {{0, {1, 0}}, {3, {2, 0}}, {5, {2, 2}}, {4, {2, 1}}};
  for (const auto& c : cases) {
    EXPECT_EQ(TextDocument::lineColumnForPosition(c.position, info), c.lc) << c.position;
    // positionFromLineColumn answers the start of the line, so the column is added here.
    EXPECT_EQ(TextDocument::positionFromLineColumn(c.lc, info) + c.lc.column, c.position);
  }
  view->setSel(0);
  view->insertText(std::u16string(u"new line\n"));
  long now = doc->getPositionForLineColumn({2, 1}, 1000);
  EXPECT_EQ(text().substr(static_cast<std::size_t>(now), 1), u"d");
  EXPECT_EQ(doc->getLineColumnForPosition(now, 0), (LineColumn{2, 1}));
}

TEST_F(TextDocumentTest, RegionUndoRestoresTheSelectionToItsSavedText) {
  doc->setText(u"one two three");
  doc->noteFileSaved(5);
  view->setSelectedRange(4, 3);
  view->insertText(std::u16string(u"TWO"));
  view->setSel(0);
  view->insertText(std::u16string(u">"));
  // The ">" has moved "TWO" from 4 to 5. The region undo must take back only the older edit under
  // the selection and keep the later ">".
  view->setSelectedRange(5, 3);
  doc->regionUndo(view.get());
  EXPECT_EQ(text(), u">one two three");
  EXPECT_EQ(view->getSelection(), u"two");
}

// Mapping a whole list must give the same answers as mapping its positions one by one, checked
// over 200 random edits. The fixed seeds make a failure repeatable.
TEST_F(TextDocumentTest, ManyPositionsMapAsEachWouldAlone) {
  for (unsigned seed : {1u, 2u, 3u}) {
    std::mt19937 rng(seed);
    doc->setText(std::u16string(500, u'.'));
    int t = doc->currentTime();
    MyTextStorage& ts = *doc->textStorage();
    for (int e = 0; e < 200; ++e) {
      unsigned at = rng() % (ts.length() + 1);
      // Limits the deletion to the text left after the start, so the range stays valid even at the
      // very end.
      unsigned len = std::min<unsigned>(rng() % 6, ts.length() - at);
      ts.replaceCharactersInRange({at, len}, std::u16string(rng() % 5, u'+'));
    }
    std::vector<long> positions;
    // Includes 500, the position just behind the last character.
    for (long p = 0; p <= 500; ++p) positions.push_back(p);
    std::vector<long> mapped = positions;
    doc->transformPositionsFromTime(mapped, t, true);
    for (std::size_t i = 0; i < positions.size(); ++i)
      ASSERT_EQ(mapped[i], doc->transformPositionFromTime(positions[i], t, true)) << "seed " << seed << " position " << i;
  }
}

}  // namespace
