// HVColorPanel: the shared colour panel: a swatch, red, green, blue and
// opacity sliders with number fields (0 to 255). A colour the user makes
// goes to the active colour wells, which send their actions; with no well
// active it goes as the panel's action (changeColor: by default) to its
// target or the responder chain. Colour wells show their colour in it when
// they become active.
#pragma once

#include <array>

#include "dps/HVColor.h"
#include "panelor/HVPanel.h"
#include "panelor/controls/HVSlider.h"
#include "panelor/controls/HVTextField.h"

class HVColorPanel : public HVPanel {
  HV_CLASS(HVColorPanel, HVPanel)
 public:
  HVColorPanel();

  // The one panel of the application, made on first use.
  static HVColorPanel* sharedColorPanel();
  static bool sharedColorPanelExists();

  const HVColor& color() const { return color_; }
  // Shows the colour; tells nobody.
  void setColor(const HVColor& c);

  HVObject* target() const { return target_.get(); }
  void setTarget(HVObject* t) { target_ = t; }
  const HVSelector& action() const { return action_; }
  void setAction(const HVSelector& a) { action_ = a; }

  // The sliders and fields in order: red, green, blue, opacity.
  HVSlider* slider(int i) const { return sliders_[static_cast<std::size_t>(i)].get(); }
  HVTextField* field(int i) const { return fields_[static_cast<std::size_t>(i)].get(); }

  // The controls' actions.
  void sliderMoved(HVObject* sender);
  void fieldEntered(HVObject* sender);
  // A slider's drag is over: wells that report only finished changes hear it now.
  void sliderReleased();

 private:
  void showComponents();
  // The colour from the controls, sent on; `done` when the user has finished.
  void userChanged(const HVColor& c, bool done);

  HVColor color_ = HVColor::whiteColor();
  // The wells that report finished colours have not heard the latest one.
  bool unreported_ = false;
  HVWeak<HVObject> target_;
  HVSelector action_{"changeColor:"};
  HVRef<HVView> swatch_;
  std::array<HVRef<HVSlider>, 4> sliders_;
  std::array<HVRef<HVTextField>, 4> fields_;
};
