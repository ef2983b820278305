/*
 * Builds each colour on its first use and returns the same object afterwards.
 */
#include "core/HVColor+Extras.h"

const HVColor& errorColor() {
  static const HVColor c = HVColor::colorWithDeviceCyan(0.59, 1.0, 0.93, 0.0, 1.0);
  return c;
}

const HVColor& nonErrorColor() {
  static const HVColor c = HVColor::colorWithDeviceCyan(1.0, 1.0, 1.0, 0.0, 1.0);
  return c;
}
