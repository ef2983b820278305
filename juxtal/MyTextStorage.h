// MyTextStorage: Juxtal's text of one side of a comparison, with the line
// arithmetic the engine needs (lines count from 1; line count + 1 is the end
// of the text). Not Brimwork's text storage of the same name.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace juxtal {

class MyTextStorage {
 public:
  MyTextStorage() { reindex(); }
  explicit MyTextStorage(std::u16string text) : text_(std::move(text)) { reindex(); }

  const std::u16string& string() const { return text_; }
  std::size_t length() const { return text_.size(); }

  // Lines split at newlines; a last line without one still counts.
  int lineCount() const { return static_cast<int>(starts_.size()) - 1; }
  // Start of line n (from 1); the end of the text for n past the last line.
  std::size_t characterPositionFromLine(int line) const;
  // The line holding position pos (from 1).
  int lineFromCharacterPosition(std::size_t pos) const;
  // The text of lines [first, first + count).
  std::u16string textOfLines(int first, int count) const;

  void replaceCharactersInRange(std::size_t location, std::size_t length, const std::u16string& with);
  void appendNewlineIfMissing();

 private:
  void reindex();
  std::u16string text_;
  std::vector<std::size_t> starts_;  // line starts, then the end of the text
};

}  // namespace juxtal
