/*
 * Makes a font variant by rebuilding its PostScript-style name and asking HVFont for it, so no
 * font is changed in place. The family and face queries walk Pango's font map under
 * dps_detail::pangoLock(). The rest connects views with the font panel: the manager holds the
 * selection, tells the panel when it changes, and runs the panel's conversion on fonts handed to
 * convertFont. The panel comes from a registered maker, which has to be set before the first
 * request that creates it.
 */
#include "dps/HVFontManager.h"

#include <algorithm>
#include <cctype>
#include <set>

#include "DPSPango.h"

HV_CLASS_DEFINE(HVFontManager, {"orderFrontFontPanel:", HVMethodOf(&HVFontManager::orderFrontFontPanel)})

namespace {

// The families whose slanted faces are called Oblique in PostScript names.
bool usesOblique(const std::string& family) {
  std::string f = family;
  std::transform(f.begin(), f.end(), f.begin(), [](unsigned char c) { return std::tolower(c); });
  return f == "helvetica" || f == "courier";
}

// The plain face is the bare family name, without a hyphen. "Helvetica" with both traits gives
// "Helvetica-BoldOblique"; "Times" gives "Times-BoldItalic", or "Times-Italic" with italic alone.
std::string nameFor(const std::string& family, bool bold, bool italic) {
  if (!bold && !italic) return family;
  std::string style = bold ? "Bold" : "";
  if (italic) style += usesOblique(family) ? "Oblique" : "Italic";
  return family + "-" + style;
}

std::string lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

bool isGenericAlias(const std::string& family) {
  static const std::set<std::string> generic = {"sans",    "sans-serif", "serif", "monospace", "system-ui",
                                                "cursive", "fantasy",    "emoji", "math"};
  return generic.count(lower(family)) > 0;
}

// A function-local static is built on first use, so a maker can be registered during static
// initialisation, whatever the order.
HVFontManager::PanelMaker& panelMaker() {
  static HVFontManager::PanelMaker maker;
  return maker;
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

// Only the bold and italic bits reach the name; others, such as HVFixedPitchFontMask, are dropped.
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

// Starts from the full name, not from family and traits, so the style suffix is carried over as it
// was asked for.
HVRef<HVFont> HVFontManager::convertFontToSize(const HVRef<HVFont>& font, double size) const {
  if (!font) return font;
  return HVFont::fontWithName(font->fontName(), size);
}

HVRef<HVFont> HVFontManager::convertFontToFamily(const HVRef<HVFont>& font, const std::string& family) const {
  if (!font) return font;
  return fontWithFamily(family, font->traits(), font->pointSize());
}

std::vector<std::string> HVFontManager::availableFontFamilies() const {
  std::vector<std::string> out;
  {
    std::lock_guard<std::mutex> lock(dps_detail::pangoLock());
    PangoFontFamily** list = nullptr;
    int n = 0;
    pango_font_map_list_families(dps_detail::pangoFontMap(), &list, &n);
    for (int i = 0; i < n; ++i)
      if (std::string name = pango_font_family_get_name(list[i]); !isGenericAlias(name)) out.push_back(name);
    // Only the array is freed; the families in it belong to the font map.
    g_free(list);
  }
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::vector<unsigned> HVFontManager::availableFacesOfFamily(const std::string& family) const {
  // Resolved before the lock is taken, because the mutex is not recursive and no font lookup
  // should run while it is held.
  std::string installed = HVFont::fontWithName(family, HVFont::kDefaultSize)->installedFamily();
  // Indexed by 2 for bold plus 1 for italic: a slanted face of weight 700 sets have[3], an upright
  // one of weight 400 sets have[0].
  bool have[4] = {false, false, false, false};
  {
    std::lock_guard<std::mutex> lock(dps_detail::pangoLock());
    PangoFontFamily** list = nullptr;
    int n = 0;
    pango_font_map_list_families(dps_detail::pangoFontMap(), &list, &n);
    for (int i = 0; i < n; ++i) {
      if (lower(pango_font_family_get_name(list[i])) != lower(installed)) continue;
      PangoFontFace** faces = nullptr;
      int m = 0;
      pango_font_family_list_faces(list[i], &faces, &m);
      for (int j = 0; j < m; ++j) {
        // Faces that Pango imitates by slanting or emboldening another face do not count as faces
        // of the family.
        if (pango_font_face_is_synthesized(faces[j])) continue;
        PangoFontDescription* d = pango_font_face_describe(faces[j]);
        int weight = pango_font_description_get_weight(d);
        bool bold = weight >= PANGO_WEIGHT_BOLD;
        bool italic = pango_font_description_get_style(d) != PANGO_STYLE_NORMAL;
        // Light, medium and semi-bold faces are neither of the four.
        if (bold || (weight >= PANGO_WEIGHT_NORMAL && weight < PANGO_WEIGHT_SEMIBOLD))
          have[(bold ? 2 : 0) + (italic ? 1 : 0)] = true;
        pango_font_description_free(d);
      }
      g_free(faces);
      break;
    }
    g_free(list);
  }
  std::vector<unsigned> out;
  const unsigned traits[4] = {0, HVItalicFontMask, HVBoldFontMask, HVBoldFontMask | HVItalicFontMask};
  // Visits bold (2) before italic (1) to give the promised order of plain, bold, italic, bold
  // italic.
  for (int i : {0, 2, 1, 3})
    if (have[i]) out.push_back(traits[i]);
  if (out.empty()) out.push_back(0);
  return out;
}

void HVFontManager::setSelectedFont(HVRef<HVFont> font, bool isMultiple) {
  // Stored before the panel is told, so that a panel reading selectedFont() in the callback finds
  // the new font.
  selected_ = std::move(font);
  multiple_ = isMultiple;
  if (HVFontPanelLink* link = panelLink()) link->fontManagerSelectionDidChange();
}

void HVFontManager::setFontPanelMaker(PanelMaker maker) { panelMaker() = std::move(maker); }

HVObject* HVFontManager::fontPanel(bool create) {
  if (!panel_.get() && create && panelMaker()) {
    // The application's window list keeps the panel; this is only a link.
    HVRef<HVObject> made = panelMaker()();
    // `made` lets go at the end of this block, so the maker must have given the panel a lasting
    // owner before it returns.
    panel_ = made.get();
  }
  return panel_.get();
}

HVFontPanelLink* HVFontManager::panelLink() const { return dynamic_cast<HVFontPanelLink*>(panel_.get()); }

void HVFontManager::orderFrontFontPanel(HVObject*) {
  fontPanel(true);
  if (HVFontPanelLink* link = panelLink()) {
    link->fontManagerSelectionDidChange();
    link->orderFrontFontPanel();
  }
}

HVRef<HVFont> HVFontManager::convertFont(const HVRef<HVFont>& font) const {
  if (!conversion_ || !font) return font;
  HVRef<HVFont> out = conversion_(font);
  // A conversion that yields no font leaves the caller's font in place; the result is null only
  // for a null argument.
  return out ? out : font;
}
