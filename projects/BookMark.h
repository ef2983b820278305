// BookMark: a remembered range of characters in one open file that stays on
// the same text while the file is edited; the file editor owns its marks
// and moves them on every edit. AnnotatedBookMark also shows a mark in the
// margin of every view of the file (its annotation comes from a subclass).
#pragma once

#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"

class FileEditor;
class HVTextView;

class BookMark : public HVObject {
  HV_CLASS(BookMark, HVObject)
 public:
  BookMark() = default;
  // The mark is not registered: the creator hands it to addBookMark.
  BookMark& initFromLocation(long start, long end, FileEditor* file);
  // A mark for a line, placed on first use.
  BookMark& initForLine(long line, FileEditor* file);

  // Converts a pending line, then answers the vertical place of the mark's
  // line in the view.
  double getLocationWithRespectTo(HVTextView* view);
  void scrollToVisibleInTextObject(HVTextView* view);
  void setSelectionOf(HVTextView* view);
  // Maps both ends through the replacement of [start, oldEnd) by newLength
  // characters; true when either moved.
  bool adjustPositions(long start, long oldEnd, long newLength);
  // Called after an edit moved the mark's line (breakpoints tell the debugger).
  virtual void textEditsChangedLinePosition() {}
  // Moves the mark, to another file editor when need be.
  virtual void withFileEditor(FileEditor* file, long start, long end);
  void remove();

  long start() const { return pos1_; }
  long end() const { return pos2_; }
  FileEditor* fileEditor() const { return fileEditor_.get(); }
  long lineToBeConverted() const { return lineToBeConverted_; }
  bool selected() const { return selected_; }
  void setSelected(bool flag) { selected_ = flag; }

  // Where a position goes when [start, oldEnd) becomes newLength characters.
  static long transformPosition(long pos, long start, long oldEnd, long newLength);

 protected:
  void convertPendingLine(HVTextView* view);
  HVWeak<FileEditor> fileEditor_;
  long pos1_ = 0, pos2_ = 0;
  bool selected_ = false;
  long lineToBeConverted_ = 0;
};

// A mark shown in the margins. The annotation is whatever the subclass
// made: it is sent addToView:, removeFromView: and setVisible: by name.
class AnnotatedBookMark : public BookMark {
  HV_CLASS(AnnotatedBookMark, BookMark)
 public:
  HVObject* annotation() const { return annotation_.get(); }
  void setAnnotation(const HVRef<HVObject>& a) { annotation_ = a; }
  void setVisible(bool flag);
  bool visible() const;
  void updateWithTextObject(HVTextView* view, bool isNew);
  void removeFromTextObject(HVTextView* view);

 protected:
  HVRef<HVObject> annotation_;
};
