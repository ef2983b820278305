/*
 * Finds a literal or a regular expression in a text held in memory and reports each match with its
 * line, column and line text. Compiling the settings gives a matcher; matching turns rich text
 * into plain text first, then takes the literal or the regular expression path, and both hand
 * their results to the caller's handler. A separate single search, forward or backward, answers
 * with positions alone. Regular expressions go through the GNU regex interface, whose syntax
 * setting is global, so compiles are serialized.
 */
#include "find/TextMatch.h"

#include <regex.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>

namespace {

// Folds a to z into capitals and leaves other bytes alone. The regex library applies the table to
// pattern and text alike, so it does not matter that the literal search folds the other way.
struct FoldTable {
  unsigned char t[256];
  FoldTable() {
    for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i >= 'a' && i <= 'z' ? i - 32 : i);
  }
};
const FoldTable kFold;

// The syntax bits are process-wide in the regex library: compiles take turns.
std::mutex& compileLock() {
  static std::mutex m;
  return m;
}

unsigned char lower(unsigned char c) { return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c); }

}  // namespace

const unsigned char* translateTable(bool ignoreCase) { return ignoreCase ? kFold.t : nullptr; }

bool isTokChar(unsigned char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Looks at the two neighbours of the match, not at its own characters. Either end of the text
// counts as a boundary.
bool isWholeWord(long position, long length, std::string_view text) {
  if (position > 0 && !isWordDelimiter(static_cast<unsigned char>(text[position - 1]))) return false;
  long after = position + length;
  return after >= static_cast<long>(text.size()) || isWordDelimiter(static_cast<unsigned char>(text[after]));
}

long countNewlines(const char* from, const char* to) { return from < to ? std::count(from, to, '\n') : 0; }

// Gives the whole line around position, without its newline, and the offset in it from 0. In
// "ab\ncd" position 4 gives "cd" and column 1; a position on a newline belongs to the line it
// ends.
std::string startOfLine(std::string_view text, long position, long* column) {
  long n = static_cast<long>(text.size());
  position = std::clamp(position, 0L, n);
  long begin = position;
  while (begin > 0 && text[begin - 1] != '\n') --begin;
  const void* nl = position < n ? std::memchr(text.data() + position, '\n', n - position) : nullptr;
  long end = nl ? static_cast<const char*>(nl) - text.data() : n;
  if (column) *column = position - begin;
  return std::string(text.substr(begin, end - begin));
}

std::string eightBitForm(const std::u16string& text) {
  std::string out(text.size(), '\0');
  // One byte for each code unit keeps positions equal in both forms, so a unit that does not fit
  // becomes a filler byte.
  for (std::size_t i = 0; i < text.size(); ++i) out[i] = static_cast<char>(text[i] > 255 ? 0x1A : text[i]);
  return out;
}

bool isRichText(std::string_view text) { return text.size() >= 8 && text.substr(0, 7) == "{\\rtf0\\"; }

// Keeps a stack with one entry for each open group, telling whether its text is hidden. A new
// group inherits the state of the one around it. The bottom entry is never popped, so a surplus
// closing brace cannot empty the stack. Control words not handled here vanish without a trace.
std::string rtfToAscii(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  // Groups whose text is not shown (font and colour tables, starred ones).
  std::vector<bool> hidden{false};
  for (std::size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '{') {
      hidden.push_back(hidden.back());
    } else if (c == '}') {
      if (hidden.size() > 1) hidden.pop_back();
    } else if (c == '\\' && i + 1 < in.size()) {
      char d = in[++i];
      if (d == '\\' || d == '{' || d == '}') {
        if (!hidden.back()) out += d;
      } else if (d == '\n' || d == '\r') {
        if (!hidden.back()) out += '\n';
      } else if (d == '*') {
        hidden.back() = true;
      } else if (d == '\'') {
        int v = 0, k = 0;
        while (k < 2 && i + 1 < in.size() && std::isxdigit(static_cast<unsigned char>(in[i + 1]))) {
          char h = in[++i];
          v = v * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0' : (std::tolower(h) - 'a' + 10));
          ++k;
        }
        if (!hidden.back()) out += static_cast<char>(v);
      } else if (std::isalpha(static_cast<unsigned char>(d))) {
        std::size_t s = i;
        while (i + 1 < in.size() && std::isalpha(static_cast<unsigned char>(in[i + 1]))) ++i;
        std::string_view word = in.substr(s, i + 1 - s);
        while (i + 1 < in.size() && (in[i + 1] == '-' || std::isdigit(static_cast<unsigned char>(in[i + 1])))) ++i;
        // One space after a control word belongs to the word: "\b0 Hi" gives "Hi".
        if (i + 1 < in.size() && in[i + 1] == ' ') ++i;
        if (word == "fonttbl" || word == "colortbl" || word == "stylesheet" || word == "info") hidden.back() = true;
        else if (!hidden.back() && (word == "par" || word == "line")) out += '\n';
        else if (!hidden.back() && word == "tab") out += '\t';
      }
    } else if (c != '\n' && c != '\r') {
      if (!hidden.back()) out += c;
    }
  }
  return out;
}

