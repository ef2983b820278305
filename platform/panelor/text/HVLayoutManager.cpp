/*
 * Breaks the text of a storage into line fragments, answers questions about positions from them
 * and draws them. Layout is lazy: frags_ holds the lines set so far, laidEnd_ and nextY_ say where
 * the next paragraph goes, and a query first calls one of the ensure methods to extend that front.
 * Paragraphs far ahead may be entered as one guessed fragment each and are set properly once
 * something lands on them. Glyph positions within a line are not stored but measured again from
 * the attributes, with the last line measured kept in xs_. Edits of the storage replace just the
 * paragraphs they touch where possible, and edits arriving during layout wait until the work is
 * done.
 */
#include "HVLayoutManager.h"

#include <algorithm>
#include <cmath>

#include "HVParagraphStyle.h"
#include "HVTextAttachment.h"
#include "HVTextContainer.h"
#include "HVTextStorage.h"
#include "dps/HVColor.h"
#include "dps/HVFont.h"
#include "dps/HVGraphicsContext.h"
#include "plinthar/HVString.h"

HV_CLASS_DEFINE(HVLayoutManager)

namespace {
// An edit touching more than this many characters of laid-out text drops
// the layout from there instead of re-laying it out at once.
constexpr unsigned kEagerRelayoutLimit = 20000;
// Layout passes over paragraphs with guessed heights only this far ahead.
constexpr unsigned kSkipAheadCharacters = 200000;
// The same kind of threshold for jumps by height. A jump stops a fifth of this, 4000, above the
// height asked for.
constexpr double kSkipAheadHeight = 20000;
// What is laid out for real before the text a jump lands on.
constexpr unsigned kSkipMargin = 8000;
// Used when the paragraph style gives no positive interval of its own.
constexpr double kDefaultTabInterval = 28.0;

// U+2028 is left out on purpose: it ends a line, but the paragraph and its style go on.
bool isParagraphEnd(char16_t c) { return c == u'\n' || c == u'\r' || c == 0x2029; }
// Tab and the terminators are not counted here because advance() gives them widths of their own.
bool isControl(char16_t c) { return (c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || c == 0x7f; }
bool isBreakable(char16_t c) { return c == u' ' || c == u'\t'; }

// Marks a stretch of layout work during which edits of the storage are
// only noted; they are applied when the outermost stretch ends.
class HVLayoutManagerLayingGuard {
 public:
  explicit HVLayoutManagerLayingGuard(int& depth) : depth_(depth) { ++depth_; }
  // Leaving the scope applies nothing by itself. layoutNext() and realizeRange() close the guard's
  // block first and then call applyEditsMadeWhileLayingOut(), which returns at once while the
  // counter is still above zero.
  ~HVLayoutManagerLayingGuard() { --depth_; }
  HVLayoutManagerLayingGuard(const HVLayoutManagerLayingGuard&) = delete;
  HVLayoutManagerLayingGuard& operator=(const HVLayoutManagerLayingGuard&) = delete;

 private:
  int& depth_;
};
}  // namespace

// Measurements of one font, so that text is not measured through the font again and again. The
// reference held here keeps the font alive, and with it the raw pointer that serves as its key in
// metrics_.
struct HVLayoutManager::FontMetrics {
  HVRef<HVFont> font;
  double ascii[128];
  std::unordered_map<char32_t, double> other;
  double ascender, descender, lineHeight;
  double width(char32_t c) {
    if (c < 128) return ascii[c];
    auto it = other.find(c);
    if (it != other.end()) return it->second;
    // Beyond ASCII each character is asked of the font once and remembered.
    double w = font->advancementForGlyph(c).width;
    other.emplace(c, w);
    return w;
  }
};

// A stretch of characters with one set of attributes, ending before `end`. The metrics are
// borrowed from metrics_, where each entry has its own allocation and stays put when others are
// added.
struct HVLayoutManager::Run {
  unsigned end = 0;
  FontMetrics* metrics = nullptr;
  HVRef<HVTextAttachment> attachment;
};

HVLayoutManager::HVLayoutManager() : defaultFont_(HVFont::fontWithName("Helvetica", 12)) {}

HVLayoutManager::~HVLayoutManager() {
  // The containers may outlive this object, so their pointers back to it are cleared.
  for (auto& c : containers_) c->setLayoutManager(nullptr);
}

// The storage is held weakly and may be absent, which is why callers test the result for null.
HVTextStorage* HVLayoutManager::textStorage() const { return storage_.get(); }

void HVLayoutManager::setTextStorage(HVTextStorage* storage) {
  storage_ = HVWeak<HVTextStorage>(storage);
  invalidateLayout();
}

void HVLayoutManager::addTextContainer(const HVRef<HVTextContainer>& container) {
  if (!container) return;
  containers_.push_back(container);
  container->setLayoutManager(this);
  // Width and padding come from the first container alone, so adding further ones leaves the
  // layout valid.
  if (containers_.size() == 1) invalidateLayout();
}

void HVLayoutManager::removeTextContainerAtIndex(std::size_t index) {
  if (index >= containers_.size()) return;
  containers_[index]->setLayoutManager(nullptr);
  containers_.erase(containers_.begin() + static_cast<std::ptrdiff_t>(index));
  // The next container moves up to first place and its width now counts.
  if (index == 0) invalidateLayout();
}

void HVLayoutManager::setShowsControlCharacters(bool flag) {
  if (flag == showsControl_) return;
  showsControl_ = flag;
  invalidateLayout();
}

void HVLayoutManager::setDefaultFont(const HVRef<HVFont>& font) {
  // Null is refused because the default font is what text without a font attribute is measured and
  // drawn with.
  if (!font) return;
  defaultFont_ = font;
  invalidateLayout();
}

// Forgets every fragment but lays out nothing; the next query starts again at character 0. Font
// metrics are kept, since they do not depend on the text or the width.
void HVLayoutManager::invalidateLayout() {
  sizeCounted_ = false;
  tailFrom_ = HVNotFound;
  frags_.clear();
  estimated_ = 0;
  laidEnd_ = 0;
  nextY_ = 0;
  complete_ = false;
  extraRect_ = {};
  xsFragment_ = -1;
}

void HVLayoutManager::textContainerChangedGeometry(HVTextContainer* container) {
  if (container == firstTextContainer()) invalidateLayout();
}

double HVLayoutManager::containerWidth() const {
  // Without a container the width is so large that lines in effect run on until their terminator.
  return containers_.empty() ? HVTextContainer::kLargeSize : containers_[0]->containerSize().width;
}

double HVLayoutManager::padding() const { return containers_.empty() ? 0 : containers_[0]->lineFragmentPadding(); }

// There is one glyph for each UTF-16 unit, so glyph and character indexes are the same numbers
// throughout.
unsigned HVLayoutManager::numberOfGlyphs() const {
  auto* ts = textStorage();
  return ts ? ts->length() : 0;
}

HVRange HVLayoutManager::glyphRangeForCharacterRange(const HVRange& range, HVRange* actualCharRange) const {
  unsigned n = numberOfGlyphs();
  unsigned loc = std::min(range.location, n);
  // Clamping against n - loc avoids adding location and length, which could overflow. With 10
  // characters, {8, 5} becomes {8, 2} and {15, 3} becomes {10, 0}.
  HVRange r{loc, std::min(range.length, n - loc)};
  if (actualCharRange) *actualCharRange = r;
  return r;
}

HVRange HVLayoutManager::characterRangeForGlyphRange(const HVRange& range, HVRange* actualGlyphRange) const {
  return glyphRangeForCharacterRange(range, actualGlyphRange);
}

HVLayoutManager::FontMetrics& HVLayoutManager::metricsFor(HVFont* font) {
  auto it = metrics_.find(font);
  if (it != metrics_.end()) return *it->second;
  auto m = std::make_unique<FontMetrics>();
  m->font = HVRef<HVFont>(font);
  // Control characters and DEL get width 0 here; advance() decides what they take when they are
  // shown.
  for (char32_t c = 0; c < 128; ++c) m->ascii[c] = (c >= 32 && c < 127) ? font->advancementForGlyph(c).width : 0;
  m->ascender = font->ascender();
  m->descender = font->descender();
  m->lineHeight = font->lineHeight();
  return *metrics_.emplace(font, std::move(m)).first->second;
}

// Gathers what measuring needs at the index; `limit` must lie past it. The attributes go away on
// return, but the metrics hold their own reference to the font.
HVLayoutManager::Run HVLayoutManager::runAt(unsigned index, unsigned limit) {
  HVRange eff;
  HVTextAttributes attrs = textStorage()->attributesAtIndex(index, &eff);
  Run run;
  // The end is at least index + 1, so that loops stepping from run to run move on. With an
  // effective range {3, 4} and limit 6, index 5 gives end 6.
  run.end = std::min(std::max(HVMaxRange(eff), index + 1), limit);
  HVFont* font = nullptr;
  if (auto* v = attrs.get(HVFontAttributeName)) font = v->object<HVFont>();
  run.metrics = &metricsFor(font ? font : defaultFont_.get());
  if (auto* v = attrs.get(HVAttachmentAttributeName)) run.attachment = v->objectRef<HVTextAttachment>();
  return run;
}

// At the end of the text there is no character to ask, so the default style stands in, as it does
// where the attribute is absent.
HVRef<HVParagraphStyle> HVLayoutManager::styleAt(unsigned index) {
  auto* ts = textStorage();
  if (index < ts->length()) {
    HVAttributeValue v = ts->attributeAtIndex(HVParagraphStyleAttributeName, index, nullptr);
    if (auto style = v.objectRef<HVParagraphStyle>()) return style;
  }
  return HVParagraphStyle::defaultParagraphStyle();
}

// Returns the width of the character at i when it is placed at x, and in `units` how many UTF-16
// units it takes. The position matters for tabs. Both line breaking and glyphXs() measure through
// here, so drawn positions agree with the breaks.
double HVLayoutManager::advance(const std::u16string& s, unsigned i, unsigned limit, double x, const Run& run,
                                const HVParagraphStyle& style, unsigned* units) {
  *units = 1;
  char16_t c = s[i];
  if (c < 128) {
    if (c == u'\t') {
      // Tab stops count from the inner edge of the padding. The first one in the list beyond rel
      // is taken; the small tolerance sends a tab that already stands on a stop to the next.
      double rel = x - padding();
      for (const HVTextTab& t : style.tabStops())
        if (t.location() > rel + 1e-6) return t.location() - rel;
      double step = style.defaultTabInterval() > 0 ? style.defaultTabInterval() : kDefaultTabInterval;
      // Past the last stop, tabs go to the next multiple of the interval. With rel 30 and step 28
      // that is 56, so the tab is 26 wide.
      return (std::floor(rel / step + 1e-9) + 1) * step - rel;
    }
    if (isControl(c)) {
      if (!showsControl_) return 0;
      // A shown control character is a caret and a letter: 0x01 becomes "^A", as 1 + 64 is 'A',
      // and 0x7f becomes "^?". drawGlyphsForGlyphRange() builds the same text, so the two must
      // change together.
      return run.metrics->width('^') + run.metrics->width(static_cast<char32_t>(c == 0x7f ? '?' : c + 64));
    }
    if (c == u'\n' || c == u'\r') return 0;
    return run.metrics->ascii[c];
  }
  if (c == 0x2028 || c == 0x2029) return 0;
  // The attachment character without an attachment attribute falls through and is measured as an
  // ordinary glyph.
  if (c == HVAttachmentCharacter && run.attachment) return run.attachment->cellSize().width;
  // A surrogate pair is measured as one character: D83D DE00 gives 0x10000 + 0xF400 + 0x200 =
  // 0x1F600. A half without its partner before `limit` is measured alone.
  if (c >= 0xD800 && c < 0xDC00 && i + 1 < limit && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
    *units = 2;
    return run.metrics->width(0x10000 + ((static_cast<char32_t>(c) - 0xD800) << 10) + (s[i + 1] - 0xDC00));
  }
  return run.metrics->width(c);
}

// Sets the paragraph beginning at `start`, which must be a paragraph's first character, and
// appends its lines to `out` from height y down. It returns where the next paragraph starts: 3 for
// "ab\ncd" from 0. It leaves laidEnd_, nextY_ and frags_ to the caller, so first layout, realizing
// and relayout can share it.
unsigned HVLayoutManager::layoutParagraph(unsigned start, double y, std::vector<HVLineFragment>& out) {
  HVTextStorage* ts = textStorage();
  const std::u16string& s = ts->string();
  unsigned n = static_cast<unsigned>(s.size());
  unsigned contentEnd = start;
  while (contentEnd < n && !isParagraphEnd(s[contentEnd])) ++contentEnd;
  unsigned pEnd = contentEnd;
  // "\r\n" is one terminator of two units and must not be split into two paragraphs.
  if (pEnd < n) pEnd += (s[pEnd] == u'\r' && pEnd + 1 < n && s[pEnd + 1] == u'\n') ? 2 : 1;

  // The style at the first character rules the whole paragraph, whatever later characters carry.
  HVRef<HVParagraphStyle> style = styleAt(start);
  const double width = containerWidth(), pad = padding();
  const bool wraps = style->lineBreakMode() != HVLineBreakMode::Clipping;
  const bool wordWrap = style->lineBreakMode() == HVLineBreakMode::WordWrapping;
  unsigned ls = start;
  bool first = true;
  do {
    double x0 = pad + (first ? style->firstLineHeadIndent() : style->headIndent());
    // A positive tail indent is measured from the left edge, zero or a negative one from the
    // right. With width 400, indent -20 and padding 5, text may reach 375.
    double right = style->tailIndent() > 0 ? style->tailIndent() : width + style->tailIndent();
    double xmax = right - pad;
    // lastInk is the right edge of the last character that is not a space or tab, and breakInk is
    // its value at the last possible break. Trailing blanks thus count neither for alignment nor
    // for the used width.
    double x = x0, lastInk = x0, breakInk = x0;
    // lineEnd 0 means that no break has been found. No real break can be 0, because a line takes
    // at least one unit.
    unsigned i = ls, breakAt = ls, lineEnd = 0;
    bool forced = false;
    Run run;
    // An empty run makes the loop fetch the first one itself.
    run.end = i;
    while (i < contentEnd) {
      if (i >= run.end) run = runAt(i, contentEnd);
      char16_t c = s[i];
      if (c == 0x2028) {
        // The separator belongs to the line it ends. The next line continues the paragraph and so
        // gets the head indent, not the first line's.
        lineEnd = i + 1;
        forced = true;
        break;
      }
      unsigned units;
      double a = advance(s, i, contentEnd, x, run, *style, &units);
      // Blanks may hang over the edge instead of wrapping. The test i > ls leaves at least one
      // character on a line however narrow the container, without which the outer loop would not
      // advance.
      if (wraps && x + a > xmax && i > ls && !isBreakable(c)) {
        if (wordWrap && breakAt > ls) {
          // With glyphs 10 wide and room for 45, "aa bb" overflows at the last b. The line ends at
          // 3, after the space, and its ink goes back to 20.
          lineEnd = breakAt;
          lastInk = breakInk;
        } else {
          // Character wrapping, or a single word longer than the line, breaks right before the
          // character that did not fit.
          lineEnd = i;
        }
        break;
      }
      x += a;
      i += units;
      if (isBreakable(c)) {
        breakAt = i;
        breakInk = lastInk;
      } else {
        lastInk = x;
      }
    }
    // No break was met, so the rest fits and the paragraph's terminator joins this line.
    bool last = !forced && lineEnd == 0;
    if (last) lineEnd = pEnd;

    // Height from the fonts and attachments of the line's characters.
    double ascent = 0, descent = 0, leading = 0;
    unsigned k = ls;
    unsigned metricsEnd = std::max(lineEnd, std::min(ls + 1, n));
    // A line with no character to measure borrows the font of the last character, or the default
    // font when the text is empty.
    if (k >= n) {
      FontMetrics& m = metricsFor(n ? runAt(n - 1, n).metrics->font.get() : defaultFont_.get());
      ascent = m.ascender;
      descent = -m.descender;
      leading = m.lineHeight;
    }
    while (k < metricsEnd && k < n) {
      Run r = runAt(k, metricsEnd);
      ascent = std::max(ascent, r.metrics->ascender);
      // Descenders are negative below the baseline, so the sign is turned before taking the
      // largest.
      descent = std::max(descent, -r.metrics->descender);
      leading = std::max(leading, r.metrics->lineHeight);
      if (r.attachment) {
        // An attachment stands on the baseline, so its height raises the ascent alone. The
        // character is tested too, since the attribute may also cover ordinary text.
        for (unsigned j = k; j < r.end; ++j)
          if (s[j] == HVAttachmentCharacter) ascent = std::max(ascent, r.attachment->cellSize().height);
      }
      k = r.end;
    }
    HVLineFragment f;
    f.location = ls;
    f.length = lineEnd - ls;
    f.y = y;
    f.height = std::max(leading, ascent + descent) + style->lineSpacing();
    f.baseline = ascent + std::max(0.0, (leading - ascent - descent) / 2);
    f.startX = x0;
    f.usedWidth = lastInk - x0;
    f.paragraphStart = first;
    // The shift is kept apart from startX because tab widths were worked out on the unshifted
    // line. It is not negative, so an overfull line still starts at its indent.
    switch (style->alignment()) {
      case HVTextAlignment::Right: f.shift = std::max(0.0, xmax - lastInk); break;
      case HVTextAlignment::Center: f.shift = std::max(0.0, (xmax - lastInk) / 2); break;
      default: break;
    }
    // Spacing after the paragraph is part of its last line's height. Lines therefore follow each
    // other without gaps, and nextY_ is simply the sum of their heights.
    if (lineEnd >= pEnd) f.height += style->paragraphSpacing();
    y += f.height;
    out.push_back(f);
    ls = lineEnd;
    first = false;
  } while (ls < pEnd);
  return pEnd;
}

// Marks the layout as reaching the end of the text. After a final terminator, or in an empty text,
// no fragment holds the caret, so an extra empty line is described in extraRect_. Elsewhere that
// rectangle stays empty, and its height is what other methods test.
void HVLayoutManager::finishLayout() {
  complete_ = true;
  HVTextStorage* ts = textStorage();
  unsigned n = ts ? ts->length() : 0;
  extraRect_ = {};
  if (!ts) return;
  if (n == 0 || isParagraphEnd(ts->string()[n - 1])) {
    // The extra line looks like the one before it: it takes the font and style of the final
    // terminator.
    FontMetrics& m = metricsFor(n ? runAt(n - 1, n).metrics->font.get() : defaultFont_.get());
    HVRef<HVParagraphStyle> style = n ? styleAt(n - 1) : HVParagraphStyle::defaultParagraphStyle();
    double h = std::max(m.lineHeight, m.ascender - m.descender) + style->lineSpacing();
    extraRect_ = {{0, nextY_}, {containerWidth(), h}};
  }
}

// Moves the front on by one paragraph, or finishes when no text is left. Loops that wait for
// complete_ rely on the finishing even without a storage.
void HVLayoutManager::layoutNext() {
  sizeCounted_ = false;
  HVTextStorage* ts = textStorage();
  if (!ts || laidEnd_ >= ts->length()) {
    if (!complete_) finishLayout();
    return;
  }
  std::size_t before = frags_.size();
  unsigned from = laidEnd_;
  {
    HVLayoutManagerLayingGuard guard(laying_);
    laidEnd_ = layoutParagraph(laidEnd_, nextY_, frags_);
  }
  // The cached count of newlines in the text not yet laid out stays right by taking off those just
  // passed. This holds only if the count began at the same place in a text of the same length;
  // otherwise it is left to be counted again.
  if (tailFrom_ == from && tailLength_ == ts->length()) {
    const std::u16string& s = ts->string();
    tailNewlines_ -= static_cast<std::size_t>(std::count(s.begin() + from, s.begin() + laidEnd_, u'\n'));
    tailFrom_ = laidEnd_;
  }
  for (std::size_t i = before; i < frags_.size(); ++i) nextY_ += frags_[i].height;
  if (laidEnd_ >= ts->length()) finishLayout();
  // This comes last because it may drop the paragraph just set and move the front back.
  applyEditsMadeWhileLayingOut();
}

// Takes the front back to the start of the paragraph holding the index, dropping it and all that
// follows. Lines can't be cut within a paragraph, since layout resumes only at a paragraph's
// start.
void HVLayoutManager::truncateAtParagraphOf(unsigned index) {
  sizeCounted_ = false;
  xsFragment_ = -1;
  tailFrom_ = HVNotFound;
  if (index >= laidEnd_ && !complete_) return;
  auto it = std::upper_bound(frags_.begin(), frags_.end(), index,
                             [](unsigned i, const HVLineFragment& f) { return i < f.location; });
  // The fragment holding an index is the one before the first that starts beyond it. With starts
  // 0, 10 and 20, index 12 finds the second.
  std::size_t fi = static_cast<std::size_t>(std::max<long>(0, (it - frags_.begin()) - 1));
  while (fi > 0 && !frags_[fi].paragraphStart) --fi;
  if (fi < frags_.size()) {
    laidEnd_ = frags_[fi].location;
    nextY_ = frags_[fi].y;
    frags_.resize(fi);
    recountEstimated();
  }
  complete_ = false;
  extraRect_ = {};
}

void HVLayoutManager::applyEditsMadeWhileLayingOut() {
  // An outer stretch of work is still running and will apply the edits when it ends.
  if (laying_) return;
  // Dropping everything covers any partial invalidation noted as well, so both notes are cleared.
  if (pendingAll_) {
    pendingAll_ = false;
    pendingFrom_ = HVNotFound;
    invalidateLayout();
  } else if (pendingFrom_ != HVNotFound) {
    unsigned from = pendingFrom_;
    pendingFrom_ = HVNotFound;
    truncateAtParagraphOf(from);
  }
}

// Enters paragraphs as single guessed fragments until near a character index, or near height y
// when the index is HVNotFound. It walks whole paragraphs, so it may pass the stopping place by
// part of one. It needs a fragment already set as its model.
void HVLayoutManager::skipAhead(unsigned index, double y) {
  sizeCounted_ = false;
  HVTextStorage* ts = textStorage();
  if (!ts || complete_ || frags_.empty()) return;
  const std::u16string& s = ts->string();
  unsigned n = static_cast<unsigned>(s.size());
  // Heights are guessed from the last paragraph set for real.
  const HVLineFragment model = frags_.back();  // a copy: pushing below may move the fragments
  // Guesses are not built on other guesses.
  if (model.estimated || model.height <= 0) return;
  double h = model.height;
  HVLayoutManagerLayingGuard guard(laying_);
  unsigned p = laidEnd_;
  // Stop a little before the target, so that what is drawn is real.
  unsigned stopAt = index == HVNotFound ? n : (index > kSkipMargin ? index - kSkipMargin : 0);
  // For y 50000 the guessing stops at 46000, and layoutNext() sets the rest for real.
  double stopY = y - 2 * kSkipAheadHeight / 10;
  // This reserves room for a likely number of fragments and is no limit on them.
  if (index != HVNotFound && stopAt > p) frags_.reserve(frags_.size() + (stopAt - p) / 24 + 16);
  while (p < n && p < stopAt && nextY_ < stopY) {
    unsigned e = p;
    while (e < n && !isParagraphEnd(s[e])) ++e;
    if (e >= n) break;  // the last paragraph is laid out for real
    e += (s[e] == u'\r' && e + 1 < n && s[e + 1] == u'\n') ? 2 : 1;
    HVLineFragment f;
    f.location = p;
    f.length = e - p;
    f.y = nextY_;
    f.height = h;
    f.baseline = model.baseline;
    // The model's start is of use only if it was a first line; a continued line has another
    // indent.
    f.startX = model.paragraphStart ? model.startX : padding();
    f.paragraphStart = true;
    f.estimated = true;
    frags_.push_back(f);
    ++estimated_;
    nextY_ += h;
    p = e;
  }
  // Even if this reaches the end of the text, complete_ stays false; the next layoutNext() then
  // finishes the layout.
  laidEnd_ = p;
  tailFrom_ = HVNotFound;
}

void HVLayoutManager::recountEstimated() {
  estimated_ = 0;
  if (laidEnd_ == 0) return;
  for (const auto& f : frags_) estimated_ += f.estimated ? 1 : 0;
}

// Does nothing for a fragment already set, so callers may use it freely. Otherwise one fragment
// may become several and waiting edits may shorten the list, which is why callers check or look up
// their index again.
void HVLayoutManager::realize(std::size_t fi) {
  if (fi >= frags_.size() || !frags_[fi].estimated) return;
  realizeRange(fi, fi + 1);
}

void HVLayoutManager::realizeRange(std::size_t from, std::size_t to) {
  to = std::min(to, frags_.size());
  if (from >= to || estimated_ == 0) return;
  // One pass: each guessed paragraph in the range is set at its place,
  // and everything after moves by the difference so far.
  std::vector<HVLineFragment> out;
  out.reserve(frags_.size() + 16);
  out.insert(out.end(), frags_.begin(), frags_.begin() + static_cast<std::ptrdiff_t>(from));
  double dy = 0;
  {
    HVLayoutManagerLayingGuard guard(laying_);
    // The loop runs past `to` up to the last fragment, because all later ones need the shift. A
    // guess of 14 that turns out 42 high moves them down by 28.
    for (std::size_t k = from; k < frags_.size(); ++k) {
      HVLineFragment f = frags_[k];
      f.y += dy;
      if (k < to && f.estimated) {
        std::size_t before = out.size();
        layoutParagraph(f.location, f.y, out);
        double h = 0;
        for (std::size_t j = before; j < out.size(); ++j) h += out[j].height;
        dy += h - f.height;
        --estimated_;
      } else {
        out.push_back(f);
      }
    }
  }
  // References and iterators into frags_ taken before this point no longer belong to the list.
  frags_.swap(out);
  sizeCounted_ = false;
  nextY_ += dy;
  xsFragment_ = -1;
  if (extraRect_.size.height > 0) extraRect_.origin.y += dy;
  // Waiting edits truncate frags_, so the new list has to be in place first.
  applyEditsMadeWhileLayingOut();
}

void HVLayoutManager::ensureLayoutForCharacterIndex(unsigned index) {
  // The huge height switches off the limit by y, leaving the index to stop the skipping.
  if (!complete_ && index != HVNotFound && index > laidEnd_ + kSkipAheadCharacters) skipAhead(index, 1e300);
  while (!complete_ && laidEnd_ <= index) layoutNext();
}

void HVLayoutManager::ensureLayoutForGlyphRange(const HVRange& range) {
  // The last character of the range is enough, as layout runs from the top: {10, 5} needs index
  // 14.
  ensureLayoutForCharacterIndex(range.length ? HVMaxRange(range) - 1 : range.location);
}

void HVLayoutManager::ensureLayoutForBoundingRect(const HVRect& rect) {
  double bottom = rect.origin.y + rect.size.height;
  if (!complete_ && rect.origin.y > nextY_ + kSkipAheadHeight) skipAhead(HVNotFound, rect.origin.y);
  while (!complete_ && nextY_ <= bottom) layoutNext();
}

// Reaches the end first and then sets all guesses in one pass, so heights are exact afterwards. On
// a long text this is the costly way to ask; estimatedUsedSize() avoids it.
void HVLayoutManager::ensureLayoutToEnd() {
  while (!complete_) layoutNext();
  if (estimated_) realizeRange(0, frags_.size());
}

// Gives the line holding the character, set for real, or -1 when the index is at or past the end
// of the text.
long HVLayoutManager::fragmentIndexForCharacter(unsigned index) {
  ensureLayoutForCharacterIndex(index);
  if (index >= laidEnd_ || frags_.empty()) return -1;
  auto find = [&] {
    auto it = std::upper_bound(frags_.begin(), frags_.end(), index,
                               [](unsigned i, const HVLineFragment& f) { return i < f.location; });
    return static_cast<long>(it - frags_.begin()) - 1;
  };
  long fi = find();
  if (fi >= 0 && frags_[static_cast<std::size_t>(fi)].estimated) {
    realize(static_cast<std::size_t>(fi));
    if (index >= laidEnd_ || frags_.empty()) return -1;
    // The guess may have become several lines, so the one holding the index is looked up afresh.
    fi = find();
  }
  return fi;
}

// Heights above the text give the first line and heights below it the last; -1 means there are no
// lines.
long HVLayoutManager::fragmentIndexForY(double y) {
  ensureLayoutForBoundingRect({{0, y}, {0, 0}});
  if (frags_.empty()) return -1;
  auto find = [&] {
    auto it =
        std::upper_bound(frags_.begin(), frags_.end(), y, [](double v, const HVLineFragment& f) { return v < f.y; });
    return std::max(0L, static_cast<long>(it - frags_.begin()) - 1);
  };
  long fi = find();
  // Setting a guessed paragraph moves what follows: look again until the
  // fragment found is real.
  for (int round = 0; round < 64 && frags_[static_cast<std::size_t>(fi)].estimated; ++round) {
    realize(static_cast<std::size_t>(fi));
    if (frags_.empty()) return -1;
    fi = find();
  }
  return fi;
}

const std::vector<double>& HVLayoutManager::glyphXs(std::size_t fi) {
  if (xsFragment_ == static_cast<long>(fi)) return xs_;
  realize(fi);
  HVLayoutManagerLayingGuard guard(laying_);
  const HVLineFragment f = frags_[fi];
  HVTextStorage* ts = textStorage();
  const std::u16string& s = ts->string();
  unsigned start = f.location, end = f.location + f.length;
  // The paragraph's style and its terminator bound the measuring.
  unsigned para = start;
  // The style sits at the paragraph's first character, which may be several lines up.
  for (long j = static_cast<long>(fi); j >= 0; --j)
    if (frags_[static_cast<std::size_t>(j)].paragraphStart) {
      para = frags_[static_cast<std::size_t>(j)].location;
      break;
    }
  HVRef<HVParagraphStyle> style = styleAt(para);
  xs_.assign(f.length + 1, 0);
  // Measuring starts without the shift, so that tabs come out as wide as when the line was broken;
  // the shift is added as values are stored.
  double x = f.startX;
  Run run;
  run.end = start;
  unsigned i = start;
  while (i < end) {
    if (i >= run.end) run = runAt(i, end);
    unsigned units;
    double a = advance(s, i, end, x, run, *style, &units);
    xs_[i - start] = x + f.shift;
    // The second half of a surrogate pair gets the right edge and thus no width of its own.
    if (units == 2 && i + 1 < end) xs_[i + 1 - start] = x + a + f.shift;
    x += a;
    i += units;
  }
  xs_[f.length] = x + f.shift;
  xsFragment_ = static_cast<long>(fi);
  return xs_;
}

// The rectangle is as wide as the container, however short the text. Past the end it is empty and
// the range is HVNotFound.
HVRect HVLayoutManager::lineFragmentRectForGlyphAtIndex(unsigned glyph, HVRange* effectiveGlyphRange) {
  long fi = fragmentIndexForCharacter(glyph);
  if (fi < 0) {
    if (effectiveGlyphRange) *effectiveGlyphRange = {HVNotFound, 0};
    return {};
  }
  const HVLineFragment& f = frags_[static_cast<std::size_t>(fi)];
  if (effectiveGlyphRange) *effectiveGlyphRange = {f.location, f.length};
  return {{0, f.y}, {containerWidth(), f.height}};
}

HVRect HVLayoutManager::lineFragmentUsedRectForGlyphAtIndex(unsigned glyph, HVRange* effectiveGlyphRange) {
  long fi = fragmentIndexForCharacter(glyph);
  if (fi < 0) {
    if (effectiveGlyphRange) *effectiveGlyphRange = {HVNotFound, 0};
    return {};
  }
  const HVLineFragment& f = frags_[static_cast<std::size_t>(fi)];
  if (effectiveGlyphRange) *effectiveGlyphRange = {f.location, f.length};
  // Covers the text itself, without indent, alignment gap or trailing blanks.
  return {{f.startX + f.shift, f.y}, {f.usedWidth, f.height}};
}

HVPoint HVLayoutManager::locationForGlyphAtIndex(unsigned glyph) {
  long fi = fragmentIndexForCharacter(glyph);
  if (fi < 0) return {};
  const HVLineFragment& f = frags_[static_cast<std::size_t>(fi)];
  // x is in the container, but y is the baseline's distance from the top of its line.
  return {glyphXs(static_cast<std::size_t>(fi))[glyph - f.location], f.baseline};
}

// Finds the glyph under the point and how far across it the point lies. Left of the line gives the
// first glyph and 0, right of it the last glyph and 1.
unsigned HVLayoutManager::glyphIndexForPoint(const HVPoint& point, double* fraction) {
  if (fraction) *fraction = 0;
  long fi = fragmentIndexForY(point.y);
  if (fi < 0) return 0;
  const HVLineFragment& f = frags_[static_cast<std::size_t>(fi)];
  if (f.length == 0) return f.location;
  const std::vector<double>& xs = glyphXs(static_cast<std::size_t>(fi));
  if (point.x < xs[0]) return f.location;
  for (unsigned k = 0; k < f.length; ++k) {
    if (point.x < xs[k + 1]) {
      // The point is at or past xs[k] and before xs[k + 1], so the divisor is above zero. For a
      // glyph from 10 to 18, x 16 gives 0.75.
      if (fraction) *fraction = (point.x - xs[k]) / (xs[k + 1] - xs[k]);
      return f.location + k;
    }
  }
  if (fraction) *fraction = 1;
  return f.location + f.length - 1;
}

// Turns a point into a caret position, which lies between characters: past the middle of a glyph
// the caret goes after it.
unsigned HVLayoutManager::characterIndexForInsertionAtPoint(const HVPoint& point) {
  double frac = 0;
  unsigned g = glyphIndexForPoint(point, &frac);
  unsigned n = numberOfGlyphs();
  if (n == 0) return 0;
  // Points in the empty line after a final terminator mean the end of the text.
  if (extraRect_.size.height > 0 && point.y >= extraRect_.origin.y) return n;
  const std::u16string& s = textStorage()->string();
  // A point beyond the text of a line hits its terminator. The caret stays before it, or it would
  // appear on the next line.
  if (isParagraphEnd(s[g]) || s[g] == 0x2028) return g;
  unsigned after = g + (frac >= 0.5 ? 1 : 0);
  // Never between the two halves of a surrogate pair.
  if (after < n && s[after] >= 0xDC00 && s[after] < 0xE000) ++after;
  return std::min(after, n);
}

HVRange HVLayoutManager::glyphRangeForBoundingRect(const HVRect& rect) {
  ensureLayoutForBoundingRect(rect);
  double top = rect.origin.y, bottom = rect.origin.y + rect.size.height;
  auto bounds = [&] {
    auto lo = std::upper_bound(frags_.begin(), frags_.end(), top,
                               [](double v, const HVLineFragment& f) { return v < f.y + f.height; });
    auto hi = std::lower_bound(frags_.begin(), frags_.end(), bottom,
                               [](const HVLineFragment& f, double v) { return f.y < v; });
    return std::pair(lo, hi);
  };
  auto [lo, hi] = bounds();
  // What meets the rectangle is set for real; that may move it.
  for (int round = 0; round < 64; ++round) {
    bool guessed = false;
    for (auto k = lo; k < hi; ++k) guessed = guessed || k->estimated;
    if (!guessed) break;
    // Realizing replaces the list, so lo and hi are turned into indexes here and searched for
    // again below.
    realizeRange(static_cast<std::size_t>(lo - frags_.begin()), static_cast<std::size_t>(hi - frags_.begin()));
    ensureLayoutForBoundingRect(rect);
    std::tie(lo, hi) = bounds();
  }
  // Where no line meets the rectangle the range is empty, at the next line or at the end of what
  // is laid out.
  if (lo >= hi) return {lo == frags_.end() ? laidEnd_ : lo->location, 0};
  unsigned start = lo->location;
  auto lastF = hi - 1;
  return {start, lastF->location + lastF->length - start};
}

// One rectangle for each line the range meets, as for a selection. The range is cut at the end of
// the text; an empty one or one starting past the end gives none.
std::vector<HVRect> HVLayoutManager::rectsForCharacterRange(const HVRange& range) {
  std::vector<HVRect> out;
  unsigned n = numberOfGlyphs();
  unsigned end = std::min(HVMaxRange(range), n);
  if (range.length == 0 || range.location >= n) return out;
  long fi = fragmentIndexForCharacter(range.location);
  ensureLayoutForCharacterIndex(end - 1);
  for (std::size_t i = static_cast<std::size_t>(std::max(0L, fi)); i < frags_.size(); ++i) {
    if (frags_[i].location >= end) break;
    realize(i);
    // Realizing may have applied waiting edits and shortened the list.
    if (i >= frags_.size()) break;
    const HVLineFragment& f = frags_[i];
    const std::vector<double>& xs = glyphXs(i);
    // a and b are offsets within this line; b may equal its length, for which glyphXs() has the
    // extra value.
    unsigned a = std::max(range.location, f.location) - f.location;
    unsigned b = std::min(end, f.location + f.length) - f.location;
    double x1 = xs[b];
    // A selected terminator reaches to the right edge of the line.
    if (b == f.length && f.length && isParagraphEnd(textStorage()->string()[f.location + f.length - 1]))
      x1 = containerWidth() - padding();
    out.push_back({{xs[a], f.y}, {std::max(0.0, x1 - xs[a]), f.height}});
  }
  return out;
}

HVRect HVLayoutManager::boundingRectForGlyphRange(const HVRange& range) {
  auto rects = rectsForCharacterRange(range);
  // An empty range has no rectangles, so the caret's is given instead.
  if (rects.empty()) return range.length == 0 ? caretRectForCharacterIndex(range.location) : HVRect{};
  double x0 = rects[0].origin.x, y0 = rects[0].origin.y, x1 = x0, y1 = y0;
  for (auto& r : rects) {
    x0 = std::min(x0, r.origin.x);
    y0 = std::min(y0, r.origin.y);
    x1 = std::max(x1, r.origin.x + r.size.width);
    y1 = std::max(y1, r.origin.y + r.size.height);
  }
  return {{x0, y0}, {x1 - x0, y1 - y0}};
}

// Before a character the caret stands at its left edge, as high as the line and 1 wide. At the end
// of the text it stands in the extra line if there is one, else at the right edge of the last
// line.
HVRect HVLayoutManager::caretRectForCharacterIndex(unsigned index) {
  unsigned n = numberOfGlyphs();
  if (index < n) {
    long fi = fragmentIndexForCharacter(index);
    if (fi >= 0) {
      const HVLineFragment& f = frags_[static_cast<std::size_t>(fi)];
      return {{glyphXs(static_cast<std::size_t>(fi))[index - f.location], f.y}, {1, f.height}};
    }
  }
  // Where the end of the text lies is known only once everything above it is set.
  ensureLayoutToEnd();
  if (extraRect_.size.height > 0) {
    HVRef<HVParagraphStyle> style = n ? styleAt(n - 1) : HVParagraphStyle::defaultParagraphStyle();
    return {{padding() + style->firstLineHeadIndent(), extraRect_.origin.y}, {1, extraRect_.size.height}};
  }
  if (frags_.empty()) return {};
  const HVLineFragment& f = frags_.back();
  return {{glyphXs(frags_.size() - 1)[f.length], f.y}, {1, f.height}};
}

// Counts paragraphs and finds the widest line in one walk over the fragments. Code that changes
// frags_ clears sizeCounted_ or, in relayoutAfterEdit(), keeps both values up to date.
void HVLayoutManager::countSize() {
  if (sizeCounted_) return;
  laidParagraphs_ = 0;
  widest_ = 0;
  for (auto& f : frags_) {
    widest_ = std::max(widest_, f.startX + f.shift + f.usedWidth);
    laidParagraphs_ += f.paragraphStart ? 1 : 0;
  }
  sizeCounted_ = true;
}

HVRect HVLayoutManager::usedRectForTextContainer() {
  ensureLayoutToEnd();
  countSize();
  double w = widest_;
  // Line positions already include the left padding; this adds the right.
  if (w > 0) w += padding();
  return {{0, 0}, {w, nextY_ + extraRect_.size.height}};
}

// Gives a size without laying out more text. What is missing is reckoned from the newlines ahead
// and the mean height of the paragraphs so far.
HVSize HVLayoutManager::estimatedUsedSize() {
  if (complete_ && estimated_ == 0) return usedRectForTextContainer().size;
  countSize();
  if (complete_) return {widest_, nextY_ + extraRect_.size.height};
  HVTextStorage* ts = textStorage();
  if (!ts) return {};
  const std::u16string& s = ts->string();
  // Counting walks the whole remaining text, so the result is kept along with the position and
  // text length it holds for.
  if (tailFrom_ != laidEnd_ || tailLength_ != s.size()) {
    tailNewlines_ = static_cast<std::size_t>(std::count(s.begin() + laidEnd_, s.end(), u'\n'));
    tailFrom_ = laidEnd_;
    tailLength_ = static_cast<unsigned>(s.size());
  }
  std::size_t paragraphs = tailNewlines_;
  double perParagraph =
      laidParagraphs_ ? nextY_ / static_cast<double>(laidParagraphs_) : defaultFont_->lineHeight();
  // The one added stands for the last paragraph, which may lack a newline. With 10 paragraphs 200
  // high and 4 newlines ahead, the height is 200 + 20 * 5 = 300.
  return {widest_, nextY_ + perParagraph * static_cast<double>(paragraphs + 1)};
}

void HVLayoutManager::textStorageEdited(HVTextStorage& storage, unsigned mask, const HVRange& range, long delta,
                                        const HVRange&) {
  // Read before the relayout. An edit made during layout is merely noted, so the views are not
  // told about it here.
  bool reentered = laying_ > 0;
  relayoutAfterEdit(storage, mask, range, delta);
  if (reentered) return;
  // The views of the containers redisplay (a storage shared by several views).
  auto containers = containers_;
  for (auto& c : containers)
    if (HVObject* view = c->textView()) view->tryToPerform("layoutDidChange:", HVValue(HVRef<HVObject>(this)));
}

namespace {
// Stands for "as far as there is" in damaged areas.
constexpr double kEndless = 1e30;
}

HVRect HVLayoutManager::damageFrom(double top, double bottom) const {
  return {{0, top}, {kEndless, std::max(0.0, bottom - top)}};
}

// Answers from the lines already set and lays out nothing. A range reaching beyond them is damaged
// without a lower end.
HVRect HVLayoutManager::damageForCharacterRange(const HVRange& range) const {
  if (range.location >= laidEnd_ || frags_.empty()) return damageFrom(frags_.empty() ? 0 : nextY_, kEndless);
  auto at = [&](unsigned index) {
    auto it = std::upper_bound(frags_.begin(), frags_.end(), index,
                               [](unsigned i, const HVLineFragment& f) { return i < f.location; });
    return static_cast<std::size_t>(std::max<long>(0, (it - frags_.begin()) - 1));
  };
  const HVLineFragment& first = frags_[at(range.location)];
  unsigned last = HVMaxRange(range) > range.location ? HVMaxRange(range) - 1 : range.location;
  if (last >= laidEnd_) return damageFrom(first.y, kEndless);
  const HVLineFragment& f = frags_[at(last)];
  return damageFrom(first.y, f.y + f.height);
}

// `range` is in the new text and delta is the change in length. Paragraphs touched are set again
// and spliced between untouched ones, which just move. In "a\nbb\ncc\n" an x inserted at 3 sets
// the second paragraph again, from 2 to 6, and the third moves from 5 to 6.
void HVLayoutManager::relayoutAfterEdit(HVTextStorage& storage, unsigned mask, const HVRange& range, long delta) {
  // Unless found smaller below, everything may have changed.
  lastEditDamage_ = damageFrom(0, kEndless);
  // Tells whether the cached newline count fitted the text before the edit, whose length was the
  // new one less delta.
  bool tailKept = tailFrom_ == laidEnd_ && static_cast<long>(tailLength_) == static_cast<long>(storage.length()) - delta;
  tailFrom_ = HVNotFound;
  if (laying_) {
    // A change of characters makes all offsets doubtful; a change of attributes leaves them valid,
    // so layout is kept up to the earliest one.
    if (delta != 0 || (mask & HVTextStorageEditedCharacters))
      pendingAll_ = true;
    else
      pendingFrom_ = std::min(pendingFrom_, range.location);
    return;
  }
  xsFragment_ = -1;
  extraRect_ = {};
  complete_ = false;
  // The end of the edited stretch in old offsets. Inserting 3 characters at 10 gives range {10,
  // 3}, delta 3 and old end 10.
  long oldEnd = static_cast<long>(HVMaxRange(range)) - delta;
  if (range.location > laidEnd_ || frags_.empty()) {
    // Nothing laid out is touched.
    if (!frags_.empty()) lastEditDamage_ = damageFrom(nextY_, kEndless);
    return;
  }
  // The first fragment of the paragraph that holds the edit's start.
  auto it = std::upper_bound(frags_.begin(), frags_.end(), range.location,
                             [](unsigned i, const HVLineFragment& f) { return i < f.location; });
  std::size_t fi = static_cast<std::size_t>(std::max<long>(0, (it - frags_.begin()) - 1));
  // An edit at a paragraph's start may have removed the terminator before it.
  if (fi > 0 && frags_[fi].location == range.location && frags_[fi].paragraphStart) --fi;
  while (fi > 0 && !frags_[fi].paragraphStart) --fi;
  // The first paragraph after the edit's old end.
  std::size_t fj = fi + 1;
  while (fj < frags_.size() && !(frags_[fj].paragraphStart && static_cast<long>(frags_[fj].location) > oldEnd)) ++fj;
  unsigned start = frags_[fi].location;
  double y = frags_[fi].y;
  // Where the touched paragraphs ended, against which the new bottom is compared below.
  double oldBottom = fj < frags_.size() ? frags_[fj].y : nextY_;
  long newEndL = fj < frags_.size() ? static_cast<long>(frags_[fj].location) + delta
                                    : static_cast<long>(laidEnd_) + delta;
  unsigned newEnd = static_cast<unsigned>(std::max<long>(newEndL, start));
  lastEditDamage_ = damageFrom(y, kEndless);
  // With no fragment after the edit there is nothing to splice onto, so the front goes back and
  // later queries lay out again.
  if (newEnd - start > kEagerRelayoutLimit || fj >= frags_.size()) {
    sizeCounted_ = false;
    frags_.resize(fi);
    laidEnd_ = start;
    nextY_ = y;
    recountEstimated();
    return;
  }
  std::vector<HVLineFragment> fresh;
  unsigned p = start;
  double yy = y;
  {
    HVLayoutManagerLayingGuard guard(laying_);
    while (p < newEnd) {
      std::size_t before = fresh.size();
      p = layoutParagraph(p, yy, fresh);
      for (std::size_t k = before; k < fresh.size(); ++k) yy += fresh[k].height;
    }
  }
  if (p != newEnd || pendingAll_ || pendingFrom_ != HVNotFound) {
    // The paragraphs did not line up with the old ones, or the storage
    // changed while they were set: lay out lazily.
    sizeCounted_ = false;
    frags_.resize(fi);
    laidEnd_ = start;
    nextY_ = y;
    recountEstimated();
    applyEditsMadeWhileLayingOut();
    return;
  }
  // The lines after the edit move by this much. If it is zero they stay in place, and just the
  // paragraphs set again need drawing.
  double dy = yy - oldBottom;
  if (dy == 0) lastEditDamage_ = damageFrom(y, yy);
  for (std::size_t k = fj; k < frags_.size(); ++k) {
    frags_[k].location = static_cast<unsigned>(static_cast<long>(frags_[k].location) + delta);
    frags_[k].y += dy;
  }
  if (estimated_)
    for (std::size_t k = fi; k < fj; ++k) estimated_ -= frags_[k].estimated ? 1 : 0;
  // The counts are corrected for the lines that go and those that come, which spares a walk over
  // all fragments after each keystroke.
  if (sizeCounted_) {
    for (std::size_t k = fi; k < fj; ++k) {
      const HVLineFragment& f = frags_[k];
      laidParagraphs_ -= f.paragraphStart ? 1 : 0;
      // The widest line went: count again when asked.
      if (f.startX + f.shift + f.usedWidth >= widest_) sizeCounted_ = false;
    }
    for (const HVLineFragment& f : fresh) {
      laidParagraphs_ += f.paragraphStart ? 1 : 0;
      widest_ = std::max(widest_, f.startX + f.shift + f.usedWidth);
    }
  }
  // The old lines are read above for their counts, so they may be erased only now.
  frags_.erase(frags_.begin() + static_cast<std::ptrdiff_t>(fi), frags_.begin() + static_cast<std::ptrdiff_t>(fj));
  frags_.insert(frags_.begin() + static_cast<std::ptrdiff_t>(fi), fresh.begin(), fresh.end());
  laidEnd_ = static_cast<unsigned>(static_cast<long>(laidEnd_) + delta);
  if (tailKept) {
    // The edit lay wholly in laid-out text: the tail only moved.
    tailFrom_ = laidEnd_;
    tailLength_ = storage.length();
  }
  nextY_ += dy;
  // The completed state and the extra line were cleared at the start, so they are set up again if
  // the end is still laid out.
  if (laidEnd_ >= storage.length()) finishLayout();
}

namespace {
// Maps container coordinates (y down) into the current context.
struct Placement {
  HVPoint origin;
  bool flipped;
  HVPoint point(double x, double y) const { return {origin.x + x, flipped ? origin.y + y : origin.y - y}; }
  HVRect rect(double x, double y, double w, double h) const {
    // A rectangle's origin is its lower left corner when y points up, so its height is taken off
    // too. From origin 500, y 14 and height 14 give 472.
    return {{origin.x + x, flipped ? origin.y + y : origin.y - y - h}, {w, h}};
  }
};
}  // namespace

// Fills the background colours alone. The glyphs must be drawn afterwards or the fills would cover
// them.
void HVLayoutManager::drawBackgroundForGlyphRange(const HVRange& range, const HVPoint& origin) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  HVTextStorage* ts = textStorage();
  if (!ts || range.length == 0) return;
  Placement place{origin, ctx.isFlipped()};
  unsigned end = std::min(HVMaxRange(range), ts->length());
  long first = fragmentIndexForCharacter(range.location);
  if (first < 0) return;
  ctx.gsave();
  for (std::size_t fi = static_cast<std::size_t>(first); fi < frags_.size() && frags_[fi].location < end; ++fi) {
    realize(fi);
    if (fi >= frags_.size()) break;
    // A copy, since measuring and drawing go on while it is in use.
    const HVLineFragment f = frags_[fi];
    unsigned a = std::max(range.location, f.location), b = std::min(end, f.location + f.length);
    while (a < b) {
      HVRange eff;
      HVAttributeValue bg = ts->attributeAtIndex(HVBackgroundColorAttributeName, a, &eff);
      unsigned e = std::min(HVMaxRange(eff), b);
      if (const HVColor* c = bg.color()) {
        const std::vector<double>& xs = glyphXs(fi);
        ctx.setFillColor(*c);
        // The fill is as high as the whole line, so colours on neighbouring lines meet.
        ctx.rectFill(place.rect(xs[a - f.location], f.y, xs[e - f.location] - xs[a - f.location], f.height));
      }
      // Moves on by at least one character even if the effective range is empty.
      a = std::max(e, a + 1);
    }
  }
  ctx.grestore();
}

