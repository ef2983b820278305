// The indentation engine: tokenizer, backward search for the open
// construct, forward statement scan and the rules for one line.
#include "editor/IndentEngine.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "core/BWDefaults.h"
#include "core/BWGlobals.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVLog.h"

namespace {

// Works out the column where one line should begin, and changes no text. getIndentForLine settles
// simple lines itself; for the others findOpenPosition searches backwards for the innermost
// construct still open, and the rule for that construct gives the column. Inside braces or a case
// label, statementInfo then scans forward from there to the line to learn which statement it
// belongs to. Reading goes through the IndentText, so the same rules serve the view and a
// half-rewritten copy. A column of -1 tells the caller to leave the line alone, and a position of
// -1 means not found.
bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool isWord(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}
bool isPunct(int c) { return c > ' ' && c < 127 && !isWord(c); }
bool isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

int oppositeParen(int c) {
  switch (c) {
    case '(': return ')';
    case ')': return '(';
    case '[': return ']';
    case ']': return '[';
    case '{': return '}';
    case '}': return '{';
    default: return 0;
  }
}

bool isCaseKeyword(const std::string& t) { return t == "case" || t == "default"; }
bool isKeyword(const std::string& t) {
  return t == "if" || t == "do" || t == "for" || t == "while" || t == "else" || t == "switch" || isCaseKeyword(t);
}
bool isKeywordWithCondition(const std::string& t) { return t == "if" || t == "for" || t == "while" || t == "switch"; }
bool isOpenBlockKeyword(const std::string& t) { return t == "HV_DURING"; }
bool isReopenBlockKeyword(const std::string& t) { return t == "HV_HANDLER"; }
bool isCloseBlockKeyword(const std::string& t) { return t == "HV_ENDHANDLER" || t == "HV_HANDLER"; }

bool hasPrefix(const std::u16string& s, std::u16string_view p) { return s.compare(0, p.size(), p) == 0; }

bool isObjectiveCDirective(const std::u16string& t) {
  return hasPrefix(t, u"@interface") || hasPrefix(t, u"@implementation") || hasPrefix(t, u"@protocol") ||
         hasPrefix(t, u"@end");
}

void trace(const char* format, auto... args) {
  if (std::FILE* f = IndentEngine::debugFile()) {
    if constexpr (sizeof...(args) == 0)
      std::fputs(format, f);
    else
      std::fprintf(f, format, args...);
    std::fflush(f);
  }
}

}  // namespace

// ---- Texts ----

StringIndentText::StringIndentText(const std::u16string& text) : text_(text) {
  starts_.push_back(0);
  for (std::size_t i = 0; i < text.size(); ++i)
    if (text[i] == u'\n') starts_.push_back(static_cast<long>(i + 1));
}

int StringIndentText::getCharacterAtPosition(long p) const {
  return p < 0 || p >= length() ? -1 : text_[static_cast<std::size_t>(p)];
}

// Lines count from 1. A number below that gives 0 and one past the last gives the length, so
// lineStart(line + 1) also serves as the end of the last line.
long StringIndentText::lineStart(int line) const {
  if (line < 1) return 0;
  if (static_cast<std::size_t>(line) > starts_.size()) return length();
  return starts_[static_cast<std::size_t>(line - 1)];
}

int StringIndentText::lineOf(long p) const {
  auto it = std::upper_bound(starts_.begin(), starts_.end(), std::max(0L, p));
  return static_cast<int>(it - starts_.begin());
}

long ViewIndentText::lineStart(int line) const {
  if (line < 1) return 0;
  return std::min<long>(view_.positionFromLine(line), length());
}

int ViewIndentText::lineOf(long p) const {
  long len = length();
  // The end of a text that ends with a newline is on the empty line after it.
  if (p >= len && len > 0 && view_.getCharacterAtPosition(len - 1) == '\n')
    return view_.lineFromPosition(len - 1) + 1;
  return view_.lineFromPosition(std::clamp(p, 0L, len));
}

IndentParameters IndentParameters::fromDefaults() {
  IndentParameters p;
  p.spacesPerLevel = getDefaultIntValue("IndentSpacesPerLevel");
  p.caseIndent = getDefaultIntValue("IndentCaseStatement") - p.spacesPerLevel;
  // Kept as the difference from a full level, because indentForStatement adds it to a column that
  // already includes one level. With a level of 4, a brace setting of 0 becomes -4 and puts the
  // brace under its statement.
  p.braceIndent = getDefaultIntValue("IndentBrace") - p.spacesPerLevel;
  p.tabWidth = ZRTabWidth < 1 ? 8 : ZRTabWidth;
  p.alignConsecutiveSlashSlashComments = isDefaultTrue("alignConsecutiveSlashSlashComments");
  p.indentSlashSlashComments = isDefaultTrue("indentSlashSlashComments");
  return p;
}

// ---- Trace ----

