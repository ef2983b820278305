/*
 * Pairs a UTF-16 text with attribute runs and keeps the two the same length through every edit.
 * Readers walk the text run by run: they ask for the attributes at a position, use the run's
 * range, and continue at its end. The mutable class checks a range first, then changes the text
 * and the runs together; its attributed edits reduce to one plain replacement followed by
 * setAttributes for each run. All positions count UTF-16 units, not characters.
 */
#include "HVAttributedString.h"

#include "plinthar/HVException.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVString.h"

HV_CLASS_DEFINE(HVAttributedString)
HV_CLASS_DEFINE(HVMutableAttributedString)

HVAttributedString::HVAttributedString(std::u16string text, HVTextAttributes attrs) : text_(std::move(text)) {
  runs_.reset(static_cast<unsigned>(text_.size()), std::move(attrs));
}

HVAttributedString::HVAttributedString(const std::string& utf8, HVTextAttributes attrs)
    : HVAttributedString(HVUTF16FromUTF8(utf8), std::move(attrs)) {}

// Copies through the other string's methods, not its fields: the runs begin as one without
// attributes, and each run read from other is then laid over it.
HVAttributedString::HVAttributedString(const HVAttributedString& other) : HVObject(), text_(other.string()) {
  runs_.reset(static_cast<unsigned>(text_.size()));
  unsigned i = 0, n = length();
  while (i < n) {
    HVRange r;
    HVTextAttributes a = other.attributesAtIndex(i, &r);
    unsigned end = HVMaxRange(r);
    runs_.set({i, end - i}, a);
    i = end;
  }
}

void HVAttributedString::checkIndex(unsigned index, const char* what) const {
  // The position just past the last unit is refused too, so an empty string has no valid index.
  if (index >= length())
    throw HVException("HVRangeException", HVFormat("%s: index %d beyond length %d", what, index, length()));
}

void HVAttributedString::checkRange(const HVRange& range, const char* what) const {
  // Compares by subtraction because location + length could wrap for a huge length. The first test
  // keeps the subtraction from going below zero. An empty range at the very end passes, which
  // appending needs.
  if (range.location > length() || range.length > length() - range.location)
    throw HVException("HVRangeException",
                      HVFormat("%s: range %@ beyond length %d", what, HVStringFromRange(range), length()));
}

HVTextAttributes HVAttributedString::attributesAtIndex(unsigned index, HVRange* effectiveRange) const {
  checkIndex(index, "attributesAtIndex");
  return runs_.attributesAt(index, effectiveRange);
}

// The effective range is that of the whole run, so it can end where another attribute changes
// while this one goes on. The longest-range variant looks past such borders.
HVAttributeValue HVAttributedString::attributeAtIndex(std::string_view name, unsigned index,
                                                      HVRange* effectiveRange) const {
  HVTextAttributes a = attributesAtIndex(index, effectiveRange);
  const HVAttributeValue* v = a.get(name);
  return v ? *v : HVAttributeValue();
}

// Clips the run at index to inRange, then extends it over neighbouring runs with equal attributes
// until one differs or the limit is reached. The index should lie inside inRange, because the
// clipped range is built around it.
HVTextAttributes HVAttributedString::attributesAtIndexLongestEffectiveRange(unsigned index, HVRange* longest,
                                                                            const HVRange& inRange) const {
  checkRange(inRange, "attributesAtIndex:longestEffectiveRange:inRange:");
  HVRange r;
  HVTextAttributes a = attributesAtIndex(index, &r);
  if (longest) {
    unsigned lo = std::max(r.location, inRange.location), hi = std::min(HVMaxRange(r), HVMaxRange(inRange));
    while (lo > inRange.location) {
      HVRange p;
      if (!(attributesAtIndex(lo - 1, &p) == a)) break;
      lo = std::max(p.location, inRange.location);
    }
    while (hi < HVMaxRange(inRange)) {
      HVRange p;
      if (!(attributesAtIndex(hi, &p) == a)) break;
      hi = std::min(HVMaxRange(p), HVMaxRange(inRange));
    }
    *longest = {lo, hi - lo};
  }
  return a;
}

