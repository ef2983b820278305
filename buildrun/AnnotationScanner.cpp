/*
 * Reads exact strings, markers, numbers and runs of characters at a cursor, pos_, in a private
 * copy of the text. Most readers work on a local position past the skipped characters and store it
 * in pos_ once they have matched, so a caller can try one after another at the same place. Views
 * handed out point into text_ and hold until the next setText.
 */
#include "buildrun/AnnotationScanner.h"

#include <climits>

namespace {

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

void AnnotationScanner::setText(std::string_view text) {
  text_.assign(text.data(), text.size());
  pos_ = 0;
}

// Changes nothing, so isAtEnd can look ahead. The result never exceeds the text's size, which
// keeps the subtraction in scanString from wrapping.
std::size_t AnnotationScanner::skipFrom(std::size_t p) const {
  while (p < text_.size() && skip_.contains(text_[p])) ++p;
  return p;
}

bool AnnotationScanner::isAtEnd() const { return skipFrom(pos_) >= text_.size(); }

void AnnotationScanner::skipCharacters() { pos_ = skipFrom(pos_); }

bool AnnotationScanner::scanString(std::string_view s) {
  std::size_t p = skipFrom(pos_);
  if (text_.size() - p < s.size() || std::string_view(text_).substr(p, s.size()) != s) return false;
  pos_ = p + s.size();
  return true;
}

bool AnnotationScanner::scanKeyword(std::string_view name) {
  std::size_t p = skipFrom(pos_);
  std::string_view rest = std::string_view(text_).substr(p);
  // The length test comes first because the two marker bytes are read right after it. What follows
  // the name is not looked at: "stop" also matches the start of "stopped".
  if (rest.size() < name.size() + 2 || rest[0] != '\x1a' || rest[1] != '\x1a' ||
      rest.substr(2, name.size()) != name)
    return false;
  pos_ = p + 2 + name.size();
  return true;
}

bool AnnotationScanner::scanUpToCharactersFromSet(const AnnotationCharacterSet& stop, std::string_view& out) {
  std::size_t p = skipFrom(pos_);
  std::size_t e = p;
  while (e < text_.size() && !stop.contains(text_[e])) ++e;
  if (e == p) return false;
  out = std::string_view(text_).substr(p, e - p);
  pos_ = e;
  return true;
}

std::string_view AnnotationScanner::scanRestUpToCharactersFromSet(const AnnotationCharacterSet& stop) {
  std::size_t p = pos_;
  while (pos_ < text_.size() && !stop.contains(text_[pos_])) ++pos_;
  return std::string_view(text_).substr(p, pos_ - p);
}

bool AnnotationScanner::scanInt(int& out) {
  std::size_t p = skipFrom(pos_);
  bool negative = false;
  if (p < text_.size() && (text_[p] == '-' || text_[p] == '+')) negative = text_[p++] == '-';
  std::size_t start = p;
  long long value = 0;
  bool overflow = false;
  for (; p < text_.size() && text_[p] >= '0' && text_[p] <= '9'; ++p) {
    if (!overflow) {
      value = value * 10 + (text_[p] - '0');
      // One more than INT_MAX is let through, since it is the size of INT_MIN. After an overflow
      // the digits are still passed over, so the cursor ends behind the whole number.
      if (value > static_cast<long long>(INT_MAX) + 1) overflow = true;
    }
  }
  if (p == start) return false;
  if (negative) {
    out = overflow || -value < INT_MIN ? INT_MIN : static_cast<int>(-value);
  } else {
    out = overflow || value > INT_MAX ? INT_MAX : static_cast<int>(value);
  }
  pos_ = p;
  return true;
}

bool AnnotationScanner::scanHexInt(std::uint64_t& out) {
  std::size_t p = skipFrom(pos_);
  // The prefix counts only with a hex digit after it: "0x1f" gives 31, while "0xg" gives 0 and
  // leaves the cursor on the x.
  if (p + 2 < text_.size() && text_[p] == '0' && (text_[p + 1] == 'x' || text_[p + 1] == 'X') &&
      hexDigit(text_[p + 2]) >= 0)
    p += 2;
  std::size_t start = p;
  std::uint64_t value = 0;
  bool overflow = false;
  for (int d; p < text_.size() && (d = hexDigit(text_[p])) >= 0; ++p) {
    // Tested before the shift, which would push the top four bits out. Leading zeros do no harm; a
    // 17th significant digit saturates.
    if (value > (UINT64_MAX >> 4)) overflow = true;
    value = (value << 4) | static_cast<std::uint64_t>(d);
  }
  if (p == start) return false;
  out = overflow ? UINT64_MAX : value;
  pos_ = p;
  return true;
}
