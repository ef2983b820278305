/*
 * Wraps an attributed string and keeps derived data in step with it: a line index, per-block
 * marks, coloured ranges and a list of damaged places. A replacement changes the backing string
 * first, then carries the derived data over from old to new positions, and last reports the change
 * through edited(). fixAttributesInRange uses up the noted damage to recolour or unmark text.
 * Attribute reads may first run lazy block work, which itself writes attributes.
 * shouldProcessEditing_ is lowered during that work and during drawing-time colouring, so neither
 * starts again from inside itself.
 */
#include "editor/MyTextStorage.h"

#include <algorithm>
#include <exception>

#include "core/BWAlerts.h"
#include "core/BWGlobals.h"
#include "editor/GenericText.h"
#include "panelor/text/HVLayoutManager.h"
#include "panelor/text/HVParagraphStyle.h"
#include "panelor/text/HVTextContainer.h"
#include "plinthar/HVException.h"
#include "plinthar/HVLog.h"

HV_CLASS_DEFINE(MyTextStorage)

MyTextStorage::MyTextStorage() : MyTextStorage(nullptr) {}

// A null text gives an empty backing store, so _stringContents is set whichever constructor is
// used.
MyTextStorage::MyTextStorage(const HVAttributedString* text) {
  _stringContents = text ? HVMake<HVMutableAttributedString>(*text) : HVMake<HVMutableAttributedString>();
}

MyTextStorage::~MyTextStorage() = default;

// Null both when no delegate is set and when the delegate is of another class, so callers test the
// result.
MyTextStorageDelegate* MyTextStorage::textDelegate() const { return dynamic_cast<MyTextStorageDelegate*>(delegate()); }

const std::u16string& MyTextStorage::string() const { return _stringContents->string(); }

HVTextAttributes MyTextStorage::attributesAtIndex(unsigned index, HVRange* effectiveRange) const {
  // The read may write: block work can add paragraph styles, so it has to run before the lookup
  // for the result to include them. The const_cast is there for that.
  const_cast<MyTextStorage*>(this)->processBlockFor(index);
  return _stringContents->attributesAtIndex(index, effectiveRange);
}

HVTextAttributes MyTextStorage::attributesAtIndexLongestEffectiveRange(unsigned index, HVRange* longest,
                                                                       const HVRange& inRange) const {
  const_cast<MyTextStorage*>(this)->processBlockFor(index);
  return _stringContents->attributesAtIndexLongestEffectiveRange(index, longest, inRange);
}

HVAttributeValue MyTextStorage::attributeAtIndexLongestEffectiveRange(std::string_view name, unsigned index,
                                                                      HVRange* longest,
                                                                      const HVRange& inRange) const {
  const_cast<MyTextStorage*>(this)->processBlockFor(index);
  return _stringContents->attributeAtIndexLongestEffectiveRange(name, index, longest, inRange);
}

void MyTextStorage::replaceCharactersInRange(const HVRange& range, const std::u16string& text) {
  checkRange(range, "replaceCharactersInRange");
  MyTextStorageDelegate* d = textDelegate();
  std::u16string old;
  // The old text has to be copied before the store changes, because didReplaceText needs it
  // afterwards. Without a delegate the copy is saved.
  if (d) old = string().substr(range.location, range.length);
  // The text given may be a piece of this one.
  std::u16string with = text;
  if (d) d->willReplaceText(old, with, range.location);
  // A single "/" or "*" is enough, since one character can complete or break a comment mark whose
  // other half is already in the text.
  auto delimiter = [](const std::u16string& t) { return t.find_first_of(u"/*") != std::u16string::npos; };
  // This runs before the replacement because it reads the characters about to go. The smallest
  // position of the editing group is kept.
  if (delimiter(with) || delimiter(d ? old : string().substr(range.location, range.length)))
    delimiterChangeAt_ = std::min(delimiterChangeAt_, range.location);
  // The order of these steps matters: updateLineCache and shiftBlockTables read the new text and
  // its length, and noteDamage asks isRangeColored about ranges that shiftBlockTables has already
  // moved.
  _stringContents->replaceCharactersInRange(range, with);
  updateLineCache(range.location, range.length, static_cast<unsigned>(with.size()));
  shiftBlockTables(range.location, range.length, static_cast<unsigned>(with.size()));
  noteDamage(range.location, range.length, static_cast<unsigned>(with.size()));
  edited(HVTextStorageEditedCharacters | HVTextStorageEditedAttributes, range,
         static_cast<long>(with.size()) - static_cast<long>(range.length));
  if (d) d->didReplaceText(old, with, range.location);
}

