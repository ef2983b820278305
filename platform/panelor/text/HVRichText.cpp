/*
 * Converts attributed text to RTF and back, alone or as a directory that also holds the
 * attachments' files. Writing goes over the text twice: once to collect fonts and colours for the
 * header tables, once to write the body with just the formatting words that change. Reading is a
 * single pass that keeps a formatting state per brace group, gathers plain text and attribute
 * segments side by side, and joins them at the end. Both directions reach attachment files through
 * a callback, so neither the writer nor the reader knows about directories.
 */
#include "HVRichText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <map>
#include <set>
#include <tuple>

#include "HVParagraphStyle.h"
#include "HVHelpAttachment.h"
#include "HVTextAttachment.h"
#include "dps/HVFont.h"
#include "dps/HVFontManager.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVString.h"

namespace {

// ---------------------------------------------------------------- writing

long twips(double points) { return std::lround(points * 20); }

// For names inside groups: an unescaped brace or backslash would end the group or start a control
// word.
void appendEscaped(std::string& out, const std::string& utf8text) {
  for (char c : utf8text) {
    if (c == '\\' || c == '{' || c == '}') out += '\\';
    out += c;
  }
}

void appendUnit(std::string& out, char16_t c) {
  switch (c) {
    case u'\\': out += "\\\\"; return;
    case u'{': out += "\\{"; return;
    case u'}': out += "\\}"; return;
    case u'\n': out += "\\par\n"; return;
    case u'\t': out += "\\tab "; return;
    case 0x2028: out += "\\line "; return;
    default: break;
  }
  if (c >= 0x20 && c < 0x7f) {
    out += static_cast<char>(c);
    return;
  }
  // \u takes a signed 16-bit number; \uc0 in the header means no fallback.
  out += "\\u" + std::to_string(c > 0x7fff ? static_cast<int>(c) - 0x10000 : static_cast<int>(c)) + " ";
}

// The formatting last written to the body. Font and size start at -1, which no run has, so the
// first run writes both; the other fields start at RTF's own defaults. Colour 0 is the automatic
// colour.
struct CharFormat {
  int font = -1;
  long halfPoints = -1;
  bool bold = false, italic = false, underline = false;
  int fg = 0, bg = 0;
};

// Serves for one run: the tables only grow, and the text is held by reference and must outlive the
// writer.
class Writer {
 public:
  using Namer = std::function<std::string(const HVTextAttachment&)>;
  Writer(const HVAttributedString& text, Namer namer) : text_(text), namer_(std::move(namer)) {}

  std::string run() {
    // The tables stand before the body in the output, so they must be full by now. The body asks
    // for the same fonts and colours again and gets the numbers given here.
    collectTables();
    std::string out = "{\\rtf1\\ansi\\ansicpg1252\\uc0\\deff0\n{\\fonttbl";
    for (std::size_t i = 0; i < fonts_.size(); ++i) {
      out += "\\f" + std::to_string(i) + (fonts_[i].second ? "\\fmodern " : "\\fswiss ");
      appendEscaped(out, fonts_[i].first);
      out += ";";
    }
    // The lone semicolon is entry 0, the automatic colour, so the first real colour has number 1.
    out += "}\n{\\colortbl;";
    for (const HVColor& c : colors_) {
      // Components from 0 to 1 become 0 to 255: 0.5 gives 127.5, rounded to 128.
      auto comp = [](double v) { return std::to_string(std::lround(std::clamp(v, 0.0, 1.0) * 255)); };
      out += "\\red" + comp(c.redComponent()) + "\\green" + comp(c.greenComponent()) + "\\blue" +
             comp(c.blueComponent()) + ";";
    }
    out += "}\n";
    body(out);
    out += "}\n";
    return out;
  }

