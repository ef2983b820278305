// How text looks: the plain and rich fonts, the text, background and
// selection colours, and the font and colour of each token type, kept in
// memory, stored under SyntaxColoringAttributes and pushed to every open
// text view on change. Colours are written and read in the one RGB space
// of the layer, so a colour read back equals the one written.
#include <array>
#include <cstdio>

#include "core/BWDefaults.h"
#include "core/Preferences.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVUserDefaults.h"

namespace {
constexpr int kTokenTypes = 4;
// One past the last token type. It gets the generic attributes without the log message that other
// unknown types cause.
constexpr int kPlainTokenType = 4;

struct BuiltIn {
  const char* name;
  double red, green, blue;
};
// The position in this table is the token type, so the order must match the numbers callers pass.
constexpr std::array<BuiltIn, kTokenTypes> kBuiltIn = {{
    {"Comment", 0, 0.29, 0.025},
    {"Keyword", 0.256, 0.003, 0.297},
    {"Numeric Constant", 0, 0, 0.389},
    {"String Constant", 0.29, 0, 0},
}};

HVRef<HVFont> fontFromDefaults(const std::string& nameKey, const std::string& sizeKey) {
  return HVFont::fontWithName(getDefaultValue(nameKey).value_or(""), getDefaultFloatValue(sizeKey));
}

// A missing entry and one that is not a string both read as empty text, so callers need only one
// check.
std::string stringIn(const HVDictionary& d, const char* key) {
  auto it = d.find(key);
  return it != d.end() && it->second.isString() ? it->second.string() : std::string();
}

void writeFont(const HVFont& font, const std::string& nameKey, const std::string& sizeKey) {
  putDefaultValue(nameKey, font.fontName());
  // One decimal is kept: 12 is stored as "12.0" and 10.14 as "10.1".
  putDefaultValue(sizeKey, HVFormat("%3.1f", font.pointSize()));
}
}  // namespace

HVRef<HVFont> Preferences::plainTextFont() { return fontFromDefaults("PlainTextFont", "PlainTextFontSize"); }
HVRef<HVFont> Preferences::richTextFont() { return fontFromDefaults("RichTextFont", "RichTextFontSize"); }

std::string Preferences::fontDescription(const HVFont& font) {
  return HVFormat("%@ %3.1f", font.fontName(), font.pointSize());
}

HVTextAttributes Preferences::attributesForTokenType(int type) {
  if (type >= 0 && type < kTokenTypes) {
    const BWTokenAttributes& r = syntaxAttributes()[static_cast<std::size_t>(type)];
    HVTextAttributes a{{HVForegroundColorAttributeName, r.color}};
    // A type without a font leaves the font attribute out instead of setting it to null.
    if (r.font) a.set(HVFontAttributeName, r.font);
    return a;
  }
  if (type != kPlainTokenType) HVLog("Could not find attributes for tokenType %d", type);
  // Built on first need and kept until genericAttributesDidChange empties it, so a change to the
  // plain font or text colour has to go through there.
  if (generic_.empty())
    generic_ = HVTextAttributes{{HVFontAttributeName, plainTextFont()}, {HVForegroundColorAttributeName, getDefaultFGColor()}};
  return generic_;
}

// The list in force, read from the defaults on first use. Edits do not show here until
// applySyntaxAttributes copies them over.
const std::vector<BWTokenAttributes>& Preferences::syntaxAttributes() {
  if (!loaded_) unarchiveSyntaxAttributes();
  return syntax_;
}

// The list being edited. The setters below also call this just to have it loaded, since they index
// into it directly.
const std::vector<BWTokenAttributes>& Preferences::newSyntaxAttributes() {
  if (!loaded_) unarchiveSyntaxAttributes();
  return working_;
}

// A stored list keeps its first four entries; shorter lists, or entries
// without three colour numbers, are made whole from the built-in values.
void Preferences::unarchiveSyntaxAttributes() {
  loaded_ = true;
  syntax_.clear();
  HVValue stored = getDefaultObjectValue("SyntaxColoringAttributes");
  // A longer list still counts as whole, so its extra entries stay in the defaults until the next
  // archive, which writes only the four.
  bool whole = stored.isArray() && stored.array().size() >= kTokenTypes;
  for (int i = 0; i < kTokenTypes; ++i) {
    const BuiltIn& b = kBuiltIn[static_cast<std::size_t>(i)];
    // Starts from the built-in colour and the plain font, so whatever the stored entry lacks is
    // already filled in.
    BWTokenAttributes r{b.name, plainTextFont(), HVColor::colorWithCalibratedRed(b.red, b.green, b.blue), false};
    if (stored.isArray() && static_cast<std::size_t>(i) < stored.array().size() &&
        stored.array()[static_cast<std::size_t>(i)].isDictionary()) {
      const HVDictionary& d = stored.array()[static_cast<std::size_t>(i)].dictionary();
      std::optional<HVColor> color = HVColor::colorFromRGBText(stringIn(d, "Color"));
      // An unreadable colour marks the list for rewriting even when the entry uses the generic
      // colour and has no need of its own.
      if (!color) whole = false;
      r.useGeneric = stringIn(d, "UseGenericAttributes") == "YES";
      // The font needs no change here, as the entry began with the plain text font.
      if (r.useGeneric) {
        r.color = getDefaultFGColor();
      } else {
        if (color) r.color = *color;
        std::string name = stringIn(d, "FontName");
        HVRef<HVFont> font = HVFont::fontWithName(name, std::strtod(stringIn(d, "FontSize").c_str(), nullptr));
        // A name the platform does not know gives the token type no font.
        r.font = name.empty() || font->isSubstitute() ? HVRef<HVFont>() : font;
      }
    } else {
      whole = false;
    }
    syntax_.push_back(std::move(r));
  }
  // Editing starts from the same values, so there is nothing to apply yet.
  working_ = syntax_;
  // A repaired list is written back at once, so the next load finds four complete entries.
  if (!whole) archiveSyntaxAttributes();
}

