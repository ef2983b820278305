/*
 * Steps through a text token by token and works out where each token lies in it. lex() installs a
 * fresh lexer and rewinds a cursor; nextToken() takes a token from the lexer, finds its start in
 * the text from the cursor on, measures its length by its type and moves the cursor past it. The
 * token functions then read that one shared state, so they describe the latest token until the
 * next call, and a second lex() ends the first run.
 */
#include "editor/SyntaxLexer.h"

#include <memory>
#include <ostream>
#include <streambuf>

#include "kestrun/Lex.h"
#include "kestrun/TokenType.h"

namespace {

// Diagnostics of colouring go nowhere.
struct NullBuffer : std::streambuf {
  // Returning the character instead of EOF reports success, so the stream does not go into a
  // failed state.
  int overflow(int c) override { return c; }
};

struct LexerState {
  std::string text;
  std::unique_ptr<kestrun::Lex> lexer;
  kestrun::Token* token = nullptr;
  long cursor = 0;  // where the next token may start
  long start = 0, end = 0;
  bool open = false;
};

LexerState& state() {
  static LexerState s;
  return s;
}

std::ostream& nullStream() {
  static NullBuffer buffer;
  static std::ostream out(&buffer);
  return out;
}

bool isIdent(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$'; }
bool isBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// Could a token of this type start with c?
bool plausible(unsigned t, const std::string& s, long i) {
  int c = static_cast<unsigned char>(s[static_cast<std::size_t>(i)]);
  using namespace kestrun;
  if (t == stringConstant) return c == '"';
  if (t == charConstant) return c == '\'';
  if (t == wideStringConstant || t == wideCharConstant) return c == 'L';
  if (t == stringObject) return c == '@';
  if (t == ansiComment || t == objcComment) return c == '/';
  if (t == intConstant || t == floatConstant) return (c >= '0' && c <= '9') || c == '.';
  if (is_cppDirective(t) || t == kestrun::error || t == kestrun::warning || t == pragma || t == sharpPunc ||
      t == sharpSharpOp)
    return c == '#';
  if (t == identifier || isKeywordType(t)) return isIdent(c) || c == '@';
  return !isBlank(c);
}

// One past the end of the token of type t that starts at i.
long extent(unsigned t, const std::string& s, long i, bool* open) {
  using namespace kestrun;
  long n = static_cast<long>(s.size());
  // Past the end this gives -1, which matches no character tested below, so the scans stop there.
  auto at = [&](long k) -> int { return k < n ? static_cast<unsigned char>(s[static_cast<std::size_t>(k)]) : -1; };
  *open = false;
  if (t == ansiComment) {
    // Starting two past i keeps the opening star from also serving as the closing one.
    for (long k = i + 2; k + 1 < n; ++k)
      if (at(k) == '*' && at(k + 1) == '/') return k + 2;
    *open = true;
    return n;
  }
  if (t == objcComment) {
    long k = i + 2;
    while (k < n && !(at(k) == '\n' && at(k - 1) != '\\')) ++k;
    return k;
  }
  if (t == stringConstant || t == charConstant || t == wideStringConstant || t == wideCharConstant ||
      t == stringObject) {
    // Steps over an L or @ prefix to the quote. In "a\"b" the escape at offset 2 skips offset 3,
    // so the quote at 5 closes and 6 is returned; an unclosed constant ends before the newline.
    long k = i;
    while (k < n && at(k) != '"' && at(k) != '\'') ++k;
    int quote = at(k);
    for (++k; k < n; ++k) {
      int c = at(k);
      if (c == '\\') {
        ++k;
        continue;
      }
      if (c == quote) return k + 1;
      if (c == '\n') return k;
    }
    return n;
  }
  if (t == intConstant || t == floatConstant) {
    long k = i;
    while (k < n) {
      int c = at(k);
      if (isIdent(c) || c == '.') {
        ++k;
        continue;
      }
      // A sign belongs to the number only right after an exponent letter: 1.5e-3 is one token of
      // six characters, while 1-3 stops after the 1.
      if ((c == '+' || c == '-') && k > i && (at(k - 1) == 'e' || at(k - 1) == 'E' || at(k - 1) == 'p' || at(k - 1) == 'P')) {
        ++k;
        continue;
      }
      break;
    }
    return k;
  }
  // Blanks between the # and the directive's word count, so "# if" has four characters.
  if (at(i) == '#') {
    long k = i + 1;
    while (at(k) == ' ' || at(k) == '\t') ++k;
    while (isIdent(at(k))) ++k;
    return k;
  }
  if (t == identifier || isKeywordType(t)) {
    long k = i + 1;
    while (isIdent(at(k))) ++k;
    return k;
  }
  return i + 1;
}

}  // namespace

// Case matters: c is C but C is C++, m is Objective-C but M is Objective-C++. Without an
// extension, or with an unknown one, C is assumed.
int guessAtLanguageBasedOnExtension(const std::string& fileName) {
  auto dot = fileName.rfind('.');
  std::string ext = dot == std::string::npos ? "" : fileName.substr(dot + 1);
  if (ext == "c" || ext == "h") return 1;
  if (ext == "m") return 0;
  if (ext == "cc" || ext == "cpp" || ext == "cxx" || ext == "hpp" || ext == "C" || ext == "hh") return 2;
  if (ext == "mm" || ext == "M") return 3;
  return 1;
}

void lex(const std::string& fileName, const std::string& text) {
  LexerState& s = state();
  // The old lexer goes before the text it was made from is replaced, and the token pointer it gave
  // out is cleared with it.
  s.lexer.reset();
  s.text = text;
  s.token = nullptr;
  s.cursor = 0;
  int language = guessAtLanguageBasedOnExtension(fileName);
  // The framework's Objective-C++ (its language 6) lexes as Objective-C.
  if (language == 3) language = 0;
  s.lexer = std::make_unique<kestrun::Lex>(kestrun::ZRNamedStream::fromText(fileName.empty() ? "???" : fileName, s.text),
                                           &nullStream(), nullptr, language);
  s.lexer->setKeepComment(true);
}

bool nextToken() {
  LexerState& s = state();
  if (!s.lexer) return false;
  while (true) {
    s.token = s.lexer->nextToken();
    if (!s.token) return false;
    unsigned t = s.token->type();
    if (t == kestrun::eos) return false;
    if (t == kestrun::line || t == kestrun::posInLine || t == kestrun::fileLine) continue;
    break;
  }
  unsigned t = s.token->type();
  const std::string& text = s.text;
  long n = static_cast<long>(text.size());
  long i = s.cursor;
  // Skip blanks and line splices to the next character.
  while (i < n) {
    int c = static_cast<unsigned char>(text[static_cast<std::size_t>(i)]);
    if (isBlank(c)) ++i;
    else if (c == '\\' && i + 1 < n && text[static_cast<std::size_t>(i) + 1] == '\n') i += 2;
    else break;
  }
  if (i < n && !plausible(t, text, i)) {
    // Something was passed over silently (a directive line the lexer
    // skipped): find the column the lexer gives, counted modulo 256.
    unsigned col = s.token->column();
    if (t == kestrun::ansiComment || t == kestrun::objcComment) col -= 2;
    // Columns count from 1 and are compared by their low 8 bits: column 260 matches offset 3 of a
    // line as well as offset 259, so the character must also suit the type. If nothing fits, k
    // reaches n and the token gets an empty range at the end of the text.
    long k = i;
    for (; k < n; ++k) {
      long ls = k;
      while (ls > 0 && text[static_cast<std::size_t>(ls) - 1] != '\n') --ls;
      if (((k - ls + 1) & 0xff) == (col & 0xff) && plausible(t, text, k)) break;
    }
    i = k;
  }
  if (i > n) i = n;
  s.start = i;
  s.end = i < n ? extent(t, text, i, &s.open) : n;
  if (s.end <= s.start && i < n) s.end = s.start + 1;
  s.cursor = s.end;
  return true;
}

unsigned tokenType() { return state().token ? state().token->type() : 0; }
bool tokenIsKey() { return kestrun::is_Key(tokenType()); }
bool tokenIsObjCKey() { return kestrun::is_ObjCKey(tokenType()); }
bool tokenIsANSIKey() { return kestrun::is_ANSIKey(tokenType()); }
bool tokenIsCPPDirective() {
  unsigned t = tokenType();
  return kestrun::is_cppDirective(t) || t == kestrun::error || t == kestrun::warning || t == kestrun::pragma;
}
bool tokenIsConstant() { return kestrun::is_Constant(tokenType()); }
bool tokenIsComment() { return kestrun::is_Comment(tokenType()); }
unsigned tokenLine() { return state().token ? state().token->line() : 0; }
unsigned tokenPositionInLine() { return state().token ? state().token->column() : 0; }
// Gives a copy, so the result outlives the lexer whose string table held it; a type without text
// gives an empty string.
std::string tokenValue() {
  LexerState& s = state();
  if (!s.token || !kestrun::hasText(s.token->type())) return "";
  const char* t = s.lexer->sharedStringTable()->text(s.token->value);
  return t ? t : "";
}
long tokenStart() { return state().start; }
long tokenEnd() { return state().end; }
bool tokenIsOpenComment() { return state().open; }
