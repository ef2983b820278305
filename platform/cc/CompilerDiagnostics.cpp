/*
 * Cuts a compiler's error stream into lines, strips terminal escapes and sorts each line into one
 * of two shapes. A context line changes the current function; a diagnostic line goes to the
 * handler together with that function; other lines are dropped. The unfinished line and the
 * current function last between feed() calls, so output must arrive in order, with finish() after
 * the last piece. The handler runs inside those calls.
 */
#include "cc/CompilerDiagnostics.h"

#include <cctype>
#include <cstdlib>

namespace {

// Colour and other terminal escapes, as gcc writes them when asked to.
std::string withoutEscapes(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    // Skips from ESC [ up to the final byte, which lies between '@' and '~'; the loop's own ++i
    // steps over that byte. "\x1b[01;31merror" becomes "error". An ESC without '[' is kept.
    if (s[i] == '\x1b' && i + 1 < s.size() && s[i + 1] == '[') {
      i += 2;
      while (i < s.size() && !(s[i] >= '@' && s[i] <= '~')) ++i;
      continue;
    }
    out += s[i];
  }
  return out;
}

// The quoted name of a context line: 'name' or ‘name’.
bool quoted(const std::string& s, std::size_t from, std::string& name) {
  // UTF-8 bytes of the curly quotes, tried before the plain one. The name runs to the last closing
  // quote, so quotes inside it survive: 'a'b' gives a'b.
  static const std::string open8 = "\xe2\x80\x98", close8 = "\xe2\x80\x99";
  std::size_t a, alen;
  if ((a = s.find(open8, from)) != std::string::npos) {
    alen = open8.size();
    std::size_t b = s.rfind(close8);
    if (b == std::string::npos || b < a + alen) return false;
    name = s.substr(a + alen, b - a - alen);
    return true;
  }
  if ((a = s.find('\'', from)) != std::string::npos) {
    std::size_t b = s.rfind('\'');
    // A lone quote is found from both ends, so b equals a and there is no name.
    if (b <= a) return false;
    name = s.substr(a + 1, b - a - 1);
    return true;
  }
  return false;
}

// Leaves end just past the last digit: "12:5" read from 0 gives 12 and end 2. Without a digit,
// value is not set and must not be used.
bool digitsAt(const std::string& s, std::size_t at, std::size_t& end, int& value) {
  end = at;
  while (end < s.size() && std::isdigit(static_cast<unsigned char>(s[end]))) ++end;
  if (end == at) return false;
  value = std::atoi(s.substr(at, end - at).c_str());
  return true;
}

}  // namespace

void CompilerDiagnostics::feed(const char* bytes, std::size_t n) {
  partial_.append(bytes, n);
  std::size_t start = 0, nl;
  while ((nl = partial_.find('\n', start)) != std::string::npos) {
    readLine(partial_.substr(start, nl - start));
    start = nl + 1;
  }
  // Keeps only the tail after the last line end. "a.c:1" followed by ": error: x\n" is thus read
  // as one line.
  partial_.erase(0, start);
}

void CompilerDiagnostics::finish() {
  if (!partial_.empty()) readLine(partial_);
  partial_.clear();
}

void CompilerDiagnostics::readLine(std::string raw) {
  std::string line = withoutEscapes(raw);
  // Done after the escapes are removed, since an escape behind the '\r' would hide it from back().
  if (!line.empty() && line.back() == '\r') line.pop_back();
  // "file: In function 'f':" and its kin name the function of what follows;
  // "file: At top level:" ends it.
  if (line.size() > 1 && line.back() == ':') {
    std::size_t in = line.find(": In ");
    // in + 5 steps over ": In ". A further ": " means the line holds more than a context, so it is
    // left to the diagnostic scan below.
    if (in != std::string::npos && line.find(": ", in + 5) == std::string::npos) {
      std::string name;
      if (quoted(line, in + 5, name)) {
        function_ = name;
        return;
      }
    }
    if (line.find(": At top level:") != std::string::npos || line.find(": At global scope:") != std::string::npos) {
      function_.clear();
      return;
    }
  }
  // file:line[:col]: kind: text. The file may itself hold colons, so the
  // line number is looked for after each of them in turn.
  static const struct {
    const char* word;
    int type;
  } kinds[] = {{"fatal error: ", 0}, {"error: ", 0}, {"warning: ", 1}, {"note: ", 1}};
  for (std::size_t colon = line.find(':'); colon != std::string::npos; colon = line.find(':', colon + 1)) {
    std::size_t end;
    int lineNo;
    if (colon == 0 || !digitsAt(line, colon + 1, end, lineNo) || end >= line.size() || line[end] != ':') continue;
    std::size_t rest = end + 1;
    int col;
    std::size_t colEnd;
    // The column is optional: for "a.c:12: error: x" rest stays on the space after the second
    // colon.
    if (digitsAt(line, rest, colEnd, col) && colEnd < line.size() && line[colEnd] == ':') rest = colEnd + 1;
    if (rest >= line.size() || line[rest] != ' ') continue;
    ++rest;
    for (const auto& k : kinds) {
      // The word must stand right at rest, which is why "fatal error: " has its own entry. If no
      // word fits, the scan goes on with the next colon.
      if (line.compare(rest, std::string::traits_type::length(k.word), k.word) != 0) continue;
      CompilerDiagnostic d;
      d.eventType = k.type;
      d.function = function_;
      d.file = line.substr(0, colon);
      d.line = lineNo;
      d.text = line.substr(rest + std::string::traits_type::length(k.word));
      // Notes share type 1 with warnings, so the prefix is put back to keep them apart.
      if (std::string(k.word) == "note: ") d.text = "note: " + d.text;
      handler_(d);
      return;
    }
  }
}
