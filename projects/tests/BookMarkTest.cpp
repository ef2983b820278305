// Bookmarks follow the edits of their file.
#include "projects/BookMark.h"
#include "projects/tests/DocumentTestSupport.h"

namespace {
class CountingMark : public BookMark {
  HV_CLASS(CountingMark, BookMark)
 public:
  int lineMoves = 0;
  void textEditsChangedLinePosition() override { ++lineMoves; }
};
}  // namespace
HV_CLASS_DEFINE(CountingMark)

TEST(BookMark, PositionsMoveThroughAReplacement) {
  struct Case {
    long pos, start, oldEnd, newLength, expected;
  };
  const Case cases[] = {
      {3, 5, 7, 1, 3},    // before the change
      {6, 5, 7, 1, 5},    // inside the replaced range: to its start
      {7, 5, 7, 1, 6},    // at the old end: shifted
      {10, 5, 7, 4, 12},  // after it
      {5, 5, 5, 3, 8},    // at an insertion point: behind the inserted text
      {4, 5, 5, 3, 4},
  };
  for (const Case& c : cases)
    EXPECT_EQ(BookMark::transformPosition(c.pos, c.start, c.oldEnd, c.newLength), c.expected)
        << c.pos << " through [" << c.start << "," << c.oldEnd << ")->" << c.newLength;
}

TEST_F(DocumentTest, MarksFollowEditsBeforeAndAfterThem) {
  std::string path = file("marks.c", "line one\nline two\nline three\n");
  HVTextView* view = open(path);
  FileEditor* doc = docFor(path);
  auto mark = HVMake<CountingMark>();
  mark->initFromLocation(9, 17, doc);  // "line two"
  doc->addBookMark(mark.get());
  ASSERT_EQ(doc->getMarkers().size(), 1u);

  ASSERT_TRUE(type(view, 28, u"!"));  // after the mark
  EXPECT_EQ(mark->start(), 9);
  EXPECT_EQ(mark->end(), 17);
  ASSERT_TRUE(type(view, 0, u"// "));  // before it, on its line's predecessor, no line break
  EXPECT_EQ(mark->start(), 12);
  EXPECT_EQ(mark->end(), 20);
  EXPECT_EQ(mark->lineMoves, 0) << "no line break: no line moved";
  // A line above it: the mark is told once the edit is done.
  ASSERT_TRUE(type(view, 0, u"new\n"));
  EXPECT_EQ(mark->start(), 16);
  EXPECT_EQ(mark->lineMoves, 1);
  EXPECT_EQ(doc->movedBookMarkCount(), 0u);
  ASSERT_TRUE(type(view, 0, u"", 4));  // and taken away again: a line break removed
  EXPECT_EQ(mark->start(), 12);
  EXPECT_EQ(mark->lineMoves, 2);
  std::u16string text = doc->getFileAsString();
  EXPECT_EQ(text.substr(std::size_t(mark->start()), std::size_t(mark->end() - mark->start())), u"line two");
  // A move still pending at a save is told then, once.
  doc->adjustBookMarks(0, 0, 1, true);
  EXPECT_EQ(doc->movedBookMarkCount(), 1u);
  ASSERT_TRUE(doc->save(view));
  EXPECT_EQ(mark->lineMoves, 3);
  EXPECT_EQ(doc->movedBookMarkCount(), 0u);
  mark->withFileEditor(doc, 12, 20);
  // Deleting the whole mark collapses it at the deletion point.
  ASSERT_TRUE(type(view, 10, u"", 14));
  EXPECT_EQ(mark->start(), 10);
  EXPECT_EQ(mark->end(), 10);
}

TEST_F(DocumentTest, MarksForLinesAndMovesBetweenFiles) {
  std::string a = file("a.c", "one\ntwo\nthree"), b = file("b.c", "b\n");
  HVTextView* va = open(a);
  open(b);
  FileEditor* da = docFor(a);
  FileEditor* db = docFor(b);
  auto mark = HVMake<BookMark>();
  mark->initForLine(2, da);
  EXPECT_EQ(mark->start(), 0) << "not placed before first use";
  mark->scrollToVisibleInTextObject(va);
  EXPECT_EQ(mark->start(), 4);
  EXPECT_EQ(mark->end(), 8) << "its line with the line break";
  auto last = HVMake<BookMark>();
  last->initForLine(3, da);
  last->getLocationWithRespectTo(va);
  EXPECT_EQ(last->end(), 13) << "the last line ends at the text's end";
  da->addBookMark(mark.get());
  mark->withFileEditor(db, 0, 1);
  EXPECT_TRUE(da->getMarkers().empty());
  ASSERT_EQ(db->getMarkers().size(), 1u);
  EXPECT_EQ(mark->fileEditor(), db);
  mark->remove();
  EXPECT_TRUE(db->getMarkers().empty());
}
