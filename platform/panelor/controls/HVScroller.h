// HVScroller: the bar at the side of a scroll view: a knob in a slot whose
// position is the value (0 at the top or left, 1 at the end) and whose
// length is the knob proportion, with two arrows at the far end. Clicks
// set the hit part and send the action; knob drags send it continuously.
#pragma once

#include "panelor/controls/HVControl.h"

enum class HVScrollerPart {
  NoPart = 0,
  DecrementPage = 1,
  Knob = 2,
  IncrementPage = 3,
  DecrementLine = 4,
  IncrementLine = 5,
  KnobSlot = 6,
};

enum class HVScrollArrowPosition { MaxEnd = 0, MinEnd = 1, None = 2 };

// Which parts a scroller of its length can show.
enum class HVUsableScrollerParts { None = 0, OnlyArrows = 1, All = 2 };

class HVScroller : public HVControl {
  HV_CLASS(HVScroller, HVControl)
 public:
  using HVControl::HVControl;
  // The breadth of every scroller.
  static double scrollerWidth() { return 18; }
  static constexpr double kMinKnobLength = 12;

  // Vertical when taller than wide.
  bool isVertical() const { return frame().size.height >= frame().size.width; }
  bool isFlipped() const override { return true; }

  double doubleValue() const { return value_; }
  void setDoubleValue(double v) override;
  double knobProportion() const { return proportion_; }
  void setDoubleValueKnobProportion(double value, double proportion);
  HVScrollArrowPosition arrowsPosition() const { return arrows_; }
  void setArrowsPosition(HVScrollArrowPosition p);

  HVUsableScrollerParts usableParts() const;
  // The rect of a part in the scroller's bounds (empty when not shown).
  HVRect rectForPart(HVScrollerPart part) const;
  HVScrollerPart testPart(const HVPoint& pointInScroller) const;
  HVScrollerPart hitPart() const { return hitPart_; }
  int hitPartNumber() const { return static_cast<int>(hitPart_); }
  // The value for the knob's leading edge at `position` along the axis.
  double valueForKnobPosition(double position) const;

  void drawRect(const HVRect& rect) override;
  void mouseDown(HVEvent* e) override;
  // Moves the knob with the mouse until it goes up, sending the action.
  void trackKnob(HVEvent* e);

 private:
  double length() const;
  double arrowLength() const;
  HVRect slotRect() const;
  HVRect along(double start, double len) const;

  double value_ = 0;
  double proportion_ = 0;
  HVScrollArrowPosition arrows_ = HVScrollArrowPosition::MaxEnd;
  HVScrollerPart hitPart_ = HVScrollerPart::NoPart;
};
