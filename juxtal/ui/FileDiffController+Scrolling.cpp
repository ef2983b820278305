// Synchronised scrolling: one common scroll space for the three panes, in
// which a difference takes the height of its taller side; the global
// scroller moves through it and each pane follows at its own pace.
#include <algorithm>
#include <cmath>

#include "juxtal/ui/DiffAppController.h"
#include "juxtal/ui/FileDiffController.h"
#include "juxtal/ui/GlueView.h"
#include "juxtal/ui/MyText.h"
#include "panelor/controls/HVClipView.h"

namespace juxtal::ui {

namespace {

// Shared by every comparison window: one update runs at a time on the main thread.
bool recursing = false;
// Set by reflectAutoScroll and cleared by notifyMouseUp, which then aligns the panes once more on
// sideToSnap.
bool needToSnap = false;
int sideToSnap = 0;

// Only the left and right panes count; a merge region taller than both is squeezed into this
// height by setGlobalScrollPosition.
double maxSpan(const DiffItem& d) {
  const double l = d.verticalSpan(0), r = d.verticalSpan(1);
  return r > l ? r : l;
}

bool closeEnough(double a, double b) { return std::fabs(a - b) < 0.1; }

}  // namespace

double FileDiffController::paneTop(int side) const {
  return scrollViews_[static_cast<std::size_t>(side)]->contentView()->bounds().origin.y;
}

void FileDiffController::scrollPaneTo(int side, double y) {
  RightScrollView& sv = *scrollViews_[static_cast<std::size_t>(side)];
  HVClipView* clip = sv.contentView();
  clip->scrollToPoint({clip->bounds().origin.x, y});
  // Moving the clip view alone would leave the pane's own scroller showing the old place.
  sv.reflectScrolledClipView(clip);
}

// A third of the height by which the side panes exceed the merge pane, so that the anchor line, a
// third of the way down, suits both. Heights of 600 and 300 give 100; a hidden or taller merge
// pane gives 0.
double FileDiffController::getKludgeFactor() const {
  if (!mergeViewIsDisplayed()) return 0;
  const double k = std::trunc((viewHeight_ - mergeHeight_) / 3);
  return k < 0 ? 0 : k;
}

// Maps a height in the left text to the common space by adding the extra room of each difference
// above it. With a difference at 100, 20 tall on the left and 50 at most, y 130 gains 30 and y
// 110, halfway through, gains 15. Differences must be in ascending order, as the loop stops at the
// first one not above y.
double FileDiffController::getTargetPositionFromLeft(double y) const {
  double extra = getKludgeFactor();
  for (int i = 0; i < diffCount(); ++i) {
    const DiffItem& d = diffAt(i);
    const double s = d.startCoordinate(0);
    if (!(y > s)) break;
    const double L = d.verticalSpan(0), M = maxSpan(d);
    double f = 1.0;
    // A difference with no left lines has no height to divide by in proportion, so a position
    // within it counts as halfway.
    if (y <= s + L) f = d.numLines() == 0 ? 0.5 : (y - s) / L;
    extra += (M - L) * f;
  }
  return y + extra;
}

double FileDiffController::getTargetPositionFromRight(double y) const {
  double extra = getKludgeFactor();
  for (int i = 0; i < diffCount(); ++i) {
    const DiffItem& d = diffAt(i);
    const double s = d.startCoordinate(1);
    if (!(y > s)) break;
    const double R = d.verticalSpan(1), M = maxSpan(d);
    double f = 1.0;
    if (y <= s + R) f = d.numAddLines == 0 ? 0.5 : (y - s) / R;
    extra += (M - R) * f;
  }
  return y + extra;
}

// The way back from the common space: walks the differences down to g, gathering in dl, dr and dm
// what each pane must be shifted by. With a difference at 100, spans of 20 left, 50 right and 70
// merge, and no kludge factor, g 125 is halfway through and gives left 110, right 125 and merge
// 135.
void FileDiffController::setGlobalScrollPosition(double g, double& left, double& right, double& merge) const {
  double dl = 0, dr = 0, dm = 0;
  // Offsets from a left line number to the matching right and merge line in the unchanged text
  // below the differences passed so far.
  int kR = 0, kM = 0;
  const int count = diffCount();
  const bool wrap = !noWrap();
  for (int i = 0; i <= count; ++i) {
    const DiffItem* d = i < count ? &diffAt(i) : nullptr;
    const DiffItem* prev = i > 0 ? &diffAt(i - 1) : nullptr;
    const double s = d ? d->startCoordinate(0) : 10000000.0;
    const double p = g + dl;
    const double eL = prev ? prev->endCoordinate(0) : 0, eR = prev ? prev->endCoordinate(1) : 0,
                 eM = prev ? prev->endCoordinate(2) : 0;
    if (p < s) {
      if (wrap) {
        // Wrapped lines may differ in height between the texts: keep the
        // line under the anchor level.
        const int k = lineNumberForYCoordinate(0, p);
        const double yl0 = yPositionForLine(0, k), yl1 = yPositionForLine(0, k + 1);
        const double f = yl1 > yl0 ? std::clamp((p - yl0) / (yl1 - yl0), 0.0, 1.0) : 0.0;
        const double yr0 = yPositionForLine(1, k + kR), yr1 = yPositionForLine(1, k + kR + 1);
        const double ym0 = yPositionForLine(2, k + kM), ym1 = yPositionForLine(2, k + kM + 1);
        const double offL = yl0 - eL + (yl1 - yl0) * f;
        const double offR = yr0 - eR + (yr1 - yr0) * f;
        const double offM = ym0 - eM + (ym1 - ym0) * f;
        dr += offR - offL;
        dm += offM - offL;
      }
      break;
    }
    const double M = maxSpan(*d);
    const double f = M > 0 && p <= s + M ? (p - s) / M : 1.0;
    // When wrapping, the unchanged stretch above this difference can differ in height between
    // panes, so that gap is made up before the difference itself is counted.
    if (wrap) {
      dr += (d->startCoordinate(1) - eR) - (d->startCoordinate(0) - eL);
      dm += (d->startCoordinate(2) - eM) - (d->startCoordinate(0) - eL);
    }
    dl -= (M - d->verticalSpan(0)) * f;
    dr -= (M - d->verticalSpan(1)) * f;
    dm -= (M - d->verticalSpan(2)) * f;
    kR += d->rightDelta();
    kM += d->numMergeLines() - d->numLines();
    // g lies inside this difference, so those below have no effect yet.
    if (f < 1.0) break;
  }
  const double k = getKludgeFactor();
  left = g + dl - k;
  right = g + dr - k;
  merge = g + dm - k;
}

// Turns a scroller value from 0 to 1 into a position for each pane. Scrolling a pane may report
// back through reflectAutoScroll, and the recursing flag stops that from starting another round.
void FileDiffController::notifyScroll(double v) {
  if (recursing) return;
  recursing = true;
  v = std::clamp(v, 0.0, 1.0);
  const double k = getKludgeFactor();
  const double anchor = viewHeight_ / 3 - k;
  const double g = (totalScrollSize_ - viewHeight_) * v + anchor;
  double left = 0, right = 0, merge = 0;
  setGlobalScrollPosition(g, left, right, merge);
  left -= anchor;
  right -= anchor;
  merge -= mergeHeight_ / 3 - k;
  // A text shorter than its view makes the upper limit negative, and the outer max then gives 0.
  // std::clamp would not do here, as it needs its lower bound not to exceed the upper.
  left = std::max(0.0, std::min(left, leftSideHeight_ - viewHeight_));
  right = std::max(0.0, std::min(right, rightSideHeight_ - viewHeight_));
  merge = std::max(0.0, std::min(merge, mergeSideHeight_ - mergeHeight_));
  scrollPaneTo(0, std::floor(left + 0.5));
  scrollPaneTo(1, std::floor(right + 0.5));
  scrollPaneTo(2, std::floor(merge + 0.5));
  updateGlueView();
  recursing = false;
}

void FileDiffController::notifyScrollAction(HVObject* sender) {
  auto* scroller = dynamic_cast<HVScroller*>(sender);
  if (!scroller) scroller = globalScroller_.get();
  // Stays 0 for a dragged knob, whose value the scroller already holds. A page is the view less 15
  // points, so with a view of 600 and a total of 2000 the step is 585 / 2000 = 0.2925.
  double delta = 0;
  if (totalScrollSize_ > 0) {
    switch (scroller->hitPart()) {
      case HVScrollerPart::DecrementPage: delta = -(viewHeight_ - 15) / totalScrollSize_; break;
      case HVScrollerPart::IncrementPage: delta = (viewHeight_ - 15) / totalScrollSize_; break;
      case HVScrollerPart::DecrementLine: delta = -15 / totalScrollSize_; break;
      case HVScrollerPart::IncrementLine: delta = 15 / totalScrollSize_; break;
      default: break;
    }
  }
  const double value = scroller->doubleValue() + delta;
  notifyScroll(value);
  if (delta != 0) scroller->setDoubleValue(std::clamp(value, 0.0, 1.0));
}

// Measures the panes first, because the steps after that use the stored heights. Must run again
// when a text or pane changes height.
void FileDiffController::computeTotalScrollSize() {
  leftSideHeight_ = texts_[0]->maxY();
  rightSideHeight_ = texts_[1]->maxY();
  mergeSideHeight_ = texts_[2]->maxY();
  viewHeight_ = scrollViews_[0]->contentSize().height;
  mergeHeight_ = scrollViews_[2]->contentSize().height;
  double total = leftSideHeight_;
  for (int i = 0; i < diffCount(); ++i) {
    const double extra = diffAt(i).verticalSpan(1) - diffAt(i).verticalSpan(0);
    // The left height already includes the differences where the left side is taller, so only the
    // right side's excess is added: a left text of 1000 with one difference 30 taller on the right
    // gives 1030.
    if (extra >= 0) total += extra;
  }
  if (mergeViewIsDisplayed()) {
    const double m = std::trunc(viewHeight_ - mergeHeight_);
    if (m >= 0) total += m;
  }
  totalScrollSize_ = total;
  const double visible = viewHeight_;
  const double proportion = totalScrollSize_ > 0 ? std::min(1.0, visible / totalScrollSize_) : 1.0;
  // A scroller at the very top stays there; otherwise its value is worked out again from the left
  // pane, so the reader keeps their place. This needs totalScrollSize_ to be set already.
  const double value = globalScroller_->doubleValue() == 0 ? 0 : getTargetPositionFromSide(0);
  globalScroller_->setDoubleValueKnobProportion(std::clamp(value, 0.0, 1.0), proportion);
  globalScroller_->setEnabled(visible < totalScrollSize_);
  updateDiffMarks();
  notifyScroll(globalScroller_->doubleValue());
}

// Gives the scroller value that matches where a pane stands now, judged by the line a third of the
// way down. It can exceed 1, so callers clamp it.
double FileDiffController::getTargetPositionFromSide(int side) const {
  const double y = paneTop(side);
  if (side == 2) return getTargetPercentageFromMerge(y);
  const double third = viewHeight_ / 3;
  const double t = (side == 0 ? getTargetPositionFromLeft(y + third) : getTargetPositionFromRight(y + third)) - third;
  const double room = totalScrollSize_ - viewHeight_;
  // A space no taller than the view has nowhere to scroll.
  if (room <= 0) return 0;
  const double v = t / room;
  return v < 0 ? 0 : v;
}

// Repeats the merge part of notifyScroll without moving anything. The two must stay in step, or
// the search in getTargetPercentageFromMerge finds values that scroll the pane elsewhere.
double FileDiffController::mergeViewYPositionForTarget(double v) const {
  v = std::clamp(v, 0.0, 1.0);
  const double k = getKludgeFactor();
  const double anchor = viewHeight_ / 3 - k;
  const double g = (totalScrollSize_ - viewHeight_) * v + anchor;
  double left = 0, right = 0, merge = 0;
  setGlobalScrollPosition(g, left, right, merge);
  merge -= mergeHeight_ / 3 - k;
  merge = std::max(0.0, std::min(merge, mergeSideHeight_ - mergeHeight_));
  return std::floor(merge + 0.5);
}

// Searches by halving instead of inverting the mapping, which relies on the merge position not
// falling as the value rises. The width limit ends it by the 40th halving; a y out of reach ends
// close to 0 or 1.
double FileDiffController::getTargetPercentageFromMerge(double y) const {
  double lo = 0, hi = 1, mid = 0.5;
  for (int i = 0; i < 60; ++i) {
    mid = (lo + hi) / 2;
    const double at = mergeViewYPositionForTarget(mid);
    if (closeEnough(at, y)) return mid;
    if (at < y)
      lo = mid;
    else
      hi = mid;
    if (hi - lo < 1e-12) break;
  }
  return mid;
}

// Does nothing during an update, so a pane moved by notifyScroll cannot become the new reference.
void FileDiffController::positionBasedOn(int side) {
  if (recursing || side < 0 || side > 2) return;
  const double v = getTargetPositionFromSide(side);
  globalScroller_->setDoubleValue(std::clamp(v, 0.0, 1.0));
  notifyScroll(v);
}

void FileDiffController::reflectAutoScroll(HVView* text) {
  if (!diffWindow_ || !diffWindow_->isVisible() || recursing) return;
  const int side = sideFromTxt(text);
  sideToSnap = side == 0 ? 0 : side == 1 ? 1 : 2;
  needToSnap = true;
  positionBasedOn(sideToSnap);
  updateGlueView();
}

void FileDiffController::notifyMouseUp() {
  if (!needToSnap) return;
  needToSnap = false;
  positionBasedOn(sideToSnap);
}

// Old marks are cleared before the preference is checked, so turning marks off also removes those
// already shown.
void FileDiffController::updateDiffMarks() {
  globalScroller_->clearMarks();
  if (app_) globalScroller_->setHighlightColor(app_->preferredColorForHighlighting());
  if (app_ && !app_->showDiffMarksPreference()) return;
  const double room = totalScrollSize_ - viewHeight_;
  for (int i = 0; i < diffCount(); ++i) {
    const DiffItem& d = diffAt(i);
    // The same formula as getTargetPositionFromSide, so scrolling to a mark brings the start of
    // its difference a third of the way down the view, as far as the ends of the text allow.
    double m = room > 0 ? (getTargetPositionFromLeft(d.startCoordinate(0)) - viewHeight_ / 3) / room : 0;
    if (m < 0) m = 0;
    globalScroller_->addMark(std::min(m, 1.0), d.conflictInMergeChoice());
  }
}

void FileDiffController::updateScrollView() {
  updateDiffMarks();
  globalScroller_->setNeedsDisplay(true);
}

}  // namespace juxtal::ui