HVAttributeValue HVAttributedString::attributeAtIndexLongestEffectiveRange(std::string_view name, unsigned index,
                                                                           HVRange* longest,
                                                                           const HVRange& inRange) const {
  checkRange(inRange, "attribute:atIndex:longestEffectiveRange:inRange:");
  HVRange r;
  // Take bold {0, 4}, bold and red {4, 3}, plain {7, 5}, and ask for bold at 5 within {2, 10}. The
  // start is {4, 3}; the left neighbour matches and is clipped at 2, the right one does not, so
  // the result is {2, 5}. A missing attribute reads as a none value, so stretches without it are
  // found the same way.
  HVAttributeValue v = attributeAtIndex(name, index, &r);
  if (longest) {
    unsigned lo = std::max(r.location, inRange.location), hi = std::min(HVMaxRange(r), HVMaxRange(inRange));
    while (lo > inRange.location) {
      HVRange p;
      if (!(attributeAtIndex(name, lo - 1, &p) == v)) break;
      lo = std::max(p.location, inRange.location);
    }
    while (hi < HVMaxRange(inRange)) {
      HVRange p;
      if (!(attributeAtIndex(name, hi, &p) == v)) break;
      hi = std::min(HVMaxRange(p), HVMaxRange(inRange));
    }
    *longest = {lo, hi - lo};
  }
  return v;
}

HVRef<HVAttributedString> HVAttributedString::attributedSubstringFromRange(const HVRange& range) const {
  checkRange(range, "attributedSubstringFromRange");
  auto out = HVMake<HVAttributedString>(string().substr(range.location, range.length));
  unsigned i = range.location;
  while (i < HVMaxRange(range)) {
    HVRange r;
    HVTextAttributes a = attributesAtIndex(i, &r);
    unsigned end = std::min(HVMaxRange(r), HVMaxRange(range));
    // Positions shift to the new string's origin. For range {3, 5} and a run {0, 6}, the part from
    // 3 to 6 becomes {0, 3}.
    out->runs_.set({i - range.location, end - i}, a);
    i = end;
  }
  return out;
}

bool HVAttributedString::isEqualToAttributedString(const HVAttributedString& other) const {
  // Equal texts have equal lengths, so every index below is valid in both strings.
  if (string() != other.string()) return false;
  unsigned i = 0, n = length();
  while (i < n) {
    HVRange a, b;
    if (!(attributesAtIndex(i, &a) == other.attributesAtIndex(i, &b))) return false;
    // Steps to the nearer run end, so strings that divide equal attributes into different runs
    // still compare equal. With ends at 4 and 6 the next check is at 4.
    i = std::min(HVMaxRange(a), HVMaxRange(b));
  }
  return true;
}

namespace {
bool isLineEnd(char16_t c, bool lineSeparatorEnds) {
  return c == u'\n' || c == u'\r' || c == 0x2029 || (lineSeparatorEnds && c == 0x2028);
}

// Widens a range to whole lines, terminators included. Positions beyond the text are clamped, so
// this does not throw. In "ab\ncd" the range {0, 3} stays as it is, while the empty range {3, 0}
// gives {3, 2}.
HVRange lineRange(const std::u16string& s, const HVRange& range, bool lineSeparatorEnds) {
  unsigned n = static_cast<unsigned>(s.size());
  unsigned start = std::min(range.location, n);
  while (start > 0 && !isLineEnd(s[start - 1], lineSeparatorEnds)) --start;
  // "\r\n": a start between the two belongs to the line the \r ends.
  if (start > 0 && start < n && s[start - 1] == u'\r' && s[start] == u'\n' && range.location == start) {
    // In "ab\r\ncd" a location of 3 lies between the pair: start steps back over the \r and on to
    // 0, and the end takes in the \n, giving {0, 4}.
    --start;
    while (start > 0 && !isLineEnd(s[start - 1], lineSeparatorEnds)) --start;
  }
  unsigned end = std::min(HVMaxRange(range), n);
  // A non-empty range that already ends after a terminator must not pull in the next line. Ending
  // between \r and \n is excepted, so that the pair stays whole.
  if (range.length > 0 && end > 0 && isLineEnd(s[end - 1], lineSeparatorEnds) &&
      !(s[end - 1] == u'\r' && end < n && s[end] == u'\n'))
    return {start, end - start};
  while (end < n && !isLineEnd(s[end], lineSeparatorEnds)) ++end;
  if (end < n) {
    if (s[end] == u'\r' && end + 1 < n && s[end + 1] == u'\n') ++end;
    ++end;
  }
  return {start, end - start};
}
}  // namespace

HVRange HVAttributedString::lineRangeForRange(const HVRange& range) const {
  return lineRange(string(), range, true);
}

// U+2028 ends a line but not a paragraph: in "a", U+2028, "b" the line at 0 is {0, 2} and the
// paragraph is {0, 3}.
HVRange HVAttributedString::paragraphRangeForRange(const HVRange& range) const {
  return lineRange(string(), range, false);
}

