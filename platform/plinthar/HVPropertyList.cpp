/*
 * Reads and writes property lists as text, and strings files, which are the same syntax with the
 * outer braces optional. A Parser walks the text once by recursive descent and throws ParseFailure
 * at the first error; the public functions turn that into an HVException or, in the Try form, an
 * error record. Byte input is first decoded and converted to UTF-8, then takes the same path as
 * strings. The writer recurses over the value and leaves strings unquoted where the reader would
 * take them whole, so both sides depend on the same set of bare characters.
 */
#include "plinthar/HVPropertyList.h"

#include <charconv>
#include <cstdio>
#include <ctime>

#include "plinthar/HVException.h"
#include "plinthar/HVString.h"
#include "plinthar/HVTextEncoding.h"

namespace {
// ---------------------------------------------------------------- reading

struct ParseFailure {
  // Lines count from 1. For something left unclosed this is the line where it opened, not the end
  // of the text.
  int line;
  std::string message;
};

// Both the reader and the writer use this set: a character added here is also written without
// quotes, and older readers of that output would have to accept it.
bool isBareChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$' ||
         c == '+' || c == '/' || c == ':' || c == '.' || c == '-';
}

int hexDigit(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Goes through UTF-16 because HVUTF8FromUTF16 does the encoding. Code points from 0x10000 up are
// split into a surrogate pair: 0x1F600 leaves 0xF600 after the subtraction, giving 0xD83D and
// 0xDE00.
void appendUTF8(std::string& out, char32_t cp) {
  std::u16string one;
  if (cp < 0x10000) {
    one += static_cast<char16_t>(cp);
  } else {
    one += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
    one += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
  }
  out += HVUTF8FromUTF16(one);
}

// Holds one text and one position in it. The text is only viewed, so it must outlive the parser.
// Each parse function starts on the first character of its item and leaves the position just
// behind it; callers skip the blanks between items.
class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {
    // A UTF-8 byte order mark is stepped over, as it would otherwise be reported as an unexpected
    // byte.
    if (s_.substr(0, 3) == "\xEF\xBB\xBF") pos_ = 3;
  }

  HVValue parseDocument() {
    skipBlanks();
    if (atEnd()) fail("the property list is empty");
    HVValue v = parseValue(0);
    skipBlanks();
    if (!atEnd()) fail(describeUnexpected("after the end of the property list"));
    return v;
  }

  // Reads entries until the text ends, so an empty file gives an empty dictionary, unlike
  // parseDocument, which refuses one. A key that occurs twice keeps its last value.
  HVDictionary parseStringsFile() {
    HVDictionary out;
    skipBlanks();
    if (!atEnd() && peek() == '{') {
      HVValue v = parseDocument();
      // The document may turn out to be something other than a dictionary only in the caller's
      // eyes; HVStringsFileFromString handles an HVException raised here.
      return v.dictionary();
    }
    while (true) {
      skipBlanks();
      if (atEnd()) return out;
      if (!startsString()) fail(describeUnexpected("where a key was expected"));
      std::string key = parseString();
      skipBlanks();
      if (!atEnd() && peek() == ';') {
        ++pos_;
        // A key followed directly by ";" stands for itself: "Open"; gives Open the value Open.
        out[key] = HVValue(key);
        continue;
      }
      if (atEnd() || peek() != '=') fail("missing '=' or ';' after the key \"" + key + "\"");
      ++pos_;
      skipBlanks();
      if (atEnd()) fail("missing value for the key \"" + key + "\"");
      HVValue v = parseValue(0);
      skipBlanks();
      if (atEnd() || peek() != ';') fail("missing ';' after the value of \"" + key + "\"");
      ++pos_;
      out[key] = std::move(v);
    }
  }

 private:
  [[noreturn]] void fail(const std::string& message) { failAt(line_, message); }
  [[noreturn]] void failAt(int line, const std::string& message) { throw ParseFailure{line, message}; }

  bool atEnd() const { return pos_ >= s_.size(); }
  // Callers must check atEnd first. The unsigned type keeps bytes from 0x80 up positive in the
  // comparisons.
  unsigned char peek() const { return static_cast<unsigned char>(s_[pos_]); }
  bool startsString() const { return !atEnd() && (peek() == '"' || isBareChar(peek())); }

  // Printable characters are shown as they are and others as hexadecimal, so control bytes and
  // parts of UTF-8 sequences do not end up in the message.
  std::string describeUnexpected(const char* where) {
    if (atEnd()) return std::string("unexpected end of text ") + where;
    unsigned char c = peek();
    char buf[48];
    if (c >= 0x21 && c < 0x7f)
      std::snprintf(buf, sizeof buf, "unexpected '%c' ", c);
    else
      std::snprintf(buf, sizeof buf, "unexpected byte 0x%02x ", c);
    return buf + std::string(where);
  }

  // Skips white space and both kinds of comment while keeping the line count right. A "//" comment
  // stops before its newline, which the next turn of the loop then counts.
  void skipBlanks() {
    while (!atEnd()) {
      unsigned char c = peek();
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
        while (!atEnd() && peek() != '\n') ++pos_;
      } else if (c == '/' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '*') {
        int start = line_;
        pos_ += 2;
        for (;;) {
          if (atEnd()) failAt(start, "unterminated comment");
          if (peek() == '*' && pos_ + 1 < s_.size() && s_[pos_ + 1] == '/') {
            pos_ += 2;
            break;
          }
          if (peek() == '\n') ++line_;
          ++pos_;
        }
      } else {
        return;
      }
    }
  }

  HVValue parseValue(int depth) {
    // The outermost value has depth 0 and each array or dictionary adds 1. The limit bounds the
    // recursion, so deeply nested input ends in an error instead of exhausting the stack.
    if (depth >= HVPropertyListMaxDepth) fail("the property list is nested too deeply");
    if (atEnd()) fail("unexpected end of text where a value was expected");
    unsigned char c = peek();
    if (c == '{') return parseDictionary(depth);
    if (c == '(') return parseArray(depth);
    if (c == '<') return parseData();
    if (c == '"' || isBareChar(c)) return HVValue(parseString());
    fail(describeUnexpected("where a value was expected"));
  }

  HVValue parseDictionary(int depth) {
    // Kept for the error message: the end of the text says little about which brace was left open.
    int open = line_;
    ++pos_;
    HVDictionary d;
    for (;;) {
      skipBlanks();
      if (atEnd()) failAt(open, "unterminated dictionary (no closing '}')");
      if (peek() == '}') {
        ++pos_;
        return HVValue(std::move(d));
      }
      if (!startsString()) fail(describeUnexpected("where a dictionary key was expected"));
      std::string key = parseString();
      skipBlanks();
      if (atEnd() || peek() != '=') fail("missing '=' after the key \"" + key + "\"");
      ++pos_;
      skipBlanks();
      if (atEnd()) failAt(open, "unterminated dictionary (no closing '}')");
      HVValue v = parseValue(depth + 1);
      skipBlanks();
      // The ";" is required after the last entry too, so "{a = 1}" is an error and "{a = 1;}" is
      // not.
      if (atEnd() || peek() != ';') fail("missing ';' after the value of \"" + key + "\"");
      ++pos_;
      // A repeated key replaces the earlier value.
      d[std::move(key)] = std::move(v);
    }
  }

  HVValue parseArray(int depth) {
    int open = line_;
    ++pos_;
    HVArray a;
    for (;;) {
      skipBlanks();
      if (atEnd()) failAt(open, "unterminated array (no closing ')')");
      if (peek() == ')') {
        ++pos_;
        return HVValue(std::move(a));
      }
      a.push_back(parseValue(depth + 1));
      skipBlanks();
      if (atEnd()) failAt(open, "unterminated array (no closing ')')");
      if (peek() == ',') {
        // The loop then looks for ")" again before it reads a value, so a trailing comma as in
        // "(a, b,)" is accepted, while "(,)" fails in parseValue.
        ++pos_;
      } else if (peek() != ')') {
        fail(describeUnexpected("in an array (missing ',')"));
      }
    }
  }

  HVValue parseData() {
    int open = line_;
    ++pos_;
    std::vector<std::uint8_t> bytes;
    // Holds the first digit of a pair, or -1 between pairs. Blanks do not reset it, so "<0fb d77>"
    // gives the bytes 0f, bd and 77.
    int high = -1;
    for (;;) {
      if (atEnd()) failAt(open, "unterminated data (no closing '>')");
      unsigned char c = peek();
      ++pos_;
      if (c == '>') break;
      if (c == '\n') {
        ++line_;
        continue;
      }
      if (c == ' ' || c == '\t' || c == '\r') continue;
      int h = hexDigit(c);
      if (h < 0) {
        // Steps back so that describeUnexpected shows the offending character and not the one
        // after it.
        --pos_;
        fail(describeUnexpected("in data (only hexadecimal digits may appear)"));
      }
      if (high < 0) {
        high = h;
      } else {
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + h));
        high = -1;
      }
    }
    if (high >= 0) fail("data with an odd number of hexadecimal digits");
    return HVValue(HVData(std::move(bytes)));
  }

  // Call only when startsString holds. A bare word runs to the first character outside the bare
  // set, so "a//b" is read as one word and its slashes start no comment.
  std::string parseString() {
    if (peek() != '"') {
      std::size_t start = pos_;
      while (!atEnd() && isBareChar(peek())) ++pos_;
      return std::string(s_.substr(start, pos_ - start));
    }
    int open = line_;
    ++pos_;
    std::string out;
    char16_t highSurrogate = 0;  // waiting for the low half of a \U pair
    // A high half that no low half followed becomes U+FFFD. This runs before anything else is
    // appended, so the replacement lands where the half stood.
    auto flushSurrogate = [&] {
      if (highSurrogate) appendUTF8(out, 0xFFFD);
      highSurrogate = 0;
    };
    for (;;) {
      if (atEnd()) failAt(open, "unterminated quoted string");
      unsigned char c = peek();
      ++pos_;
      if (c == '"') break;
      if (c != '\\') {
        flushSurrogate();
        if (c == '\n') ++line_;
        // Bytes are copied unchanged, so UTF-8 sequences pass through whole.
        out += static_cast<char>(c);
        continue;
      }
      if (atEnd()) failAt(open, "unterminated quoted string");
      unsigned char e = peek();
      ++pos_;
      if (e == 'U' || e == 'u') {
        unsigned unit = 0;
        int digits = 0;
        // Takes one to four digits, so \U41 followed by a quote gives "A".
        while (digits < 4 && !atEnd() && hexDigit(peek()) >= 0) {
          unit = unit * 16 + static_cast<unsigned>(hexDigit(peek()));
          ++pos_;
          ++digits;
        }
        if (digits == 0) fail("\\U without hexadecimal digits in a quoted string");
        if (unit >= 0xDC00 && unit <= 0xDFFF && highSurrogate) {
          // Each half carries 10 bits. For \Ud83d\Ude00 the sum is 0x10000 + 0xF400 + 0x200 =
          // 0x1F600.
          appendUTF8(out, 0x10000 + ((highSurrogate - 0xD800) << 10) + (unit - 0xDC00));
          highSurrogate = 0;
          continue;
        }
        // A second high half in a row also gets here: the first is replaced and the new one starts
        // waiting.
        flushSurrogate();
        if (unit >= 0xD800 && unit <= 0xDBFF)
          highSurrogate = static_cast<char16_t>(unit);
        else
          appendUTF8(out, unit >= 0xDC00 && unit <= 0xDFFF ? 0xFFFD : unit);
        continue;
      }
      flushSurrogate();
      if (e >= '0' && e <= '7') {
        unsigned code = e - '0';
        // Together with the digit already taken this reads at most three octal digits: \101 is
        // 1*64 + 0*8 + 1 = 65, "A".
        for (int k = 0; k < 2 && !atEnd() && peek() >= '0' && peek() <= '7'; ++k, ++pos_) code = code * 8 + (peek() - '0');
        // Values from 0x80 up are code points, not raw bytes: \351 is 233 and is written as the
        // two UTF-8 bytes of U+00E9, which keeps the result valid UTF-8.
        if (code < 0x80)
          out += static_cast<char>(code);
        else
          appendUTF8(out, code);
        continue;
      }
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'a': out += '\a'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'v': out += '\v'; break;
        // A backslash before a real newline keeps the newline, and the line still has to be
        // counted.
        case '\n': ++line_; out += '\n'; break;
        default: out += static_cast<char>(e);  // \" \\ and any other character as itself
      }
    }
    flushSurrogate();
    return out;
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  int line_ = 1;
};