void Preferences::archiveSyntaxAttributes() {
  HVArray out;
  for (const BWTokenAttributes& r : syntax_) {
    // A type without a font is stored under the plain font's name, and so reads back with that
    // font.
    HVRef<HVFont> font = r.font ? r.font : plainTextFont();
    out.push_back(HVValue::makeDictionary({
        {"Type", r.type},
        {"FontName", font->fontName()},
        {"FontSize", HVFormat("%3.1f", font->pointSize())},
        {"Color", r.color.rgbText()},
        {"UseGenericAttributes", r.useGeneric ? "YES" : "NO"},
    }));
  }
  putDefaultObjectValue("SyntaxColoringAttributes", HVValue(std::move(out)));
  HVUserDefaults::standardUserDefaults()->synchronize();
}

void Preferences::genericAttributesDidChange() {
  HVRef<HVFont> plain = plainTextFont();
  HVColor fg = getDefaultFGColor();
  // Both lists are updated, so edits not yet applied survive and still follow the generic values.
  // Before the first load both are empty, and the load then reads the new defaults itself.
  for (auto* list : {&syntax_, &working_})
    for (BWTokenAttributes& r : *list)
      if (r.useGeneric) {
        r.font = plain;
        r.color = fg;
      }
  generic_ = HVTextAttributes();
  changeTokenType();
}

void Preferences::setTokenColor(int type, const HVColor& color) {
  if (type < 0 || type >= kTokenTypes) return;
  // Loads the lists if need be; without it working_ could be empty and the index below out of
  // range.
  newSyntaxAttributes();
  working_[static_cast<std::size_t>(type)].color = color;
  edited_ = true;
}

void Preferences::setTokenFont(int type, const HVRef<HVFont>& font) {
  if (type < 0 || type >= kTokenTypes || !font) return;
  newSyntaxAttributes();
  working_[static_cast<std::size_t>(type)].font = font;
  edited_ = true;
}

void Preferences::setUseGenericAttributes(int type, bool flag) {
  if (type < 0 || type >= kTokenTypes) return;
  newSyntaxAttributes();
  BWTokenAttributes& r = working_[static_cast<std::size_t>(type)];
  r.useGeneric = flag;
  // Turning the flag off leaves the generic colour and font in place as the starting point for
  // further edits.
  if (flag) {
    r.color = getDefaultFGColor();
    r.font = plainTextFont();
  }
  edited_ = true;
}

void Preferences::applySyntaxAttributes() {
  // Must come first: if nothing were loaded yet, an empty working list would replace the one in
  // force and be archived.
  newSyntaxAttributes();
  // Copied before the text views are told, so that those asking for attributes during the update
  // get the new ones.
  syntax_ = working_;
  setAttributesForAllTextObjects(BWSyntaxColoringChange);
  archiveSyntaxAttributes();
  edited_ = false;
}

void Preferences::resetSyntaxAttributes() {
  // Makes sure the list in force is loaded before the edits are thrown away in its favour.
  syntaxAttributes();
  working_ = syntax_;
  edited_ = false;
}

void Preferences::setUseSyntaxColoring(bool flag) {
  putDefaultValue("UseSyntaxColoring", flag ? "YES" : "NO");
  setAttributesForAllTextObjects(BWSyntaxColoringChange);
}

void Preferences::setPlainTextFont(const HVRef<HVFont>& font) {
  if (!font) return;
  // Stored first, because genericAttributesDidChange reads the font back from the defaults; the
  // text views are told last, once the token lists agree with it.
  writeFont(*font, "PlainTextFont", "PlainTextFontSize");
  genericAttributesDidChange();
  setAttributesForAllTextObjects(BWPlainFontChange);
}

void Preferences::setRichTextFont(const HVRef<HVFont>& font) {
  // Unlike the plain font, this one is only stored: token types do not use it and open text views
  // are not told.
  if (font) writeFont(*font, "RichTextFont", "RichTextFontSize");
}

void Preferences::setFGColor(const HVColor& color) {
  putDefaultFGColor(color);
  genericAttributesDidChange();
  setAttributesForAllTextObjects(BWTextColorChange);
}

void Preferences::setBGColor(const HVColor& color) {
  putDefaultBGColor(color);
  genericAttributesDidChange();
  setAttributesForAllTextObjects(BWBackgroundColorChange);
}

void Preferences::setSelColor(const HVColor& color) {
  // Token attributes hold no selection colour, so the generic values need no refresh here.
  putDefaultSelColor(color);
  setAttributesForAllTextObjects(BWSelectionColorChange);
}

void Preferences::setAttributesForAllTextObjects(BWAppearanceChange change) {
  // With no updater set the change is still stored, but no text view is told.
  if (updater_) updater_(change);
}
