/*
 * Turns tokens back into source text. print and append share printTo and differ only in the sink
 * that takes the pieces, so both produce the same characters and the same count. printDebug builds
 * its own fixed-width columns instead.
 */
#include "kestrun/TokenPrinter.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace kestrun {

namespace {

// The printed form of a token: the text between its delimiters. Sink is
// called with each piece (pointer, length) in order; the total is returned.
template <class Sink>
size_t printTo(const Token& t, const char* text, unsigned line, Sink&& sink) {
  const char* body = text ? text : "";
  const size_t n = std::strlen(body);
  // Empty delimiters are skipped, but the body is passed on even when its length is 0.
  auto put = [&](const char* before, size_t b, const char* after, size_t a) {
    if (b) sink(before, b);
    sink(body, n);
    if (a) sink(after, a);
    return b + n + a;
  };
  switch (t.type()) {
    case stringConstant: return put("\"", 1, "\"", 1);
    case wideStringConstant: return put("L\"", 2, "\"", 1);
    case stringObject: return put("@\"", 2, "\"", 1);
    case charConstant: return put("'", 1, "'", 1);
    case wideCharConstant: return put("L'", 2, "'", 1);
    case ansiComment: return put("/*", 2, "*/", 2);
    case objcComment: return put("//", 2, "", 0);
    case fileStart: return put("#1 \"", 4, "\" 1", 3);
    case fileEnd: {
      const std::string head = "#" + std::to_string(line) + " \"";
      return put(head.data(), head.size(), "\" 2", 3);
    }
    case fileLine: {
      const std::string head = "#" + std::to_string(line) + " \"";
      return put(head.data(), head.size(), "\"", 1);
    }
    case unknown:
    case eos:
    // Qualified because the parameter line hides the enumerator of that name.
    case kestrun::line:
    case posInLine:
    case spare1:
    case spare2:
    case spare3:
    case fileReference: return 0;
    // Keywords, operators, identifiers and numbers have no delimiters, so their text is written as
    // it is.
    default: return put("", 0, "", 0);
  }
}

}  // namespace

size_t TokenPrinter::print(const Token& t, const char* text, unsigned line, std::ostream& out) {
  return printTo(t, text, line, [&](const char* p, size_t n) { out.write(p, std::streamsize(n)); });
}

size_t TokenPrinter::append(const Token& t, const char* text, unsigned line, std::string& out) {
  return printTo(t, text, line, [&](const char* p, size_t n) { out.append(p, n); });
}

void TokenPrinter::printDebug(const Token& t, const char* text, const char* source, std::ostream& out) {
  const char* base = "UNKNOWN";
  if (source) {
    const char* slash = std::strrchr(source, '/');
    base = slash ? slash + 1 : source;
  }
  const char* nm = Token::name(t.type());
  char buf[128];
  // The precisions cut the type name to 12 characters and the file name to 20, so the line fits
  // buf whatever the source.
  std::snprintf(buf, sizeof buf, "%-12.12s %-20.20s %5d %3d", nm ? nm : "", base, int(t.line()), int(t.column()));
  out << buf;
  const unsigned ty = t.type();
  // These types have a value word but no text, so the value is shown in hex.
  if (ty == fileReference || ty >= spare1) {
    std::snprintf(buf, sizeof buf, "  0x%x\n", t.value);
    out << buf;
  } else {
    out << "  " << (text ? text : "") << "\n";
  }
}

}  // namespace kestrun