 private:
  // Returns the \f number for the font, adding an entry when its name is new. Size and traits are
  // not part of the entry; the body writes them as separate words.
  int fontIndex(const HVFont& f) {
    // A plain font keeps its full name ("Times-Roman"), which the family
    // alone would not give back; a styled one is its family and \b or \i.
    std::string family = f.isBold() || f.isItalic() ? f.familyName() : f.fontName();
    for (std::size_t i = 0; i < fonts_.size(); ++i)
      if (fonts_[i].first == family) return static_cast<int>(i);
    fonts_.emplace_back(family, f.isFixedPitch());
    return static_cast<int>(fonts_.size()) - 1;
  }
  // Gives the position plus one, as 0 means no colour.
  int colorIndex(const HVColor& c) {
    for (std::size_t i = 0; i < colors_.size(); ++i)
      if (colors_[i] == c) return static_cast<int>(i) + 1;
    colors_.push_back(c);
    return static_cast<int>(colors_.size());
  }
  HVRef<HVFont> fontOf(const HVTextAttributes& a) {
    if (auto* v = a.get(HVFontAttributeName))
      if (auto* f = v->object<HVFont>()) return HVRef<HVFont>(f);
    return HVFont::fontWithName("Helvetica", 12);
  }
  void collectTables() {
    // Comes first so that Helvetica is font 0, the one \deff0 in the header names.
    fontIndex(*HVFont::fontWithName("Helvetica", 12));
    unsigned i = 0;
    while (i < text_.length()) {
      HVRange r;
      HVTextAttributes a = text_.attributesAtIndex(i, &r);
      fontIndex(*fontOf(a));
      for (auto* name : {&HVForegroundColorAttributeName, &HVBackgroundColorAttributeName})
        if (auto* v = a.get(*name))
          if (auto* c = v->color()) colorIndex(*c);
      // Goes on by whole attribute runs, not by characters.
      i = HVMaxRange(r);
    }
  }

  // Opens a paragraph's settings. \pard resets everything, so without a style it stands alone and
  // reads back as no style.
  void paragraph(std::string& out, const HVAttributeValue& styleValue) {
    out += "\\pard";
    auto* style = styleValue.object<HVParagraphStyle>();
    if (style) {
      switch (style->alignment()) {
        case HVTextAlignment::Left: out += "\\ql"; break;
        case HVTextAlignment::Right: out += "\\qr"; break;
        case HVTextAlignment::Center: out += "\\qc"; break;
        case HVTextAlignment::Justified: out += "\\qj"; break;
        case HVTextAlignment::Natural: break;
      }
      // Lengths are in twentieths of a point. This word is written even for 0, so a style with
      // nothing else set still reads back as a style.
      out += "\\li" + std::to_string(twips(style->headIndent()));
      if (style->firstLineHeadIndent() != style->headIndent())
        out += "\\fi" + std::to_string(twips(style->firstLineHeadIndent() - style->headIndent()));
      // A negative tail is a distance from the right edge, as \ri is: -36 gives \ri720.
      if (style->tailIndent() < 0) out += "\\ri" + std::to_string(twips(-style->tailIndent()));
      if (style->paragraphSpacing() > 0) out += "\\sa" + std::to_string(twips(style->paragraphSpacing()));
      for (const HVTextTab& t : style->tabStops()) {
        // The word for the kind goes before the \tx it applies to; without one the stop is a left
        // stop.
        switch (t.tabStopType()) {
          case HVTabType::Right: out += "\\tqr"; break;
          case HVTabType::Center: out += "\\tqc"; break;
          case HVTabType::Decimal: out += "\\tqdec"; break;
          case HVTabType::Left: break;
        }
        out += "\\tx" + std::to_string(twips(t.location()));
      }
    }
    out += " ";
  }

