/*
 * Converts between UTF-8 and UTF-16 and compares and searches text by code unit. UTF-8 input is
 * read through one strict decoder, decodeOne, so the converters, the validity check and the chunk
 * decoder agree on what counts as malformed. Comparison and search are templates over char and
 * char16_t, with the public overloads forwarding to them and the choice of fold overload making
 * case rules differ by width. HVUTF8Decoder carries state between calls in pending_, so its chunks
 * must arrive in stream order, with finish() or finishToUTF8() called last.
 */
#include "plinthar/HVString.h"

#include <algorithm>

namespace {
// Fits one UTF-16 unit, which lets finish() build its result with a plain cast. In UTF-8 it is the
// three bytes EF BF BD.
constexpr char32_t kReplacement = 0xFFFD;

// Decodes one sequence at p (n > 0 bytes). Answers the bytes consumed (at
// least 1) and sets cp; an invalid sequence consumes its longest valid
// prefix and gives U+FFFD. `truncated` is set when the bytes end inside a
// sequence that could still be completed.
std::size_t decodeOne(const unsigned char* p, std::size_t n, char32_t& cp, bool& truncated) {
  truncated = false;
  unsigned char b0 = p[0];
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  std::size_t need;
  // These bounds apply to the first continuation byte only; later ones take the full 80 to BF.
  unsigned char lo = 0x80, hi = 0xBF;
  // C0 and C1 are left out because they could only spell values below 0x80: C1 BF would be 0x7F.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    // A smaller second byte would be overlong: E0 9F BF would give 0x7FF, which fits in two bytes.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
  } else {
    // A stray continuation byte or an impossible lead is consumed alone, so decoding resumes at
    // the very next byte.
    cp = kReplacement;
    return 1;
  }
  for (std::size_t i = 1; i <= need; ++i) {
    // Reached only after the earlier bytes passed their checks. E2 82 at the end is therefore
    // truncated with 2 consumed, while E2 41 is plainly invalid: 1 is consumed and 41 is decoded
    // next as a letter.
    if (i >= n) {
      truncated = true;
      cp = kReplacement;
      return i;
    }
    unsigned char b = p[i];
    unsigned char l = i == 1 ? lo : 0x80, h = i == 1 ? hi : 0xBF;
    if (b < l || b > h) {
      cp = kReplacement;
      return i;
    }
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    cp = (cp << 6) | (b & 0x3F);
  }
  return need + 1;
}

// Above U+FFFF the value is split into a surrogate pair: U+1F600 less 0x10000 is 0xF600, giving
// D83D and DE00.
void appendUTF16(std::u16string& out, char32_t cp) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

// Expects a code point that is not a surrogate, since the three-byte branch would encode one as it
// stands. decodeOne yields none, and HVUTF8FromUTF16 replaces lone ones first.
void appendUTF8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

template <class Sink>
void eachCodePoint(std::string_view s, Sink sink) {
  auto p = reinterpret_cast<const unsigned char*>(s.data());
  std::size_t n = s.size(), i = 0;
  while (i < n) {
    char32_t cp;
    bool truncated;
    i += decodeOne(p + i, n - i, cp, truncated);
    sink(cp);
  }
}

char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Every mapping is one unit to one unit, so folding never shifts an offset. U+00D7, the
// multiplication sign, sits among the Latin-1 capitals and is skipped, as is the unassigned
// U+03A2.
char16_t fold(char16_t c) {
  if (c < 0x80) return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c;
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
      (c >= 0x410 && c <= 0x42F))
    return static_cast<char16_t>(c + 32);
  // This Cyrillic block lies 80 below its small letters: U+0401 becomes U+0451.
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
  return c;
}