// The text comes first, the pattern second. With prefixOK the pattern may run out before the text
// does, so "ab" matches "abc".
bool globMatch(std::string_view s, std::string_view p, bool foldCase, bool prefixOK) {
  std::size_t i = 0, j = 0;
  while (j < p.size()) {
    char pc = p[j];
    if (pc == '?') {
      if (i >= s.size()) return false;
      ++i, ++j;
    } else if (pc == '*') {
      if (j + 1 == p.size()) return true;
      if (i >= s.size()) return false;
      // Tries the rest of the pattern at each later place in the text, the shortest stretch for
      // the star first.
      for (std::size_t k = i; k < s.size(); ++k)
        if (globMatch(s.substr(k), p.substr(j + 1), foldCase, prefixOK)) return true;
      return false;
    } else if (pc == '[') {
      if (i >= s.size()) return false;
      unsigned char c = static_cast<unsigned char>(s[i]) & 0x7f;
      std::size_t k = j + 1;
      bool hit = false, closed = false;
      for (; k < p.size(); ++k) {
        if (p[k] == ']') {
          closed = true;
          break;
        }
        // A dash before the closing bracket is no range but stands for itself. For "[a-c]x"
        // against "bx" the range covers b, the bracket closes, and the pattern goes on at x.
        if (k + 2 < p.size() && p[k + 1] == '-' && p[k + 2] != ']' && k != j) {
          if (static_cast<unsigned char>(p[k]) <= c && c <= static_cast<unsigned char>(p[k + 2])) hit = true;
          k += 2;
        } else if (static_cast<unsigned char>(p[k]) == c) {
          hit = true;
        }
      }
      if (!closed || !hit) return false;
      ++i, j = k + 1;
    } else {
      if (i >= s.size()) return false;
      unsigned char a = static_cast<unsigned char>(s[i]) & 0x7f, b = static_cast<unsigned char>(pc);
      if (foldCase) a = lower(a), b = lower(b);
      if (a != b) return false;
      ++i, ++j;
    }
  }
  return i == s.size() || prefixOK;
}

// The buffer points at the fastmap inside this object and at the static fold table. regfree would
// free both pointers, so the destructor must clear them first.
struct TextMatcher::Regex {
  re_pattern_buffer buffer{};
  char fastmap[256];
  ~Regex() {
    buffer.fastmap = nullptr;  // ours, not the library's
    buffer.translate = nullptr;
    regfree(&buffer);
  }
};

TextMatcher::TextMatcher(MatchSettings s) : settings_(std::move(s)) {}
TextMatcher::~TextMatcher() = default;