void MyTextStorage::replaceCharactersInRange(const HVRange& range, const HVAttributedString& text) {
  checkRange(range, "replaceCharactersInRange");
  // The copy keeps the replacement stable if the given text is this storage itself, and its length
  // is still right for the steps after the change.
  HVAttributedString copy(text);
  _stringContents->replaceCharactersInRange(range, copy);
  updateLineCache(range.location, range.length, copy.length());
  shiftBlockTables(range.location, range.length, copy.length());
  noteDamage(range.location, range.length, copy.length());
  edited(HVTextStorageEditedCharacters | HVTextStorageEditedAttributes, range,
         static_cast<long>(copy.length()) - static_cast<long>(range.length));
}

// An empty range must not reach unmarkColored, which would cut a coloured range in two there: {0,
// 100} at 40 becomes {0, 40} and {40, 60}, and isRangeColored then denies {30, 20}.
void MyTextStorage::setAttributes(const HVTextAttributes& attrs, const HVRange& range) {
  _stringContents->setAttributes(attrs, range);
  // New attributes replace the colours: that text is coloured again when drawn.
  if (range.length) unmarkColored(range);
  edited(HVTextStorageEditedAttributes, range, 0);
}

// Unlike setAttributes, this leaves the coloured ranges marked, since the other attributes of the
// text stay in place.
void MyTextStorage::addAttribute(const std::string& name, const HVAttributeValue& value, const HVRange& range) {
  _stringContents->addAttribute(name, value, range);
  edited(HVTextStorageEditedAttributes, range, 0);
}

void MyTextStorage::removeAttribute(const std::string& name, const HVRange& range) {
  _stringContents->removeAttribute(name, range);
  edited(HVTextStorageEditedAttributes, range, 0);
}

void MyTextStorage::endEditing() {
  // A call without an open group is ignored. In nested groups the delegate hears only of the
  // outermost end, after the base class has finished with it.
  if (editingDepth() == 0) return;
  HVTextStorage::endEditing();
  if (editingDepth() == 0)
    if (MyTextStorageDelegate* d = textDelegate()) d->textDidEndEditing();
}

void MyTextStorage::processEditing() {
  // With the flag lowered, attribute changes made by block work or colouring do not set off the
  // base class's processing.
  if (shouldProcessEditing_) HVTextStorage::processEditing();
}

// Must be called after the text and the coloured ranges have moved. Positions in damaged_ are
// those of the current text, so each new change first adjusts the earlier entries.
void MyTextStorage::noteDamage(unsigned location, unsigned oldLength, unsigned newLength) {
  if (damagedOverflow_) return;
  long delta = static_cast<long>(newLength) - static_cast<long>(oldLength);
  // Earlier ranges after this change move with it.
  for (HVRange& r : damaged_) {
    // With {50, 5} noted, inserting 3 characters at 10 moves it to {53, 5}. An entry reaching into
    // the change is not resized, only stretched to include its start; the new text gets an entry
    // of its own.
    if (r.location >= location + oldLength)
      r.location = static_cast<unsigned>(static_cast<long>(r.location) + delta);
    else if (HVMaxRange(r) > location)
      r = HVUnionRange(r, {location, 0});
  }
  damaged_.push_back({location, newLength});
  // The character before the change counts too, so text typed right behind coloured text is
  // treated as coloured.
  bool colored = isRangeColored({location, 0}) || (location > 0 && isRangeColored({location - 1, 1}));
  damagedWasColored_.push_back(colored ? 1 : 0);
  // Beyond 64 entries the list is given up. Further changes are then ignored until
  // fixAttributesInRange resets the flag and unmarks its whole range instead.
  if (damaged_.size() > 64) {
    damaged_.clear();
    damagedWasColored_.clear();
    damagedOverflow_ = true;
  }
}

// ---- Line index ----

void MyTextStorage::invalidateCache() {
  cache_.clear();
  cacheValid_ = false;
}

