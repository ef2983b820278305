// DiffLineReader: the lines of a diff program's output, one at a time, for
// the hunk parsers. Each parse has its own reader, so parses on different
// comparisons never share a buffer.
#pragma once

#include <string>
#include <string_view>

namespace juxtal {

class DiffLineReader {
 public:
  explicit DiffLineReader(std::string_view output) : text_(output) {}

  // The next line with its newline (the last line may lack one); false at the end.
  bool next(std::string_view& line) {
    if (pos_ >= text_.size()) return false;
    const auto nl = text_.find('\n', pos_);
    const std::size_t end = nl == std::string_view::npos ? text_.size() : nl + 1;
    line = text_.substr(pos_, end - pos_);
    pos_ = end;
    return true;
  }
  // Puts the last line read back, so the next call answers it again.
  void unread(std::string_view line) { pos_ -= line.size(); }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

}  // namespace juxtal
