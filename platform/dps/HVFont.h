// HVFont: a font by name and point size, with the metrics text layout needs
// (ascender, descender, line height, advancements, string widths). Fonts are
// shared: the same name and size answer the same object. The suite's
// PostScript-style names ("Helvetica-Bold", "Courier", "Ohlfs") map to
// installed families: a sans family for the proportional fonts, a monospace
// family for the fixed-pitch ones; a name that is not installed falls back
// to the sans family.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "plinthar/HVClass.h"
#include "plinthar/HVGeometry.h"
#include "plinthar/HVObject.h"

typedef struct _PangoFontDescription PangoFontDescription;

// Trait bits of the font manager's conversions.
enum HVFontTraitMask : unsigned {
  HVItalicFontMask = 0x1,
  HVBoldFontMask = 0x2,
  HVFixedPitchFontMask = 0x400,
};

class HVFont : public HVObject {
  HV_CLASS(HVFont, HVObject)
 public:
  // The size of the user fonts when none (0 or less) is given.
  static constexpr double kDefaultSize = 12.0;

  // Always a font: an unknown name gets the sans family with the name's
  // bold and italic traits. A size of 0 or less is the default size.
  static HVRef<HVFont> fontWithName(const std::string& name, double size);
  // The proportional and the fixed-pitch font of user interfaces and text.
  static HVRef<HVFont> userFontOfSize(double size);
  static HVRef<HVFont> userFixedPitchFontOfSize(double size);
  // The installed families the two kinds of names map to.
  static const std::string& sansFamily();
  static const std::string& monospaceFamily();

  ~HVFont() override;

  // The name asked for ("Helvetica-Bold"), which is also what settings store.
  const std::string& fontName() const { return name_; }
  // The name without its style suffix ("Helvetica").
  const std::string& familyName() const { return family_; }
  // The name shown to users: the family and its style words ("Helvetica Bold").
  std::string displayName() const;
  // The installed family that draws it ("DejaVu Sans").
  const std::string& installedFamily() const { return installed_; }
  // True when the name is neither installed nor one of the mapped names, so
  // the sans family stands in; callers that must tell "no such font" ask this.
  bool isSubstitute() const { return substitute_; }
  double pointSize() const { return size_; }
  unsigned traits() const;
  bool isBold() const { return bold_; }
  bool isItalic() const { return italic_; }
  bool isFixedPitch() const { return fixedPitch_; }
  // Fonts draw at screen resolution already; the screen font is the font.
  HVRef<HVFont> screenFont() const { return HVRef<HVFont>(const_cast<HVFont*>(this)); }

  // Distances from the baseline: ascender up (positive), descender down
  // (negative); line height is the distance between baselines of lines set
  // without extra leading.
  double ascender() const { return ascender_; }
  double descender() const { return descender_; }
  double lineHeight() const { return lineHeight_; }
  // Horizontal advance of one character; the widest advance of the printable
  // ASCII characters as maximumAdvancement.
  HVSize advancementForGlyph(char32_t c) const;
  HVSize maximumAdvancement() const { return {maxAdvance_, 0}; }
  // Width of the text set on one line (kerning and shaping included).
  double widthOfString(const std::string& utf8) const;
  double widthOfString(const std::u16string& text) const;
  // Where each text position 0..size() of the line falls, from its start:
  // offsets[i] is the x of the caret before unit i, offsets[size()] the
  // width. Positions inside a surrogate pair or a combined cluster share
  // the offset of the cluster's start. Text views place carets and find
  // the position under a click with it.
  std::vector<double> offsetsOfString(const std::u16string& text) const;

  // Makes this the font of the current graphics context.
  void set() const;

  const PangoFontDescription* pangoDescription() const { return desc_; }
  std::string description() const override;

 private:
  HVFont() = default;
  friend class HVFontManager;
  static HVRef<HVFont> make(const std::string& name, double size);

  std::string name_, family_, installed_;
  double size_ = kDefaultSize;
  bool bold_ = false, italic_ = false, fixedPitch_ = false, substitute_ = false;
  double ascender_ = 0, descender_ = 0, lineHeight_ = 0, maxAdvance_ = 0;
  std::array<double, 95> ascii_{};
  PangoFontDescription* desc_ = nullptr;
};