std::unique_ptr<TextMatcher> TextMatcher::compile(const MatchSettings& settings, std::string* error) {
  if (settings.pattern.empty()) {
    if (error) *error = "Nothing to find";
    return nullptr;
  }
  std::unique_ptr<TextMatcher> m(new TextMatcher(settings));
  if (!settings.regularExpression) {
    if (settings.ignoreCase) {
      m->folded_ = settings.pattern;
      for (char& c : m->folded_) c = static_cast<char>(lower(static_cast<unsigned char>(c)));
    }
    return m;
  }
  auto rx = std::make_unique<Regex>();
  rx->buffer.fastmap = rx->fastmap;
  rx->buffer.translate = settings.ignoreCase ? const_cast<unsigned char*>(kFold.t) : nullptr;
  const char* message;
  {
    std::lock_guard lock(compileLock());
    // Syntax 0 is the Emacs syntax, where groups are written \( \) and alternation \|. The former
    // setting is put back before the lock is released, so other users of the library keep theirs.
    reg_syntax_t old = re_set_syntax(0);
    message = re_compile_pattern(settings.pattern.data(), settings.pattern.size(), &rx->buffer);
    re_set_syntax(old);
  }
  if (message) {
    if (error) *error = message;
    rx->buffer.translate = nullptr;
    return nullptr;
  }
  // Builds the table of possible first bytes, with which the search skips places where no match
  // can start.
  re_compile_fastmap(&rx->buffer);
  rx->buffer.translate = settings.ignoreCase ? const_cast<unsigned char*>(kFold.t) : nullptr;
  m->regex_ = std::move(rx);
  return m;
}

int TextMatcher::match(FindMatchHandler& handler, const std::string& fileName, std::string_view text,
                       int internalTime, long externalTime) const {
  // Declared out here because text will point into it until the search is over. Positions reported
  // for rich text count in this plain form, not in the file.
  std::string plain;
  if (isRichText(text)) {
    plain = rtfToAscii(text);
    text = plain;
  }
  return regex_ ? matchRegularExpression(handler, fileName, text, internalTime, externalTime)
                : matchString(handler, fileName, text, internalTime, externalTime);
}

namespace {
struct Lines {
  std::string_view text;
  long at = 0;
  int line = 1;
  // Counts on from the last position asked for, so positions must come in ascending order.
  int lineOf(long position) {
    line += static_cast<int>(countNewlines(text.data() + at, text.data() + position));
    at = position;
    return line;
  }
};

FindMatch makeResult(const std::string& fileName, std::string_view text, long position, long length, int line,
                      int internalTime, long externalTime) {
  FindMatch r;
  r.fileName = fileName;
  r.startPosition = position;
  r.length = length;
  r.internalFileTime = internalTime;
  r.externalFileTime = externalTime;
  r.line = line;
  r.text = startOfLine(text, position, &r.startPositionInLine);
  return r;
}
}  // namespace

int TextMatcher::matchString(FindMatchHandler& handler, const std::string& fileName, std::string_view text,
                             int internalTime, long externalTime) const {
  const std::string& pat = settings_.ignoreCase ? folded_ : settings_.pattern;
  long L = static_cast<long>(pat.size());
  long n = static_cast<long>(text.size());
  Lines lines{text};
  int count = 0;
  auto next = [&](long from) -> long {
    if (!settings_.ignoreCase) {
      if (from + L > n) return -1;
      const void* p = ::memmem(text.data() + from, static_cast<std::size_t>(n - from), pat.data(), pat.size());
      return p ? static_cast<const char*>(p) - text.data() : -1;
    }
    // Candidates by the first byte in either case, then a folded compare.
    unsigned char f0 = static_cast<unsigned char>(pat[0]);
    unsigned char f1 = static_cast<unsigned char>(f0 >= 'a' && f0 <= 'z' ? f0 - 32 : f0);
    for (long i = from; i + L <= n; ++i) {
      const char* hit = static_cast<const char*>(std::memchr(text.data() + i, f0, n - L + 1 - i));
      if (f1 != f0) {
        // Looks for the capital only up to the first hit, so the nearer of the two wins. The bound
        // n - L + 1 leaves room for the whole pattern: with 10 bytes and a pattern of 3, the last
        // start is 7.
        const char* hit2 = static_cast<const char*>(std::memchr(text.data() + i, f1, (hit ? hit - text.data() : n - L + 1) - i));
        if (hit2) hit = hit2;
      }
      if (!hit) return -1;
      i = hit - text.data();
      long k = 1;
      while (k < L && lower(static_cast<unsigned char>(text[i + k])) == static_cast<unsigned char>(pat[k])) ++k;
      if (k == L) return i;
    }
    return -1;
  };
  // Going on after the match keeps matches from overlapping: "aa" in "aaaa" is found at 0 and 2.
  // The pattern is never empty, as compile refuses that, so the loop advances.
  for (long p = next(0); p >= 0; p = next(p + L)) {
    if (settings_.wholeWord && !isWholeWord(p, L, text)) continue;
    handler.addResult(makeResult(fileName, text, p, L, lines.lineOf(p), internalTime, externalTime));
    ++count;
  }
  return count;
}

