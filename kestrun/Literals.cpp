/*
 * Turns the source text of C constants into values, reporting no errors: malformed text still
 * gives some value. Integers and floating forms are read up to a suffix. A character goes through
 * readescape when it opens with a backslash, and the wide forms convert one byte at a time.
 */
#include "kestrun/Literals.h"

#include <cctype>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace kestrun {

// The prefix picks the radix: "0x1F" gives 31, "017" gives 15 and "10UL" stops at the U with 10.
// Larger values wrap modulo 2^32.
uint32_t convert_long(const char* s) {
  uint32_t radix = 10;
  if (s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    radix = 16;
    s += 2;
  } else if (s[0] == '0') {
    radix = 8;
    ++s;
  }
  uint32_t value = 0;
  for (; *s; ++s) {
    const unsigned char c = static_cast<unsigned char>(*s);
    if (c == 'l' || c == 'L' || c == 'u' || c == 'U' || !std::isalnum(c)) break;
    // Digits are not checked against the radix: "09" reads as 9.
    uint32_t digit = std::isdigit(c) ? c - '0' : uint32_t(std::tolower(c) - 'a' + 10);
    value = value * radix + digit;
  }
  return value;
}

int32_t readescape(const char* text, const char** end) {
  const char* p = text + 1;
  int32_t v;
  const char c = *p;
  switch (c) {
    case 'a':
      v = 7;
      ++p;
      break;
    case 'b':
      v = 8;
      ++p;
      break;
    case 'f':
      v = 12;
      ++p;
      break;
    case 'n':
      v = 10;
      ++p;
      break;
    case 'r':
      v = 13;
      ++p;
      break;
    case 't':
      v = 9;
      ++p;
      break;
    case 'v':
      v = 11;
      ++p;
      break;
    case 'E':
      v = 27;
      ++p;
      break;
    case '\n':
      // A spliced line yields no character, hence -1.
      v = -1;
      ++p;
      break;
    case 'x': {
      ++p;
      uint32_t u = 0;
      // Takes as many hex digits as follow, keeping the low 32 bits; none gives 0.
      while (std::isxdigit(static_cast<unsigned char>(*p))) {
        const unsigned char d = static_cast<unsigned char>(std::tolower(static_cast<unsigned char>(*p)));
        u = u * 16 + (std::isdigit(d) ? d - '0' : d - 'a' + 10);
        ++p;
      }
      v = int32_t(u);
      break;
    }
    default:
      if (c >= '0' && c <= '7') {
        uint32_t u = 0;
        // At most three digits belong to the escape: "\1234" gives 83 and leaves "4".
        for (int i = 0; i < 3 && *p >= '0' && *p <= '7'; ++i, ++p) u = u * 8 + uint32_t(*p - '0');
        v = int32_t(u);
      } else {
        v = static_cast<unsigned char>(c);
        // The terminating NUL is not stepped over, so end never passes the string.
        if (c) ++p;
      }
      break;
  }
  if (end) *end = p;
  return v;
}

int32_t convert_char(const char* text) {
  if (text[0] == '\\') return readescape(text);
  return static_cast<unsigned char>(text[0]);
}

namespace {
uint16_t wideOf(char c) {
  wchar_t w = 0;
  std::mbstate_t st{};
  // Invalid and incomplete sequences return huge size_t values, so this one test sends both to the
  // plain byte value.
  if (std::mbrtowc(&w, &c, 1, &st) > 1) return static_cast<unsigned char>(c);
  return uint16_t(w);
}
}  // namespace

uint16_t convert_wideChar(const char* text) { return wideOf(text[0]); }

std::u16string convert_wideString(const char* text) {
  std::u16string out;
  for (; *text; ++text) out += char16_t(wideOf(*text));
  return out;
}

double convert_double(const char* text) {
  std::string s;
  bool single = false;
  for (const char* p = text; *p; ++p) {
    if (*p == 'f' || *p == 'F' || *p == 'l' || *p == 'L') {
      // A suffix letter ends the number; an f among them rounds.
      for (const char* q = p; *q; ++q)
        if (*q == 'f' || *q == 'F') single = true;
      break;
    }
    s += *p;
  }
  double d = std::strtod(s.c_str(), nullptr);
  // Rounding through float gives "0.1f" its single-precision value.
  return single ? double(float(d)) : d;
}

}  // namespace kestrun