// Puts the line and message in the exception's dictionary as well, so callers need not take the
// text apart.
[[noreturn]] void raise(const ParseFailure& f) {
  throw HVException(HVParseErrorException, "line " + std::to_string(f.line) + ": " + f.message,
                    HVDictionary{{"line", f.line}, {"message", f.message}});
}

std::string utf8Of(std::string_view bytes) { return HVUTF8FromUTF16(HVDecodeText(bytes).text); }

// ---------------------------------------------------------------- writing

bool bareSafe(std::string_view s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!isBareChar(c)) return false;
  return s.find("//") == std::string_view::npos && s.find("/*") == std::string_view::npos;
}

void quote(std::string_view s, std::string& out) {
  if (bareSafe(s)) {
    out += s;
    return;
  }
  out += '"';
  for (unsigned char c : s) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          // Always three octal digits, the most the reader takes, so a digit that follows is not
          // drawn into the escape: byte 1 before "2" is written \0012.
          std::snprintf(buf, sizeof buf, "\\%03o", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
}

void writeData(const HVData& d, std::string& out) {
  static const char* hex = "0123456789abcdef";
  out += '<';
  for (std::size_t i = 0; i < d.bytes.size(); ++i) {
    // A blank goes before every fourth byte except the first, so bytes 1 to 5 give "<01020304
    // 05>".
    if (i && i % 4 == 0) out += ' ';
    out += hex[d.bytes[i] >> 4];
    out += hex[d.bytes[i] & 15];
  }
  out += '>';
}

void indent(std::string& out, int level) { out.append(static_cast<std::size_t>(level) * 4, ' '); }

// The caller has already placed the cursor, so level only sets the indent of lines begun here:
// level + 1 for the contents and level for the closing bracket.
void write(const HVValue& v, std::string& out, bool pretty, int level) {
  switch (v.type()) {
    case HVValue::Type::Data: writeData(v.data(), out); return;
    case HVValue::Type::String: quote(v.string(), out); return;
    case HVValue::Type::Array: {
      const HVArray& a = v.array();
      if (a.empty()) {
        out += "()";
        return;
      }
      out += '(';
      for (std::size_t i = 0; i < a.size(); ++i) {
        if (pretty) {
          // An array's separator goes before each element but the first, so no comma trails. A
          // dictionary writes ";" after every entry instead, as the parser demands; the compact
          // form is "{a = 1; b = 2; }".
          out += i ? ",\n" : "\n";
          indent(out, level + 1);
        } else if (i) {
          out += ", ";
        }
        write(a[i], out, pretty, level + 1);
      }
      if (pretty) {
        out += '\n';
        indent(out, level);
      }
      out += ')';
      return;
    }
    case HVValue::Type::Dictionary: {
      const HVDictionary& d = v.dictionary();
      if (d.empty()) {
        out += "{}";
        return;
      }
      out += pretty ? "{\n" : "{";
      for (const auto& [k, e] : d) {
        if (pretty) indent(out, level + 1);
        quote(k, out);
        out += " = ";
        write(e, out, pretty, level + 1);
        out += pretty ? ";\n" : "; ";
      }
      if (pretty) indent(out, level);
      out += '}';
      return;
    }
    case HVValue::Type::None: out += "\"\""; return;
    // Numbers and booleans as the text the lenient readers turn back into them.
    default: quote(v.stringValue(), out); return;
  }
}
}  // namespace

