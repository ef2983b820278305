/*
 * Turns a value and a knob proportion into part rectangles along one axis, and mouse events back
 * into a hit part or a new value. Drawing and hit testing both ask rectForPart(), so what is seen
 * and what is clicked agree. mouseDown() finds the part, then either sends the action once or
 * hands over to trackKnob(), which sends it at each change of value. The target reads hitPart()
 * during the action, so the part stays set until tracking ends.
 */
#include "panelor/controls/HVScroller.h"

#include <algorithm>
#include <cmath>

#include "dps/HVGraphicsContext.h"
#include "panelor/HVApplication.h"
#include "panelor/HVEvent.h"
#include "plinthar/HVRunLoop.h"

HV_CLASS_DEFINE(HVScroller, {"hitPart", HVMethodOf(&HVScroller::hitPartNumber)})

void HVScroller::setDoubleValue(double v) {
  value_ = std::clamp(std::isfinite(v) ? v : 0.0, 0.0, 1.0);
  setNeedsDisplay(true);
}

void HVScroller::setDoubleValueKnobProportion(double value, double proportion) {
  // The proportion goes in first, as setDoubleValue() then requests the redraw for both. Values
  // that are not finite become 0.
  proportion_ = std::clamp(std::isfinite(proportion) ? proportion : 0.0, 0.0, 1.0);
  setDoubleValue(value);
}

void HVScroller::setArrowsPosition(HVScrollArrowPosition p) {
  arrows_ = p;
  setNeedsDisplay(true);
}

double HVScroller::length() const { return isVertical() ? bounds().size.height : bounds().size.width; }
// Arrows are as long as the bar is broad, less the margin of 1 that along() leaves on either side:
// 16 for a breadth of 18.
double HVScroller::arrowLength() const {
  return (isVertical() ? bounds().size.width : bounds().size.height) - 2;
}

HVRect HVScroller::along(double start, double len) const {
  HVRect b = bounds();
  if (isVertical()) return HVMakeRect(b.origin.x + 1, b.origin.y + start, b.size.width - 2, len);
  return HVMakeRect(b.origin.x + start, b.origin.y + 1, len, b.size.height - 2);
}

// At breadth 18 two arrows take 32, so nothing fits below a length of 34, only arrows fit below
// 46, and from 46 on there is room for a knob of minimum length.
HVUsableScrollerParts HVScroller::usableParts() const {
  double arrows = arrows_ == HVScrollArrowPosition::None ? 0 : 2 * arrowLength();
  if (length() < arrows + 2) return HVUsableScrollerParts::None;
  if (length() < arrows + kMinKnobLength + 2) return HVUsableScrollerParts::OnlyArrows;
  return HVUsableScrollerParts::All;
}

// At length 100 and breadth 18 the slot is 66 long. It starts at 1 with the arrows at the far end,
// or at 33 with them at the near end.
HVRect HVScroller::slotRect() const {
  double a = arrows_ == HVScrollArrowPosition::None ? 0 : 2 * arrowLength();
  double start = arrows_ == HVScrollArrowPosition::MinEnd ? a + 1 : 1;
  return along(start, std::max(0.0, length() - a - 2));
}

// Inverse of the knob placement in rectForPart(), apart from rounding. With a slot of 66 from 1
// and a knob of 12, position 28 gives 27 / 54 = 0.5. A knob with no room to move gives 0.
double HVScroller::valueForKnobPosition(double position) const {
  HVRect slot = slotRect();
  HVRect knob = rectForPart(HVScrollerPart::Knob);
  double slotStart = isVertical() ? slot.origin.y : slot.origin.x;
  double range = (isVertical() ? slot.size.height - knob.size.height : slot.size.width - knob.size.width);
  if (range <= 0) return 0;
  return std::clamp((position - slotStart) / range, 0.0, 1.0);
}

HVRect HVScroller::rectForPart(HVScrollerPart part) const {
  HVUsableScrollerParts usable = usableParts();
  if (usable == HVUsableScrollerParts::None || part == HVScrollerPart::NoPart) return HVRect{};
  double a = arrowLength();
  bool arrows = arrows_ != HVScrollArrowPosition::None;
  double arrowsStart = arrows_ == HVScrollArrowPosition::MinEnd ? 1 : length() - 1 - 2 * a;
  HVRect slot = slotRect();
  double slotStart = isVertical() ? slot.origin.y : slot.origin.x;
  double slotLen = isVertical() ? slot.size.height : slot.size.width;
  switch (part) {
    case HVScrollerPart::DecrementLine: return arrows ? along(arrowsStart, a) : HVRect{};
    case HVScrollerPart::IncrementLine: return arrows ? along(arrowsStart + a, a) : HVRect{};
    case HVScrollerPart::KnobSlot: return usable == HVUsableScrollerParts::All ? slot : HVRect{};
    default: break;
  }
  // The knob fills the slot when everything is visible: no knob then.
  if (usable != HVUsableScrollerParts::All || proportion_ <= 0 || proportion_ >= 1) return HVRect{};
  // With a slot of 66 from 1, proportion 0.1 and value 0.5, the knob is raised from 6 to 12 and
  // starts at 1 + 27 = 28. The page parts take the remaining 27 on each side, so the three
  // together cover the slot exactly.
  double knobLen = std::max(kMinKnobLength, std::floor(slotLen * proportion_));
  double knobStart = slotStart + std::floor((slotLen - knobLen) * value_);
  switch (part) {
    case HVScrollerPart::Knob: return along(knobStart, knobLen);
    case HVScrollerPart::DecrementPage: return along(slotStart, knobStart - slotStart);
    case HVScrollerPart::IncrementPage:
      return along(knobStart + knobLen, slotStart + slotLen - knobStart - knobLen);
    default: return HVRect{};
  }
}

