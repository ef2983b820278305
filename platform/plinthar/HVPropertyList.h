// HVPropertyList: the old-style text property lists ({ key = value; },
// ( a, b ), <0fa1>, quoted and bare strings, comments) and strings files
// ("key" = "value";). Defaults, bundles, projects and interface files use it;
// HVValue::description() is its compact writer.
//
// Errors: the parsers raise HVException "HVParseErrorException" whose reason
// reads "line N: ..." and whose user info holds "line" (integer, from 1) and
// "message" (the text without the line); the Try forms answer the same in an
// HVPropertyListError instead. Everything parsed is a string, data, array or
// dictionary: "YES" and "12" stay strings, and HVValue's lenient readers turn
// them into booleans and numbers.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "plinthar/HVValue.h"

enum class HVPropertyListStyle {
  Pretty,   // one entry a line, four spaces a level, ending without a newline
  Compact,  // one line, as description() shows values
};

struct HVPropertyListError {
  int line = 0;
  std::string message;
};

// Nesting deeper than this is refused as an error (it is never a real file).
inline constexpr int HVPropertyListMaxDepth = 512;

// Parses one value; only blanks and comments may follow it. The text is
// UTF-8 (a leading byte-order mark is skipped).
HVValue HVPropertyListFromString(std::string_view text);
std::optional<HVValue> HVPropertyListTryFromString(std::string_view text, HVPropertyListError* error = nullptr);
// The same for a file's bytes, decoded as HVDecodeText does (UTF-16 with a
// byte-order mark, UTF-8, else one character per byte).
HVValue HVPropertyListFromData(std::string_view bytes);

// The text of a value. Keys are sorted (byte order); strings are bare when
// they consist only of letters, digits and _$+/:.- (and hold no "//" or "/*"),
// otherwise quoted with escapes. Booleans are written YES/NO, numbers as
// their text, dates and object references as the quoted text of their
// description, none as "". Every value the parser answers reads back equal.
std::string HVPropertyListToString(const HVValue& value, HVPropertyListStyle style = HVPropertyListStyle::Pretty);
// A string as the writer quotes it (bare when it can be).
std::string HVPropertyListQuotedString(std::string_view s);

// Strings files: a sequence of `key = value;` or `key;` (the value is then
// the key itself). Text that begins with "{" is read as a property list,
// which must be a dictionary.
HVDictionary HVStringsFileFromString(std::string_view text);
HVDictionary HVStringsFileFromData(std::string_view bytes);
// One `"key" = "value";` line per entry, keys sorted, both always quoted.
std::string HVStringsFileToString(const HVDictionary& entries);
