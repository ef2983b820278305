/*
 * Maps a value between two limits to a knob position and mouse positions back to values. Values
 * set by the program or the mouse pass through constrain(), which applies the limits and tick
 * marks. mouseDown() runs its own event loop until the button goes up and sends the action during
 * the drag or at its end, depending on isContinuous().
 */
#include "panelor/controls/HVSlider.h"

#include <algorithm>
#include <cmath>

#include "dps/HVGraphicsContext.h"
#include "panelor/HVApplication.h"
#include "panelor/HVEvent.h"
#include "plinthar/HVRunLoop.h"

HV_CLASS_DEFINE(HVSlider,
                {"setMinValue:", HVMethodOf(&HVSlider::setMinValue)},
                {"setMaxValue:", HVMethodOf(&HVSlider::setMaxValue)},
                {"minValue", HVMethodOf(&HVSlider::minValue)},
                {"maxValue", HVMethodOf(&HVSlider::maxValue)},
                {"setNumberOfTickMarks:", HVMethodOf(&HVSlider::setNumberOfTickMarks)},
                {"setAllowsTickMarkValuesOnly:", HVMethodOf(&HVSlider::setAllowsTickMarkValuesOnly)})

HVSlider::HVSlider() : HVSlider(HVRect{}) {}
HVSlider::HVSlider(const HVRect& frame) : HVControl(frame) { setContinuous(true); }

double HVSlider::constrain(double v) const {
  if (!std::isfinite(v)) v = min_;
  // The limits are sorted because the minimum may be larger than the maximum, while std::clamp
  // needs them in order.
  v = std::clamp(v, std::min(min_, max_), std::max(min_, max_));
  if (ticksOnly_ && ticks_ > 1) {
    // From 0 to 10 with 5 ticks the step is 2.5, so 6 becomes round(2.4) * 2.5 = 5.
    double step = (max_ - min_) / (ticks_ - 1);
    v = min_ + std::round((v - min_) / step) * step;
  }
  return v;
}

void HVSlider::setMinValue(double v) {
  min_ = v;
  value_ = constrain(value_);
  setNeedsDisplay(true);
}
void HVSlider::setMaxValue(double v) {
  max_ = v;
  value_ = constrain(value_);
  setNeedsDisplay(true);
}
void HVSlider::setDoubleValue(double v) {
  value_ = constrain(v);
  // The cell gets the constrained value, not the one passed in.
  if (HVCell* c = cell()) c->setDoubleValue(value_);
  setNeedsDisplay(true);
}
void HVSlider::setNumberOfTickMarks(int n) {
  ticks_ = std::max(0, n);
  value_ = constrain(value_);
  setNeedsDisplay(true);
}

HVRect HVSlider::knobRect() const {
  HVRect b = bounds();
  double t = knobThickness();
  // Equal limits would divide by zero, so the knob stays at the start. Otherwise it travels the
  // length less its own thickness: 112 long and 12 thick, 0.25 of the range lands at 25.
  double frac = max_ == min_ ? 0 : (value_ - min_) / (max_ - min_);
  if (isVertical()) return HVMakeRect(b.origin.x, b.origin.y + std::floor(frac * (b.size.height - t)), b.size.width, t);
  return HVMakeRect(b.origin.x + std::floor(frac * (b.size.width - t)), b.origin.y, t, b.size.height);
}

double HVSlider::valueForPosition(double position) const {
  HVRect b = bounds();
  double t = knobThickness();
  double range = (isVertical() ? b.size.height : b.size.width) - t;
  if (range <= 0) return min_;
  // Positions mean the knob's centre, hence half a thickness: on that same slider position 31
  // gives (31 - 6) / 100 = 0.25.
  double start = (isVertical() ? b.origin.y : b.origin.x) + t / 2;
  return constrain(min_ + (position - start) / range * (max_ - min_));
}

void HVSlider::drawRect(const HVRect&) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  HVRect b = bounds();
  HVRect bar = isVertical() ? HVMakeRect(std::floor(HVMidX(b)) - 2, b.origin.y, 4, b.size.height)
                            : HVMakeRect(b.origin.x, std::floor(HVMidY(b)) - 2, b.size.width, 4);
  ctx.setColor(HVColor::darkGrayColor());
  ctx.rectFill(bar);
  if (ticks_ > 1) {
    ctx.setColor(HVColor::blackColor());
    double t = knobThickness();
    for (int i = 0; i < ticks_; ++i) {
      // Ticks sit where the knob's centre stops, not at the bar's ends: 5 ticks on a length of 112
      // fall at 6, 31, 56, 81 and 106.
      double f = static_cast<double>(i) / (ticks_ - 1);
      if (isVertical()) ctx.rectFill(HVMakeRect(b.origin.x, b.origin.y + t / 2 + f * (b.size.height - t), 3, 1));
      else ctx.rectFill(HVMakeRect(b.origin.x + t / 2 + f * (b.size.width - t), b.origin.y, 1, 3));
    }
  }
  HVDrawBezel(knobRect(), false, false);
}

void HVSlider::mouseDown(HVEvent* e) {
  if (!isEnabled()) return;
  HVRef<HVSlider> hold(this);
  auto follow = [&](HVEvent* ev) {
    HVPoint p = convertPointFromView(ev->locationInWindow(), nullptr);
    double v = valueForPosition(isVertical() ? p.y : p.x);
    // Read before the value is set. As v is already constrained, a drag that stays nearest to the
    // same tick does not count as a move.
    bool moved = v != value_;
    setDoubleValue(v);
    displayIfNeeded();
    return moved;
  };
  // follow() stands first because it must move the knob even when the slider is not continuous.
  if (follow(e) && isContinuous()) sendAction(action(), target());
  HVApplication* app = HVApplication::sharedApplication();
  while (HVRef<HVEvent> next = app->nextEventMatchingMask(HVLeftMouseDraggedMask | HVLeftMouseUpMask, HVDistantFuture,
                                                           HVEventTrackingRunLoopMode, true)) {
    bool moved = follow(next.get());
    if (next->type() == HVEventType::LeftMouseUp) {
      // A slider that is not continuous sends its one action here, moved or not; a continuous one
      // sends only if the release itself changed the value.
      if (!isContinuous() || moved) sendAction(action(), target());
      break;
    }
    if (moved && isContinuous()) sendAction(action(), target());
  }
}