  // Writes the text piece by piece. Formatting is not wrapped in groups, so what a piece turns on
  // stays on until a later piece turns it off with a word such as \b0.
  void body(std::string& out) {
    CharFormat cur;
    const std::u16string& s = text_.string();
    unsigned i = 0, n = text_.length();
    bool atParagraphStart = true;
    HVAttributeValue lastStyle;
    bool first = true;
    while (i < n) {
      HVRange r;
      HVTextAttributes a = text_.attributesAtIndex(i, &r);
      unsigned end = HVMaxRange(r);
      // Split runs at paragraph ends so each paragraph can open with \pard.
      unsigned stop = i;
      while (stop < end && s[stop] != u'\n') ++stop;
      // The newline stays with the piece it ends: "ab\ncd" in one run gives "ab\n" and then "cd".
      if (stop < end) end = stop + 1;
      if (atParagraphStart) {
        HVAttributeValue style;
        if (auto* v = a.get(HVParagraphStyleAttributeName)) style = *v;
        // Paragraph settings carry over \par, so an equal style need not be written again. The
        // first paragraph is written in any case, because an absent style would equal the empty
        // lastStyle.
        if (first || !(style == lastStyle)) paragraph(out, style);
        lastStyle = style;
        first = false;
      }
      HVRef<HVFont> font = fontOf(a);
      CharFormat want;
      want.font = fontIndex(*font);
      // RTF sizes are in half points: 10.5 points is \fs21.
      want.halfPoints = std::lround(font->pointSize() * 2);
      want.bold = font->isBold();
      want.italic = font->isItalic();
      if (auto* v = a.get(HVUnderlineStyleAttributeName)) want.underline = v->integerValue() != 0;
      if (auto* v = a.get(HVForegroundColorAttributeName))
        if (auto* c = v->color()) want.fg = colorIndex(*c);
      if (auto* v = a.get(HVBackgroundColorAttributeName))
        if (auto* c = v->color()) want.bg = colorIndex(*c);
      std::string words;
      if (want.font != cur.font) words += "\\f" + std::to_string(want.font);
      if (want.halfPoints != cur.halfPoints) words += "\\fs" + std::to_string(want.halfPoints);
      if (want.bold != cur.bold) words += want.bold ? "\\b" : "\\b0";
      if (want.italic != cur.italic) words += want.italic ? "\\i" : "\\i0";
      if (want.underline != cur.underline) words += want.underline ? "\\ul" : "\\ulnone";
      if (want.fg != cur.fg) words += "\\cf" + std::to_string(want.fg);
      if (want.bg != cur.bg) words += "\\cb" + std::to_string(want.bg);
      // The space ends the last word and is swallowed on reading; without it a digit at the start
      // of the text would join the number.
      if (!words.empty()) out += words + " ";
      cur = want;
      const HVAttributeValue* att = a.get(HVAttachmentAttributeName);
      for (unsigned k = i; k < end; ++k) {
        // The help attachment is tried first because it also passes where a text attachment is
        // expected (see leaveGroup), so the general branch could take it.
        if (s[k] == HVAttachmentCharacter && att && att->object<HVHelpAttachment>()) {
          out += "{\\ZarvoHelpMarker \\markername ";
          appendEscaped(out, att->object<HVHelpAttachment>()->markerName());
          out += ";}";
        } else if (s[k] == HVAttachmentCharacter && att && att->object<HVTextAttachment>()) {
          // The \* lets readers that do not know this word skip the whole group.
          out += "{\\*\\hvattachment ";
          appendEscaped(out, namer_(*att->object<HVTextAttachment>()));
          out += "}";
        } else {
          // An attachment character without an attachment object ends here too and is written as a
          // character.
          appendUnit(out, s[k]);
        }
      }
      // Stays false when a run ends in mid-paragraph, so the next run's style is not looked at:
      // the first character decides for its paragraph.
      atParagraphStart = end > i && s[end - 1] == u'\n';
      i = end;
    }
  }

  const HVAttributedString& text_;
  Namer namer_;
  // Name and fixed-pitch flag; the position is the \f number.
  std::vector<std::pair<std::string, bool>> fonts_;
  std::vector<HVColor> colors_;
};

// ---------------------------------------------------------------- reading

// The characters 0x80 to 0x9F of code page 1252; the rest is Latin-1.
const char16_t kCp1252[32] = {0x20AC, 0x81,   0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                              0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x8D,   0x017D, 0x8F,
                              0x90,   0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                              0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x9D,   0x017E, 0x0178};

// Bytes outside 0x80 to 0x9F have the same number in Unicode: 0xE9 stays é.
char16_t fromCp1252(unsigned char b) { return b >= 0x80 && b < 0xA0 ? kCp1252[b - 0x80] : b; }

// Where the characters of the current group go. It is part of State, so the closing brace brings
// the outer destination back.
enum class Dest { Text, FontTable, ColorTable, Attachment, HelpMarker, Skip };

// Paragraph settings as read, in points, with the first line relative to the head indent. `any`
// tells "no paragraph words" from "words that set the defaults"; only the second gives the text a
// style.
struct ParaFormat {
  bool any = false;
  HVTextAlignment alignment = HVTextAlignment::Natural;
  double head = 0, firstRelative = 0, tail = 0, spacing = 0;
  std::vector<HVTextTab> tabs;
  HVTabType pendingTab = HVTabType::Left;
  // pendingTab is left out: it waits for the next \tx and has no effect on the finished style.
  bool operator==(const ParaFormat& o) const {
    return any == o.any && alignment == o.alignment && head == o.head && firstRelative == o.firstRelative &&
           tail == o.tail && spacing == o.spacing && tabs == o.tabs;
  }
};

struct State {
  Dest dest = Dest::Text;
  int font = -1, uc = 1;
  double size = 12;
  bool bold = false, italic = false, underline = false;
  int fg = 0, bg = 0;
  ParaFormat para;
  int fontEntry = -1;  // in the font table: the entry being named
};

// Serves for one run. It keeps a view of the data, so the caller's bytes must stay alive until run
// returns.
class Reader {
 public:
  using Loader = std::function<HVData(const std::string&)>;
  Reader(std::string_view data, Loader loader) : d_(data), loader_(std::move(loader)) {}

