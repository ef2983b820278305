// The comparison panes' views: MyText (a pane's text: draws the difference
// regions behind its text, steps and chooses with the arrow keys when read
// only, follows its own paging), RightScrollView (a pane's scroll view, whose
// scrollers may stand at the right edge), MarkedScroller (the window's one
// scroller, with a tick per difference) and DiffResponder (the window's
// first responder when no pane has the keyboard). Each passes what the user
// does to the window's FileDiffController.
#pragma once

#include <vector>

#include "panelor/HVResponder.h"
#include "panelor/controls/HVScrollView.h"
#include "panelor/controls/HVScroller.h"
#include "panelor/controls/HVTableView.h"
#include "panelor/text/view/HVTextView.h"

namespace juxtal::ui {

class FileDiffController;

class MyText : public HVTextView {
  HV_CLASS(MyText, HVTextView)

 public:
  MyText() = default;
  explicit MyText(const HVRect& frame) : HVTextView(frame) {}

  void setController(FileDiffController* c) { controller_ = HVWeak<FileDiffController>(c); }
  FileDiffController* controller() const { return controller_.get(); }

  void drawRect(const HVRect& rect) override;
  void keyDown(HVEvent* e) override;
  void mouseUp(HVEvent* e) override;
  bool autoscroll(HVEvent* e) override;
  void pageUp(HVObject* sender);
  void pageDown(HVObject* sender);
  double maxY() const { return frame().size.height; }
  double maxX() const { return frame().size.width; }
  bool hasTextSelection() const { return selectedRange().length > 0; }
  // Searches from the selection; with wrap, the rest of the text after.
  bool findText(const std::u16string& text, bool ignoreCase, bool backwards, bool wrap);

 private:
  HVWeak<FileDiffController> controller_;
};

class RightScrollView : public HVScrollView {
  HV_CLASS(RightScrollView, HVScrollView)

 public:
  RightScrollView() = default;
  explicit RightScrollView(const HVRect& frame) : HVScrollView(frame) {}
  void setIsRightSide(bool f) { isRightSide_ = f; }
  bool isRightSide() const { return isRightSide_; }
  void setIsMergeSide(bool f) { isMergeSide_ = f; }
  bool isMergeSide() const { return isMergeSide_; }
  void tile() override;

 private:
  bool isRightSide_ = false;
  bool isMergeSide_ = false;
};

class MarkedScroller : public HVScroller {
  HV_CLASS(MarkedScroller, HVScroller)

 public:
  MarkedScroller() = default;
  explicit MarkedScroller(const HVRect& frame) : HVScroller(frame) {}
  void clearMarks() { marks_.clear(); }
  void addMark(double position, bool highlight) { marks_.push_back({position, highlight}); }
  struct Mark {
    double position;
    bool highlight;
  };
  const std::vector<Mark>& marks() const { return marks_; }
  // Where a mark's tick is drawn, or nothing when it is hidden under the knob.
  bool tickY(const Mark& m, double* y) const;
  void setHighlightColor(const HVColor& c) { highlightColor_ = c; }
  void drawRect(const HVRect& rect) override;

 private:
  std::vector<Mark> marks_;
  HVColor highlightColor_ = HVColor::blueColor();
};

class DiffResponder : public HVResponder {
  HV_CLASS(DiffResponder, HVResponder)

 public:
  void setDelegate(FileDiffController* c) { delegate_ = HVWeak<FileDiffController>(c); }
  bool acceptsFirstResponder() const override { return true; }
  bool resignFirstResponder() override { return true; }
  void keyDown(HVEvent* e) override;
  void keyUp(HVEvent*) override {}
  void selectAll(HVObject* sender);
  void jumpToSelection(HVObject* sender);

 private:
  HVWeak<FileDiffController> delegate_;
};

// A table that hands its keys to its delegate ("tableView:didGetKeyEvent:").
class MyTableViewKeyDelegate {
 public:
  virtual ~MyTableViewKeyDelegate() = default;
  virtual void tableViewDidGetKeyEvent(class MyTableView* table, HVEvent* e) = 0;
};

class MyTableView : public HVTableView {
  HV_CLASS(MyTableView, HVTableView)

 public:
  MyTableView() = default;
  explicit MyTableView(const HVRect& frame) : HVTableView(frame) {}
  // To the delegate when it answers keys; otherwise the key is dropped.
  void keyDown(HVEvent* e) override;
};

// The arrow keys of a read-only pane and of the responder: true when handled.
bool handleDiffKey(FileDiffController& controller, HVEvent* e);

}  // namespace juxtal::ui
