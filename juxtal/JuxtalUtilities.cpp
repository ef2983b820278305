/*
 * Tells text from binary data, matches shell-style patterns and cuts a text into line ranges. A
 * pattern match runs straight on the bytes when both sides are ASCII; otherwise both are decoded
 * to whole characters first, so that "?" or a set takes one character and not one byte of it. The
 * functions here keep no state of their own; the default lookup alone reads something shared.
 */
#include "juxtal/JuxtalUtilities.h"

#include "plinthar/HVUserDefaults.h"


namespace juxtal {

bool appearsToBeAscii(const std::uint8_t* bytes, std::size_t length, double maxNonAscii) {
  // Truncation makes short data strict: 25 bytes at 0.1 give 2.5, so a limit of 2, and the second
  // high byte fails the test. Below 20 bytes at that fraction the first one already does.
  const auto limit = static_cast<std::size_t>(static_cast<double>(length) * maxNonAscii);
  std::size_t high = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (bytes[i] == 0) return false;
    if (bytes[i] >= 128 && ++high >= limit) return false;
  }
  return true;
}

bool appearsToBeAscii(std::string_view bytes, double maxNonAscii) {
  return appearsToBeAscii(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), maxNonAscii);
}

namespace {

// UTF-8 decoded into whole characters; a byte that starts no valid sequence
// stands for itself, so every input has a decoding.
std::u32string characters(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::size_t extra = c >= 0xF0 && c <= 0xF4 ? 3 : c >= 0xE0 && c < 0xF0 ? 2 : c >= 0xC2 && c < 0xE0 ? 1 : 0;
    // The mask keeps the payload bits of the lead byte: C3 A9 gives 3 from the lead, then 3 * 64 +
    // 0x29 = 0xE9.
    char32_t cp = c & (0x3F >> extra);
    // A sequence cut off by the end of the input is not read past it; its bytes then stand singly.
    bool ok = extra > 0 && i + extra < s.size();
    for (std::size_t k = 1; ok && k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (d & 0x3F);
    }
    if (ok) {
      out.push_back(cp);
      i += extra + 1;
    } else {
      out.push_back(c);
      ++i;
    }
  }
  return out;
}

// On whole characters: code points, or bytes when both texts are ASCII.
template <class Text>
bool matchFrom(const Text& s, std::size_t si, const Text& p, std::size_t pi) {
  while (pi < p.size()) {
    const char32_t pc = static_cast<char32_t>(p[pi]);
    if (pc == U'*') {
      if (pi + 1 == p.size()) return true;
      // The rest of the pattern may also match the empty rest of the string.
      for (std::size_t k = si; k <= s.size(); ++k)
        if (matchFrom(s, k, p, pi + 1)) return true;
      return false;
    }
    if (si >= s.size()) return false;
    const char32_t sc = static_cast<char32_t>(s[si]);
    if (pc == U'?') {
      ++si;
      ++pi;
      continue;
    }
    if (pc == U'[') {
      std::size_t k = pi + 1;
      bool matched = false;
      bool closed = false;
      while (k < p.size()) {
        if (p[k] == U']') {
          closed = true;
          break;
        }
        // A dash makes a range only between two members: in "[a-]" it stands for itself. The first
        // "]" closes the set, so "[]" matches nothing.
        if (k + 2 < p.size() && p[k + 1] == U'-' && p[k + 2] != U']') {
          if (sc >= static_cast<char32_t>(p[k]) && sc <= static_cast<char32_t>(p[k + 2])) matched = true;
          k += 3;
        } else {
          if (sc == static_cast<char32_t>(p[k])) matched = true;
          ++k;
        }
      }
      if (!closed || !matched) return false;
      pi = k + 1;
      ++si;
      continue;
    }
    if (pc != sc) return false;
    ++si;
    ++pi;
  }
  return si == s.size();
}

}  // namespace

bool globMatch(std::string_view string, std::string_view pattern) {
  auto ascii = [](std::string_view t) {
    for (char c : t)
      if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
  };
  // Most names and patterns are ASCII: their bytes are their characters.
  if (ascii(string) && ascii(pattern)) return matchFrom(string, 0, pattern, 0);
  return matchFrom(characters(string), 0, characters(pattern), 0);
}

std::vector<HVRange> rangesForComponentsSeparatedByString(std::u16string_view text, std::u16string_view separator) {
  std::vector<HVRange> ranges;
  ranges.reserve(10);
  // An empty separator would be found at start without moving it, and the loop would not end.
  if (!separator.empty()) {
    std::size_t start = 0;
    for (;;) {
      const std::size_t at = text.find(separator, start);
      if (at == std::u16string_view::npos) break;
      const std::size_t end = at + separator.size();
      ranges.push_back(HVMakeRange(static_cast<unsigned>(start), static_cast<unsigned>(end - start)));
      start = end;
    }
  }
  const auto n = static_cast<unsigned>(text.size());
  // The text "a", newline, "b" split at newlines gives (0,2), then (3,0) twice, then the marker.
  ranges.push_back(HVMakeRange(n, 0));
  ranges.push_back(HVMakeRange(n, 0));
  ranges.push_back(HVMakeRange(HVNotFound, 0));
  return ranges;
}

bool isDefaultTrue(const std::string& key) { return HVUserDefaults::standardUserDefaults()->boolForKey(key); }

}  // namespace juxtal