// The bounds from and to limit where a match may start, not where it ends; backward, from is the
// higher one. The groups are (start, end) pairs in text, the whole match first.
bool TextMatcher::searchOnce(std::string_view text, long from, long to, bool backward,
                             std::vector<std::pair<long, long>>* groups) const {
  long n = static_cast<long>(text.size());
  from = std::clamp(from, 0L, n);
  to = std::clamp(to, 0L, n);
  if (!regex_) {
    const std::string& pat = settings_.pattern;
    long L = static_cast<long>(pat.size());
    auto eq = [&](long i) {
      for (long k = 0; k < L; ++k) {
        unsigned char a = static_cast<unsigned char>(text[i + k]), b = static_cast<unsigned char>(pat[k]);
        if (settings_.ignoreCase ? lower(a) != lower(b) : a != b) return false;
      }
      return true;
    };
    if (!backward) {
      for (long i = from; i <= to && i + L <= n; ++i)
        if (eq(i) && (!settings_.wholeWord || isWholeWord(i, L, text))) {
          if (groups) *groups = {{i, i + L}};
          return true;
        }
    } else {
      for (long i = std::min(from, n - L); i >= to; --i)
        if (eq(i) && (!settings_.wholeWord || isWholeWord(i, L, text))) {
          if (groups) *groups = {{i, i + L}};
          return true;
        }
    }
    return false;
  }
  re_registers regs{};
  auto* buf = const_cast<re_pattern_buffer*>(&regex_->buffer);
  // Makes the library allocate the register arrays itself, which is why they are freed below.
  // Without a match they stay null, and free accepts that.
  buf->regs_allocated = REGS_UNALLOCATED;
  regoff_t range = backward ? -(from - to) : (to - from);
  regoff_t at = re_search(buf, text.data(), static_cast<regoff_t>(n), static_cast<regoff_t>(from), range, &regs);
  bool found = at >= 0;
  if (found && groups) {
    groups->clear();
    // The library may hand back more registers than the pattern has groups, so re_nsub is the
    // limit too.
    for (unsigned g = 0; g < regs.num_regs && g <= buf->re_nsub; ++g) groups->emplace_back(regs.start[g], regs.end[g]);
  }
  std::free(regs.start);
  std::free(regs.end);
  return found;
}

int TextMatcher::matchRegularExpression(FindMatchHandler& handler, const std::string& fileName,
                                        std::string_view text, int internalTime, long externalTime) const {
  long n = static_cast<long>(text.size());
  auto* buf = const_cast<re_pattern_buffer*>(&regex_->buffer);
  // Set once before the loop: the first match allocates the arrays, later ones reuse them, and
  // they are freed after the last.
  buf->regs_allocated = REGS_UNALLOCATED;
  re_registers regs{};
  Lines lines{text};
  int count = 0;
  long s = 0;
  while (s <= n) {
    regoff_t at = re_search(buf, text.data(), static_cast<regoff_t>(n), static_cast<regoff_t>(s),
                            static_cast<regoff_t>(n - s), &regs);
    if (at < 0) break;  // -1 none, -2 internal failure
    long a = regs.start[0], b = regs.end[0];
    if (!settings_.wholeWord || isWholeWord(a, b - a, text)) {
      FindMatch r = makeResult(fileName, text, a, b - a, lines.lineOf(a), internalTime, externalTime);
      // Registers are stored relative to the match: for a match at 10, a group from 12 to 14
      // becomes (2, 4). A group that took no part stays -1.
      for (unsigned g = 0; g < regs.num_regs && g <= buf->re_nsub; ++g)
        r.registers.emplace_back(regs.start[g] < 0 ? -1 : regs.start[g] - a, regs.end[g] < 0 ? -1 : regs.end[g] - a);
      handler.addResult(std::move(r));
      ++count;
    }
    // An empty match must move on by one, or the same place would be found forever. "x*" on "ab"
    // matches at 0, 1 and 2, the last at the end of the text, which the loop condition allows.
    s = b > a ? b : b + 1;
  }
  std::free(regs.start);
  std::free(regs.end);
  return count;
}