std::FILE* IndentEngine::debugFile() {
  // Runs on the first call and keeps its result, null included, so setting the variable later in
  // the process has no effect.
  static std::FILE* file = [] () -> std::FILE* {
    if (!std::getenv("IndentationDebug")) return nullptr;
    // A fresh file of our own in the private temporary directory.
    int fd = -1;
    std::optional<std::string> path = HVFileManager::defaultManager().createTemporaryFile("Indent-", ".txt", &fd);
    std::FILE* f = path && fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!f) {
      if (fd >= 0) ::close(fd);
      HVLogLine("Indentation: fopen() failed for '" + path.value_or("Indent.txt") + "'\n");
    }
    return f;
  }();
  return file;
}

// ---- Engine ----

IndentEngine::IndentEngine(const IndentText& text, IndentParameters params) : text_(text), params_(params) {
  if (params_.tabWidth < 1) params_.tabWidth = 8;
}

// A token is a comment mark, a three-character constant such as 'a', a whole word, or else a
// single character. An empty string means the end of the text, and start is set in that case too.
std::string IndentEngine::currentToken(long p, long* start) const {
  long len = text_.length();
  if (p < 0) p = 0;
  while (p < len && isBlank(text_.getCharacterAtPosition(p))) ++p;
  if (start) *start = p;
  if (p >= len) return "";
  auto ch = [&](long i) { return text_.getCharacterAtPosition(i); };
  // Wide characters shrink to one byte, so a token's size equals its length in the text. nextToken
  // relies on that to step over it.
  auto byte = [](int c) { return static_cast<char>(c < 128 ? c : 0x80); };
  int c = ch(p);
  long n = 1;
  if (isPunct(c)) {
    int d = ch(p + 1);
    if ((c == '*' && d == '/') || (c == '/' && (d == '*' || d == '/')))
      n = 2;
    else if (c == '\'' && ch(p + 2) == '\'')
      n = 3;
  } else if (isWord(c)) {
    while (p + n < len && isWord(ch(p + n))) ++n;
  }
  n = std::min(n, len - p);
  std::string token;
  token.reserve(static_cast<std::size_t>(n));
  for (long i = 0; i < n; ++i) token.push_back(byte(ch(p + i)));
  return token;
}

// For punctuation *p ends on the token, so a ')' can go straight to matchBackward; for a word it
// ends one before the first letter. Character constants are passed over. A negative *p says the
// search ran off the front, whatever token comes back.
std::string IndentEngine::prevToken(long* p) const {
  --*p;
  while (*p >= 0 && isBlank(text_.getCharacterAtPosition(*p))) --*p;
  if (*p < 0) return currentToken(0);
  int c = text_.getCharacterAtPosition(*p);
  if (isPunct(c)) {
    if (c == '/' && text_.getCharacterAtPosition(*p - 1) == '*') {
      --*p;
      return "*/";
    }
    if (c == '\'' && text_.getCharacterAtPosition(*p - 2) == '\'') {
      *p -= 2;
      return prevToken(p);
    }
    return currentToken(*p);
  }
  if (isWord(c)) {
    while (*p >= 0 && isWord(text_.getCharacterAtPosition(*p))) --*p;
    return currentToken(*p + 1);
  }
  return currentToken(*p + 1);
}

// Skips the token at *p and returns the one after it, with *p on its start: from 0 in a + b it
// gives + and 2. A loop must therefore handle its first token before calling this.
std::string IndentEngine::nextToken(long* p) const {
  long len = text_.length();
  long q = std::max(0L, *p);
  while (q < len && isBlank(text_.getCharacterAtPosition(q))) ++q;
  if (q >= len - 1) {
    *p = len;
    return "";
  }
  long start;
  std::string t = currentToken(q, &start);
  q = start + static_cast<long>(t.size());
  std::string next = currentToken(q, &start);
  *p = start;
  return next;
}

long IndentEngine::slashSlashInLine(long lineStart) const {
  // The first "//" of the line outside strings, character constants and
  // block comments; -1 when none.
  enum { Code, InString, InChar, InBlock } state = Code;
  for (long i = lineStart;; ++i) {
    int c = text_.getCharacterAtPosition(i);
    if (c < 0 || c == '\n') return -1;
    int d = text_.getCharacterAtPosition(i + 1);
    switch (state) {
      case Code:
        if (c == '/' && d == '/') return i;
        if (c == '/' && d == '*') {
          state = InBlock;
          ++i;
        } else if (c == '"') {
          state = InString;
        } else if (c == '\'') {
          state = InChar;
        }
        break;
      case InString:
      case InChar:
        if (c == '\\')
          ++i;
        else if ((state == InString && c == '"') || (state == InChar && c == '\''))
          state = Code;
        break;
      case InBlock:
        if (c == '*' && d == '/') {
          state = Code;
          ++i;
        }
        break;
    }
  }
}

bool IndentEngine::lineStartsWithPound(long p) const {
  long q = text_.lineStart(text_.lineOf(p));
  while (true) {
    int c = text_.getCharacterAtPosition(q);
    if (c == ' ' || c == '\t') {
      ++q;
      continue;
    }
    return c == '#';
  }
}