namespace {
// The line ranges of s[from, to) appended to out; `last` adds the piece
// after the final newline (maybe empty).
void appendLines(const std::u16string& s, unsigned from, unsigned to, bool last, std::vector<HVRange>& out) {
  // A line's length includes its newline. With last set, "ab\ncd" gives {0, 3} and {3, 2}, and
  // "ab\n" gives {0, 3} and the empty {3, 0}.
  unsigned start = from;
  const char16_t* p = s.data();
  for (unsigned i = from; i < to; ++i)
    if (p[i] == u'\n') {
      out.push_back({start, i + 1 - start});
      start = i + 1;
    }
  if (last) out.push_back({start, to - start});
}
}  // namespace

const std::vector<HVRange>& MyTextStorage::computedLineCache() {
  cache_.clear();
  const std::u16string& s = string();
  appendLines(s, 0, static_cast<unsigned>(s.size()), true, cache_);
  // Because of this closing entry the number of lines is size() - 1. An empty text still has one
  // line, {0, 0}.
  cache_.push_back({HVNotFound, 0});
  cacheValid_ = true;
  return cache_;
}

const std::vector<HVRange>& MyTextStorage::lineCache() {
  if (!cacheValid_) return computedLineCache();
  return cache_;
}

// Expects the new text but the old index. Removing the newline at 2 from "ab\ncd\nef" turns {0,
// 3}, {3, 3}, {6, 2} into {0, 5}, {5, 2}: the first two lines are split again as one piece, the
// third moves back by 1.
void MyTextStorage::updateLineCache(unsigned location, unsigned oldLength, unsigned newLength) {
  // An invalid index needs no repair, as lineCache() builds it anew on the next request.
  if (!cacheValid_) return;
  // The lines from the one holding the start to the one holding the end of
  // the replaced text are split again; the lines after them move.
  std::size_t lines = cache_.size() - 1;
  auto lineHolding = [&](unsigned p) -> std::size_t {
    // The last line whose start is at most p, and whose end lies past p
    // unless it is the last line.
    auto it = std::upper_bound(cache_.begin(), cache_.begin() + lines, p,
                               [](unsigned v, const HVRange& r) { return v < r.location; });
    std::size_t k = static_cast<std::size_t>(it - cache_.begin()) - 1;
    if (k + 1 < lines && p >= HVMaxRange(cache_[k])) ++k;
    return k;
  };
  std::size_t k1 = lineHolding(location), k2 = lineHolding(location + oldLength);
  long delta = static_cast<long>(newLength) - static_cast<long>(oldLength);
  unsigned from = cache_[k1].location;
  unsigned to = static_cast<unsigned>(static_cast<long>(HVMaxRange(cache_[k2])) + delta);
  // Only the last line may lack a newline. For an earlier one the piece ends with its newline, and
  // asking for a rest would add an empty line that does not exist.
  bool last = k2 + 1 == lines;
  std::vector<HVRange> fresh;
  appendLines(string(), from, to, last, fresh);
  // The loop stops short of the sentinel, whose HVNotFound must not be shifted.
  for (std::size_t k = k2 + 1; k < lines; ++k)
    cache_[k].location = static_cast<unsigned>(static_cast<long>(cache_[k].location) + delta);
  cache_.erase(cache_.begin() + static_cast<long>(k1), cache_.begin() + static_cast<long>(k2) + 1);
  cache_.insert(cache_.begin() + static_cast<long>(k1), fresh.begin(), fresh.end());
}

int MyTextStorage::lineFromCharacterPosition(long position) {
  const std::vector<HVRange>& c = lineCache();
  std::size_t lines = c.size() - 1;
  unsigned n = length();
  if (position < 0 || static_cast<unsigned long>(position) > n) return static_cast<int>(lines) + 1;
  unsigned p = static_cast<unsigned>(position);
  // The end of the text is on the last line: after a final newline that is
  // the empty line the caret stands on there.
  if (p == n) return static_cast<int>(lines);
  // The search yields the index of the first line starting after p, which is already the 1-based
  // number of the line holding p.
  auto it = std::upper_bound(c.begin(), c.begin() + static_cast<long>(lines), p,
                             [](unsigned v, const HVRange& r) { return v < r.location; });
  return static_cast<int>(it - c.begin());
}

unsigned MyTextStorage::characterPositionFromLine(long line) {
  const std::vector<HVRange>& c = lineCache();
  if (line >= 1 && static_cast<unsigned long>(line - 1) < c.size() - 1) return c[line - 1].location;
  return length();
}

