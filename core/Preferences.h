// Preferences: Brimwork's settings object. Made once by the central
// controller; making it registers the factory defaults, so it must exist
// before any other part reads a setting.
#pragma once

#include <string_view>

#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"

class Preferences : public HVObject {
  HV_CLASS(Preferences, HVObject)
 public:
  // Registers the factory defaults and sets the wrapped-line globals;
  // answers null (after logging) when the factory text cannot be read.
  static HVRef<Preferences> create();
  static HVRef<Preferences> createWithFactoryText(std::string_view text);

  // The factory defaults as compiled into the program.
  static std::string_view factoryDefaultsText();

  int currentPane() const { return currentPane_; }

 private:
  int currentPane_ = -1;
};
