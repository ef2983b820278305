// AnnotationScanner: a cursor over one piece of gdb annotation text, with the
// few token readers the annotation parser needs. Every reader first skips the
// skip set (spaces, tabs, newlines); a reader that fails leaves the cursor
// where it was. Read text is handed out as views into the scanner's own copy.
#pragma once

#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class AnnotationCharacterSet {
 public:
  AnnotationCharacterSet() = default;
  explicit AnnotationCharacterSet(std::string_view members) {
    for (unsigned char c : members) bits_.set(c);
  }
  bool contains(char c) const { return bits_.test(static_cast<unsigned char>(c)); }

 private:
  std::bitset<256> bits_;
};

class AnnotationScanner {
 public:
  AnnotationScanner() = default;

  // Copies the text; the old text's storage is reused when it is big enough,
  // so a scanner fed text after text stops allocating.
  void setText(std::string_view text);
  std::string_view text() const { return text_; }

  void setCharactersToBeSkipped(const AnnotationCharacterSet& set) { skip_ = set; }
  std::size_t scanLocation() const { return pos_; }
  // True when only skipped characters remain.
  bool isAtEnd() const;
  void skipCharacters();

  // The exact text, after skipping.
  bool scanString(std::string_view s);
  // Two 0x1A bytes immediately followed by name, after skipping.
  bool scanKeyword(std::string_view name);
  // After skipping: one or more characters up to (not including) a member of
  // stop; fails when there is none.
  bool scanUpToCharactersFromSet(const AnnotationCharacterSet& stop, std::string_view& out);
  // Without skipping: the characters up to a member of stop; may be empty.
  std::string_view scanRestUpToCharactersFromSet(const AnnotationCharacterSet& stop);
  // After skipping: an optional sign and decimal digits; out-of-range values
  // saturate.
  bool scanInt(int& out);
  // After skipping: hexadecimal digits, an "0x" or "0X" prefix allowed;
  // out-of-range values saturate.
  bool scanHexInt(std::uint64_t& out);

 private:
  std::size_t skipFrom(std::size_t p) const;

  std::string text_;
  std::size_t pos_ = 0;
  AnnotationCharacterSet skip_;
};
