/*
 * Turns a font name and size into a shared font object and measures text with it through pango.
 * fontWithName looks in a process-wide cache; on a miss, make() splits off the style suffix, picks
 * an installed family and measures the font once. Single printable ASCII characters are then
 * answered from a table, while strings and other characters are laid out on demand. Two locks are
 * involved: cacheLock() is taken first and pangoLock() inside it, and neither may be taken twice
 * by one thread.
 */
#include "dps/HVFont.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <set>
#include <tuple>

#include "DPSPango.h"
#include "dps/HVGraphicsContext.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVString.h"

HV_CLASS_DEFINE(HVFont)

namespace {

std::string lower(std::string s) {
  // The unsigned char parameter matters: tolower is undefined for the negative values that bytes
  // above 127 may have as plain char.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The style words a PostScript-style name may end in after its last '-'.
struct Style {
  // known separates a recognised style word from a name that merely contains a dash.
  bool bold = false, italic = false, known = false;
};

Style parseStyle(const std::string& word) {
  std::string w = lower(word);
  Style s;
  static const std::set<std::string> plain = {"roman", "regular", "medium", "book", "normal", "plain"};
  if (plain.count(w)) {
    s.known = true;
    return s;
  }
  std::string rest = w;
  // "BoldOblique" loses "bold" and leaves "oblique", setting both flags; "Bold" leaves nothing and
  // is known; "Boldish" leaves "ish" and is not.
  if (rest.rfind("bold", 0) == 0) {
    s.bold = true;
    rest = rest.substr(4);
  }
  if (rest == "oblique" || rest == "italic") {
    s.italic = true;
    rest.clear();
  }
  s.known = rest.empty() && (s.bold || s.italic);
  return s;
}

// Installed families, lower-cased name to the name as installed.
const std::map<std::string, std::string>& installedFamilies() {
  // Filled once, on the first call, which takes pangoLock(). A caller that might be the first must
  // therefore not hold that lock already.
  static const std::map<std::string, std::string> families = [] {
    std::map<std::string, std::string> out;
    std::lock_guard<std::mutex> lock(dps_detail::pangoLock());
    PangoFontFamily** list = nullptr;
    int n = 0;
    pango_font_map_list_families(dps_detail::pangoFontMap(), &list, &n);
    for (int i = 0; i < n; ++i) {
      std::string name = pango_font_family_get_name(list[i]);
      // If two names differ only in case, emplace keeps the first.
      out.emplace(lower(name), name);
    }
    // Frees just the array; the families in it belong to the font map.
    g_free(list);
    return out;
  }();
  return families;
}

// The candidates are in order of preference, and the result has the spelling of the installed
// family.
std::string firstInstalled(std::initializer_list<const char*> candidates, const char* generic) {
  const auto& families = installedFamilies();
  for (const char* c : candidates) {
    auto it = families.find(lower(c));
    if (it != families.end()) return it->second;
  }
  // fontconfig's generic alias still finds something.
  return generic;
}

bool isMonospaceAlias(const std::string& lowerFamily) {
  static const std::set<std::string> mono = {"courier", "ohlfs"};
  return mono.count(lowerFamily) > 0;
}

bool isSansAlias(const std::string& lowerFamily) {
  static const std::set<std::string> sans = {"helvetica"};
  return sans.count(lowerFamily) > 0;
}

std::mutex& cacheLock() {
  static std::mutex m;
  return m;
}

std::map<std::tuple<std::string, double>, HVRef<HVFont>>& cache() {
  // Fonts are shared for the life of the process: a font is never released.
  static auto* c = new std::map<std::tuple<std::string, double>, HVRef<HVFont>>;
  return *c;
}

double fromPango(int units) { return static_cast<double>(units) / PANGO_SCALE; }

// Callers hold pangoLock(). The logical width is the advance, so spaces count although they have
// no ink.
double layoutWidth(const PangoFontDescription* desc, const std::string& utf8) {
  PangoLayout* layout = dps_detail::newLayout(desc, utf8);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  g_object_unref(layout);
  return fromPango(logical.width);
}

// The leading byte tells the length and each following byte carries six bits: U+20AC becomes E2 82
// AC.
void appendUTF8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

}  // namespace

const std::string& HVFont::sansFamily() {
  static const std::string f = firstInstalled({"DejaVu Sans", "Liberation Sans", "Noto Sans", "FreeSans"}, "Sans");
  return f;
}

const std::string& HVFont::monospaceFamily() {
  static const std::string f =
      firstInstalled({"DejaVu Sans Mono", "Liberation Mono", "Noto Sans Mono", "FreeMono"}, "Monospace");
  return f;
}

HVRef<HVFont> HVFont::fontWithName(const std::string& name, double size) {
  // Written as a negation so that NaN also gets the default; as a key, NaN would upset the map's
  // ordering.
  if (!(size > 0)) size = kDefaultSize;
  std::lock_guard<std::mutex> lock(cacheLock());
  // The key is the name exactly as given, so spellings that differ in case get separate objects.
  auto key = std::make_tuple(name, size);
  auto it = cache().find(key);
  if (it != cache().end()) return it->second;
  // Made under the cache lock, so two threads asking for the same font get one object. make() must
  // not call fontWithName, which would take that lock again.
  HVRef<HVFont> font = make(name, size);
  cache().emplace(key, font);
  return font;
}

HVRef<HVFont> HVFont::userFontOfSize(double size) { return fontWithName("Helvetica", size); }

HVRef<HVFont> HVFont::userFixedPitchFontOfSize(double size) { return fontWithName("Courier", size); }

HVRef<HVFont> HVFont::make(const std::string& name, double size) {
  HVRef<HVFont> f(new HVFont);
  f->name_ = name;
  f->size_ = size;
  f->family_ = name;
  auto dash = name.rfind('-');
  // A dash in first place would leave an empty family. "Helvetica-Bold" splits into Helvetica and
  // bold, while an unknown last word leaves the whole name as the family.
  if (dash != std::string::npos && dash > 0) {
    Style st = parseStyle(name.substr(dash + 1));
    if (st.known) {
      f->family_ = name.substr(0, dash);
      f->bold_ = st.bold;
      f->italic_ = st.italic;
    }
  }
  std::string key = lower(f->family_);
  const auto& families = installedFamilies();
  // Aliases are tested before the installed families, so Courier maps to the chosen monospace
  // family even where a family of that name exists. These lookups may take pangoLock() themselves
  // and so come before it is locked below.
  if (isMonospaceAlias(key)) {
    f->installed_ = monospaceFamily();
  } else if (isSansAlias(key)) {
    f->installed_ = sansFamily();
  } else if (auto it = families.find(key); it != families.end()) {
    f->installed_ = it->second;
  } else {
    f->installed_ = sansFamily();
    // Marks a family that was neither an alias nor installed; an alias does not count as a
    // substitute.
    f->substitute_ = true;
  }

  f->desc_ = pango_font_description_new();
  pango_font_description_set_family(f->desc_, f->installed_.c_str());
  pango_font_description_set_weight(f->desc_, f->bold_ ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(f->desc_, f->italic_ ? PANGO_STYLE_OBLIQUE : PANGO_STYLE_NORMAL);
  // Adding 0.5 rounds to the nearest pango unit: size 10.3 is 10547.2 units and becomes 10547.
  pango_font_description_set_size(f->desc_, static_cast<int>(size * PANGO_SCALE + 0.5));

  // Held to the end of the function, because the measuring loop below needs it too.
  std::lock_guard<std::mutex> lock(dps_detail::pangoLock());
  PangoFont* pf = pango_font_map_load_font(dps_detail::pangoFontMap(), dps_detail::pangoContext(), f->desc_);
  if (pf) {
    PangoFontMetrics* m = pango_font_get_metrics(pf, nullptr);
    f->ascender_ = fromPango(pango_font_metrics_get_ascent(m));
    // Pango reports the descent as a positive distance; stored negative, it makes ascender minus
    // descender the full height.
    f->descender_ = -fromPango(pango_font_metrics_get_descent(m));
    f->lineHeight_ = fromPango(pango_font_metrics_get_height(m));
    pango_font_metrics_unref(m);
    g_object_unref(pf);
  }
  // Lines never sit closer than the glyph height: ascender 11 and descender -3 require at least
  // 14. This also covers a reported height of zero.
  if (f->lineHeight_ < f->ascender_ - f->descender_) f->lineHeight_ = f->ascender_ - f->descender_;
  // Covers the 95 printable characters, stored at their code minus 32, so 'A' (65) is entry 33.
  for (char32_t c = 32; c < 127; ++c) {
    f->ascii_[c - 32] = layoutWidth(f->desc_, std::string(1, static_cast<char>(c)));
    f->maxAdvance_ = std::max(f->maxAdvance_, f->ascii_[c - 32]);
  }
  // A family is fixed-pitch when its letters all advance alike.
  f->fixedPitch_ = f->ascii_['i' - 32] == f->ascii_['W' - 32] && f->ascii_['.' - 32] == f->ascii_['M' - 32];
  return f;
}

HVFont::~HVFont() {
  if (desc_) pango_font_description_free(desc_);
}

std::string HVFont::displayName() const {
  std::string out = family_;
  if (bold_) out += " Bold";
  // Judged by the family asked for, not the installed one, so Helvetica-BoldOblique reads
  // "Helvetica Bold Oblique" whatever stands in for it.
  if (italic_) out += isMonospaceAlias(lower(family_)) || isSansAlias(lower(family_)) ? " Oblique" : " Italic";
  return out;
}

unsigned HVFont::traits() const {
  return (bold_ ? HVBoldFontMask : 0u) | (italic_ ? HVItalicFontMask : 0u) | (fixedPitch_ ? HVFixedPitchFontMask : 0u);
}

HVSize HVFont::advancementForGlyph(char32_t c) const {
  // No lock is needed for the table, which does not change once make() has returned.
  if (c >= 32 && c < 127) return {ascii_[c - 32], 0};
  std::string s;
  appendUTF8(s, c);
  std::lock_guard<std::mutex> lock(dps_detail::pangoLock());
  return {layoutWidth(desc_, s), 0};
}

double HVFont::widthOfString(const std::string& utf8) const {
  if (utf8.empty()) return 0;
  std::lock_guard<std::mutex> lock(dps_detail::pangoLock());
  // Laid out as a whole, so kerning and ligatures can make it differ from the sum of the single
  // advances.
  return layoutWidth(desc_, utf8);
}

double HVFont::widthOfString(const std::u16string& text) const { return widthOfString(HVUTF8FromUTF16(text)); }

// Gives one offset per UTF-16 unit plus a last entry with the total width, so empty text yields a
// single 0.
std::vector<double> HVFont::offsetsOfString(const std::u16string& text) const {
  std::vector<double> out(text.size() + 1, 0.0);
  if (text.empty()) return out;
  // The UTF-8 byte index where each text position starts.
  std::string utf8;
  std::vector<int> byteAt(text.size() + 1, 0);
  for (std::size_t i = 0; i < text.size();) {
    byteAt[i] = static_cast<int>(utf8.size());
    char32_t c = text[i];
    std::size_t units = 1;
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      // Joins a surrogate pair: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      units = 2;
      // The second half has no byte of its own and shares the first half's offset.
      byteAt[i + 1] = byteAt[i];
    } else if (c >= 0xD800 && c < 0xE000) {
      // A lone surrogate would be malformed UTF-8, and newLayout would then rewrite the text,
      // leaving byteAt pointing at the wrong places.
      c = 0xFFFD;
    }
    appendUTF8(utf8, c);
    i += units;
  }
  std::lock_guard<std::mutex> lock(dps_detail::pangoLock());
  PangoLayout* layout = dps_detail::newLayout(desc_, utf8);
  PangoRectangle logical;
  pango_layout_get_extents(layout, nullptr, &logical);
  for (std::size_t i = 0; i < text.size(); ++i) {
    PangoRectangle pos;
    pango_layout_index_to_pos(layout, byteAt[i], &pos);
    // For right-to-left text pango returns a negative width with x at the right edge; the minimum
    // is the left edge in both directions.
    out[i] = fromPango(std::min(pos.x, pos.x + pos.width));
  }
  out[text.size()] = fromPango(logical.width);
  g_object_unref(layout);
  return out;
}

void HVFont::set() const {
  // The cast is needed because the context takes a reference to a non-const font.
  HVGraphicsContext::requireCurrent().setFont(HVRef<HVFont>(const_cast<HVFont*>(this)));
}

std::string HVFont::description() const { return HVFormat("%s %.1f", name_, size_); }
