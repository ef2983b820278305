// Values of the constants whose source text the lexer keeps: integers and
// characters for #if, wide and floating forms for a compiler front end.
#pragma once

#include <cstdint>
#include <string>

namespace kestrun {

uint32_t convert_long(const char* text);
// The value of the escape sequence at text (text[0] is the backslash);
// end, when given, receives the first character after the sequence.
int32_t readescape(const char* text, const char** end = nullptr);
int32_t convert_char(const char* text);
uint16_t convert_wideChar(const char* text);
std::u16string convert_wideString(const char* text);
double convert_double(const char* text);

}  // namespace kestrun
