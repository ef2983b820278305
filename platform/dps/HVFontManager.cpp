#include "dps/HVFontManager.h"

#include <algorithm>
#include <cctype>

HV_CLASS_DEFINE(HVFontManager)

namespace {

// The families whose slanted faces are called Oblique in PostScript names.
bool usesOblique(const std::string& family) {
  std::string f = family;
  std::transform(f.begin(), f.end(), f.begin(), [](unsigned char c) { return std::tolower(c); });
  return f == "helvetica" || f == "courier";
}

std::string nameFor(const std::string& family, bool bold, bool italic) {
  if (!bold && !italic) return family;
  std::string style = bold ? "Bold" : "";
  if (italic) style += usesOblique(family) ? "Oblique" : "Italic";
  return family + "-" + style;
}

}  // namespace

HVFontManager& HVFontManager::sharedFontManager() {
  // The one font manager of the process, kept for its whole life.
  static HVFontManager* m = [] {
    HVRef<HVFontManager> r = HVMake<HVFontManager>();
    return r.leak();
  }();
  return *m;
}

HVRef<HVFont> HVFontManager::fontWithFamily(const std::string& family, unsigned traits, double size) const {
  return HVFont::fontWithName(nameFor(family, traits & HVBoldFontMask, traits & HVItalicFontMask), size);
}

HVRef<HVFont> HVFontManager::convertFontToHaveTrait(const HVRef<HVFont>& font, unsigned traits) const {
  if (!font) return font;
  return fontWithFamily(font->familyName(), font->traits() | traits, font->pointSize());
}

HVRef<HVFont> HVFontManager::convertFontToNotHaveTrait(const HVRef<HVFont>& font, unsigned traits) const {
  if (!font) return font;
  return fontWithFamily(font->familyName(), font->traits() & ~traits, font->pointSize());
}

HVRef<HVFont> HVFontManager::convertFontToSize(const HVRef<HVFont>& font, double size) const {
  if (!font) return font;
  return HVFont::fontWithName(font->fontName(), size);
}

HVRef<HVFont> HVFontManager::convertFontToFamily(const HVRef<HVFont>& font, const std::string& family) const {
  if (!font) return font;
  return fontWithFamily(family, font->traits(), font->pointSize());
}

void HVFontManager::setSelectedFont(HVRef<HVFont> font, bool isMultiple) {
  selected_ = std::move(font);
  multiple_ = isMultiple;
}

HVRef<HVFont> HVFontManager::convertFont(const HVRef<HVFont>& font) const {
  if (!conversion_ || !font) return font;
  HVRef<HVFont> out = conversion_(font);
  return out ? out : font;
}