// Orders by code unit, not by locale. The two widths can disagree: U+FF5E sorts after U+1F600 in
// UTF-16, whose first unit is D83D, but before it in UTF-8, where EF is less than F0.
template <class C>
int compareImpl(std::basic_string_view<C> a, std::basic_string_view<C> b, unsigned options) {
  bool ci = options & HVCaseInsensitiveSearch;
  std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    C x = ci ? fold(a[i]) : a[i], y = ci ? fold(b[i]) : b[i];
    using U = std::make_unsigned_t<C>;
    // Compared as unsigned, otherwise bytes from 0x80 up would sort before ASCII where char is
    // signed.
    if (x != y) return static_cast<U>(x) < static_cast<U>(y) ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// Does no bounds check: the caller must ensure that at + needle.size() stays within s.
template <class C>
bool equalAt(std::basic_string_view<C> s, std::size_t at, std::basic_string_view<C> needle, bool ci) {
  for (std::size_t i = 0; i < needle.size(); ++i) {
    C x = s[at + i], y = needle[i];
    if (ci ? fold(x) != fold(y) : x != y) return false;
  }
  return true;
}

template <class C>
HVRange rangeImpl(std::basic_string_view<C> s, std::basic_string_view<C> needle, unsigned options, HVRange r) {
  const HVRange none{HVNotFound, 0};
  std::size_t start = std::min<std::size_t>(r.location, s.size());
  std::size_t end = std::min<std::size_t>(static_cast<std::size_t>(r.location) + r.length, s.size());
  // Also protects the subtraction below, which would wrap if the needle were longer than the
  // range.
  if (needle.empty() || end < start || end - start < needle.size()) return none;
  bool ci = options & HVCaseInsensitiveSearch;
  // The last position where the needle still fits: for "bc" in all of "abcabc" it is 6 - 2 = 4.
  std::size_t last = end - needle.size();
  auto found = [&](std::size_t at) { return HVRange{static_cast<unsigned>(at), static_cast<unsigned>(needle.size())}; };
  if (options & HVBackwardsSearch) {
    if (options & HVAnchoredSearch) return equalAt(s, last, needle, ci) ? found(last) : none;
    // Testing before decrementing lets an unsigned index reach start even when that is 0. With
    // last = 4 the body sees 4, 3, 2, 1, 0.
    for (std::size_t at = last + 1; at-- > start;)
      if (equalAt(s, at, needle, ci)) return found(at);
    return none;
  }
  if (options & HVAnchoredSearch) return equalAt(s, start, needle, ci) ? found(start) : none;
  for (std::size_t at = start; at <= last; ++at)
    if (equalAt(s, at, needle, ci)) return found(at);
  return none;
}

template <class C>
bool prefixImpl(std::basic_string_view<C> s, std::basic_string_view<C> p, unsigned options) {
  return p.size() <= s.size() && equalAt(s, 0, p, options & HVCaseInsensitiveSearch);
}
template <class C>
bool suffixImpl(std::basic_string_view<C> s, std::basic_string_view<C> p, unsigned options) {
  // The size test must come first, or the start offset would wrap.
  return p.size() <= s.size() && equalAt(s, s.size() - p.size(), p, options & HVCaseInsensitiveSearch);
}
}  // namespace

std::u16string HVUTF16FromUTF8(std::string_view utf8) {
  std::u16string out;
  // Enough for any input, as no sequence yields more UTF-16 units than it has bytes.
  out.reserve(utf8.size());
  eachCodePoint(utf8, [&](char32_t cp) { appendUTF16(out, cp); });
  return out;
}

std::string HVUTF8FromUTF16(std::u16string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // Reverses the split in appendUTF16: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. The
      // extra increment skips the low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = kReplacement;
    }
    appendUTF8(out, c);
  }
  return out;
}

bool HVIsValidUTF8(std::string_view bytes) {
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size(), i = 0;
  while (i < n) {
    if (p[i] < 0x80) {
      ++i;
      continue;
    }
    char32_t cp;
    bool truncated;
    std::size_t len = decodeOne(p + i, n - i, cp, truncated);
    // U+FFFD may also be genuine text, so only its exact encoding passes. Testing len == 3 first
    // keeps the reads of the next two bytes in bounds.
    if (cp == kReplacement && !(len == 3 && p[i] == 0xEF && p[i + 1] == 0xBF && p[i + 2] == 0xBD)) return false;
    i += len;
  }
  return true;
}