HVValue HVPropertyListFromString(std::string_view text) {
  try {
    return Parser(text).parseDocument();
  } catch (const ParseFailure& f) {
    raise(f);
  }
}

std::optional<HVValue> HVPropertyListTryFromString(std::string_view text, HVPropertyListError* error) {
  try {
    return Parser(text).parseDocument();
  } catch (const ParseFailure& f) {
    // The error record is optional and stays untouched when parsing succeeds.
    if (error) *error = {f.line, f.message};
    return std::nullopt;
  }
}

HVValue HVPropertyListFromData(std::string_view bytes) { return HVPropertyListFromString(utf8Of(bytes)); }

std::string HVPropertyListToString(const HVValue& value, HVPropertyListStyle style) {
  std::string out;
  write(value, out, style == HVPropertyListStyle::Pretty, 0);
  return out;
}

std::string HVPropertyListQuotedString(std::string_view s) {
  std::string out;
  quote(s, out);
  return out;
}

HVDictionary HVStringsFileFromString(std::string_view text) {
  try {
    return Parser(text).parseStringsFile();
  } catch (const ParseFailure& f) {
    // An exception thrown inside one handler is not caught by the next one, so a parse error keeps
    // its own line and message.
    raise(f);
  } catch (const HVException&) {
    throw HVException(HVParseErrorException, "line 1: a strings file in braces must be a dictionary",
                      HVDictionary{{"line", 1}, {"message", "a strings file in braces must be a dictionary"}});
  }
}

HVDictionary HVStringsFileFromData(std::string_view bytes) { return HVStringsFileFromString(utf8Of(bytes)); }

std::string HVStringsFileToString(const HVDictionary& entries) {
  std::string out;
  for (const auto& [k, v] : entries) {
    std::string key = HVPropertyListQuotedString(k);
    // Keys are written with quotes even when they could be bare. A bare result never starts with a
    // quote, since that is not a bare character, so the first character tells the two forms apart.
    if (key.front() != '"') key = '"' + key + '"';
    out += key;
    out += " = ";
    // A string that came back bare contains nothing to escape, so adding the quotes is enough.
    // Other values, and strings that already need quotes, go through write in the compact form.
    if (v.isString() && HVPropertyListQuotedString(v.string()).front() != '"')
      out += '"' + v.string() + '"';
    else
      write(v, out, false, 0);
    out += ";\n";
  }
  return out;
}
