#include "kestrun/TokenPrinter.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace kestrun {

size_t TokenPrinter::print(const Token& t, const char* text, unsigned line, std::ostream& out) {
  std::string s;
  switch (t.type()) {
    case stringConstant: s = std::string("\"") + text + "\""; break;
    case wideStringConstant: s = std::string("L\"") + text + "\""; break;
    case stringObject: s = std::string("@\"") + text + "\""; break;
    case charConstant: s = std::string("'") + text + "'"; break;
    case wideCharConstant: s = std::string("L'") + text + "'"; break;
    case ansiComment: s = std::string("/*") + text + "*/"; break;
    case objcComment: s = std::string("//") + text; break;
    case fileStart: s = std::string("#1 \"") + text + "\" 1"; break;
    case fileEnd: s = "#" + std::to_string(line) + " \"" + text + "\" 2"; break;
    case fileLine: s = "#" + std::to_string(line) + " \"" + text + "\""; break;
    case unknown:
    case eos:
    case kestrun::line:
    case posInLine:
    case spare1:
    case spare2:
    case spare3:
    case fileReference: return 0;
    default: s = text ? text : ""; break;
  }
  out << s;
  return s.size();
}

void TokenPrinter::printDebug(const Token& t, const char* text, const char* source, std::ostream& out) {
  const char* base = "UNKNOWN";
  if (source) {
    const char* slash = std::strrchr(source, '/');
    base = slash ? slash + 1 : source;
  }
  const char* nm = Token::name(t.type());
  char buf[128];
  std::snprintf(buf, sizeof buf, "%-12.12s %-20.20s %5d %3d", nm ? nm : "", base, int(t.line()), int(t.column()));
  out << buf;
  const unsigned ty = t.type();
  if (ty == fileReference || ty >= spare1) {
    std::snprintf(buf, sizeof buf, "  0x%x\n", t.value);
    out << buf;
  } else {
    out << "  " << (text ? text : "") << "\n";
  }
}

}  // namespace kestrun
