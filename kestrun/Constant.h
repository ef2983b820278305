// The value of a constant expression in "#if": a 32-bit value with the C
// type it has (int, long, unsigned, unsigned long, char). Made and combined
// by ConstantActions.
#pragma once

#include <cstdint>
#include <optional>

namespace kestrun {

struct Constant {
  enum Type : int32_t { Int = 0, Long = 1, Unsigned = 2, UnsignedLong = 3, Char = 4 };
  int32_t type = Int;
  int32_t value = 0;

  bool isUnsigned() const { return type == Unsigned || type == UnsignedLong; }
  uint32_t bits() const { return uint32_t(value); }

  // From an integer constant's text: suffixes give the type; nothing for "".
  static std::optional<Constant> intConstant(const char* text);
  // From a character constant's text: type char, value sign-extended.
  static Constant charConstant(const char* text);
};

}  // namespace kestrun
