// HVSlider: a knob moved along a bar between a minimum and a maximum
// value; vertical when taller than wide. Continuous by default: the action
// goes on every move of the knob.
#pragma once

#include "panelor/controls/HVControl.h"

class HVSlider : public HVControl {
  HV_CLASS(HVSlider, HVControl)
 public:
  HVSlider();
  explicit HVSlider(const HVRect& frame);

  double minValue() const { return min_; }
  void setMinValue(double v);
  double maxValue() const { return max_; }
  void setMaxValue(double v);
  double doubleValue() const { return value_; }
  void setDoubleValue(double v) override;
  // Rounded to the nearest tick when there are tick marks and only they count.
  int numberOfTickMarks() const { return ticks_; }
  void setNumberOfTickMarks(int n);
  bool allowsTickMarkValuesOnly() const { return ticksOnly_; }
  void setAllowsTickMarkValuesOnly(bool f) { ticksOnly_ = f; }
  double knobThickness() const { return 12; }
  bool isVertical() const { return frame().size.height > frame().size.width; }

  HVRect knobRect() const;
  // The value for the knob's centre at `position` along the bar.
  double valueForPosition(double position) const;

  void drawRect(const HVRect& rect) override;
  void mouseDown(HVEvent* e) override;

 private:
  double constrain(double v) const;

  double min_ = 0, max_ = 1, value_ = 0;
  int ticks_ = 0;
  bool ticksOnly_ = false;
};
