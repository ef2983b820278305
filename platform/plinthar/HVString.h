// HVString: conversions between UTF-8 strings and UTF-16 text, the 8-bit
// form that lexers and byte scanners work on, incremental decoding of process
// output, and case-insensitive comparison and search. Used by every layer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "plinthar/HVGeometry.h"

// UTF-8 to UTF-16. Each invalid or truncated sequence becomes one U+FFFD.
std::u16string HVUTF16FromUTF8(std::string_view utf8);
// UTF-16 to UTF-8. A lone surrogate becomes U+FFFD.
std::string HVUTF8FromUTF16(std::u16string_view utf16);
// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool HVIsValidUTF8(std::string_view bytes);

// The byte that stands in the 8-bit form for a unit of 256 and above: the
// ASCII substitute character, which no pattern or token is made of.
inline constexpr char HVEightBitPlaceholder = '\x1a';
// One byte per 16-bit unit: the unit itself below 256, the placeholder above.
// An offset in the result is the text position of the same unit.
std::string HVEightBitForm(std::u16string_view text);

// Decodes UTF-8 arriving in chunks (process output): a sequence cut at the
// end of a chunk is carried over to the next one. Invalid bytes become U+FFFD.
class HVUTF8Decoder {
 public:
  // The text of the chunk that is complete so far, as UTF-16 or as UTF-8.
  std::u16string decode(std::string_view chunk);
  std::string decodeToUTF8(std::string_view chunk);
  // At the end of the stream: an incomplete sequence still held becomes U+FFFD.
  std::u16string finish();
  std::string finishToUTF8();
  // Bytes held back from the last chunk (0 to 3).
  std::size_t pendingBytes() const { return pending_.size(); }

 private:
  std::string take(std::string_view chunk);
  std::string pending_;
};

// Search and comparison options (combinable).
enum HVStringCompareOptions : unsigned {
  HVCaseInsensitiveSearch = 1,
  HVLiteralSearch = 2,
  HVBackwardsSearch = 4,
  HVAnchoredSearch = 8,
};

// -1, 0 or 1. Case folding is ASCII for UTF-8 strings; for UTF-16 it is a
// simple one-to-one folding of ASCII, Latin-1, Greek and Cyrillic letters.
int HVCompare(std::string_view a, std::string_view b, unsigned options = 0);
int HVCompare(std::u16string_view a, std::u16string_view b, unsigned options = 0);
int HVCaseInsensitiveCompare(std::string_view a, std::string_view b);
int HVCaseInsensitiveCompare(std::u16string_view a, std::u16string_view b);

bool HVHasPrefix(std::string_view s, std::string_view prefix, unsigned options = 0);
bool HVHasSuffix(std::string_view s, std::string_view suffix, unsigned options = 0);
bool HVHasPrefix(std::u16string_view s, std::u16string_view prefix, unsigned options = 0);
bool HVHasSuffix(std::u16string_view s, std::u16string_view suffix, unsigned options = 0);

// The range of the first (or, with HVBackwardsSearch, last) occurrence of
// needle inside the search range of s; {HVNotFound, 0} when there is none or
// the needle is empty. HVAnchoredSearch only matches at the start (or, going
// backwards, the end) of the search range. The default range is all of s;
// a range beyond s is clipped to it.
HVRange HVRangeOfString(std::string_view s, std::string_view needle, unsigned options = 0,
                        HVRange searchRange = {0, HVNotFound});
HVRange HVRangeOfString(std::u16string_view s, std::u16string_view needle, unsigned options = 0,
                        HVRange searchRange = {0, HVNotFound});

// ASCII case mapping of a UTF-8 string (other bytes unchanged).
std::string HVLowercaseASCII(std::string_view s);
std::string HVUppercaseASCII(std::string_view s);
