// HVColorWell: a swatch showing a colour. Clicking it makes it the active
// well (bordered wells show it pressed) and sends the action; programs and
// colour panels set its colour (takeColorFrom:) and hear the action.
#pragma once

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
  void activate(bool exclusive);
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