// Treats comments and preprocessor lines as if they were not there: *p jumps to the start of what
// is skipped and the search goes on from that point. An empty string means nothing was found.
std::string IndentEngine::prevTokenSkippingComments(long* p) const {
  while (true) {
    if (*p <= 0) return "";
    std::string t = prevToken(p);
    if (*p < 0) return "";
    if (t == "*/") {
      long q = *p - 1;
      while (q >= 0 && !(text_.getCharacterAtPosition(q) == '/' && text_.getCharacterAtPosition(q + 1) == '*')) --q;
      if (q < 0) return "";
      *p = q;
      continue;
    }
    long ls = text_.lineStart(text_.lineOf(*p));
    long ss = slashSlashInLine(ls);
    if (ss >= 0 && *p >= ss) {
      *p = ss;
      continue;
    }
    if (lineStartsWithPound(*p)) {
      if (ls <= 0) return "";
      *p = ls;
      continue;
    }
    return t;
  }
}

std::optional<std::string> IndentEngine::currentTokenSkippingComments(long* p) const {
  while (true) {
    long start;
    std::string t = currentToken(*p, &start);
    *p = start;
    if (t.empty()) return t;
    if (t == "/*") {
      long q = start + 2;
      while (true) {
        int c = text_.getCharacterAtPosition(q);
        if (c < 0) return std::nullopt;
        if (c == '*' && text_.getCharacterAtPosition(q + 1) == '/') break;
        ++q;
      }
      *p = q + 2;
      continue;
    }
    if (t == "//" || (t == "#" && lineStartsWithPound(start))) {
      int line = text_.lineOf(start);
      long next = text_.lineStart(line + 1);
      // If the next start does not lie ahead, as can happen on the last line, the jump goes to the
      // end of the text; otherwise the loop would read the same token again.
      if (next <= start) next = text_.length();
      *p = next;
      continue;
    }
    return t;
  }
}

std::optional<std::string> IndentEngine::nextTokenSkippingComments(long* p) const {
  std::string t = nextToken(p);
  if (t.empty()) return t;
  return currentTokenSkippingComments(p);
}

// Looks for a block comment only when p is on the slash that ends one. The search starts at p - 3,
// so the star of the end mark cannot also serve as the star of the opening mark.
long IndentEngine::commentStartPosForPosition(long p, bool checkSlashSlash) const {
  if (checkSlashSlash) {
    long ls = text_.lineStart(text_.lineOf(p));
    long ss = slashSlashInLine(ls);
    if (ss >= 0 && ss < p) return ss;
  }
  if (text_.getCharacterAtPosition(p) == '/' && text_.getCharacterAtPosition(p - 1) == '*') {
    for (long q = p - 3; q >= 0; --q)
      if (text_.getCharacterAtPosition(q) == '/' && text_.getCharacterAtPosition(q + 1) == '*') return q;
    return -1;
  }
  return -1;
}

// Walks back from p and keeps the closing brackets it passes on a stack; an opening bracket met
// with an empty stack is still open at p. A head, which is a plus, a minus, a closing brace or an
// Objective-C directive at the start of a line, ends the search early, since nothing outer is
// taken to reach across it. A double quote goes on the stack as its own partner, and brackets met
// while it is on top are ignored.
OpenConstruct IndentEngine::findOpenPosition(long p, bool stopAtOpenComment, bool stopAtCaseStatement) {
  trace("\nfindOpenPosition at %ld; stopAtOpenComment=%s\n", p, stopAtOpenComment ? "Yes" : "No");
  char stack[kMaxClosers];
  int depth = 0;
  bool check = true;
  long pos = p;
  auto ch = [&](long i) { return text_.getCharacterAtPosition(i); };
  auto done = [&](OpenConstruct r) {
    trace(" returning %ld, %s\n\n", r.kind == OpenConstruct::Head ? -r.position : r.position,
          r.kind == OpenConstruct::Open || r.kind == OpenConstruct::Head ? "Yes" : "No");
    return r;
  };
  while (true) {
    long cs = commentStartPosForPosition(pos, check);
    trace(" commentPos=%ld for p=%ld\n", cs, pos);
    if (cs >= 0) pos = cs;
    check = false;
    // One character back, a character constant or an escaped quote whole.
    --pos;
    if (pos < 0) return done({});
    int c = ch(pos);
    // Lands on the opening quote of a constant such as '(' or '\n', so that its content is not
    // taken for a bracket.
    if (c == '\'' && ch(pos - 2) == '\'') {
      pos -= 2;
      c = ch(pos);
    } else if (c == '\'' && ch(pos - 3) == '\'' && ch(pos - 2) == '\\') {
      pos -= 3;
      c = ch(pos);
    } else if (c == '"' && ch(pos - 1) == '\\' && ch(pos - 2) != '\\') {
      // Lands on the backslash, so the escaped quote does not go on the stack. After two
      // backslashes the quote is a real one.
      pos -= 1;
      c = ch(pos);
    }
    if (pos < 0) return done({});
    trace(" prevMatchCharacter returns: current '%c'; pos=%ld\n", c < 128 ? c : '?', pos);
    bool top = depth > 0;
    char topc = top ? stack[depth - 1] : 0;
    if (stopAtOpenComment && c == '/' && ch(pos + 1) == '*') return done({OpenConstruct::Open, pos});
    if ((c == '-' || c == '+') && atLineStart(pos)) return done({OpenConstruct::Head, pos});
    if (c == '\n') {
      check = true;
    } else if (c == '"') {
      if (topc == '"')
        --depth;
      else if (depth < kMaxClosers)
        stack[depth++] = '"';
      else
        return done({OpenConstruct::TooDeep, -1});
    } else if (c == '}' && atLineStart(pos)) {
      if (topc != '"') return done({OpenConstruct::Head, pos});
    } else if (c == ')' || c == ']' || c == '}') {
      if (topc != '"') {
        if (depth >= kMaxClosers) return done({OpenConstruct::TooDeep, -1});
        stack[depth++] = static_cast<char>(c);
      }
    } else if (c == '@' && atLineStart(pos) && isObjcLine(text_.lineOf(pos))) {
      return done({OpenConstruct::Head, pos});
    } else if (c == '(' || c == '[' || c == '{') {
      if (depth == 0) {
        // A bracket inside a block comment that is still open is not code.
        long opener = openCommentBefore(pos);
        if (opener < 0) return done({OpenConstruct::Open, pos});
        if (stopAtOpenComment) return done({OpenConstruct::Open, opener});
        pos = opener;
        continue;
      }
      if (topc != '"') {
        --depth;
        if (oppositeParen(topc) != c) return done({});
      }
    } else if (stopAtCaseStatement && depth == 0 && (c == 'c' || c == 'd') && !isWord(ch(pos - 1))) {
      long start;
      std::string t = currentToken(pos, &start);
      if (start == pos && start <= p && isCaseKeyword(t)) {
        // The colon must follow directly: one step after default, two after case, as in case 3:. A
        // case with a longer expression is passed over and the search goes on outwards.
        long q = pos;
        std::string after = nextToken(&q);
        if (t == "case") after = nextToken(&q);
        if (after == ":") return done({OpenConstruct::Open, pos});
      }
    }
  }
}