  // Fails, with a null result, just when the header is missing. Input that breaks off later gives
  // the text read up to there.
  HVRef<HVMutableAttributedString> run(std::string* error) {
    std::size_t start = 0;
    while (start < d_.size() && std::isspace(static_cast<unsigned char>(d_[start]))) ++start;
    if (d_.substr(start, 5) != "{\\rtf") {
      if (error) *error = "not rich text (no {\\rtf header)";
      return {};
    }
    pos_ = start;
    parse();
    // The last segment is still open after parsing; without this its text would have no
    // attributes.
    flushSegment();
    auto out = HVMake<HVMutableAttributedString>(text_);
    for (auto& [range, attrs] : segments_) out->setAttributes(attrs, range);
    return out;
  }

 private:
  void parse() {
    int depth = 0;
    while (pos_ < d_.size()) {
      char c = d_[pos_];
      if (c == '{') {
        ++pos_;
        // The outermost brace saves nothing, so at depth n there are n - 1 saved states and
        // leaveGroup finds one whenever depth is above 1.
        if (depth > 0) stack_.push_back(st_);
        ++depth;
        continue;
      }
      if (c == '}') {
        ++pos_;
        if (depth <= 1) return;  // the end of the document's group
        leaveGroup();
        --depth;
        continue;
      }
      if (c == '\\') {
        controlWord();
        continue;
      }
      ++pos_;
      // Line breaks in the source only wrap it; paragraphs come from \par.
      if (c == '\r' || c == '\n') continue;
      textChar(fromCp1252(static_cast<unsigned char>(c)), false);
    }
  }

  // Restores the outer state and, when a marker group has just ended, appends the one character
  // that stands for it.
  void leaveGroup() {
    // Both flags must be read before the state is replaced.
    bool attachment = st_.dest == Dest::Attachment;
    bool helpMarker = st_.dest == Dest::HelpMarker;
    st_ = stack_.back();
    stack_.pop_back();
    dirty_ = true;
    // Fallback characters do not reach past the end of a group.
    skip_ = 0;
    // A group nested in the name inherits the destination, but its outer one is not Text, so the
    // attachment is added once, when the outermost of them closes.
    if (attachment && st_.dest == Dest::Text) {
      std::string name = attachmentName_;
      attachmentName_.clear();
      appendChar(HVAttachmentCharacter, HVMake<HVTextAttachment>(name, loader_ ? loader_(name) : HVData()));
    }
    if (helpMarker && st_.dest == Dest::Text) {
      std::string name = trim(markerName_);
      markerName_.clear();
      appendChar(HVAttachmentCharacter, HVMake<HVHelpAttachment>(name));
    }
  }

  // Reads either a symbol, a backslash with one non-letter, or a word of letters with an optional
  // signed number and one delimiting space.
  void controlWord() {
    ++pos_;  // the backslash
    if (pos_ >= d_.size()) return;
    char c = d_[pos_];
    if (!std::isalpha(static_cast<unsigned char>(c))) {
      ++pos_;
      switch (c) {
        case '\\': case '{': case '}': textChar(static_cast<char16_t>(c), false); break;
        case '~': textChar(0xA0, false); break;
        case '_': textChar(0x2011, false); break;
        // A backslash before a line break counts as \par.
        case '\n': case '\r': textChar(u'\n', false); break;
        case '*': starred_ = true; break;
        // Two hex digits name a byte in the code page: \'e9 is 14 * 16 + 9 = 233, é.
        case '\'': {
          unsigned v = 0;
          int digits = 0;
          while (digits < 2 && pos_ < d_.size() && std::isxdigit(static_cast<unsigned char>(d_[pos_]))) {
            char h = d_[pos_++];
            v = v * 16 + static_cast<unsigned>(std::isdigit(static_cast<unsigned char>(h)) ? h - '0'
                                                                                         : (std::tolower(h) - 'a' + 10));
            ++digits;
          }
          if (digits == 2) textChar(fromCp1252(static_cast<unsigned char>(v)), false);  // a bad escape is dropped
          break;
        }
        default: break;
      }
      return;
    }
    std::size_t s = pos_;
    while (pos_ < d_.size() && std::isalpha(static_cast<unsigned char>(d_[pos_])) && pos_ - s < 32) ++pos_;
    std::string word(d_.substr(s, pos_ - s));
    bool hasParam = false, negative = false;
    long param = 0;
    if (pos_ < d_.size() && d_[pos_] == '-') {
      negative = true;
      ++pos_;
    }
    while (pos_ < d_.size() && std::isdigit(static_cast<unsigned char>(d_[pos_]))) {
      // Stops growing at nine digits, so the value fits an int in the casts that follow; further
      // digits are still consumed.
      if (param < 100000000) param = param * 10 + (d_[pos_] - '0');
      hasParam = true;
      ++pos_;
    }
    if (negative) param = -param;
    // Just one space belongs to the word; a second one is text.
    if (pos_ < d_.size() && d_[pos_] == ' ') ++pos_;
    // Cleared before the word is applied, so \* affects only the word right after it.
    bool starred = starred_;
    starred_ = false;
    apply(word, hasParam, param, starred);
  }

