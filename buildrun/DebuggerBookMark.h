// The debugger's marks in the editor: a breakpoint sign or the program
// counter beside a line of one document, and the coloured background over
// the program counter's line. A mark keeps its range as positions at an
// edit time and maps them through the document's later edits, so it moves
// with the text. Its margin image is shown in every margin of the
// document's code views; the gestures on the image go to the mark's
// bookmarks controller (a bookmark viewer), never straight to gdb.
#pragma once

#include <string>

#include "buildrun/DebuggerAnnotations.h"
#include "dps/HVColor.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"

class CodeEditText;
class MarginView;
class TextDocument;

// What the marks ask of their viewer.
class DebuggerBookmarksController {
 public:
  virtual ~DebuggerBookmarksController() = default;
  virtual void requestSetBreakpointNumberEnabled(int number, bool enabled) {}
  virtual void requestMoveBreakpointNumber(int number, int line) {}
  virtual void requestDeleteBreakpointNumber(int number) {}
  virtual void requestFinishCurrentFrame() {}
  virtual void requestContinueUntilLine(int line) {}
  virtual HVColor defaultLineHighlightColor() { return HVColor::colorWithCalibratedRed(0.75, 0.9, 1.0); }
  virtual bool defaultTrackPCWithCursor() { return true; }
};

// The code views that show a document, and the margin of one (shown when
// `show`; null when the view is not in a scroll view with a margin).
std::vector<CodeEditText*> BWCodeViewsOfDocument(const TextDocument* document);
MarginView* BWMarginOfCodeView(CodeEditText* view, bool show);

// A range of one document, its current positions mapped through the edits
// made since it was set.
class TextRangeMark {
 public:
  // A null document detaches the mark.
  void setRange(TextDocument* document, long start, long end);
  TextDocument* document() const;
  long start() const;
  long end() const;
  // The 1-based line of the start in the current text; 0 when detached.
  int lineNumber() const;

 private:
  HVWeak<TextDocument> document_;
  long start_ = 0, end_ = 0;
  int time_ = 0;
};

class DebuggerBookMark : public HVObject,
                         public TextRangeMark,
                         public AnnotationClickDelegate,
                         public AnnotationDragDelegate {
  HV_CLASS(DebuggerBookMark, HVObject)
 public:
  ~DebuggerBookMark() override;
  void setBookmarksController(DebuggerBookmarksController* c) { controller_ = c; }
  DebuggerBookmarksController* bookmarksController() const { return controller_; }
  DragableImageAnnotation* annotation() const { return annotation_.get(); }
  // Moves the mark (a null document detaches it).
  virtual void withFileEditor(TextDocument* document, long start, long end);
  virtual void setVisible(bool flag);
  bool visible() const { return visible_; }
  // Puts the image beside the mark's line in every margin of its
  // document's views (showing the margins) and takes it out of the others.
  void syncMargins();
  // Cuts the image's link to the mark and takes it out of every margin.
  virtual void shutdown();
  // The line under a drop at y in a margin: y + 5 through that margin's text.
  static int lineUnderDrop(MarginView* view, double y);

  void dragableAnnotationClick(DragableAnnotation*, int, unsigned, const HVPoint&) override {}
  void dragableAnnotationDidDrag(DragableAnnotation*, const HVPoint&, unsigned) override {}

 protected:
  void makeAnnotation(HVRef<DragableImageAnnotation> a);
  MarginView* dragView_ = nullptr;

 private:
  DebuggerBookmarksController* controller_ = nullptr;
  HVRef<DragableImageAnnotation> annotation_;
  bool visible_ = false;
};

class BreakpointMark : public DebuggerBookMark {
  HV_CLASS(BreakpointMark, DebuggerBookMark)
 public:
  BreakpointMark();
  int number() const { return number_; }
  void setNumber(int n) { number_ = n; }
  bool enabled() const;
  void setEnabled(bool flag);
  // Set when editing has moved the mark's line away from the line gdb knows.
  bool adjusted() const { return adjusted_; }
  void setAdjusted(bool flag) { adjusted_ = flag; }
  // The line gdb has for the breakpoint, as last set from its report.
  int gdbLine() const { return gdbLine_; }
  void setGdbLine(int line) { gdbLine_ = line; }
  // Looks whether editing moved the line; sets `adjusted` when it did.
  void textEditsChangedLinePosition();

  // Double click: enable or disable. A release faded 90% or more: delete.
  void dragableAnnotationClick(DragableAnnotation* a, int clickCount, unsigned modifiers,
                               const HVPoint& position) override;
  // Dropped faded 90% or more: delete; else move to the line under the drop.
  void dragableAnnotationDidDrag(DragableAnnotation* a, const HVPoint& position, unsigned modifiers) override;

 private:
  int number_ = 0, gdbLine_ = 0;
  bool adjusted_ = false;
};

// The coloured background over the program counter's line (through the
// line's newline). Only the run this mark set is taken away again.
class LineHighlightMark : public TextRangeMark {
 public:
  void withFileEditor(TextDocument* document, long start, long end, DebuggerBookmarksController* c);
  void setVisible(bool flag, DebuggerBookmarksController* c);
  bool visible() const { return visible_; }

 private:
  void highlight(bool on, DebuggerBookmarksController* c);
  void adjustEnd();
  bool visible_ = false;
  // The range and colour this mark set, in positions at setTime_.
  long setStart_ = -1, setLength_ = 0;
  int setTime_ = 0;
  HVWeak<TextDocument> setDocument_;
};

class PCMark : public DebuggerBookMark {
  HV_CLASS(PCMark, DebuggerBookMark)
 public:
  PCMark();
  void withFileEditor(TextDocument* document, long start, long end) override;
  void setVisible(bool flag) override;
  void shutdown() override;
  const LineHighlightMark& highlightMark() const { return highlight_; }

  // Shift-click: finish the current function.
  void dragableAnnotationClick(DragableAnnotation* a, int clickCount, unsigned modifiers,
                               const HVPoint& position) override;
  // Dropped on a line: run until it.
  void dragableAnnotationDidDrag(DragableAnnotation* a, const HVPoint& position, unsigned modifiers) override;

 private:
  LineHighlightMark highlight_;
};