long IndentEngine::openCommentBefore(long p) const {
  // Looks back a bounded distance for the nearest comment mark.
  static constexpr long kLookBack = 4000;
  // The nearest mark decides: an end mark means p is outside a comment, an opening mark means it
  // is inside. An opener more than 4000 characters back is not seen, which limits the work for one
  // bracket.
  for (long q = p - 1; q >= 1 && q >= p - kLookBack; --q) {
    int c = text_.getCharacterAtPosition(q), b = text_.getCharacterAtPosition(q - 1);
    if (b == '*' && c == '/') return -1;
    if (b == '/' && c == '*') {
      long ls = text_.lineStart(text_.lineOf(q - 1));
      long ss = slashSlashInLine(ls);
      if (ss >= 0 && ss < q - 1) continue;  // written inside a "//" comment
      return q - 1;
    }
  }
  return -1;
}

// Bracket matching that steps over strings, character constants and
// comments in both directions; -1 when unmatched or nested too deep.
long IndentEngine::matchForward(long p) const {
  // p must be on the opening bracket. The stack holds the closers still expected, so a wrong one
  // gives -1, and the closer that empties the stack is the partner.
  auto ch = [&](long i) { return text_.getCharacterAtPosition(i); };
  std::vector<char> stack;
  for (long q = p;; ++q) {
    int c = ch(q);
    if (c < 0) return -1;
    if (c == '/' && ch(q + 1) == '*') {
      for (q += 2; !(ch(q) == '*' && ch(q + 1) == '/'); ++q)
        if (ch(q) < 0) return -1;
      ++q;
    } else if (c == '/' && ch(q + 1) == '/') {
      while (ch(q) >= 0 && ch(q) != '\n') ++q;
    } else if (c == '"' || c == '\'') {
      for (++q; ch(q) != c; ++q) {
        if (ch(q) < 0 || ch(q) == '\n') return -1;
        if (ch(q) == '\\') ++q;
      }
    } else if (c == '(' || c == '[' || c == '{') {
      if (stack.size() >= static_cast<std::size_t>(GenericText::kMatchStackSize)) return -1;
      stack.push_back(static_cast<char>(oppositeParen(c)));
    } else if (c == ')' || c == ']' || c == '}') {
      if (stack.empty() || stack.back() != c) return -1;
      stack.pop_back();
      if (stack.empty()) return q;
    }
  }
}