bool MyTextStorage::checkInvariant() {
  if (!cacheValid_) return true;
  // The check has a side effect: the freshly counted index replaces the kept one, so a second call
  // after a failure returns true.
  std::vector<HVRange> kept = cache_;
  computedLineCache();
  if (kept == cache_) return true;
  for (std::size_t k = 0; k < std::min(kept.size(), cache_.size()); ++k)
    if (!(kept[k] == cache_[k])) {
      HVLog("inconsistency at index %d", static_cast<int>(k));
      break;
    }
  return false;
}

// ---- Lazy block work ----

void MyTextStorage::ensureTables() {
  // The extra block gives the position at the very end a place: 0 characters need 1 block, 10000
  // need 2, 25000 need 3. The table grows here but is not cut when text goes.
  unsigned blocks = length() / kBlockSize + 1;
  if (processed_.size() < blocks) processed_.resize(blocks, 0);
  tablesMade_ = true;
}

// Called once the text has changed, so length() is the new length while the marks still describe
// the old blocks.
void MyTextStorage::shiftBlockTables(unsigned location, unsigned oldLength, unsigned newLength) {
  // Comment states past the edit may have changed. An edit at 25000 leaves at most the states of
  // blocks 0 and 1 valid.
  if (stateValid_ > location / kBlockSize) stateValid_ = location / kBlockSize;
  shiftColored(location, oldLength, newLength);
  if (!tablesMade_ || oldLength == newLength) {
    if (tablesMade_) ensureTables();
    return;
  }
  // A block after the edit keeps its mark only when every block its text
  // came from had it; text of the edit itself is coloured by the edit.
  long delta = static_cast<long>(newLength) - static_cast<long>(oldLength);
  unsigned editEnd = location + newLength;
  // Each new block is traced back to the old text it holds. After inserting 100 characters at
  // 5000, block 1 holds old positions 9900 to 19899, so it stays marked only if old blocks 0 and 1
  // both were.
  auto shift = [&](std::vector<uint8_t>& table) {
    std::vector<uint8_t> old = table;
    unsigned blocks = length() / kBlockSize + 1;
    table.assign(std::max<std::size_t>(blocks, old.size()), 0);
    // This oldLength is that of the whole text before the edit and hides the parameter, which is
    // the length of the replaced part.
    long oldLength = static_cast<long>(length()) - delta;
    auto marked = [&](long from, long to) {
      // Only text there was counts: past the old end nothing is missing.
      to = std::min(to, std::max(0L, oldLength - 1));
      if (from > to) return from / kBlockSize < static_cast<long>(old.size()) && old[static_cast<std::size_t>(from / kBlockSize)];
      for (long b = from / kBlockSize; b <= to / kBlockSize; ++b)
        if (b < 0 || static_cast<std::size_t>(b) >= old.size() || !old[b]) return false;
      return true;
    };
    long loc = location, end = editEnd;
    for (unsigned b = 0; b < table.size(); ++b) {
      long s = static_cast<long>(b) * kBlockSize, e = s + kBlockSize - 1;
      bool ok = true, any = false;
      if (s < loc) {
        ok = ok && marked(s, std::min(e, loc - 1));
        any = true;
      }
      if (e >= end) {
        ok = ok && marked(std::max(s, end) - delta, e - delta);
        any = true;
      }
      // A block wholly inside the new text takes the mark of the block where the edit began: 30000
      // characters inserted at 5000 give blocks 1 and 2 the old mark of block 0.
      if (!any) ok = marked(loc, loc);
      table[b] = ok ? 1 : 0;
    }
  };
  shift(processed_);
}

GenericText* MyTextStorage::firstTextView() const {
  if (layoutManagers().empty()) return nullptr;
  HVTextContainer* tc = layoutManagers()[0]->firstTextContainer();
  return tc ? dynamic_cast<GenericText*>(tc->textView()) : nullptr;
}

void MyTextStorage::reportExceptionIn(const char* what, int line, const std::exception& e) const {
  if (auto* hv = dynamic_cast<const HVException*>(&e))
    HVLog("%s[%d] -> %@ - %@", what, line, hv->name(), hv->reason());
  else
    HVLog("%s[%d] -> %@ - %@", what, line, "exception", e.what());
}

