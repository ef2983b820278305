/*
 * Turns the text of an integer or character constant into a typed 32-bit value.
 */
#include "kestrun/Constant.h"

#include "kestrun/Literals.h"

#include <cstring>

namespace kestrun {

std::optional<Constant> Constant::intConstant(const char* text) {
  if (!text || !*text) return std::nullopt;
  Constant c;
  // Suffix letters are read from the end: for "10UL", L gives Long, then U makes it UnsignedLong.
  for (size_t i = std::strlen(text); i-- > 0;) {
    const char ch = text[i];
    if (ch == 'u' || ch == 'U')
      c.type = c.type == Long ? UnsignedLong : Unsigned;
    else if (ch == 'l' || ch == 'L')
      c.type = c.type == Unsigned ? UnsignedLong : Long;
    else
      break;
  }
  c.value = int32_t(convert_long(text));
  return c;
}

Constant Constant::charConstant(const char* text) {
  Constant c;
  c.type = Char;
  // The byte is sign-extended, so 0xff becomes -1.
  c.value = int32_t(int8_t(uint8_t(convert_char(text) & 0xff)));
  return c;
}

}  // namespace kestrun
