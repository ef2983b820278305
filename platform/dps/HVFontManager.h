// HVFontManager: the shared font manager. It makes the variants of a font
// (bold, italic, another size or family) and holds the font panel's
// selection and the change the panel asks for, which a view applies to its
// own fonts with convertFont(font) when it receives changeFont:.
#pragma once

#include <functional>
#include <string>

#include "dps/HVFont.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"

class HVFontManager : public HVObject {
  HV_CLASS(HVFontManager, HVObject)
 public:
  using Conversion = std::function<HVRef<HVFont>(const HVRef<HVFont>&)>;

  static HVFontManager& sharedFontManager();

  // The font with the traits added or removed (bold, italic); the name
  // follows the PostScript form ("Helvetica-BoldOblique", "Times-Italic").
  HVRef<HVFont> convertFontToHaveTrait(const HVRef<HVFont>& font, unsigned traits) const;
  HVRef<HVFont> convertFontToNotHaveTrait(const HVRef<HVFont>& font, unsigned traits) const;
  HVRef<HVFont> convertFontToSize(const HVRef<HVFont>& font, double size) const;
  // The same traits and size in another family.
  HVRef<HVFont> convertFontToFamily(const HVRef<HVFont>& font, const std::string& family) const;
  unsigned traitsOfFont(const HVRef<HVFont>& font) const { return font ? font->traits() : 0; }
  // The font of the family with those traits and size.
  HVRef<HVFont> fontWithFamily(const std::string& family, unsigned traits, double size) const;

  // The font the panel shows, and whether the selection holds several.
  void setSelectedFont(HVRef<HVFont> font, bool isMultiple);
  const HVRef<HVFont>& selectedFont() const { return selected_; }
  bool isMultiple() const { return multiple_; }

  // The change the font panel last asked for; the identity until it asks.
  void setConversion(Conversion c) { conversion_ = std::move(c); }
  HVRef<HVFont> convertFont(const HVRef<HVFont>& font) const;

 private:
  HVRef<HVFont> selected_;
  bool multiple_ = false;
  Conversion conversion_;
};
