/*
 * Keeps a text together with an index of its line starts and turns line numbers into positions and
 * back. An edit that changes the text rebuilds the whole index, since the lookups rely on it.
 */
#include "juxtal/MyTextStorage.h"

#include <algorithm>

namespace juxtal {

void MyTextStorage::reindex() {
  starts_.clear();
  starts_.push_back(0);
  for (std::size_t i = 0; i < text_.size(); ++i)
    if (text_[i] == u'\n') starts_.push_back(i + 1);
  // The text "a", newline, "b" gives 0, 2, 3; with a newline at the end the last start already is
  // the end. Empty text keeps the single 0 and has no lines.
  if (starts_.back() != text_.size()) starts_.push_back(text_.size());
}

std::size_t MyTextStorage::characterPositionFromLine(int line) const {
  if (line <= 1) return 0;
  const auto index = static_cast<std::size_t>(line - 1);
  return index < starts_.size() ? starts_[index] : text_.size();
}

int MyTextStorage::lineFromCharacterPosition(std::size_t pos) const {
  const auto it = std::upper_bound(starts_.begin(), starts_.end(), pos);
  const int line = static_cast<int>(it - starts_.begin());
  return std::max(1, std::min(line, lineCount() + 1));
}

std::u16string MyTextStorage::textOfLines(int first, int count) const {
  if (count <= 0) return u"";
  const std::size_t a = characterPositionFromLine(first), b = characterPositionFromLine(first + count);
  return b > a ? text_.substr(a, b - a) : u"";
}

void MyTextStorage::replaceCharactersInRange(std::size_t location, std::size_t length, const std::u16string& with) {
  location = std::min(location, text_.size());
  length = std::min(length, text_.size() - location);
  text_.replace(location, length, with);
  reindex();
}

void MyTextStorage::appendNewlineIfMissing() {
  if (!text_.empty() && text_.back() != u'\n') {
    text_.push_back(u'\n');
    reindex();
  }
}

}  // namespace juxtal
