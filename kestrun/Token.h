// One token of the preprocessor engine: a 32-bit word (line, column, type)
// and, for types 200 and above, a 32-bit value word. The value of a text
// token is the string-table handle of its text. Used by every engine stage.
#pragma once

#include "kestrun/TokenType.h"

#include <cstdint>
#include <ostream>

namespace kestrun {

enum ByteOrder : int { LittleEndian = 1, BigEndian = 2 };
ByteOrder hostByteOrder();

struct Token {
  uint32_t word = 0;
  uint32_t value = 0;  // present only when hasValueWord(type())

  static constexpr uint32_t makeWord(unsigned type, unsigned line, unsigned col) {
    return (uint32_t(type & 0xff) << 24) | (uint32_t(col & 0xff) << 16) | (line & 0xffff);
  }

  unsigned type() const { return word >> 24; }
  unsigned line() const { return word & 0xffff; }
  unsigned column() const { return (word >> 16) & 0xff; }
  void setType(unsigned t) { word = (word & 0x00ffffff) | (uint32_t(t & 0xff) << 24); }
  void setLine(unsigned l) { word = (word & 0xffff0000) | (l & 0xffff); }
  void setColumn(unsigned c) { word = (word & 0xff00ffff) | (uint32_t(c & 0xff) << 16); }
  unsigned size() const { return hasValueWord(type()) ? 8 : 4; }

  // Name and spelling of a type; nullptr for numbers without one.
  static const char* name(unsigned type);
  static const char* symbol(unsigned type);
  const char* name() const { return name(type()); }
  const char* symbol() const { return symbol(type()); }

  // The keyword type spelled by text (types 2-64, then 195, 196), else 0.
  static unsigned string2keywordTokenType(const char* text);

  // Word and value word in the given byte order (value 0 below type 200).
  void swap(ByteOrder order, uint32_t& wordOut, uint32_t& valueOut) const;
  // Reverse the bytes of the word, then of the value word when the
  // converted type has one. For images of the opposite byte order.
  void swapInPlace();
  // 4 or 8 bytes in the given byte order.
  void write(std::ostream& out, ByteOrder order) const;
};

static_assert(sizeof(Token) == 8);

// The shared end-of-stream token. Writable: streams set its line before
// handing it out.
extern Token Token_eos;

uint32_t byteSwap32(uint32_t v);

}  // namespace kestrun