long IndentEngine::matchBackward(long closer) const {
  auto ch = [&](long i) { return text_.getCharacterAtPosition(i); };
  auto escaped = [&](long i) {
    // An odd number of backslashes in front escapes the quote; two of them escape each other and
    // the quote counts.
    int n = 0;
    while (ch(i - 1 - n) == '\\') ++n;
    return n % 2 == 1;
  };
  std::vector<char> stack;
  long q = closer;
  // A "//" comment on the closer's own line before it.
  long ls = text_.lineStart(text_.lineOf(closer));
  if (long ss = slashSlashInLine(ls); ss >= 0 && ss < closer) return -1;
  for (;; --q) {
    int c = ch(q);
    if (c < 0) return -1;
    if (c == '\n' && q > 0) {
      long ss = slashSlashInLine(text_.lineStart(text_.lineOf(q - 1)));
      // Coming back over a newline lands at the end of the line above, where a line comment may
      // hold brackets; jumping to its start passes over them.
      if (ss >= 0) q = ss;
    } else if (c == '/' && ch(q - 1) == '*' && q != closer) {
      for (q -= 2; !(ch(q) == '/' && ch(q + 1) == '*'); --q)
        if (q < 0) return -1;
    } else if ((c == '"' || c == '\'') && !escaped(q)) {
      for (--q; !(ch(q) == c && !escaped(q)); --q)
        if (ch(q) < 0 || ch(q) == '\n') return -1;
    } else if (c == ')' || c == ']' || c == '}') {
      if (stack.size() >= static_cast<std::size_t>(GenericText::kMatchStackSize)) return -1;
      stack.push_back(static_cast<char>(oppositeParen(c)));
    } else if (c == '(' || c == '[' || c == '{') {
      if (stack.empty() || stack.back() != c) return -1;
      stack.pop_back();
      if (stack.empty()) return q;
    }
  }
}

long IndentEngine::consumeString(long p) const {
  for (long q = p + 1;; ++q) {
    int c = text_.getCharacterAtPosition(q);
    if (c < 0) return -1;
    if (c == '\\')
      ++q;
    else if (c == '"')
      return q;
  }
}

// Keeps a stack of the constructs open between p and the line. In each, p1 is where its keyword or
// brace stands and p2 where its latest statement begins, -1 while none is known. The top of the
// stack is the answer, and continues says whether that statement still runs on at the line. False
// means no answer: an unclosed bracket or string, too many constructs or an empty stack.
bool IndentEngine::statementInfo(long p, int line, long* pos1, long* pos2, bool* continues, std::string* token) {
  long limit = text_.lineStart(line);
  std::vector<Construct> s;
  auto topIs = [&](auto pred) { return !s.empty() && pred(s.back().token); };
  long pos = p;
  std::string t = currentToken(pos, &pos);
  trace("\nstatementInfo at %d(p=%ld) token:\"%s\"\n", line, p, t.c_str());
  auto push = [&](Construct c) {
    if (s.size() >= static_cast<std::size_t>(kMaxConstructs)) return false;
    s.push_back(std::move(c));
    return true;
  };
  bool ended = pos >= limit;
  while (!ended) {
    char c = t.empty() ? 0 : t[0];
    if (c == ';') {
      // A semicolon ends a statement and with it the keywords that control it: after if (a) while
      // (b) c; both go. A case label stays until its brace closes.
      long q = pos;
      std::optional<std::string> next = nextTokenSkippingComments(&q);
      if (!next || next->empty()) break;
      long nextLine = text_.lineStart(text_.lineOf(pos) + 1);
      if (topIs([](auto& k) { return k == "else"; })) s.pop_back();
      if (*next == "else" && q < nextLine) {
        // An else belongs to the nearest if, so the constructs inside that if and the if itself
        // are dropped, while outer ones stay.
        while (!s.empty() && isKeyword(s.back().token)) {
          bool wasIf = s.back().token == "if";
          s.pop_back();
          if (wasIf) break;
        }
        if (!s.empty()) s.back().p2 = -1;
      } else if (topIs(isCaseKeyword)) {
        s.back().p2 = -1;
      } else if (isCloseBlockKeyword(*next) && q < nextLine) {
        if (!s.empty()) s.pop_back();
      } else {
        while (!s.empty() && isKeyword(s.back().token) && !isCaseKeyword(s.back().token)) s.pop_back();
      }
      bool label = false;
      if (!next->empty() && isLetter(static_cast<unsigned char>((*next)[0]))) {
        // A label is not taken as the start of the next statement, because it may be set at column
        // 0 and later lines would follow it there.
        long r = q;
        label = nextToken(&r) == ":";
      }
      if (!isCaseKeyword(*next) && !label && q < limit && !s.empty()) s.back().p2 = q;
    } else if (c == '"' || c == '(' || c == '[') {
      long m = c == '"' ? consumeString(pos) : matchForward(pos);
      if (m < 0) {
        trace("return NO\n");
        return false;
      }
      pos = m;
    } else if (c == '{') {
      if (!push({"{", pos, -1})) return false;
    } else if (c == '}') {
      while (topIs(isCaseKeyword)) s.pop_back();
      if (!s.empty()) s.pop_back();
      // Closing the brace also ends the statement whose body it was, as in if (a) { }.
      if (topIs([](auto& k) { return isKeyword(k) && !isCaseKeyword(k); })) s.pop_back();
    } else if (isKeyword(t)) {
      if (t == "if" && topIs([](auto& k) { return k == "else"; })) s.pop_back();
      if (!push({t, pos, -1})) return false;
      if (isKeywordWithCondition(t)) {
        long q = pos;
        std::optional<std::string> paren = nextTokenSkippingComments(&q);
        if (!paren || paren->empty() || q >= limit) break;
        if (*paren == "(") {
          long m = matchForward(q);
          if (m < 0) {
            trace("return NO\n");
            return false;
          }
          pos = m;
        }
      }
      long q = pos;
      std::optional<std::string> after = nextTokenSkippingComments(&q);
      // The body's first token becomes p2 if it lies before the line. Otherwise p2 stays -1 and
      // the line itself is the body, set one level in from the keyword.
      if (after && !after->empty() && q < limit) s.back().p2 = q;
    } else if (isOpenBlockKeyword(t) || isReopenBlockKeyword(t)) {
      long q = pos;
      std::optional<std::string> after = nextTokenSkippingComments(&q);
      if (!push({t, pos, after && !after->empty() && q < limit ? q : -1})) return false;
    }
    if (debugFile()) {
      trace("token = \"%s\", position = %ld\n", t.c_str(), pos);
      for (std::size_t i = 0; i < s.size(); ++i)
        trace("\t\t%zu: \"%s\" (p1=%ld, p2=%ld)\n", i, s[i].token.c_str(), s[i].p1, s[i].p2);
    }
    std::optional<std::string> next = nextTokenSkippingComments(&pos);
    if (!next || next->empty() || pos >= limit) break;
    t = *next;
  }
  if (s.empty()) {
    trace("return NO\n");
    return false;
  }
  *pos1 = s.back().p1;
  *pos2 = s.back().p2;
  *token = s.back().token;
  *continues = false;
  if (*pos2 != -1) {
    long q = limit;
    std::string last = prevTokenSkippingComments(&q);
    // The last token before the line tells whether the statement was finished. A line with a case
    // or another label needs no semicolon and counts as finished too.
    bool ends = last == ";" || last == "}" || isOpenBlockKeyword(last) || isCloseBlockKeyword(last);
    std::u16string lastLine = lineSansBlanks(text_.lineOf(q));
    if (!ends && !last.empty() && !isCaseStatement(lastLine) && !(last == ":" && isLabelStatement(lastLine)))
      *continues = true;
  }
  trace("return YES\n  returnPos=%ld, returnPos2=%ld, isStatementContine=%d\n", *pos1, *pos2, *continues ? 1 : 0);
  if (!token->empty()) trace("  returnToken = \"%s\"\n", token->c_str());
  return true;
}

