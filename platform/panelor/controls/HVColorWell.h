// HVColorWell: a swatch showing a colour. Clicking it makes it the active
// well (bordered wells show it pressed) and sends the action; programs and
// colour panels set its colour (takeColorFrom:) and hear the action.
#pragma once

#include <vector>

#include "panelor/controls/HVControl.h"

class HVColorWell : public HVControl {
  HV_CLASS(HVColorWell, HVControl)
 public:
  using HVControl::HVControl;
  const HVColor& color() const { return color_; }
  void setColor(const HVColor& c);
  // The "%1.3f %1.3f %1.3f" text form, for interface files and defaults.
  void setColorText(const std::string& text);
  std::string colorText() const;
  void takeColorFrom(HVObject* sender);
  bool isActive() const { return active_; }
  // Makes the well active (exclusive: the only one) and shows its colour
  // in the colour panel, which then sends its changes here.
  void activate(bool exclusive);
  // The wells active now, in the order they became so.
  static std::vector<HVColorWell*> activeColorWells();
  void deactivate();
  bool isBordered() const { return bordered_; }
  void setBordered(bool f);

  void drawRect(const HVRect& rect) override;
  void mouseDown(HVEvent* e) override;

 private:
  HVColor color_ = HVColor::whiteColor();
  bool active_ = false;
  bool bordered_ = true;
};
