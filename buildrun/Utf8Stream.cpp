/*
 * Decodes UTF-8 into UTF-16 through pending_: decode appends the new bytes, consumes what it can
 * from the front and keeps at most three bytes of an unfinished character. finish belongs after
 * the last decode.
 */
#include "buildrun/Utf8Stream.h"

namespace {
// Gives 0 for bytes that cannot lead: continuation bytes, C0 and C1 (overlong forms) and F5
// upwards.
int sequenceLength(unsigned char c) {
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) return 2;
  if (c >= 0xE0 && c <= 0xEF) return 3;
  if (c >= 0xF0 && c <= 0xF4) return 4;
  return 0;
}
// The second byte's range rules out overlong forms after E0 and F0, and values above U+10FFFF
// after F4.
bool validSecond(unsigned char lead, unsigned char c) {
  if ((c & 0xC0) != 0x80) return false;
  if (lead == 0xE0) return c >= 0xA0;
  if (lead == 0xED) return c < 0xA0;  // no surrogates
  if (lead == 0xF0) return c >= 0x90;
  if (lead == 0xF4) return c < 0x90;
  return true;
}
void put(std::u16string& out, char32_t cp) {
  // U+1F600 becomes 0xF600 here, giving the pair D83D DE00.
  if (cp >= 0x10000) {
    cp -= 0x10000;
    out += static_cast<char16_t>(0xD800 + (cp >> 10));
    out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  } else {
    out += static_cast<char16_t>(cp);
  }
}
}  // namespace

std::u16string Utf8Stream::decode(const void* bytes, std::size_t count) {
  pending_.append(static_cast<const char*>(bytes), count);
  std::u16string out;
  const auto* s = reinterpret_cast<const unsigned char*>(pending_.data());
  std::size_t n = pending_.size(), i = 0;
  while (i < n) {
    unsigned char c = s[i];
    int len = sequenceLength(c);
    if (len == 0) {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    if (len == 1) {
      out += static_cast<char16_t>(c);
      ++i;
      continue;
    }
    // Check the bytes there are; an incomplete but valid start waits.
    int have = 1;
    bool bad = false;
    for (; have < len && i + have < n; ++have) {
      unsigned char d = s[i + have];
      if (have == 1 ? !validSecond(c, d) : (d & 0xC0) != 0x80) {
        bad = true;
        break;
      }
    }
    if (bad) {
      out += u'\uFFFD';
      // Skips only the bytes that fitted: E2 82 41 gives one U+FFFD, then "A".
      i += have;
      continue;
    }
    if (have < len) break;  // the rest comes with the next chunk
    // Keeps the lead byte's payload bits: E2 82 AC starts from 2 and ends as 20AC.
    char32_t cp = c & (0xFF >> (len + 1));
    for (int k = 1; k < len; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
    put(out, cp);
    i += len;
  }
  pending_.erase(0, i);
  return out;
}

std::u16string Utf8Stream::finish() {
  std::u16string out = pending_.empty() ? u"" : u"\uFFFD";
  pending_.clear();
  return out;
}