int IndentEngine::columnOf(long position) const {
  long ls = text_.lineStart(text_.lineOf(position));
  int col = 0;
  for (long i = ls; i < position; ++i)
    col = text_.getCharacterAtPosition(i) == '\t' ? (col / params_.tabWidth + 1) * params_.tabWidth : col + 1;
  return col;
}

int IndentEngine::indentationOfLine(int line) const {
  int col = 0;
  for (long i = text_.lineStart(line);; ++i) {
    int c = text_.getCharacterAtPosition(i);
    if (c == '\t')
      col = (col / params_.tabWidth + 1) * params_.tabWidth;
    else if (c == ' ' || c == '\r' || c == '\v' || c == '\f')
      ++col;
    else
      return col;
  }
}

std::u16string IndentEngine::lineSansBlanks(int line) const {
  long a = text_.lineStart(line), b = text_.lineStart(line + 1);
  if (b <= a && line >= 1) b = text_.length();
  auto blank = [&](long i) {
    int c = text_.getCharacterAtPosition(i);
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
  };
  while (a < b && blank(a)) ++a;
  while (b > a && blank(b - 1)) --b;
  std::u16string s;
  s.reserve(static_cast<std::size_t>(b - a));
  for (long i = a; i < b; ++i) s.push_back(static_cast<char16_t>(text_.getCharacterAtPosition(i)));
  return s;
}

bool IndentEngine::isObjcLine(int line) const {
  std::u16string t;
  long ls = text_.lineStart(line);
  for (long i = ls; i < ls + 16; ++i) {
    int c = text_.getCharacterAtPosition(i);
    if (c < 0 || c == '\n') break;
    t.push_back(static_cast<char16_t>(c));
  }
  return hasPrefix(t, u"@class") || hasPrefix(t, u"@interface") || hasPrefix(t, u"@implementation") ||
         hasPrefix(t, u"@end") || hasPrefix(t, u"@protocol");
}

// True for a word followed by a single colon, with blanks allowed between: done: is a label,
// std::x and case 3: are not.
bool IndentEngine::isLabelStatement(const std::u16string& t) {
  if (hasPrefix(t, u"default:") || hasPrefix(t, u":")) return false;
  std::size_t i = 0;
  while (i < t.size() && (t[i] == u'_' || t[i] > 127 || (!isPunct(t[i]) && !isBlank(t[i])))) ++i;
  if (i == 0) return false;
  while (i < t.size() && isBlank(t[i])) ++i;
  return i < t.size() && t[i] == u':' && (i + 1 >= t.size() || t[i + 1] != u':');
}

bool IndentEngine::positionInCommentForLine(long offset, const std::u16string& line) {
  bool block = false;
  for (long i = 0; i < offset && i + 1 < static_cast<long>(line.size()); ++i) {
    char16_t c = line[static_cast<std::size_t>(i)], d = line[static_cast<std::size_t>(i + 1)];
    if (!block && c == u'/' && d == u'/') return true;
    if (!block && c == u'/' && d == u'*') {
      block = true;
      ++i;
    } else if (block && c == u'*' && d == u'/') {
      block = false;
      ++i;
    }
  }
  return block;
}