void MyTextStorage::processBlockFor(unsigned index) {
  // Attribute reads made by the block work itself come back here and must not start another round.
  if (!shouldProcessEditing_) return;
  // The layout asks for every run: a processed block answers at once.
  if (index / kBlockSize < processed_.size() && processed_[index / kBlockSize]) return;
  MyTextStorageDelegate* d = textDelegate();
  if (d && d->isRTF()) return;
  ensureTables();
  unsigned b = index / kBlockSize;
  if (b >= processed_.size() || processed_[b]) return;
  unsigned n = length();
  unsigned start = std::min(b * kBlockSize, n);
  // The last block is cut to the text: with 25000 characters, block 2 is {20000, 5000}.
  HVRange range{start, std::min(n - start, kBlockSize)};
  // Marked before the work is done, so a block whose work throws is logged once and not tried
  // again at each read.
  processed_[b] = 1;
  shouldProcessEditing_ = false;
  try {
    if (GenericText* view = firstTextView()) view->setupTabStopsInRange(range);
    if (globalWrapIndent) _doLineWrapping(range);
  } catch (const std::exception& e) {
    reportExceptionIn("MyTextStorage", __LINE__, e);
  }
  shouldProcessEditing_ = true;
}

void MyTextStorage::ensureColoringForRange(const HVRange& range) {
  MyTextStorageDelegate* d = textDelegate();
  if (!d || d->isRTF() || !d->shouldDoSyntaxColoring() || !shouldProcessEditing_) return;
  ensureTables();
  unsigned n = length();
  unsigned from = std::min(range.location, n), to = std::min(HVMaxRange(range), n);
  if (n == 0 || isRangeColored({from, to - from})) return;
  // The gaps between the coloured ranges, each coloured by whole lines.
  std::vector<HVRange> gaps;
  unsigned p = from;
  for (const HVRange& c : colored_) {
    if (HVMaxRange(c) <= p) continue;
    if (c.location >= to) break;
    if (c.location > p) gaps.push_back({p, c.location - p});
    p = std::max(p, HVMaxRange(c));
  }
  // An empty request at an uncoloured position still yields one empty gap, so colouring is called
  // for that place.
  if (p < to || (from == to && !isRangeColored({from, 0}))) gaps.push_back({p, to - p});
  shouldProcessEditing_ = false;
  try {
    for (const HVRange& g : gaps) doSyntaxColoringInRange(g);
  } catch (const std::exception& e) {
    reportExceptionIn("MyTextStorage", __LINE__, e);
  }
  shouldProcessEditing_ = true;
}

bool MyTextStorage::isRangeColored(const HVRange& range) const {
  // Looking at the one range that starts last at or before the position is enough, because
  // touching ranges are kept joined.
  auto it = std::upper_bound(colored_.begin(), colored_.end(), range.location,
                             [](unsigned v, const HVRange& r) { return v < r.location; });
  if (it == colored_.begin()) return false;
  --it;
  // An empty range at the end of a coloured one counts as coloured only at the end of the text:
  // with {0, 100}, position 100 qualifies when length() is 100.
  if (range.length == 0) return range.location < HVMaxRange(*it) || (range.location == HVMaxRange(*it) && range.location == length());
  return HVMaxRange(range) <= HVMaxRange(*it);
}

bool MyTextStorage::isBlockColored(unsigned block) const {
  unsigned n = length();
  unsigned start = std::min(block * kBlockSize, n);
  return isRangeColored({start, std::min(n - start, kBlockSize)});
}

void MyTextStorage::markColored(const HVRange& range) {
  unsigned a = range.location, b = HVMaxRange(range);
  std::vector<HVRange> out;
  out.reserve(colored_.size() + 1);
  bool placed = false;
  for (const HVRange& c : colored_) {
    // Strict comparisons make touching ranges join: marking {10, 10} between {0, 10} and {20, 5}
    // leaves the single range {0, 25}.
    if (HVMaxRange(c) < a) {
      out.push_back(c);
    } else if (c.location > b) {
      if (!placed) out.push_back({a, b - a});
      placed = true;
      out.push_back(c);
    } else {
      a = std::min(a, c.location);
      b = std::max(b, HVMaxRange(c));
    }
  }
  if (!placed) out.push_back({a, b - a});
  colored_.swap(out);
}

void MyTextStorage::unmarkColored(const HVRange& range) {
  unsigned a = range.location, b = HVMaxRange(range);
  std::vector<HVRange> out;
  for (const HVRange& c : colored_) {
    if (HVMaxRange(c) <= a || c.location >= b) {
      out.push_back(c);
      continue;
    }
    // A range cut in the middle leaves both ends: {0, 100} without {40, 20} becomes {0, 40} and
    // {60, 40}.
    if (c.location < a) out.push_back({c.location, a - c.location});
    if (HVMaxRange(c) > b) out.push_back({b, HVMaxRange(c) - b});
  }
  colored_.swap(out);
}

