/*
 * Lays panes out along one axis with a divider between neighbours and runs the divider drag.
 * startOf, lengthOf and slab turn rectangles into positions along that axis, so the same
 * arithmetic serves both orientations. A new view size goes first to the delegate and, if it
 * declines, to adjustSubviews, which scales the panes. A drag goes from mouseDown through
 * setPositionOfDivider, which asks dividerRange for the limits and changes just the two panes
 * beside the divider. Both layout paths call the delegate before the frames change and finish in
 * didResize.
 */
#include "panelor/controls/HVSplitView.h"

#include <algorithm>
#include <cmath>

#include "dps/HVGraphicsContext.h"
#include "panelor/HVApplication.h"
#include "panelor/HVEvent.h"
#include "panelor/HVWindow.h"
#include "panelor/controls/HVCell.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVRunLoop.h"

HV_CLASS_DEFINE(HVSplitView,
                {"setVertical:", HVMethodOf(&HVSplitView::setVertical)},
                {"isVertical", HVMethodOf(&HVSplitView::isVertical)},
                {"setDelegate:", HVMethodOf(&HVSplitView::setDelegate)},
                {"adjustSubviews", HVMethodOf(&HVSplitView::adjustSubviews)})

HVSplitView::HVSplitView() : HVSplitView(HVRect{}) {}
HVSplitView::HVSplitView(const HVRect& frame) : HVView(frame) {}

void HVSplitView::setVertical(bool f) {
  vertical_ = f;
  // The panes are measured along the new axis here. Two stacked panes that each fill a width of
  // 208 both count as 208, so with a divider of 8 they become 100 wide each, whatever their
  // heights were.
  adjustSubviews();
}

HVRect HVSplitView::slab(double start, double length) const {
  HVRect b = bounds();
  if (vertical_) return HVMakeRect(start, b.origin.y, length, b.size.height);
  return HVMakeRect(b.origin.x, start, b.size.width, length);
}

void HVSplitView::didResize() {
  if (auto* d = splitDelegate()) d->splitViewDidResizeSubviews(this);
  HVNotificationCenter::defaultCenter()->post(HVSplitViewDidResizeSubviewsNotification, HVValue(this));
  setNeedsDisplay(true);
}

void HVSplitView::adjustSubviews() {
  const auto& panes = subviews();
  // adjusting_ turns away a nested call made while the frames are being set, for instance from the
  // delegate's will-resize callback, which would otherwise start the layout over inside itself.
  if (panes.empty() || adjusting_) return;
  adjusting_ = true;
  if (auto* d = splitDelegate()) d->splitViewWillResizeSubviews(this);
  double thickness = dividerThickness();
  std::size_t n = panes.size();
  double length = lengthOf(bounds());
  // Dividers take their share first. The max keeps the space for the panes at zero when the view
  // is shorter than its dividers.
  double available = std::max(0.0, length - thickness * static_cast<double>(n - 1));
  double total = 0;
  for (const auto& p : panes) total += std::max(0.0, lengthOf(p->frame()));
  double pos = startOf(bounds());
  // With a length of 108, a divider of 8 and panes of 50 and 150, available is 100 and total 200.
  // The first pane gets 50 * 100 / 200 = 25, and the second starts at 33 and gets 75.
  for (std::size_t i = 0; i < n; ++i) {
    double size;
    if (i + 1 == n) {
      // The last pane takes what is left instead of its own share, so the fractions floored off
      // the others don't leave a gap at the end.
      size = std::max(0.0, startOf(bounds()) + length - pos);
    } else if (total > 0) {
      size = std::floor(std::max(0.0, lengthOf(panes[i]->frame())) * available / total);
    } else {
      size = std::floor(available / static_cast<double>(n));
    }
    panes[i]->setFrame(slab(pos, size));
    pos += size + thickness;
  }
  // Cleared before didResize, so a callback there that calls adjustSubviews gets a real layout.
  adjusting_ = false;
  didResize();
}

void HVSplitView::resizeSubviewsWithOldSize(const HVSize& oldSize) {
  if (auto* d = splitDelegate())
    if (d->splitViewResizeSubviewsWithOldSize(this, oldSize)) {
      didResize();
      return;
    }
  adjustSubviews();
}

HVRect HVSplitView::dividerRect(int index) const {
  const auto& panes = subviews();
  // The last pane has no divider after it, so its index gives an empty rectangle, as does one out
  // of range.
  if (index < 0 || static_cast<std::size_t>(index) + 1 >= panes.size()) return HVRect{};
  HVRect r = panes[index]->frame();
  return slab(startOf(r) + lengthOf(r), dividerThickness());
}