  // Carries out one control word. The order of the tests matters: destinations come before
  // character formatting, because words like \f mean something else inside a table. A word not
  // known here changes nothing, unless \* came before it: then the rest of its group is skipped.
  void apply(const std::string& w, bool hasParam, long p, bool starred) {
    // Handled even in skipped groups, since a brace among the bytes would upset the depth count. A
    // count past the end of the data is cut to what is left.
    if (w == "bin") {
      // Raw bytes follow; they may hold braces and backslashes.
      pos_ += static_cast<std::size_t>(std::clamp(p, 0L, static_cast<long>(d_.size() - pos_)));
      return;
    }
    if (st_.dest == Dest::Skip) return;
    if (w == "fonttbl") { st_.dest = Dest::FontTable; return; }
    if (w == "colortbl") { st_.dest = Dest::ColorTable; colorOpen_ = false; return; }
    if (w == "hvattachment") { st_.dest = Dest::Attachment; attachmentName_.clear(); return; }
    if (w == "ZarvoHelpMarker") {
      st_.dest = Dest::HelpMarker;
      markerName_.clear();
      inMarkerName_ = markerNameDone_ = false;
      return;
    }
    if (st_.dest == Dest::HelpMarker) {
      // The name runs from after \markername up to the ";".
      if (w == "markername" && !markerNameDone_) inMarkerName_ = true;
      return;
    }
    // Groups whose characters are not part of the running text; without this they would appear in
    // it.
    static const std::set<std::string> skipped = {"stylesheet", "info", "pict", "header", "footer", "headerl",
                                                  "headerr", "footerl", "footerr", "footnote", "object",
                                                  "fldinst", "listtable", "listoverridetable", "revtbl", "xe",
                                                  "themedata", "colorschememapping", "latentstyles", "datastore"};
    if (skipped.count(w)) { st_.dest = Dest::Skip; return; }
    if (st_.dest == Dest::ColorTable) {
      if (w == "red" || w == "green" || w == "blue") {
        // Marks the entry as having components, which tells black (\red0\green0\blue0;) from the
        // bare semicolon of the automatic colour.
        colorOpen_ = true;
        (w == "red" ? r_ : w == "green" ? g_ : b_) = static_cast<int>(std::clamp(p, 0L, 255L));
      }
      return;
    }
    if (st_.dest == Dest::FontTable) {
      // Here \f names the entry being defined and does not select a font.
      if (w == "f") {
        st_.fontEntry = static_cast<int>(p);
        fontName_.clear();
      }
      return;
    }
    if (st_.dest == Dest::Attachment) return;
    // \b and \b1 switch on, \b0 switches off.
    auto on = [&] { return !hasParam || p != 0; };
    // Set for every word that gets this far, even one without effect; the price is one comparison
    // of attributes at the next character.
    dirty_ = true;
    if (w == "f") st_.font = static_cast<int>(p);
    else if (w == "deff") deff_ = static_cast<int>(p);
    else if (w == "fs") st_.size = hasParam && p > 0 ? static_cast<double>(p) / 2 : 12;
    else if (w == "b") st_.bold = on();
    else if (w == "i") st_.italic = on();
    else if (w == "ul") st_.underline = on();
    else if (w == "ulnone") st_.underline = false;
    else if (w == "plain") {
      // Resets character formatting only; paragraph settings and uc stay.
      st_.font = deff_;
      st_.size = 12;
      st_.bold = st_.italic = st_.underline = false;
      st_.fg = st_.bg = 0;
    } else if (w == "cf") st_.fg = static_cast<int>(p);
    else if (w == "cb" || w == "highlight") st_.bg = static_cast<int>(p);
    else if (w == "pard") st_.para = ParaFormat();
    else if (w == "ql") para().alignment = HVTextAlignment::Left;
    else if (w == "qr") para().alignment = HVTextAlignment::Right;
    else if (w == "qc") para().alignment = HVTextAlignment::Center;
    else if (w == "qj") para().alignment = HVTextAlignment::Justified;
    else if (w == "li") para().head = static_cast<double>(p) / 20;
    else if (w == "fi") para().firstRelative = static_cast<double>(p) / 20;
    else if (w == "ri") para().tail = -static_cast<double>(p) / 20;
    else if (w == "sa") para().spacing = static_cast<double>(p) / 20;
    else if (w == "tqr") para().pendingTab = HVTabType::Right;
    else if (w == "tqc") para().pendingTab = HVTabType::Center;
    else if (w == "tqdec") para().pendingTab = HVTabType::Decimal;
    else if (w == "tx") {
      ParaFormat& pf = para();
      // \tqr\tx2880 gives a right stop at 144 points. The kind holds for one stop and then falls
      // back to left.
      HVTextTab tab(pf.pendingTab, static_cast<double>(p) / 20);
      pf.tabs.insert(std::upper_bound(pf.tabs.begin(), pf.tabs.end(), tab), tab);
      pf.pendingTab = HVTabType::Left;
    } else if (w == "par" || w == "sect" || w == "page") textChar(u'\n', true);
    else if (w == "line") textChar(0x2028, true);
    else if (w == "tab") textChar(u'\t', true);
    else if (w == "uc") st_.uc = static_cast<int>(std::clamp(p, 0L, 10L));
    else if (w == "u") {
      // Values above 32767 arrive as negative numbers: -4 becomes 65532, or 0xFFFC.
      textChar(static_cast<char16_t>(std::clamp(p < 0 ? p + 0x10000 : p, 0L, 0xFFFFL)), true);
      skip_ = st_.uc;
    } else if (w == "emdash") textChar(0x2014, true);
    else if (w == "endash") textChar(0x2013, true);
    else if (w == "bullet") textChar(0x2022, true);
    else if (w == "lquote") textChar(0x2018, true);
    else if (w == "rquote") textChar(0x2019, true);
    else if (w == "ldblquote") textChar(0x201C, true);
    else if (w == "rdblquote") textChar(0x201D, true);
    else if (w == "emspace") textChar(0x2003, true);
    else if (w == "enspace") textChar(0x2002, true);
    else if (starred) st_.dest = Dest::Skip;  // an optional destination we do not know
  }