void MyTextStorage::shiftColored(unsigned location, unsigned oldLength, unsigned newLength) {
  long delta = static_cast<long>(newLength) - static_cast<long>(oldLength);
  unsigned oldEnd = location + oldLength;
  std::size_t count = colored_.size();
  for (std::size_t i = 0; i < count; ++i) {
    HVRange& c = colored_[i];
    unsigned s = c.location, e = HVMaxRange(c);
    // A range ending exactly at the change is not skipped: {0, 40} grows to {0, 45} when 5
    // characters are typed at 40.
    if (e < location) continue;
    // A range starting right after replaced text just moves, but a pure insertion at its start is
    // taken in: 5 characters at 40 turn {40, 10} into {40, 15}.
    if (s > oldEnd || (s == oldEnd && s > location)) {
      c.location = static_cast<unsigned>(static_cast<long>(s) + delta);
      continue;
    }
    // The change touches this range: it covers the new text too, which
    // the edit colours, unless there is much of it (a whole text set anew:
    // it is coloured when drawn).
    unsigned ns = std::min(s, location);
    // The larger end covers a range that stopped inside the replaced text: {0, 50} with {40, 20}
    // replaced by 5 characters becomes {0, 45}, not {0, 35}.
    unsigned ne = static_cast<unsigned>(std::max<long>(static_cast<long>(location + newLength), static_cast<long>(e) + delta));
    if (newLength > 2 * kBlockSize) {
      unsigned after = location + newLength;
      if (ne > after) colored_.push_back({after, ne - after});
      ne = location;
    }
    c = {ns, ne - ns};
  }
  // Ranges that met in the change become one.
  std::sort(colored_.begin(), colored_.end(), [](const HVRange& a, const HVRange& b) { return a.location < b.location; });
  std::vector<HVRange> out;
  // isRangeColored depends on this joining. If that same replacement also met {55, 20}, now {40,
  // 20}, it is merged with {0, 45} into {0, 60}.
  for (const HVRange& c : colored_) {
    if (c.length == 0) continue;
    if (!out.empty() && c.location <= HVMaxRange(out.back()))
      out.back().length = std::max(HVMaxRange(out.back()), HVMaxRange(c)) - out.back().location;
    else
      out.push_back(c);
  }
  colored_.swap(out);
}

void MyTextStorage::fixAttributesInRange(const HVRange& range) {
  MyTextStorageDelegate* d = textDelegate();
  if (!d || !d->isSourceFile() || d->isRTF() || !tablesMade_) {
    damaged_.clear();
    damagedWasColored_.clear();
    damagedOverflow_ = false;
    delimiterChangeAt_ = HVNotFound;
    // Source text whose block tables are not made yet also goes without the base class's fixing.
    if (!tablesMade_ && d && d->isSourceFile() && !d->isRTF()) return;
    return HVTextStorage::fixAttributesInRange(range);
  }
  // An attribute change over the whole text, with no change of length, does not come this way but
  // goes to the base class below.
  if (d->shouldDoSyntaxColoring() && (changeInLength() != 0 || !(range == HVRange{0, length()}))) {
    // The group's notes are taken out and reset before colouring, so they are used once even if
    // colouring throws.
    std::vector<HVRange> damaged;
    damaged.swap(damaged_);
    std::vector<uint8_t> wasColored;
    wasColored.swap(damagedWasColored_);
    bool overflow = damagedOverflow_;
    damagedOverflow_ = false;
    unsigned delimiterAt = delimiterChangeAt_;
    delimiterChangeAt_ = HVNotFound;
    try {
      editStart_ = editedRange().location;
      if (overflow || damaged.empty()) {
        // Too many separate changes: what they touched is coloured again
        // when next drawn.
        unmarkColored(range);
      } else {
        // Only lines that are coloured already need it now; the others are
        // coloured when drawn.
        for (std::size_t k = 0; k < damaged.size(); ++k) {
          const HVRange& r = damaged[k];
          // Later deletions can leave an entry past the end of the text, so it is dropped or cut
          // to what is there.
          if (r.location > length()) continue;
          HVRange in{r.location, std::min(r.length, length() - r.location)};
          if (!(k < wasColored.size() && wasColored[k])) {
            // Uncoloured text that gained or lost a comment's "/" or "*":
            // what is coloured after it may rest on the old state.
            if (delimiterAt != HVNotFound && delimiterAt <= HVMaxRange(in) && HVMaxRange(in) < length())
              unmarkColored({HVMaxRange(in), length() - HVMaxRange(in)});
            continue;
          }
          if (in.length > 2 * kBlockSize)
            unmarkColored(in);  // much new text: coloured when drawn
          else
            doSyntaxColoringInRange(in);
        }
      }
    } catch (const std::exception& e) {
      reportExceptionIn("MyTextStorage", __LINE__, e);
    }
    return;
  }
  damaged_.clear();
  damagedWasColored_.clear();
  damagedOverflow_ = false;
  delimiterChangeAt_ = HVNotFound;
  HVTextStorage::fixAttributesInRange(range);
}

