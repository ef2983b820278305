/*
 * Strips rich-text markup in one forward pass. Group braces, control words and bare newlines are
 * dropped, escapes become the character they stand for, and other bytes are copied. No step writes
 * more bytes than it reads, so reserving the input's size is enough.
 */
#include "kestrun/RichText.h"

#include <cctype>

namespace kestrun {

namespace {

// at must not exceed s.size(), or the unsigned subtraction wraps.
bool startsWith(std::string_view s, size_t at, std::string_view prefix) {
  return s.size() - at >= prefix.size() && s.compare(at, prefix.size(), prefix) == 0;
}

int hexValue(char c) {
  c = char(std::tolower(static_cast<unsigned char>(c)));
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

std::string rtfToAscii(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  const size_t n = in.size();
  size_t i = 0;
  while (i < n) {
    const char c = in[i];
    if (c == '{') {
      if (startsWith(in, i, "{\\stylesheet") || startsWith(in, i, "{\\fonttbl") || startsWith(in, i, "{\\colortbl") ||
          startsWith(in, i, "{\\ZarvoHelp") || startsWith(in, i, "{{\\ZarvoHelp")) {
        // Skip the whole group; its closing brace is handled below.
        int depth = 0;
        for (; i < n; ++i) {
          if (in[i] == '{')
            ++depth;
          else if (in[i] == '}' && --depth == 0)
            break;
        }
        continue;
      }
      ++i;
    } else if (c == '}') {
      ++i;
      if (i < n && in[i] == '\n') {
        ++i;
        if (i < n && static_cast<unsigned char>(in[i]) == 0xAC) ++i;
      }
    } else if (c == '\n') {
      ++i;
    } else if (c == '\\') {
      if (i + 1 >= n) {  // a lone backslash at the very end
        ++i;
        continue;
      }
      const char d = in[i + 1];
      // An escaped newline is kept, unlike a bare one.
      if (d == '{' || d == '}' || d == '\\' || d == '\n') {
        out += d;
        i += 2;
      } else if (d == '\'') {
        // Two hexadecimal digits must follow inside the buffer.
        int hi = i + 2 < n ? hexValue(in[i + 2]) : -1;
        int lo = i + 3 < n ? hexValue(in[i + 3]) : -1;
        // \'41 gives 4 * 16 + 1 = 65, the letter A. Without two digits only the backslash and
        // quote are dropped, and what follows is read as ordinary input.
        if (hi >= 0 && lo >= 0) {
          out += char(hi * 16 + lo);
          i += 4;
        } else {
          i += 2;
        }
      } else {
        // Drops a control word with its optional sign and number and the one space that ends it:
        // \fs24 Hi leaves Hi.
        i += 1;
        while (i < n && std::isalpha(static_cast<unsigned char>(in[i]))) ++i;
        if (i < n && in[i] == '-') ++i;
        while (i < n && std::isdigit(static_cast<unsigned char>(in[i]))) ++i;
        if (i < n && in[i] == ' ') ++i;
      }
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

std::optional<std::string> rtfToAsciiText(std::string_view data) {
  if (data.size() > 11 && data.substr(0, 11) == "{\\rtf0\\ansi") return rtfToAscii(data);
  return std::nullopt;
}

}  // namespace kestrun
