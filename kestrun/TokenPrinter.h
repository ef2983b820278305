// Writes a token in its source form or as a debug line. Shared by the token
// streams and the token buffer so that every source prints tokens alike.
#pragma once

#include "kestrun/Token.h"

#include <ostream>
#include <string>

namespace kestrun {

struct TokenPrinter {
  // The token's source form; returns the number of characters written.
  static size_t print(const Token& t, const char* text, unsigned line, std::ostream& out);
  // The same text appended to out, for callers that gather a listing
  // before writing it.
  static size_t append(const Token& t, const char* text, unsigned line, std::string& out);
  // "%-12.12s %-20.20s %5d %3d" then the value or the text.
  static void printDebug(const Token& t, const char* text, const char* source, std::ostream& out);
};

}  // namespace kestrun