  // Every paragraph word goes through here, so even \li0 marks the paragraph as having a style.
  ParaFormat& para() {
    st_.para.any = true;
    return st_.para;
  }

  // A character of the text, or of the table being read. Fallback
  // characters after \u are dropped; words (\par, \tab) never are.
  void textChar(char16_t c, bool fromWord) {
    if (!fromWord && skip_ > 0 && st_.dest == Dest::Text) {
      --skip_;
      return;
    }
    switch (st_.dest) {
      case Dest::Text: appendChar(c, {}); break;
      case Dest::FontTable:
        if (c == u';') {
          // Names are kept by \f number, so the numbers may have gaps and come in any order.
          if (st_.fontEntry >= 0) fontNames_[st_.fontEntry] = trim(fontName_);
          fontName_.clear();
        } else if (c < 0x80) {
          fontName_ += static_cast<char>(c);
        }
        break;
      case Dest::ColorTable:
        if (c == u';') {
          // An entry without components still takes a place, or the later \cf numbers would point
          // at the wrong colours.
          colors_.push_back(colorOpen_ ? std::optional<HVColor>(makeColor()) : std::nullopt);
          colorOpen_ = false;
          // A component the next entry leaves out counts as 0.
          r_ = g_ = b_ = 0;
        }
        break;
      case Dest::Attachment:
        if (c < 0x80) attachmentName_ += static_cast<char>(c);
        else attachmentName_ += HVUTF8FromUTF16(std::u16string(1, c));
        break;
      case Dest::HelpMarker:
        // Characters before \markername or after the semicolon are not part of the name.
        if (!inMarkerName_) break;
        if (c == u';') {
          inMarkerName_ = false;
          markerNameDone_ = true;
        } else {
          markerName_ += c < 0x80 ? std::string(1, static_cast<char>(c)) : HVUTF8FromUTF16(std::u16string(1, c));
        }
        break;
      case Dest::Skip: break;
    }
  }

  static std::string trim(const std::string& s) {
    std::size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
  }

  HVColor makeColor() const {
    // Equal components make a grey, which is built as a white level: 128 three times gives about
    // 0.5.
    if (r_ == g_ && g_ == b_) return HVColor::colorWithCalibratedWhite(r_ / 255.0);
    return HVColor::colorWithCalibratedRed(r_ / 255.0, g_ / 255.0, b_ / 255.0);
  }