HVScrollerPart HVScroller::testPart(const HVPoint& p) const {
  // KnobSlot must come last: it contains the knob and page parts and would hide them. It is
  // returned only when there is no knob.
  for (HVScrollerPart part : {HVScrollerPart::DecrementLine, HVScrollerPart::IncrementLine, HVScrollerPart::Knob,
                              HVScrollerPart::DecrementPage, HVScrollerPart::IncrementPage, HVScrollerPart::KnobSlot}) {
    HVRect r = rectForPart(part);
    if (!HVIsEmptyRect(r) && HVPointInRect(p, r)) return part;
  }
  return HVScrollerPart::NoPart;
}

void HVScroller::drawRect(const HVRect&) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  ctx.setColor(HVColor::darkGrayColor());
  ctx.rectFill(bounds());
  HVRect slot = rectForPart(HVScrollerPart::KnobSlot);
  if (!HVIsEmptyRect(slot)) {
    ctx.setColor(HVColor::grayColor());
    ctx.rectFill(slot);
  }
  HVRect knob = rectForPart(HVScrollerPart::Knob);
  if (!HVIsEmptyRect(knob)) HVDrawBezel(knob, false, true);
  for (HVScrollerPart part : {HVScrollerPart::DecrementLine, HVScrollerPart::IncrementLine}) {
    HVRect r = rectForPart(part);
    if (HVIsEmptyRect(r)) continue;
    HVDrawBezel(r, hitPart_ == part, true);
    // A small triangle pointing the way the arrow scrolls.
    double cx = HVMidX(r), cy = HVMidY(r), s = 4;
    bool inc = part == HVScrollerPart::IncrementLine;
    ctx.setColor(isEnabled() ? HVColor::blackColor() : HVColor::darkGrayColor());
    ctx.newPath();
    if (isVertical()) {
      // The base is 8 wide and the tip 4 away from it; the sign of d turns the triangle round.
      double d = inc ? s : -s;  // flipped: + is down
      ctx.moveTo(cx - s, cy - d / 2);
      ctx.lineTo(cx + s, cy - d / 2);
      ctx.lineTo(cx, cy + d / 2);
    } else {
      double d = inc ? s : -s;
      ctx.moveTo(cx - d / 2, cy - s);
      ctx.lineTo(cx - d / 2, cy + s);
      ctx.lineTo(cx + d / 2, cy);
    }
    ctx.closePath();
    ctx.fill();
  }
}

void HVScroller::mouseDown(HVEvent* e) {
  if (!isEnabled()) return;
  // Keeps the scroller alive if the action makes its owner drop it, since members are used after
  // the action returns.
  HVRef<HVScroller> hold(this);
  HVPoint p = convertPointFromView(e->locationInWindow(), nullptr);
  hitPart_ = testPart(p);
  switch (hitPart_) {
    case HVScrollerPart::NoPart: return;
    case HVScrollerPart::Knob: trackKnob(e); break;
    default: {
      // Drawn at once so that a pressed arrow shows before the action runs and while the loop
      // below waits.
      setNeedsDisplay(true);
      displayIfNeeded();
      sendAction(action(), target());
      // Hold until the button goes up; the action went once.
      HVApplication* app = HVApplication::sharedApplication();
      while (HVRef<HVEvent> next = app->nextEventMatchingMask(HVLeftMouseDraggedMask | HVLeftMouseUpMask,
                                                               HVDistantFuture, HVEventTrackingRunLoopMode, true))
        if (next->type() == HVEventType::LeftMouseUp) break;
      break;
    }
  }
  hitPart_ = HVScrollerPart::NoPart;
  setNeedsDisplay(true);
}

void HVScroller::trackKnob(HVEvent* e) {
  HVApplication* app = HVApplication::sharedApplication();
  HVPoint p = convertPointFromView(e->locationInWindow(), nullptr);
  HVRect knob = rectForPart(HVScrollerPart::Knob);
  // Distance from the knob's leading edge to the mouse, subtracted from each later position so
  // that the knob does not jump. Grabbed at 33 with the knob at 28, it keeps 5; a drag to 43 puts
  // the edge at 38.
  double grab = isVertical() ? p.y - knob.origin.y : p.x - knob.origin.x;
  while (HVRef<HVEvent> next = app->nextEventMatchingMask(HVLeftMouseDraggedMask | HVLeftMouseUpMask,
                                                           HVDistantFuture, HVEventTrackingRunLoopMode, true)) {
    HVPoint q = convertPointFromView(next->locationInWindow(), nullptr);
    double v = valueForKnobPosition((isVertical() ? q.y : q.x) - grab);
    // Compared with the current value, which the target may have changed during the last action.
    // The release event passes through here too, so its position counts.
    if (v != value_) {
      setDoubleValue(v);
      displayIfNeeded();
      sendAction(action(), target());
    }
    if (next->type() == HVEventType::LeftMouseUp) break;
  }
}