// Returns the index of the first whole word equal to token, or -1, also when that first match lies
// in a comment. A colon ends just the first word of the line, which is what lets default: match.
int IndentEngine::lineContainsToken(const std::u16string& line, const std::string& token) {
  static constexpr std::u16string_view kEnders = u" \t\n,.\"'()[]{}!@#$%^&*-+/<>";
  std::size_t i = 0;
  bool first = true;
  while (i <= line.size()) {
    std::size_t j = i;
    while (j < line.size() && kEnders.find(line[j]) == std::u16string_view::npos &&
           !(first && line[j] == u':'))
      ++j;
    if (j - i == token.size()) {
      bool same = true;
      for (std::size_t k = 0; k < token.size(); ++k)
        if (line[i + k] != static_cast<unsigned char>(token[k])) same = false;
      if (same && !token.empty())
        return positionInCommentForLine(static_cast<long>(i), line) ? -1 : static_cast<int>(i);
    }
    first = false;
    i = j + 1;
  }
  return -1;
}

bool IndentEngine::isCaseStatement(const std::u16string& text) {
  return lineContainsToken(text, "case") >= 0 || lineContainsToken(text, "default") >= 0;
}

// Finds a colon directly inside one bracket. depth is the nesting at p: 0 when p is the bracket
// itself, 1 when the scan starts inside it or at a method head. A semicolon, one closer too many
// or passing limit gives -1.
long IndentEngine::firstOpenColonPositionAfter(long p, int depth, long limit) const {
  for (long q = p;; ++q) {
    if (q > limit) return -1;
    int c = text_.getCharacterAtPosition(q);
    if (c < 0 || c == ';') return -1;
    if (c == '(' || c == '[' || c == '{') {
      ++depth;
    } else if (c == ')' || c == ']' || c == '}') {
      if (--depth < 0) return -1;
    } else if (c == ':' && depth == 1) {
      return q;
    }
  }
}

// Returns the column of the innermost question mark that has no colon yet, so that a line starting
// with a colon can go under it. For x = a ? b starting at column 4 that is 10. The token at from
// is not looked at, because nextToken begins by stepping over it. More open question marks than
// the array holds give -1.
int IndentEngine::getTernaryIndentationFor(long from, long to) const {
  long questions[kMaxQuestions];
  int n = 0;
  bool inString = false;
  long pos = from;
  while (true) {
    std::string t = nextToken(&pos);
    if (t.empty() || pos >= to) break;
    if (t == "\"") {
      inString = !inString;
    } else if (inString) {
      continue;
    } else if (t == "(" || t == "[" || t == "{") {
      long m = matchForward(pos);
      if (m < 0) break;
      pos = m;
    } else if (t == "?") {
      if (n >= kMaxQuestions) return -1;
      questions[n++] = pos;
    } else if (t == ":" && n > 0) {
      --n;
    }
  }
  return n > 0 ? columnOf(questions[n - 1]) : -1;
}

// Aligns with the first character after the bracket, or one column behind the bracket if the line
// ends there: foo(  a gives 6 and foo( gives 4.
int IndentEngine::indentForOpenFuncal(long paren, int) {
  for (long q = paren + 1;; ++q) {
    int c = text_.getCharacterAtPosition(q);
    if (c < 0 || c == '\n') return columnOf(paren + 1);
    if (c != ' ' && c != '\t') return columnOf(q);
  }
}

int IndentEngine::indentForOpenMethod(long r, int line, bool declaration) {
  long limit = text_.lineStart(line + 1) - 1;
  long c1 = firstOpenColonPositionAfter(r, declaration ? 1 : 0, limit);
  long c2 = firstOpenColonPositionAfter(text_.lineStart(line), 1, limit);
  // Moves the line so that its colon stands under the first one: with the first at column 12, this
  // one at 7 and an indentation of 4, the result is 9. If the first colon is on this line there is
  // nothing to align with, and the line goes one level in from the head.
  if (c1 >= 0 && c2 >= 0 && c1 < text_.lineStart(line)) return indentationOfLine(line) - (columnOf(c2) - columnOf(c1));
  return indentationOfLine(text_.lineOf(r)) + params_.spacesPerLevel;
}

// The line's first nonblank character must be '}', as getIndentForLine has checked; the search for
// it has no other end.
int IndentEngine::getIndentForRightBraceLine(int line) {
  long ls = text_.lineStart(line);
  long close = ls;
  while (text_.getCharacterAtPosition(close) != '}') ++close;
  long open = matchBackward(close);
  if (open < 0) return -1;
  int braceLine = text_.lineOf(open);
  std::u16string t = lineSansBlanks(braceLine);
  if (!t.empty() && t[0] == u'{') return indentationOfLine(braceLine);
  long q = open;
  std::string before = prevTokenSkippingComments(&q);
  if (before == ")") {
    long m = matchBackward(q);
    if (m >= 0) return indentationOfLine(text_.lineOf(m));
  }
  OpenConstruct o = findOpenPosition(open, true, false);
  if (o.kind == OpenConstruct::Head) {
    int c = text_.getCharacterAtPosition(o.position);
    if (c == '+' || c == '-') return 0;
  }
  return indentationOfLine(braceLine);
}