void MyTextStorage::fixParagraphStyleAttributeInRange(const HVRange& range) {
  // The base class goes first, so the head indent is set on the styles it leaves behind.
  HVTextStorage::fixParagraphStyleAttributeInRange(range);
  if (globalWrapIndent) _doLineWrapping(range);
}

namespace {
// First non-blank column of the line [s, e) with tabs expanded.
int firstNonblankColumn(const std::u16string& text, unsigned s, unsigned e) {
  // A tab moves on to the next multiple of ZRTabWidth: if that were 4, two spaces and a tab would
  // give column 4, not 6.
  int col = 0;
  for (unsigned i = s; i < e; ++i) {
    char16_t c = text[i];
    if (c == u' ')
      ++col;
    else if (c == u'\t')
      col = (col / ZRTabWidth + 1) * ZRTabWidth;
    else
      break;
  }
  return col;
}
}  // namespace

void MyTextStorage::_doLineWrapping(const HVRange& range) {
  MyTextStorageDelegate* d = textDelegate();
  // The font is read at index 0 below, which an empty text does not have.
  if (!d || length() == 0) return;
  int k = d->wrappingIndentSpaces();
  if (k == -1) return;
  HVRef<HVFont> font = _stringContents->attributeAtIndex(HVFontAttributeName, 0, nullptr).objectRef<HVFont>();
  if (!font) font = HVFont::userFixedPitchFontOfSize(12);
  // The font of the first character sets the column width for the whole text, cut to a whole
  // number.
  double w = static_cast<int>(font->maximumAdvancement().width);
  const std::u16string& text = string();
  unsigned p = range.location, end = HVMaxRange(range);
  HVRange run{HVNotFound, 0};
  int previous = -1;
  // Writes the indent for the finished run, using previous before the loop updates it. Column 4
  // with k = 2 and w = 7 gives a head indent of 42. The other settings come from a copy of the
  // style at the run's start, so the whole run ends up with that one style.
  auto flush = [&] {
    if (run.location == HVNotFound || run.length == 0) return;
    HVAttributeValue v = _stringContents->attributeAtIndex(HVParagraphStyleAttributeName, run.location, nullptr);
    HVRef<HVParagraphStyle> base = v.objectRef<HVParagraphStyle>();
    auto style = base ? base->mutableCopy() : HVParagraphStyle::defaultParagraphStyle()->mutableCopy();
    style->setHeadIndent((previous + k) * w);
    _stringContents->addAttribute(HVParagraphStyleAttributeName, HVRef<HVParagraphStyle>(style), run);
    // The style was written straight to the backing store, so the change has to be reported here.
    edited(HVTextStorageEditedAttributes, run, 0);
  };
  while (true) {
    // Once the range is used up, c stays -1, which differs from a real column and so flushes the
    // last run before the loop ends.
    int c = -1;
    HVRange line{p, 0};
    if (p < end) {
      // Whole lines are taken, so the styled text can begin before the range and end after it.
      line = lineRangeForRange({p, 0});
      c = firstNonblankColumn(text, line.location, HVMaxRange(line));
    }
    if (c == previous && c != -1) {
      run.length = HVMaxRange(line) - run.location;
    } else {
      flush();
      run = line;
      previous = c;
    }
    if (c == -1) break;
    p = HVMaxRange(line);
    if (p < text.size() && text[p] == u'\n') ++p;  // a lone newline neither ends nor joins a run
  }
}