std::string HVEightBitForm(std::u16string_view text) {
  std::string out(text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i)
    out[i] = text[i] < 256 ? static_cast<char>(text[i]) : HVEightBitPlaceholder;
  return out;
}

// Returns the held bytes plus the chunk, less any unfinished tail. After a chunk ending in E2 82
// both bytes are held; if AC comes next, the call returns E2 82 AC whole.
std::string HVUTF8Decoder::take(std::string_view chunk) {
  std::string bytes = pending_;
  bytes.append(chunk);
  pending_.clear();
  // Hold back a tail that is the start of a sequence still being received.
  auto p = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t n = bytes.size();
  std::size_t lead = n;
  // Three bytes back is far enough, because an unfinished sequence has at most three of its four
  // bytes. If all three are continuation bytes, nothing is held.
  for (std::size_t back = 1; back <= 3 && back <= n; ++back) {
    if ((p[n - back] & 0xC0) != 0x80) {
      lead = n - back;
      break;
    }
  }
  if (lead < n) {
    char32_t cp;
    bool truncated;
    decodeOne(p + lead, n - lead, cp, truncated);
    if (truncated) {
      // The tail must be copied before resize() cuts it off.
      pending_.assign(bytes, lead, std::string::npos);
      bytes.resize(lead);
    }
  }
  return bytes;
}

std::u16string HVUTF8Decoder::decode(std::string_view chunk) { return HVUTF16FromUTF8(take(chunk)); }

std::string HVUTF8Decoder::decodeToUTF8(std::string_view chunk) {
  std::string out;
  eachCodePoint(take(chunk), [&](char32_t cp) { appendUTF8(out, cp); });
  return out;
}

// Up to three held bytes become a single U+FFFD, as decodeOne would count them. Clearing them
// leaves the decoder ready for a new stream.
std::u16string HVUTF8Decoder::finish() {
  std::u16string out = pending_.empty() ? std::u16string() : std::u16string(1, char16_t(kReplacement));
  pending_.clear();
  return out;
}

std::string HVUTF8Decoder::finishToUTF8() { return HVUTF8FromUTF16(finish()); }

int HVCompare(std::string_view a, std::string_view b, unsigned options) { return compareImpl(a, b, options); }
int HVCompare(std::u16string_view a, std::u16string_view b, unsigned options) { return compareImpl(a, b, options); }
int HVCaseInsensitiveCompare(std::string_view a, std::string_view b) {
  return compareImpl(a, b, HVCaseInsensitiveSearch);
}
int HVCaseInsensitiveCompare(std::u16string_view a, std::u16string_view b) {
  return compareImpl(a, b, HVCaseInsensitiveSearch);
}

bool HVHasPrefix(std::string_view s, std::string_view p, unsigned o) { return prefixImpl(s, p, o); }
bool HVHasSuffix(std::string_view s, std::string_view p, unsigned o) { return suffixImpl(s, p, o); }
bool HVHasPrefix(std::u16string_view s, std::u16string_view p, unsigned o) { return prefixImpl(s, p, o); }
bool HVHasSuffix(std::u16string_view s, std::u16string_view p, unsigned o) { return suffixImpl(s, p, o); }

HVRange HVRangeOfString(std::string_view s, std::string_view needle, unsigned options, HVRange r) {
  return rangeImpl(s, needle, options, r);
}
HVRange HVRangeOfString(std::u16string_view s, std::u16string_view needle, unsigned options, HVRange r) {
  return rangeImpl(s, needle, options, r);
}

std::string HVLowercaseASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = fold(c);
  return out;
}

// Bytes of multi-byte sequences are all 0x80 or above, so they never fall in the range tested.
std::string HVUppercaseASCII(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return out;
}
