// NewSplitView: Brimwork's split view. Any number of panes, top to bottom
// or side by side, each wrapped in a StubView, with a Divider (or a
// subclass: setDividerClass) between each two. Panes the delegate says not
// to resize keep their size while the others share the rest; dividers are
// dragged live or with a translucent bar that resizes once on release.
#pragma once

#include <optional>

#include "panelor/HVView.h"
#include "plinthar/HVClass.h"

class NewSplitView;

// A divider bar; subclasses change thickness, drawing and highlighting.
class Divider : public HVView {
  HV_CLASS(Divider, HVView)
 public:
  using HVView::HVView;
  static HVRef<HVImage> dimple();
  virtual double dividerThickness() const { return 8.0; }
  virtual bool dividerOnTop() const { return false; }
  virtual void highlight(bool) {}
  void drawRect(const HVRect& rect) override;
  void mouseDown(HVEvent* e) override;
  bool acceptsFirstMouse(HVEvent*) override { return true; }
};

// The wrapper of one pane; it hides the pane while the pane is snapped shut.
class StubView : public HVView {
  HV_CLASS(StubView, HVView)
 public:
  using HVView::HVView;
  // The hidden pane, or the shown one.
  HVView* oldView() const;
  void replaceSubviewWith(HVView* oldView, const HVRef<HVView>& newView);
  void willRemoveSubview(HVView* subview) override;
  void resizeSubviewsWithOldSize(const HVSize& oldSize) override;
  void drawRect(const HVRect& rect) override;

 private:
  friend class NewSplitView;
  HVRef<HVView> hidden_;
  HVPoint hiddenOffset_;
  int ignoreRemoval_ = 0;
};

class NewSplitViewDelegate {
 public:
  virtual ~NewSplitViewDelegate() = default;
  // Each answers nothing (nullopt / false) when the delegate does not take part.
  virtual std::optional<double> splitViewGetInsetOfSubview(NewSplitView*, HVView* pane) { return std::nullopt; }
  virtual std::optional<bool> splitViewShouldResizeSubview(NewSplitView*, HVView* pane) { return std::nullopt; }
  virtual std::optional<double> splitViewGetSnapSizeOfSubview(NewSplitView*, HVView* pane) { return std::nullopt; }
  virtual bool splitViewConstrainMinMax(NewSplitView*, double* min, double* max, int index) { return false; }
  virtual bool splitViewResizeSubviewsWithOldSize(NewSplitView*, const HVSize& oldSize) { return false; }
};

class NewSplitView : public HVView {
  HV_CLASS(NewSplitView, HVView)
 public:
  NewSplitView();
  explicit NewSplitView(const HVRect& frame);

  void setDividerClass(const HVClass* cls);
  const HVClass* dividerClass() const { return dividerClass_; }
  void setDividerBorder(double b) { border_ = b; }
  double dividerBorder() const { return border_; }
  double dividerThickness() const;
  HVObject* delegate() const { return delegate_.get(); }
  void setDelegate(HVObject* d) { delegate_ = d; }
  void splitHorizontally(bool f) { horiz_ = f; }
  bool isSplitHorizontally() const { return horiz_; }
  bool isFlipped() const override { return !horiz_; }
  void setRealTime(bool f) { realTime_ = f; }
  bool isRealTime() const { return realTime_; }

  void adjustSubviews();
  void resizeSubviewsWithOldSize(const HVSize& oldSize) override;
  void setFrameOfStubView(const HVRect& rect, StubView* stub);
  bool shouldResizeSubview(StubView* stub);
  std::optional<double> snapSizeOfSubview(StubView* stub);
  // The range the divider after pane `i` may take, and the snap limits.
  void getDimBounds(int i, double* min, double* max, double* minSnap, double* maxSnap);
  // Moves the divider after pane `i` to `position`.
  void resizeViewsAt(int i, double position);
  void dragDivider(Divider* divider, HVEvent* e);
  void removeDividerForView(StubView* stub);
  void willRemoveSubview(HVView* subview) override;
  void highlightDivider(Divider* d);

  int numSubviews() const { return static_cast<int>(subviews().size()); }
  int numDocViews() const { return numSubviews() / 2 + 1; }
  int numDividers() const { return numSubviews() / 2; }
  HVView* docViewAt(int index) const;
  Divider* dividerAt(int index) const;
  StubView* stubViewFor(HVView* pane) const;
  void drawRect(const HVRect& rect) override;

  // The feedback bar of a drag that is not live: this gray at this alpha,
  // with the content under the divider dissolved in by the fraction.
  static double dragGray() { return dragGray_; }
  static void setDragGray(double g) { dragGray_ = g; }
  static double dragComp() { return dragComp_; }
  static void setDragComp(double a) { dragComp_ = a; }
  static double dragDis() { return dragDis_; }
  static void setDragDis(double f) { dragDis_ = f; }

 private:
  NewSplitViewDelegate* splitDelegate() const { return dynamic_cast<NewSplitViewDelegate*>(delegate_.get()); }
  double startOf(const HVRect& r) const { return horiz_ ? r.origin.x : r.origin.y; }
  double lengthOf(const HVRect& r) const { return horiz_ ? r.size.width : r.size.height; }
  HVRect slab(double start, double length) const;
  HVRef<Divider> makeDivider() const;
  void posted();
  // The bottom-left corner of a rectangle, where images composite from.
  HVPoint imageOrigin(const HVRect& r) const { return {r.origin.x, isFlipped() ? HVMaxY(r) : r.origin.y}; }

  HVWeak<HVObject> delegate_;
  const HVClass* dividerClass_ = nullptr;
  double border_ = 0;
  HVWeak<Divider> highlit_;
  bool horiz_ = false;
  bool realTime_ = false;
  bool adjusting_ = false;
  static inline double dragGray_ = 0.0;
  static inline double dragComp_ = 0.5;
  static inline double dragDis_ = 0.3;
};
