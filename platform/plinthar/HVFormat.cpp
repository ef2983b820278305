/*
 * Turns a format string and an array of typed arguments into one string. HVFormatArgs walks the
 * format once, parses flags, width, precision and conversion letter, and takes arguments in order,
 * for "*" as well as for conversions. The letter picks an accessor of HVFormatArg, which converts
 * from the kind stored in the argument. Numbers go through snprintf with a rebuilt specification,
 * while text, characters and pointers are padded by hand, so snprintf is not handed a type that
 * differs from its conversion.
 */
#include "plinthar/HVFormat.h"

#include <cstdio>
#include <cstring>

// Reals are cut toward zero, so 3.9 gives 3. Text, pointers and objects give 0, which is also what
// a "*" width fed with text becomes.
long long HVFormatArg::asSigned() const {
  switch (kind_) {
    case Kind::Signed: return i_;
    case Kind::Unsigned: return static_cast<long long>(u_);
    case Kind::Real: return static_cast<long long>(d_);
    case Kind::Value: return value_->integerValue();
    default: return 0;
  }
}

// A negative signed value wraps modulo 2^64, so -1 becomes 18446744073709551615. Unlike in
// asSigned, a pointer yields its address, which lets "%x" print one.
unsigned long long HVFormatArg::asUnsigned() const {
  switch (kind_) {
    case Kind::Signed: return static_cast<unsigned long long>(i_);
    case Kind::Unsigned: return u_;
    case Kind::Real: return static_cast<unsigned long long>(d_);
    case Kind::Pointer: return reinterpret_cast<std::uintptr_t>(p_);
    case Kind::Value: return static_cast<unsigned long long>(value_->integerValue());
    default: return 0;
  }
}

double HVFormatArg::asReal() const {
  switch (kind_) {
    case Kind::Signed: return static_cast<double>(i_);
    case Kind::Unsigned: return static_cast<double>(u_);
    case Kind::Real: return d_;
    case Kind::Value: return value_->doubleValue();
    default: return 0;
  }
}

std::string HVFormatArg::asText() const {
  switch (kind_) {
    case Kind::Signed: return std::to_string(i_);
    case Kind::Unsigned: return std::to_string(u_);
    case Kind::Real: {
      char buf[64];
      // %g keeps six significant digits, so 1234567.0 reads 1.23457e+06.
      std::snprintf(buf, sizeof buf, "%g", d_);
      return buf;
    }
    case Kind::Text: return std::string(text_);
    case Kind::Pointer: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "%p", p_);
      return buf;
    }
    case Kind::Value: return value_->stringValue();
    case Kind::Object: return object_ ? object_->description() : std::string("(null)");
  }
  return {};
}

const void* HVFormatArg::asPointer() const {
  switch (kind_) {
    case Kind::Pointer: return p_;
    case Kind::Object: return object_;
    default: return nullptr;
  }
}

namespace {
bool isNumeric(HVFormatArg::Kind k) {
  return k == HVFormatArg::Kind::Signed || k == HVFormatArg::Kind::Unsigned || k == HVFormatArg::Kind::Real ||
         k == HVFormatArg::Kind::Value;
}

// Pads text to width the way printf pads %s.
void padded(std::string& out, const std::string& text, int width, bool left, int precision) {
  // A precision of -1 means no cut. Precision counts bytes: "abcdef" with width 6 and precision 3
  // becomes three spaces and "abc".
  std::string t = precision >= 0 && static_cast<std::size_t>(precision) < text.size() ? text.substr(0, precision) : text;
  std::size_t pad = width > 0 && static_cast<std::size_t>(width) > t.size() ? width - t.size() : 0;
  if (!left) out.append(pad, ' ');
  out += t;
  if (left) out.append(pad, ' ');
}
}  // namespace

