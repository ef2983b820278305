// HVSplitView: panes (its subviews) stacked top to bottom, or side by side
// when vertical, with a divider between each two that the user drags. A
// resize shares the new length among the panes in proportion to their
// sizes; a delegate (HVSplitViewDelegate) may lay them out itself,
// constrain divider drags and hears every change.
#pragma once

#include "panelor/HVView.h"

class HVSplitView;

inline constexpr const char* HVSplitViewDidResizeSubviewsNotification = "HVSplitViewDidResizeSubviewsNotification";
inline constexpr const char* HVSplitViewWillResizeSubviewsNotification = "HVSplitViewWillResizeSubviewsNotification";

class HVSplitViewDelegate {
 public:
  virtual ~HVSplitViewDelegate() = default;
  // True when the delegate laid the panes out itself.
  virtual bool splitViewResizeSubviewsWithOldSize(HVSplitView*, const HVSize& oldSize) { return false; }
  // May narrow the range the divider after pane `index` can be dragged in.
  virtual void splitViewConstrainMinMax(HVSplitView*, double* min, double* max, int index) {}
  virtual void splitViewWillResizeSubviews(HVSplitView*) {}
  virtual void splitViewDidResizeSubviews(HVSplitView*) {}
};

class HVSplitView : public HVView {
  HV_CLASS(HVSplitView, HVView)
 public:
  HVSplitView();
  explicit HVSplitView(const HVRect& frame);

  bool isVertical() const { return vertical_; }
  void setVertical(bool f);
  bool isFlipped() const override { return true; }
  virtual double dividerThickness() const { return 8; }

  HVObject* delegate() const { return delegate_.get(); }
  void setDelegate(HVObject* d) { delegate_ = d; }

  // Lays the panes out to fill the view along the axis, in proportion to
  // their present sizes (a view of no size shares equally), across the
  // whole breadth.
  void adjustSubviews();
  // The rect of the divider after pane `index`.
  HVRect dividerRect(int index) const;
  // Moves the divider after pane `index` to `position` along the axis
  // (constrained as a drag would be); the two panes beside it change.
  void setPositionOfDivider(double position, int index);
  // The range the divider after pane `index` may be dragged in.
  void dividerRange(int index, double* min, double* max) const;

  void resizeSubviewsWithOldSize(const HVSize& oldSize) override;
  void drawRect(const HVRect& rect) override;
  virtual void drawDividerInRect(const HVRect& rect);
  void mouseDown(HVEvent* e) override;
  void resetCursorRects() override;

 private:
  HVSplitViewDelegate* splitDelegate() const { return dynamic_cast<HVSplitViewDelegate*>(delegate_.get()); }
  double startOf(const HVRect& r) const { return vertical_ ? r.origin.x : r.origin.y; }
  double lengthOf(const HVRect& r) const { return vertical_ ? r.size.width : r.size.height; }
  HVRect slab(double start, double length) const;
  void didResize();
  int dividerAtPoint(const HVPoint& p) const;

  HVWeak<HVObject> delegate_;
  bool vertical_ = false;
  bool adjusting_ = false;
};
