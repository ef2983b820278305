/*
 * Holds one process-wide table of token colours, built with default colours on first use. Lookups
 * return references into it, so a later set shows through references already handed out.
 */
#include "editor/SyntaxColors.h"

#include <array>

#include "dps/HVColor.h"

namespace {
std::array<HVTextAttributes, 5>& table() {
  static std::array<HVTextAttributes, 5> t = {
      HVTextAttributes{{HVForegroundColorAttributeName, HVColor::colorWithCalibratedRed(0.13, 0.45, 0.13)}},
      HVTextAttributes{{HVForegroundColorAttributeName, HVColor::colorWithCalibratedRed(0.55, 0.0, 0.55)}},
      HVTextAttributes{{HVForegroundColorAttributeName, HVColor::colorWithCalibratedRed(0.0, 0.0, 0.8)}},
      HVTextAttributes{{HVForegroundColorAttributeName, HVColor::colorWithCalibratedRed(0.75, 0.1, 0.1)}},
      HVTextAttributes{{HVForegroundColorAttributeName, HVColor::colorWithCalibratedRed(0.0, 0.0, 0.0)}},
  };
  return t;
}
}  // namespace

// A kind below 0 or above 4 reads as plain: 7 and -1 both give entry 4.
const HVTextAttributes& attributesForTokenType(int kind) { return table()[static_cast<std::size_t>(kind < 0 || kind > 4 ? 4 : kind)]; }

void setAttributesForTokenType(int kind, const HVTextAttributes& attributes) {
  if (kind >= 0 && kind <= 4) table()[static_cast<std::size_t>(kind)] = attributes;
}