std::string HVAttributedString::description() const {
  std::string out;
  unsigned i = 0, n = length();
  while (i < n) {
    HVRange r;
    HVTextAttributes a = attributesAtIndex(i, &r);
    out += HVUTF8FromUTF16(string().substr(i, HVMaxRange(r) - i)) + a.description();
    i = HVMaxRange(r);
  }
  return out;
}

void HVMutableAttributedString::replaceCharactersInRange(const HVRange& range, const std::u16string& text) {
  checkRange(range, "replaceCharactersInRange");
  // The range check above ensures that the subtraction cannot wrap.
  std::size_t need = text_.size() - range.length + text.size();
  if (need > text_.capacity()) {
    // Grow with room to spare: a long text is usually set in one piece and
    // then typed into, and without the room the first keystroke would copy
    // all of it into a new block. The room of a long text takes no memory
    // until it is used.
    // Built aside, since `text` may be this string.
    std::u16string grown;
    // Adding one unit to a full block of 1000 needs 1001 and reserves room for 1501.
    grown.reserve(need + need / 2);
    grown.append(text_, 0, range.location).append(text).append(text_, HVMaxRange(range));
    text_.swap(grown);
  } else {
    text_.replace(range.location, range.length, text);
  }
  // New units first take the attributes of the first replaced unit, or of a neighbour for an
  // insertion; the attributed overload then overwrites them.
  runs_.replace(range, static_cast<unsigned>(text.size()));
}

void HVMutableAttributedString::setAttributes(const HVTextAttributes& attrs, const HVRange& range) {
  checkRange(range, "setAttributes");
  // Replaces the whole attribute set of the range; to keep the attributes already there, use
  // addAttributes.
  runs_.set(range, attrs);
}

void HVMutableAttributedString::replaceCharactersInRange(const HVRange& range, const HVAttributedString& text) {
  // Copy first: the text may be this string or share its store.
  HVAttributedString copy(text);
  beginEditing();
  replaceCharactersInRange(range, copy.string());
  unsigned i = 0, n = copy.length();
  while (i < n) {
    HVRange r;
    HVTextAttributes a = copy.attributesAtIndex(i, &r);
    // The copy's runs count from 0, so they are moved by range.location. Together they cover all
    // inserted units, leaving none with inherited attributes.
    setAttributes(a, {range.location + i, HVMaxRange(r) - i});
    i = HVMaxRange(r);
  }
  endEditing();
}

void HVMutableAttributedString::addAttribute(const std::string& name, const HVAttributeValue& value,
                                             const HVRange& range) {
  addAttributes(HVTextAttributes{{name, value}}, range);
}

void HVMutableAttributedString::addAttributes(const HVTextAttributes& attrs, const HVRange& range) {
  checkRange(range, "addAttributes");
  beginEditing();
  unsigned i = range.location;
  // Setting attributes may split or merge runs during the walk. That does no harm, because the
  // loop keeps a text position rather than a run index, and a is a copy.
  while (i < HVMaxRange(range)) {
    HVRange r;
    HVTextAttributes a = attributesAtIndex(i, &r);
    unsigned end = std::min(HVMaxRange(r), HVMaxRange(range));
    a.addAll(attrs);
    setAttributes(a, {i, end - i});
    i = end;
  }
  endEditing();
}

void HVMutableAttributedString::removeAttribute(const std::string& name, const HVRange& range) {
  checkRange(range, "removeAttribute");
  beginEditing();
  unsigned i = range.location;
  while (i < HVMaxRange(range)) {
    HVRange r;
    HVTextAttributes a = attributesAtIndex(i, &r);
    unsigned end = std::min(HVMaxRange(r), HVMaxRange(range));
    // Runs without the attribute are skipped, so no setAttributes call is made for them.
    if (a.has(name)) {
      a.remove(name);
      setAttributes(a, {i, end - i});
    }
    i = end;
  }
  endEditing();
}

void HVMutableAttributedString::appendAttributedString(const HVAttributedString& text) {
  // An empty range at the end makes the replacement a pure insertion; it also works on an empty
  // string.
  replaceCharactersInRange(HVRange{length(), 0}, text);
}

void HVMutableAttributedString::insertAttributedString(const HVAttributedString& text, unsigned index) {
  // An index equal to the length appends; a larger one throws in the range check.
  replaceCharactersInRange(HVRange{index, 0}, text);
}

void HVMutableAttributedString::deleteCharactersInRange(const HVRange& range) {
  // The explicit std::u16string selects the plain overload, which has no attributes to copy.
  replaceCharactersInRange(range, std::u16string());
}

void HVMutableAttributedString::setAttributedString(const HVAttributedString& text) {
  // Passing this string itself works, because the overload copies its argument before it replaces
  // anything.
  replaceCharactersInRange(HVRange{0, length()}, text);
}