  // Turns the current state into attributes, reusing fonts and styles made before.
  HVTextAttributes currentAttributes() {
    HVTextAttributes a;
    // Without \f the \deff font holds; a number missing from the table falls back to Helvetica.
    int fi = st_.font >= 0 ? st_.font : deff_;
    auto it = fontNames_.find(fi);
    std::string family = it != fontNames_.end() && !it->second.empty() ? it->second : "Helvetica";
    auto key = std::make_tuple(family, st_.size, st_.bold, st_.italic);
    auto fit = fonts_.find(key);
    if (fit == fonts_.end()) {
      // The family name and traits give the font's full name back
      // ("Times" and bold: "Times-Bold"; plain: "Times-Roman").
      unsigned traits = (st_.bold ? unsigned(HVBoldFontMask) : 0u) | (st_.italic ? unsigned(HVItalicFontMask) : 0u);
      HVRef<HVFont> f = HVFontManager::sharedFontManager().fontWithFamily(family, traits, st_.size);
      fit = fonts_.emplace(key, f).first;
    }
    a.set(HVFontAttributeName, fit->second);
    // Entries without components (the first, usually) are the "auto"
    // colour: no attribute.
    auto colour = [&](int i) -> std::optional<HVColor> {
      if (i < 0 || static_cast<std::size_t>(i) >= colors_.size()) return std::nullopt;
      return colors_[static_cast<std::size_t>(i)];
    };
    if (auto c = colour(st_.fg)) a.set(HVForegroundColorAttributeName, *c);
    if (auto c = colour(st_.bg)) a.set(HVBackgroundColorAttributeName, *c);
    if (st_.underline) a.set(HVUnderlineStyleAttributeName, HVUnderlineStyleSingle);
    if (st_.para.any) a.set(HVParagraphStyleAttributeName, styleFor(st_.para));
    return a;
  }

  // Paragraphs with equal settings share one style object.
  HVRef<HVParagraphStyle> styleFor(const ParaFormat& pf) {
    for (auto& [f, s] : styles_)
      if (f == pf) return s;
    auto s = HVMake<HVMutableParagraphStyle>();
    s->setAlignment(pf.alignment);
    s->setHeadIndent(pf.head);
    // Undoes the relative form: head 36 and \fi-360 give 36 - 18 = 18.
    s->setFirstLineHeadIndent(pf.head + pf.firstRelative);
    s->setTailIndent(pf.tail);
    s->setParagraphSpacing(pf.spacing);
    // Replaces the twelve default stops, so a paragraph without \tx has none.
    s->setTabStops(pf.tabs);
    styles_.emplace_back(pf, s);
    return s;
  }

  // Adds one unit to the text and starts a new segment when the attributes have changed. They are
  // worked out afresh only after a control word or group end and around attachments; plain runs
  // just append.
  void appendChar(char16_t c, const HVRef<HVTextAttachment>& att) {
    // The character after an attachment must be checked too, or it would inherit the attachment
    // attribute.
    if (dirty_ || att || lastWasAttachment_) {
      HVTextAttributes a = currentAttributes();
      if (att) a.set(HVAttachmentAttributeName, att);
      if (!(a == segAttrs_)) {
        // Must run before segAttrs_ is replaced, since it stores the old attributes for the text
        // so far.
        flushSegment();
        segAttrs_ = a;
      }
      dirty_ = false;
      lastWasAttachment_ = static_cast<bool>(att);
    }
    text_ += c;
  }

  void flushSegment() {
    unsigned end = static_cast<unsigned>(text_.size());
    // Nothing is stored for an empty stretch, as at the very first character.
    if (end > segStart_) segments_.emplace_back(HVRange{segStart_, end - segStart_}, segAttrs_);
    segStart_ = end;
  }