// Draws line by line and, within a line, one stretch of equal attributes at a time. Each stretch
// is split further at attachments, tabs and controls, and every piece is placed at the x that
// glyphXs() measured.
void HVLayoutManager::drawGlyphsForGlyphRange(const HVRange& range, const HVPoint& origin) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  HVTextStorage* ts = textStorage();
  if (!ts || range.length == 0) return;
  Placement place{origin, ctx.isFlipped()};
  unsigned end = std::min(HVMaxRange(range), ts->length());
  long first = fragmentIndexForCharacter(range.location);
  if (first < 0) return;
  ensureLayoutForCharacterIndex(end - 1);
  ctx.gsave();
  for (std::size_t fi = static_cast<std::size_t>(first); fi < frags_.size() && frags_[fi].location < end; ++fi) {
    realize(fi);
    if (fi >= frags_.size()) break;
    const HVLineFragment f = frags_[fi];
    unsigned a = std::max(range.location, f.location), b = std::min(end, f.location + f.length);
    double baseY = f.y + f.baseline;
    while (a < b) {
      HVRange eff;
      HVTextAttributes attrs = ts->attributesAtIndex(a, &eff);
      unsigned e = std::min(std::max(HVMaxRange(eff), a + 1), b);
      const std::u16string& s = ts->string();
      const std::vector<double>& xs = glyphXs(fi);
      HVFont* font = nullptr;
      if (auto* v = attrs.get(HVFontAttributeName)) font = v->object<HVFont>();
      // This reference keeps the font alive while it is drawn with.
      HVRef<HVFont> theFont(font ? font : defaultFont_.get());
      HVColor colour;
      if (auto* v = attrs.get(HVForegroundColorAttributeName))
        if (const HVColor* c = v->color()) colour = *c;
      ctx.setFont(theFont);
      ctx.setFillColor(colour);
      unsigned j = a;
      while (j < e) {
        char16_t c = s[j];
        if (c == HVAttachmentCharacter) {
          if (auto* v = attrs.get(HVAttachmentAttributeName)) {
            if (auto* att = v->object<HVTextAttachment>()) {
              HVSize sz = att->cellSize();
              // The attachment's lower edge rests on the baseline, matching the ascent that
              // layoutParagraph() allowed for it.
              att->drawInRect(place.rect(xs[j - f.location], baseY - sz.height, sz.width, sz.height));
              // The attachment may have changed the fill colour, which the text after it still
              // needs.
              ctx.setFillColor(colour);
            }
          }
          ++j;
          continue;
        }
        // These have no glyph to draw. Tabs show only through the position of what follows.
        if (isControl(c) || c == u'\t' || isParagraphEnd(c) || c == 0x2028) {
          if (isControl(c) && showsControl_) {
            std::string shown = "^";
            shown += static_cast<char>(c == 0x7f ? '?' : c + 64);
            ctx.showAt(shown, place.point(xs[j - f.location], baseY));
          }
          ++j;
          continue;
        }
        // Ordinary characters up to the next special one go out in a single call, placed at the
        // first one's x.
        unsigned k = j;
        while (k < e) {
          char16_t d = s[k];
          if (d == HVAttachmentCharacter || isControl(d) || d == u'\t' || isParagraphEnd(d) || d == 0x2028) break;
          ++k;
        }
        ctx.showAt(HVUTF8FromUTF16(std::u16string_view(s).substr(j, k - j)), place.point(xs[j - f.location], baseY));
        j = k;
      }
      if (auto* v = attrs.get(HVUnderlineStyleAttributeName); v && v->integerValue() != HVUnderlineStyleNone) {
        // The underline stops before terminators at the end of the stretch.
        unsigned ue = e;
        while (ue > a && (isParagraphEnd(s[ue - 1]) || s[ue - 1] == 0x2028)) --ue;
        double x0 = xs[a - f.location], x1 = xs[ue - f.location];
        // The line is 1 thick, starting 1.5 below the baseline, and is left out where the stretch
        // has no width.
        if (x1 > x0) ctx.rectFill(place.rect(x0, baseY + 1.5, x1 - x0, 1));
      }
      a = e;
    }
  }
  ctx.grestore();
}