int IndentEngine::indentForStatement(long r, int line) {
  long pos1 = -1, pos2 = -1;
  bool continues = false;
  std::string token;
  if (!statementInfo(r, line, &pos1, &pos2, &continues, &token)) return -1;
  std::u16string text = lineSansBlanks(line);
  int result;
  if (pos2 == -1) {
    // The line is the construct's first statement, and ref marks the line to measure from. For a
    // brace after ')' that is the line where the bracket opens. If the search from the brace ends
    // at a head there is none, which gives exactly one level.
    long ref = pos1;
    if (token == "{") {
      long q = pos1;
      std::string before = prevTokenSkippingComments(&q);
      if (before == ")") {
        long m = matchBackward(q);
        ref = m >= 0 ? m : pos1;
      } else if (before == "else") {
        ref = q;
      } else {
        OpenConstruct o = findOpenPosition(pos1, true, false);
        if (o.kind == OpenConstruct::Head) ref = -1;
      }
    }
    result = ref < 0 ? params_.spacesPerLevel : indentationOfLine(text_.lineOf(ref)) + params_.spacesPerLevel;
  } else {
    int base = indentationOfLine(text_.lineOf(pos2));
    // A finished statement passes its column on; an unfinished one, or a body under a keyword,
    // adds a level. With a level of 4 and the statement at 4, the line goes to 4 or 8.
    if (continues || isKeyword(token)) {
      result = base + params_.spacesPerLevel;
      if (!text.empty() && text[0] == u':') {
        int t = getTernaryIndentationFor(pos2, text_.lineStart(line));
        if (t >= 0) result = t;
      }
    } else {
      result = base;
    }
  }
  if (!text.empty() && text[0] == u'{') {
    long q = text_.lineStart(line);
    std::string before = prevTokenSkippingComments(&q);
    // A brace after ; or } opens a block of its own and stays with the statements. Otherwise
    // braceIndent corrects the level already added: 8 with -4 gives 4.
    if (before != ";" && before != "}") result += params_.braceIndent;
  } else if (isCaseStatement(text) && isCaseKeyword(token)) {
    // The column was worked out as for a statement under the earlier label, so a new label goes a
    // level back: a case at 4 gives 8, then 4.
    result -= params_.spacesPerLevel;
  }
  return std::max(result, 0);
}

int IndentEngine::getIndentForLine(int line) {
  long ls = text_.lineStart(line);
  long len = text_.length();
  if (line < 1) return -1;
  if (ls >= len && line > 1 && (text_.getCharacterAtPosition(len - 1) != '\n' || text_.lineStart(line - 1) >= len))
    return -1;  // past the end
  std::u16string text = lineSansBlanks(line);
  if (!text.empty() && (text[0] == u'#' || text[0] == u'@')) {
    if (text[0] == u'#' || isObjectiveCDirective(text)) return 0;
  }
  if (hasPrefix(text, u"//")) {
    if (params_.alignConsecutiveSlashSlashComments && line > 1) {
      long above = text_.lineStart(line - 1);
      long ss = -1;
      for (long i = above; i + 1 < ls; ++i)
        if (text_.getCharacterAtPosition(i) == '/' && text_.getCharacterAtPosition(i + 1) == '/') {
          ss = i;
          break;
        }
      if (ss >= 0) return columnOf(ss);
    }
    // Without this setting a comment that was not aligned with the one above stays where it is;
    // with it, the comment goes through the rules for code.
    if (!params_.indentSlashSlashComments) return -1;
  } else if (!text.empty() && text[0] == u'}') {
    return getIndentForRightBraceLine(line);
  }
  OpenConstruct o = findOpenPosition(ls - 1 < 0 ? 0 : ls - 1, true, true);
  if (ls == 0) o = {};
  switch (o.kind) {
    case OpenConstruct::None: return 0;
    case OpenConstruct::TooDeep: return -1;
    case OpenConstruct::Head: {
      if (text.empty() || text[0] == u'+' || text[0] == u'-') return 0;
      // After a closing brace or a directive the line is at the outer level. After a plus or minus
      // it continues the method head, unless it opens the body.
      int c = text_.getCharacterAtPosition(o.position);
      if (c != '+' && c != '-') return 0;
      if (text_.lineOf(o.position) == line || text[0] == u'{') return 0;
      return indentForOpenMethod(o.position, line, true);
    }
    case OpenConstruct::Open: break;
  }
  int c = text_.getCharacterAtPosition(o.position);
  // One column in from the line where the comment opens, which puts a leading star under the
  // opening mark's star when the comment begins its line.
  if (c == '/') return indentationOfLine(text_.lineOf(o.position)) + 1;
  if (c == '(' || c == '[') {
    if (!text.empty() && text[0] == u':') {
      int t = getTernaryIndentationFor(o.position, ls);
      if (t >= 0) return t;
    }
    return c == '(' ? indentForOpenFuncal(o.position, line) : indentForOpenMethod(o.position, line, false);
  }
  if (c == '{' && isLabelStatement(text)) return 0;
  return indentForStatement(o.position, line);
}
