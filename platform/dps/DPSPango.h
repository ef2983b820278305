// Internal to dps: the one pango font map and context that every font
// measures and draws with, and the lock that guards them (pango objects are
// not thread-safe). Measuring and drawing share one context and one set of
// font options so a string is exactly as wide on screen as measured.
#pragma once

#include <pango/pangocairo.h>

#include <mutex>
#include <string>

namespace dps_detail {

std::mutex& pangoLock();
// The shared context; only with pangoLock() held.
PangoContext* pangoContext();
PangoFontMap* pangoFontMap();
// A one-line layout of the text in the font; the caller unrefs it. Only
// with pangoLock() held.
PangoLayout* newLayout(const PangoFontDescription* font, const std::string& utf8);

}  // namespace dps_detail
