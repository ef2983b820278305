// HVFontManager: the shared font manager. It makes the variants of a font
// (bold, italic, another size or family), lists the installed families and
// their faces, and holds the font panel's selection and the change the
// panel asks for, which a view applies to its own fonts with
// convertFont(font) when it receives changeFont:.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "dps/HVFont.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"

// What the manager asks of the font panel, which lives in the controls
// layer above this one: show the selection, come to the front.
class HVFontPanelLink {
 public:
  virtual ~HVFontPanelLink() = default;
  virtual void fontManagerSelectionDidChange() = 0;
  virtual void orderFrontFontPanel() = 0;
};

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

  // The families a font panel offers: the installed ones, sorted, without
  // fontconfig's generic aliases (Sans, Monospace, ...).
  std::vector<std::string> availableFontFamilies() const;
  // The faces the family has among plain, bold, italic and bold italic, as
  // trait bits in that order; a name that is not installed answers the
  // faces of the family drawing it. Never empty.
  std::vector<unsigned> availableFacesOfFamily(const std::string& family) const;

  // The font the panel shows, and whether the selection holds several; a
  // panel that is up shows the new selection at once.
  void setSelectedFont(HVRef<HVFont> font, bool isMultiple);
  const HVRef<HVFont>& selectedFont() const { return selected_; }
  bool isMultiple() const { return multiple_; }

  // The change the font panel last asked for; the identity until it asks.
  void setConversion(Conversion c) { conversion_ = std::move(c); }
  HVRef<HVFont> convertFont(const HVRef<HVFont>& font) const;

  // The font panel: made on first use by the maker the panel's library
  // registers when it loads, held by the application's window list (so a
  // new application gets a new panel). Null without a maker.
  using PanelMaker = std::function<HVRef<HVObject>()>;
  static void setFontPanelMaker(PanelMaker maker);
  HVObject* fontPanel(bool create);
  // The "Font Panel..." menu action: the panel, showing the selection, in front.
  void orderFrontFontPanel(HVObject* sender);

 private:
  HVFontPanelLink* panelLink() const;

  HVWeak<HVObject> panel_;
  HVRef<HVFont> selected_;
  bool multiple_ = false;
  Conversion conversion_;
};
