/*
 * Keeps marks on their text as a file is edited and shows them in text views. A mark made from a
 * line number stays pending until a view supplies the text to turn the line into a character
 * range. Edits then pass through adjustPositions, which maps both ends by one rule, while moves
 * and removals go through the file editor that holds the mark.
 */
#include "projects/BookMark.h"

#include <algorithm>

#include "panelor/text/view/HVTextView.h"
#include "projects/FileEditor.h"

HV_CLASS_DEFINE(BookMark, {"start", HVMethodOf(&BookMark::start)}, {"end", HVMethodOf(&BookMark::end)},
                {"remove", HVMethodOf(&BookMark::remove)})
HV_CLASS_DEFINE(AnnotatedBookMark)

BookMark& BookMark::initFromLocation(long start, long end, FileEditor* file) {
  pos1_ = start;
  pos2_ = end;
  fileEditor_ = HVWeak<FileEditor>(file);
  selected_ = false;
  lineToBeConverted_ = 0;
  return *this;
}

BookMark& BookMark::initForLine(long line, FileEditor* file) {
  lineToBeConverted_ = line;
  fileEditor_ = HVWeak<FileEditor>(file);
  return *this;
}

void BookMark::convertPendingLine(HVTextView* view) {
  // Zero means no line is pending, so later calls return here and leave positions that edits have
  // since moved alone.
  if (!lineToBeConverted_ || !view) return;
  const std::u16string& text = view->string();
  pos1_ = FileEditor::positionFromLine(text, lineToBeConverted_);
  // The end is the start of the following line, so the mark spans its whole line.
  pos2_ = FileEditor::positionFromLine(text, lineToBeConverted_ + 1);
  lineToBeConverted_ = 0;
}

double BookMark::getLocationWithRespectTo(HVTextView* view) {
  convertPendingLine(view);
  if (!view) return 0;
  HVLayoutManager* lm = view->layoutManager();
  if (!lm) return 0;
  long lineStart = FileEditor::positionFromLine(view->string(), FileEditor::lineFromPosition(view->string(), pos1_));
  // Leaving here keeps the size minus one below from wrapping around to a huge index.
  if (view->string().empty()) return 0;
  // A mark at the very end of the text lies behind the last character: with 10 characters,
  // position 10 becomes index 9.
  unsigned glyph = std::min<unsigned>(unsigned(lineStart), unsigned(view->string().size()) - 1);
  return lm->lineFragmentRectForGlyphAtIndex(glyph).origin.y;
}

void BookMark::scrollToVisibleInTextObject(HVTextView* view) {
  convertPendingLine(view);
  if (view) view->scrollRangeToVisible(HVRange{unsigned(pos1_), unsigned(std::max(0L, pos2_ - pos1_))});
}

void BookMark::setSelectionOf(HVTextView* view) {
  if (view) view->setSelectedRange(HVRange{unsigned(pos1_), unsigned(std::max(0L, pos2_ - pos1_))});
}

// Replacing [5, 8) by 2 characters leaves 3 at 3, pulls 6 back to 5 and moves 10 to 9, which is 10
// + 2 - 3. Inserting 3 characters at 5 moves 5 to 8.
long BookMark::transformPosition(long pos, long start, long oldEnd, long newLength) {
  if (pos < start) return pos;
  if (start == oldEnd) return pos + newLength;  // at an insertion point: behind the new text
  if (pos < oldEnd) return start;
  return pos + newLength - (oldEnd - start);
}

bool BookMark::adjustPositions(long start, long oldEnd, long newLength) {
  long p1 = transformPosition(pos1_, start, oldEnd, newLength);
  long p2 = transformPosition(pos2_, start, oldEnd, newLength);
  bool moved = p1 != pos1_ || p2 != pos2_;
  pos1_ = p1;
  pos2_ = p2;
  return moved;
}

void BookMark::withFileEditor(FileEditor* file, long start, long end) {
  FileEditor* old = fileEditor_.get();
  if (old != file) {
    // The old editor may hold the last reference, so the mark keeps itself alive until the new
    // editor has it.
    HVRef<BookMark> keep(this);
    if (old) old->doRemoveBookMark(this);
    fileEditor_ = HVWeak<FileEditor>(file);
    // Set before addBookMark, so the new editor receives the mark at its new place.
    pos1_ = start;
    pos2_ = end;
    if (file) file->addBookMark(this);
    return;
  }
  if (pos1_ == start && pos2_ == end) return;
  pos1_ = start;
  pos2_ = end;
  if (file) file->updateBookMark(this);
}

void BookMark::remove() {
  if (FileEditor* f = fileEditor_.get()) f->doRemoveBookMark(this);
}

void AnnotatedBookMark::setVisible(bool flag) {
  // The annotation can be of any class, so each message is sent only if it answers to it.
  if (annotation_ && annotation_->respondsToSelector(HVSelector("setVisible:")))
    annotation_->perform(HVSelector("setVisible:"), HVValue(flag));
}

bool AnnotatedBookMark::visible() const {
  if (annotation_ && annotation_->respondsToSelector(HVSelector("visible")))
    return annotation_->perform(HVSelector("visible")).boolValue();
  return false;
}

void AnnotatedBookMark::updateWithTextObject(HVTextView* view, bool isNew) {
  if (!annotation_ || !view) return;
  if (isNew && annotation_->respondsToSelector(HVSelector("addToView:")))
    annotation_->perform(HVSelector("addToView:"), HVValue(HVRef<HVObject>(view)));
  // Asked for after the annotation has joined the view; this also places a mark whose line is
  // still pending.
  double y = getLocationWithRespectTo(view);
  if (annotation_->respondsToSelector(HVSelector("setPosition:inView:")))
    annotation_->perform(HVSelector("setPosition:inView:"),
                         HVValue(HVArray{HVValue(0.0), HVValue(y), HVValue(HVRef<HVObject>(view))}));
}

void AnnotatedBookMark::removeFromTextObject(HVTextView* view) {
  if (annotation_ && view && annotation_->respondsToSelector(HVSelector("removeFromView:")))
    annotation_->perform(HVSelector("removeFromView:"), HVValue(HVRef<HVObject>(view)));
}
