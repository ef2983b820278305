/*
 * Answers line questions from a sorted table of the positions just after each newline, using a
 * binary search instead of a scan. Each plain-text replacement tells the observer, patches the
 * table and then changes the text through the base class. Later entries are not rewritten at each
 * edit: their common offset waits in shift_ and applies from shiftFrom_ on, so the table must be
 * read through startAt. An attributed replacement raises programEdit_ for its duration, which
 * silences the observer.
 */
#include "juxtal/ui/MyTextStorage.h"

#include <algorithm>

#include "dps/HVColor.h"
#include "panelor/text/HVTextAttributes.h"

namespace juxtal::ui {

MyTextStorage::MyTextStorage() = default;
MyTextStorage::MyTextStorage(TextStorageEditObserver* localDelegate) : localDelegate_(localDelegate) {}

std::size_t MyTextStorage::indexAfter(std::size_t position) const {
  // Binary search over the starts as they truly are.
  std::size_t lo = 0, hi = starts_.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (startAt(mid) <= position)
      lo = mid + 1;
    else
      hi = mid;
  }
  // This is also the number of starts at or before position, which is why a line number is this
  // plus 1.
  return lo;
}

// Moves the boundary without changing any true start. With shift 3, going from index 2 to 4 adds 3
// to entries 2 and 3; going back subtracts it, since startAt will add it again.
void MyTextStorage::moveShiftTo(std::size_t index) {
  if (shift_ == 0) {
    shiftFrom_ = index;
    return;
  }
  if (shiftFrom_ < index) {
    for (std::size_t i = shiftFrom_; i < index && i < starts_.size(); ++i) starts_[i] += shift_;
  } else {
    for (std::size_t i = index; i < shiftFrom_ && i < starts_.size(); ++i) starts_[i] -= shift_;
  }
  shiftFrom_ = index;
}

void MyTextStorage::noteReplacement(unsigned location, unsigned oldLength, const std::u16string& text) {
  // Starts at or before location are unaffected by the edit; the shift begins at the first one
  // after it.
  const std::size_t first = indexAfter(location);
  moveShiftTo(first);
  // Starts just after a removed newline go.
  std::size_t last = first;
  while (last < starts_.size() && startAt(last) <= static_cast<std::size_t>(location) + oldLength) ++last;
  starts_.erase(starts_.begin() + static_cast<std::ptrdiff_t>(first), starts_.begin() + static_cast<std::ptrdiff_t>(last));
  shift_ += static_cast<long>(text.size()) - static_cast<long>(oldLength);
  // New entries go in at shiftFrom_, where startAt adds the shift, so it is subtracted here. In
  // "a\nb\nc" the starts are 2 and 4; replacing the first newline with "xy\n" drops 2, makes the
  // shift 2 and stores 4 - 2 = 2, so the true starts become 4 and 6.
  std::vector<long> added;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == u'\n') added.push_back(static_cast<long>(location + i + 1) - shift_);
  starts_.insert(starts_.begin() + static_cast<std::ptrdiff_t>(first), added.begin(), added.end());
  if (starts_.empty()) shift_ = 0, shiftFrom_ = 0;
}

void MyTextStorage::replaceCharactersInRange(const HVRange& range, const std::u16string& text) {
  // The old text can be read only before the base class replaces it.
  if (localDelegate_ && !programEdit_)
    localDelegate_->replacedText(string().substr(range.location, range.length), text, range.location);
  // Patching first means the table already describes the new text if the base call leads to a line
  // query.
  noteReplacement(range.location, range.length, text);
  HVTextStorage::replaceCharactersInRange(range, text);
}

void MyTextStorage::replaceCharactersInRange(const HVRange& range, const HVAttributedString& text) {
  // The earlier value is restored rather than false, so a nested replacement does not end the
  // outer one's silence.
  const bool was = programEdit_;
  programEdit_ = true;
  HVTextStorage::replaceCharactersInRange(range, text);
  programEdit_ = was;
}

void MyTextStorage::fixAttributesInRange(const HVRange& range) {
  HVTextStorage::fixAttributesInRange(range);
  if (!localDelegate_ || !localDelegate_->deboldOnEdit() || length() == 0) return;
  // The location is held to the text's length, and the length below to what remains after the
  // line's start.
  const HVRange lines = lineRangeForRange({std::min(range.location, length()), 0});
  HVRange whole = lineRangeForRange(HVRange{lines.location, std::min<unsigned>(range.length, length() - lines.location)});
  if (whole.length) addAttribute(HVForegroundColorAttributeName, HVColor::blackColor(), whole);
}

int MyTextStorage::lineCount() const {
  const std::u16string& s = string();
  if (s.empty()) return 0;
  const int breaks = static_cast<int>(starts_.size());
  return s.back() == u'\n' ? breaks : breaks + 1;
}

int MyTextStorage::lineFromCharacterPosition(std::size_t position) const {
  if (position >= length()) return lineCount() + 1;
  return 1 + static_cast<int>(indexAfter(position));
}

std::size_t MyTextStorage::characterPositionFromLine(int line) const {
  if (line == 1) return 0;
  if (line < 1) return length();
  const auto index = static_cast<std::size_t>(line - 2);
  return index < starts_.size() ? startAt(index) : length();
}

std::vector<std::size_t> MyTextStorage::computedLineStarts() const {
  std::vector<std::size_t> out;
  const std::u16string& s = string();
  for (std::size_t i = 0; i < s.size(); ++i)
    if (s[i] == u'\n') out.push_back(i + 1);
  return out;
}

std::vector<std::size_t> MyTextStorage::lineStarts() const {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < starts_.size(); ++i) out.push_back(startAt(i));
  return out;
}

HV_CLASS_DEFINE_NAMED(MyTextStorage, "JuxtalPaneTextStorage")

}  // namespace juxtal::ui