  std::string_view d_;
  Loader loader_;
  std::size_t pos_ = 0;
  State st_;
  std::vector<State> stack_;
  // dirty_ starts true so that the first character gets attributes.
  bool starred_ = false, dirty_ = true, lastWasAttachment_ = false;
  int skip_ = 0, deff_ = 0;
  std::map<int, std::string> fontNames_;
  std::string fontName_, attachmentName_, markerName_;
  bool inMarkerName_ = false, markerNameDone_ = false;
  std::vector<std::optional<HVColor>> colors_;
  bool colorOpen_ = false;
  int r_ = 0, g_ = 0, b_ = 0;
  // Keyed by family, size, bold and italic, so each combination is looked up once.
  std::map<std::tuple<std::string, double, bool, bool>, HVRef<HVFont>> fonts_;
  std::vector<std::pair<ParaFormat, HVRef<HVParagraphStyle>>> styles_;
  std::u16string text_;
  unsigned segStart_ = 0;
  HVTextAttributes segAttrs_;
  std::vector<std::pair<HVRange, HVTextAttributes>> segments_;
};

// Accepts a single path component, so that directory + "/" + name is an entry of the directory
// itself.
bool safeAttachmentName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

// With no loader, attachments keep their names but have empty contents.
HVRef<HVMutableAttributedString> HVRichText::readRTF(std::string_view rtf, std::string* error) {
  return Reader(rtf, nullptr).run(error);
}

// Records the attachments' file names alone; their contents are not written.
std::string HVRichText::writeRTF(const HVAttributedString& text) {
  return Writer(text, [](const HVTextAttachment& a) { return a.fileName(); }).run();
}

HVRef<HVMutableAttributedString> HVRichText::readRTFD(const std::string& directory, std::string* error) {
  auto& fm = HVFileManager::defaultManager();
  auto data = fm.contentsAtPath(directory + "/" + kRTFDTextName);
  if (!data) {
    if (error) *error = "no " + std::string(kRTFDTextName) + " in " + directory;
    return {};
  }
  // A local copy, because the reader only views it; it lives until run has returned.
  std::string rtf(reinterpret_cast<const char*>(data->data()), data->size());
  return Reader(rtf,
                [&](const std::string& name) {
                  // A refused name or an unreadable file gives an attachment with empty contents,
                  // and reading goes on.
                  if (!safeAttachmentName(name)) return HVData();
                  return fm.contentsAtPath(directory + "/" + name).value_or(HVData());
                })
      .run(error);
}

// Creates the directory, then the attachment files while the body is being written, and the text
// last. When a step fails, files written before it stay.
bool HVRichText::writeRTFD(const HVAttributedString& text, const std::string& directory, std::string* error) {
  auto& fm = HVFileManager::defaultManager();
  if (!fm.createDirectoryAtPath(directory, true)) {
    if (error) *error = "cannot create the directory " + directory;
    return false;
  }
  // The text's own name is taken from the start, so no attachment can overwrite it.
  std::set<std::string> used{kRTFDTextName};
  std::map<const HVTextAttachment*, std::string> names;
  bool ok = true;
  auto namer = [&](const HVTextAttachment& a) {
    // An attachment object that occurs several times is written once, and each place refers to the
    // same file.
    auto it = names.find(&a);
    if (it != names.end()) return it->second;
    std::string base = a.fileName();
    auto slash = base.rfind('/');
    if (slash != std::string::npos) base = base.substr(slash + 1);
    if (!safeAttachmentName(base)) base = "Attachment";
    std::string stem = base, ext;
    auto dot = base.rfind('.');
    // A leading dot does not start an extension: ".profile" is all stem.
    if (dot != std::string::npos && dot > 0) {
      stem = base.substr(0, dot);
      ext = base.substr(dot);
    }
    std::string name = base;
    // A second "photo.png" becomes "photo 2.png", a third "photo 3.png".
    for (int k = 2; used.count(name); ++k) name = stem + " " + std::to_string(k) + ext;
    used.insert(name);
    names[&a] = name;
    if (!fm.createFileAtPath(directory + "/" + name, a.contents())) {
      // The writer cannot be stopped from here, so the failure is noted and checked after the run;
      // later attachments are still tried.
      ok = false;
      if (error) *error = "cannot write " + directory + "/" + name;
    }
    return name;
  };
  std::string rtf = Writer(text, namer).run();
  if (!ok) return false;
  if (!fm.createFileAtPath(directory + "/" + kRTFDTextName, HVData(rtf.data(), rtf.size()))) {
    if (error) *error = "cannot write " + directory + "/" + kRTFDTextName;
    return false;
  }
  return true;
}

// Leaves out attachment characters, so indexes in the result can differ from those in the
// attributed text.
std::u16string HVRichText::plainText(const HVAttributedString& text) {
  std::u16string out;
  out.reserve(text.length());
  for (char16_t c : text.string())
    if (c != HVAttachmentCharacter) out += c;
  return out;
}

std::optional<std::u16string> HVRichText::plainTextFromRTF(std::string_view rtf, std::string* error) {
  auto text = readRTF(rtf, error);
  // Null means the RTF header was missing; a document without text gives an empty string instead.
  if (!text) return std::nullopt;
  return plainText(*text);
}