void HVSplitView::dividerRange(int index, double* min, double* max) const {
  const auto& panes = subviews();
  // There is no index check here: the caller must pass a divider that has a pane on both sides, as
  // setPositionOfDivider does.
  HVRect a = panes[index]->frame(), b = panes[index + 1]->frame();
  *min = startOf(a);
  *max = startOf(b) + lengthOf(b) - dividerThickness();
  double lo = *min, hi = *max;
  if (auto* d = splitDelegate()) {
    d->splitViewConstrainMinMax(const_cast<HVSplitView*>(this), min, max, index);
    // The delegate may only narrow the range.
    *min = std::clamp(*min, lo, hi);
    *max = std::clamp(*max, lo, hi);
    // Limits that cross are dropped together. If the delegate leaves min at 150 and max at 120,
    // the full range between the two panes applies again.
    if (*max < *min) *min = lo, *max = hi;
  }
}

void HVSplitView::setPositionOfDivider(double position, int index) {
  const auto& panes = subviews();
  if (index < 0 || static_cast<std::size_t>(index) + 1 >= panes.size()) return;
  double lo, hi;
  dividerRange(index, &lo, &hi);
  double p = std::floor(std::clamp(position, lo, hi));
  HVRect a = panes[index]->frame(), b = panes[index + 1]->frame();
  // The outer edges of the pair stay put. With panes at 0 to 100 and 108 to 208, moving the
  // divider to 150 makes the first 150 long and starts the second at 158 with a length of 50.
  double end = startOf(b) + lengthOf(b);
  if (auto* d = splitDelegate()) d->splitViewWillResizeSubviews(this);
  panes[index]->setFrame(slab(startOf(a), p - startOf(a)));
  panes[index + 1]->setFrame(slab(p + dividerThickness(), end - p - dividerThickness()));
  didResize();
}

int HVSplitView::dividerAtPoint(const HVPoint& p) const {
  for (std::size_t i = 0; i + 1 < subviews().size(); ++i)
    if (HVPointInRect(p, dividerRect(static_cast<int>(i)))) return static_cast<int>(i);
  return -1;
}

void HVSplitView::drawRect(const HVRect&) {
  for (std::size_t i = 0; i + 1 < subviews().size(); ++i) drawDividerInRect(dividerRect(static_cast<int>(i)));
}

void HVSplitView::drawDividerInRect(const HVRect& r) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  ctx.setColor(HVControlColor());
  ctx.rectFill(r);
  // A small raised dimple in the middle.
  HVRect dimple = HVMakeRect(std::floor(HVMidX(r)) - 3, std::floor(HVMidY(r)) - 3, 6, 6);
  HVDrawBezel(dimple, false, true);
}

void HVSplitView::resetCursorRects() {
  auto c = HVMake<HVCursor>(vertical_ ? "resizeLeftRight" : "resizeUpDown");
  for (std::size_t i = 0; i + 1 < subviews().size(); ++i) addCursorRect(dividerRect(static_cast<int>(i)), c);
}

void HVSplitView::mouseDown(HVEvent* e) {
  // Delegate and observer code runs during the tracking loop, so this reference keeps the view
  // alive until the method returns.
  HVRef<HVSplitView> hold(this);
  HVPoint p = convertPointFromView(e->locationInWindow(), nullptr);
  int index = dividerAtPoint(p);
  if (index < 0) return;
  // The offset of the press within the divider is kept, so the divider doesn't jump to the
  // pointer. Pressed at 103 on a divider starting at 100, a drag to 120 puts it at 117.
  double grab = (vertical_ ? p.x : p.y) - startOf(dividerRect(index));
  HVApplication* app = HVApplication::sharedApplication();
  while (HVRef<HVEvent> next = app->nextEventMatchingMask(HVLeftMouseDraggedMask | HVLeftMouseUpMask,
                                                           HVDistantFuture, HVEventTrackingRunLoopMode, true)) {
    HVPoint q = convertPointFromView(next->locationInWindow(), nullptr);
    setPositionOfDivider((vertical_ ? q.x : q.y) - grab, index);
    displayIfNeeded();
    if (next->type() == HVEventType::LeftMouseUp) break;
  }
  // The cursor rectangles were laid over the old divider positions and have to be rebuilt after
  // the drag.
  if (window()) window()->invalidateCursorRectsForView(this);
}