std::string HVFormatArgs(std::string_view fmt, const HVFormatArg* args, std::size_t count) {
  std::string out;
  out.reserve(fmt.size() + 16 * count);
  std::size_t next = 0;
  // Answers null once the arguments run out, so a format with too many conversions does not read
  // past the array.
  auto take = [&]() -> const HVFormatArg* { return next < count ? &args[next++] : nullptr; };

  for (std::size_t i = 0; i < fmt.size(); ++i) {
    char c = fmt[i];
    if (c != '%') {
      out += c;
      continue;
    }
    std::size_t start = i++;
    // A lone % at the very end, as in "50%", prints itself.
    if (i >= fmt.size()) {
      out += '%';
      break;
    }
    if (fmt[i] == '%') {
      out += '%';
      continue;
    }
    // flags
    std::string flags;
    while (i < fmt.size() && std::strchr("-+ #0'", fmt[i])) flags += fmt[i++];
    // width
    int width = -1;
    if (i < fmt.size() && fmt[i] == '*') {
      const HVFormatArg* a = take();
      width = a ? static_cast<int>(a->asSigned()) : 0;
      // As in printf, a negative "*" width asks for left alignment: -5 becomes the flag "-" and
      // width 5.
      if (width < 0) {
        flags += '-';
        width = -width;
      }
      ++i;
    } else {
      while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') width = (width < 0 ? 0 : width * 10) + (fmt[i++] - '0');
    }
    // precision
    int precision = -1;
    if (i < fmt.size() && fmt[i] == '.') {
      ++i;
      // A "." without digits means precision 0, while -1 stands for none given; a negative "*"
      // falls back to the latter.
      precision = 0;
      if (i < fmt.size() && fmt[i] == '*') {
        const HVFormatArg* a = take();
        precision = a ? static_cast<int>(a->asSigned()) : 0;
        if (precision < 0) precision = -1;
        ++i;
      } else {
        while (i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9') precision = precision * 10 + (fmt[i++] - '0');
      }
    }
    // length modifiers carry no meaning here: the argument knows its type
    while (i < fmt.size() && std::strchr("hlLqjztI", fmt[i])) ++i;
    // The format ended inside a conversion, so everything from its % is copied as written.
    if (i >= fmt.size()) {
      out.append(fmt.substr(start));
      break;
    }
    char conv = fmt[i];
    const HVFormatArg* a = take();
    if (!a) continue;
    bool left = flags.find('-') != std::string::npos;

    // Rebuilt without length modifiers: "%-8.3lf" gives "%-8.3" here and "%-8.3f" below. The
    // integer cases add "ll" because the accessors answer long long types.
    std::string spec = "%" + flags;
    if (width >= 0) spec += std::to_string(width);
    if (precision >= 0) spec += "." + std::to_string(precision);
    char buf[512];
    switch (conv) {
      case 'd':
      case 'i':
        if (!isNumeric(a->kind())) {
          padded(out, a->asText(), width, left, -1);
          break;
        }
        std::snprintf(buf, sizeof buf, (spec + "lld").c_str(), a->asSigned());
        out += buf;
        break;
      case 'u':
      case 'x':
      case 'X':
      case 'o':
        if (!isNumeric(a->kind()) && a->kind() != HVFormatArg::Kind::Pointer) {
          padded(out, a->asText(), width, left, -1);
          break;
        }
        std::snprintf(buf, sizeof buf, (spec + "ll" + conv).c_str(), a->asUnsigned());
        out += buf;
        break;
      case 'c': {
        if (!isNumeric(a->kind())) {
          // Precision 1 keeps just the first byte of a text given to %c.
          padded(out, a->asText(), width, left, 1);
          break;
        }
        long long ch = a->asSigned();
        std::string s;
        if (ch >= 0 && ch < 0x80) {
          s = std::string(1, static_cast<char>(ch));
        } else {  // a character code beyond ASCII is written as UTF-8
          unsigned long cp = static_cast<unsigned long>(ch);
          // Two bytes hold up to 11 bits: 0xE9 becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
          if (cp < 0x800) {
            s += static_cast<char>(0xC0 | (cp >> 6));
            s += static_cast<char>(0x80 | (cp & 0x3F));
          } else {
            s += static_cast<char>(0xE0 | ((cp >> 12) & 0x0F));
            s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            s += static_cast<char>(0x80 | (cp & 0x3F));
          }
        }
        padded(out, s, width, left, -1);
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        if (!isNumeric(a->kind())) {
          padded(out, a->asText(), width, left, -1);
          break;
        }
        std::snprintf(buf, sizeof buf, (spec + conv).c_str(), a->asReal());
        out += buf;
        break;
      case 'p':
        // The width is left out here and applied by padded.
        std::snprintf(buf, sizeof buf, "%p", a->asPointer());
        padded(out, buf, width, left, -1);
        break;
      case 's':
      case '@':
        padded(out, a->asText(), width, left, precision);
        break;
      default:
        // Unknown conversion: keep it as written and put the argument back.
        out.append(fmt.substr(start, i - start + 1));
        --next;
        break;
    }
  }
  return out;
}
