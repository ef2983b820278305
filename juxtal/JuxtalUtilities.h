// JuxtalUtilities: the small helpers the comparison engine leans on: the
// text test for files, shell-style patterns of the ignore list and the line
// ranges of a text. Used by the filters, the difference engine and the walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "plinthar/HVGeometry.h"

namespace juxtal {

// The fraction of bytes of value 128 or more that a text may hold when the
// default maxNonAscii is not set.
inline constexpr double kDefaultMaxNonAscii = 0.1;

// True when the bytes look like text: no zero byte, and fewer high bytes than
// length * maxNonAscii (truncated). Empty data is text.
bool appearsToBeAscii(const std::uint8_t* bytes, std::size_t length, double maxNonAscii = kDefaultMaxNonAscii);
bool appearsToBeAscii(std::string_view bytes, double maxNonAscii = kDefaultMaxNonAscii);

// Shell-style match of a whole string: "?", "*", "[a-c]" sets; case-sensitive.
// Works on whole characters of UTF-8 text (bytes that are not UTF-8 count as
// one character each).
bool globMatch(std::string_view string, std::string_view pattern);

// One range per component, each holding the separator that ends it, then two
// empty ranges at the end of the text and an end marker at HVNotFound. Text
// after the last separator has no range of its own.
std::vector<HVRange> rangesForComponentsSeparatedByString(std::u16string_view text, std::u16string_view separator);

// The platform's boolean reading of a user default ("YES", "yes", "1" are
// true), unlike the application controller's own test, which takes only "YES".
bool isDefaultTrue(const std::string& key);

}  // namespace juxtal
