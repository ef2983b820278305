/*
 * Turns the text of a source stream into tokens held in a TokenBuffer, one for each call of
 * nextToken. A call first replays buffered tokens that lie after current_, then settles what
 * pending_ holds back, and then scans new text: common bytes are handled through the kinds table,
 * the rest by lexFrom and the lexers under it. Both paths share pos_, line_, lineStart_,
 * pendingLines_ and inSelector_, so a step that works on a local pointer must store the position
 * before it calls another step. Counted lines wrap at 65536, and an escape token records the wrap
 * count. lineStart and directive hand back one character of lookahead through their reference
 * argument, which the caller must lex or unread.
 */
#include "kestrun/Lex.h"

#include "kestrun/MakeAlert.h"

#include <cctype>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>
#include <iostream>

namespace kestrun {

// A word's length and string-table hash, and for a word of at most 16
// bytes its block (see StringTable::lookupShort).
struct WordScan {
  size_t length;
  uint32_t hash;
  // For a word of more than 16 bytes these may hold its last block or nothing useful, so the
  // length must be tested before they are used.
  uint64_t lo = 0, hi = 0;
};

namespace {

// What the scanner does first with each byte. Anything it does not take on
// its own goes through the general step.
enum Kind : uint8_t { General, Blank, Newline, WordStart, Upper, Digit, Single, Operator, Slash, Quote, Colon, RParen };
// Built at compile time. A byte the constructor does not name keeps kind 0, which is General; that
// covers the NUL after the text, the backslash, "#", "@", "." and bytes from 128 up.
struct ByteKinds {
  uint8_t kind[256] = {};
  uint8_t single[256] = {};  // the token type of a one-byte token
  bool ident[256] = {};      // a word character
  // Indexed by the byte after an operator. It is wider than the real operators: "*-" is let
  // through too, and lexOperator then finds no longer operator and gives the "-" back.
  bool operatorGoesOn[256] = {};
  constexpr ByteKinds() {
    for (int c = 0; c < 256; ++c)
      ident[c] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '$';
    for (int c : {int(' '), int('\t'), 8, 11, 12, 13}) kind[c] = Blank;
    kind[int('\n')] = Newline;
    for (int c = 'a'; c <= 'z'; ++c) kind[c] = WordStart;
    for (int c = 'A'; c <= 'Z'; ++c) kind[c] = Upper;
    kind[int('_')] = kind[int('$')] = WordStart;
    for (int c = '0'; c <= '9'; ++c) kind[c] = Digit;
    const struct {
      char c;
      uint8_t type;
    } singles[] = {{'(', lparenOp},      {'[', lbracOp}, {']', rbracOp},  {'{', lcurlyPunc},  {'}', rcurlyPunc},
                   {'?', conditionalOp}, {',', commaOp}, {';', semiPunc}, {'~', complementOp}};
    for (const auto& e : singles) {
      kind[uint8_t(e.c)] = Single;
      single[uint8_t(e.c)] = e.type;
    }
    // An operator character is a token of its own unless one of these
    // follows it ("+=", "&&", "->", "<?" and the like).
    const struct {
      char c;
      uint8_t type;
    } operators[] = {{'!', notOp},         {'%', moduloOp},     {'&', bitwiseAndOp}, {'*', multiplyOp},
                     {'+', plusOp},        {'-', minusOp},      {'<', lessThanOp},   {'=', assignOp},
                     {'>', greaterThanOp}, {'^', bitwiseXOrOp}, {'|', bitwiseOrOp},  {'/', divideOp}};
    for (const auto& e : operators) {
      kind[uint8_t(e.c)] = Operator;
      single[uint8_t(e.c)] = e.type;
    }
    for (char c : {'=', '&', '+', '|', '<', '>', '-', '?'}) operatorGoesOn[uint8_t(c)] = true;
    // This must follow the operator loop, which marked "/" as an Operator. Only the kind is
    // replaced: the divideOp stored in single stays and serves when the slash turns out to be a
    // division.
    kind[int('/')] = Slash;
    kind[int('"')] = kind[int('\'')] = Quote;
    kind[int(':')] = Colon;
    kind[int(')')] = RParen;
  }
};
constexpr ByteKinds kinds;

// 16 bytes of ones, then 16 of zeros: the 16 bytes from 16 - k on keep
// the first k bytes of a block.
alignas(32) constexpr unsigned char firstBytes[32] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff,
                                                      0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
// The scan of a word from its first byte at p (a word character or "@",
// taken as it is). The text is read 16 bytes at a time, which its padding
// allows: a block holds the whole of most words, so that their end is
// found with no branch for each byte.
[[gnu::always_inline]] inline WordScan scanWord(const unsigned char* p) {
#if defined(__SSE2__)
  // Bytes of a range [lo, hi] are those that, moved so that lo is the
  // smallest signed byte, stay below the range's size from there.
  auto inRange = [](__m128i v, char lo, char hi) {
    // With lo 'a' (0x61) the amount added is 0x1f: 'a' becomes 0x80, the smallest signed byte, and
    // 'z' (0x7a) becomes 0x99. The limit is then 0x80 + 25 + 1 = 0x9a, so '{' (0x7b), which lands
    // on 0x9a, is out. One signed comparison thus tests both ends.
    const __m128i moved = _mm_add_epi8(v, _mm_set1_epi8(char(0x80 - lo)));
    return _mm_cmplt_epi8(moved, _mm_set1_epi8(char(0x80 + (hi - lo) + 1)));
  };
  auto wordBytes = [&](__m128i v) {
    // Setting bit 0x20 folds capitals onto small letters. The neighbours of the capitals stay out:
    // "@" (0x40) becomes 0x60 and "[" (0x5b) becomes 0x7b, both just outside 'a' to 'z'.
    const __m128i letter = inRange(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
    const __m128i other = _mm_or_si128(_mm_or_si128(inRange(v, '0', '9'), _mm_cmpeq_epi8(v, _mm_set1_epi8('_'))),
                                       _mm_cmpeq_epi8(v, _mm_set1_epi8('$')));
    return unsigned(_mm_movemask_epi8(_mm_or_si128(letter, other)));
  };
  auto lo = [](__m128i v) { return uint64_t(_mm_cvtsi128_si64(v)); };
  auto hi = [](__m128i v) { return uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(v, v))); };
  __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  // Without the forced bit a word that starts with "@" would have length 0, as "@" is not a word
  // byte.
  unsigned word = wordBytes(v) | 1;  // the first byte belongs to the word
  StringTable::HashBlocks h;
  size_t n = 0;
  // A whole block is the last one only if the next one begins with no
  // word byte.
  while (word == 0xffff) {
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + n + 16));
    const unsigned nextWord = wordBytes(next);
    // A word of exactly 16 bytes ends here with its own block in lo and hi. Were the loop to go on
    // instead, the last block would be empty and the short lookup would get zeros in place of the
    // word.
    if (!(nextWord & 1)) return {n + 16, h.last(lo(v), hi(v), n + 16), lo(v), hi(v)};
    h.add(lo(v), hi(v));
    v = next;
    word = nextWord;
    n += 16;
  }
  // The mask has at most 16 bits and is not 0xffff here, so its complement has a set bit for the
  // count to find. Bit 0 is set as well, by the forced bit or by the test in the loop, so k is
  // between 1 and 15.
  const unsigned k = unsigned(__builtin_ctz(~word));
  // For k = 3 the load starts at firstBytes + 13 and gives three bytes of ones and thirteen of
  // zeros. Clearing what follows the word makes equal words give equal blocks, whatever text comes
  // after them.
  const __m128i kept =
      _mm_and_si128(v, _mm_loadu_si128(reinterpret_cast<const __m128i*>(firstBytes + 16 - k)));
  const uint64_t keptLo = lo(kept), keptHi = hi(kept);
  return {n + k, h.last(keptLo, keptHi, n + k), keptLo, keptHi};
#else
  // Starts at 1 because the first byte is taken untested; it may be "@".
  size_t n = 1;
  while (kinds.ident[p[n]]) ++n;
  const std::string_view text(reinterpret_cast<const char*>(p), n);
  WordScan w{n, StringTable::hashPadded(text)};
  StringTable::copiedBlock(text, w.lo, w.hi);
  return w;
#endif
}

// c is a character or -1.
inline bool isIdentChar(int c) { return c >= 0 && kinds.ident[c]; }
inline bool isIdentStart(int c) { return isIdentChar(c) && !(c >= '0' && c <= '9'); }
inline bool isDigit(int c) { return c >= '0' && c <= '9'; }
// Leaves out "_" and "$", so a directive name or a number stops in front of them.
inline bool isAlnum(int c) { return isIdentChar(c) && c != '_' && c != '$'; }
inline bool isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

// Nothing is lexed here beyond the start of the first line, which start() handles last, once the
// buffer and the string table it needs exist.
Lex::Lex(ZRNamedStream stream, std::ostream* diag, std::shared_ptr<StringTable> strings, int language,
         unsigned firstLine)
    : stream_(std::move(stream)),
      diag_(diag ? diag : &std::cerr),
      // A table of its own is made for about one new text in 48 bytes, up
      // to a size that stays in the cache.
      strings_(strings ? std::move(strings)
                       : std::make_shared<StringTable>(std::min<size_t>(stream_.size() / 48, 16384))),
      reswords_(Resword::forLanguage(language)),
      data_(stream_.data()),
      size_(stream_.size()),
      firstLine_(firstLine),
      language_(language) {
  // A name that is not fixed is replaced by the string table's copy of it.
  if (!stream_.isFixedName()) stream_.setName(strings_->text(intern(stream_.name())));
  text_.reserve(256);
  // The bounds matter at both ends: a text of 50 bytes would ask for 116 and gets 200, while the
  // upper limit keeps the size within what the cast to uint32_t can hold.
  const size_t blockSize = std::max<size_t>(200, std::min<size_t>(2 * size_ + 16, 0x7fffffff));
  buffer_ = std::make_unique<TokenBuffer>(uint32_t(blockSize), strings_.get());
  start();
}

Lex::~Lex() = default;

// data_ and size_ are copies of what the stream holds and must be fetched again once it gives up
// the text. Offsets into the old text mean nothing then, so both go to 0; the line count and the
// buffered tokens are left alone.
void Lex::releaseText() {
  stream_.releaseText();
  data_ = stream_.data();
  size_ = stream_.size();
  pos_ = lineStart_ = 0;
}

void Lex::setTokensKept(bool f) {
  if (f == tokensKept()) return;
  // The buffer can be swapped only while current_ is null, since current_ points into it and would
  // dangle. After the first token has been read, or when tokens are to be kept again, the existing
  // buffer just changes its mode.
  if (f || current_) {
    buffer_->setWindowed(!f);
    return;
  }
  // The first block and two newest ones of this size make the window.
  constexpr uint32_t WindowBlock = 16 * 1024;
  auto window = std::make_unique<TokenBuffer>(WindowBlock, strings_.get());
  window->setWindowed(true);
  window->append(*buffer_);  // what the first line made
  buffer_ = std::move(window);
}

// Handles the first line's start, which has no newline before it to trigger the work. A directive
// there goes into the buffer at once; its token need not be returned, because nextToken finds it
// as one not yet replayed.
void Lex::start() {
  pos_ = 0;
  // One less than the first line's number, as lineStart adds 1.
  line_ = firstLine_ - 1;
  wraps_ = 0;
  pendingLines_ = 0;
  pending_ = 0;
  int c;
  Token* t = lineStart(c);
  if (t) {
    // The escape has to precede the directive's token in the buffer, so the directive is put off
    // until the next call.
    if (c == '#') pending_ |= PendingDirective;
  } else if (c == '#') {
    directive(c);
  }
  ungetc(c);
}

// Copies the shared table on the first change, so that other users of the table for this language
// do not see the change. Lookups go through reswords_, which is therefore pointed at the copy.
Resword& Lex::ownReswords() {
  if (!ownReswords_) {
    ownReswords_ = std::make_shared<Resword>(*reswords_);
    reswords_ = ownReswords_;
  }
  return *ownReswords_;
}

// Affects words lexed from now on; tokens already in the buffer keep the type they got.
void Lex::setLang(int language) {
  language_ = language;
  ownReswords().applyLanguage(language);
}

// Works in one direction: passing false leaves the words as they are and does not reserve them
// again.
void Lex::setNoAsm(bool flag) {
  if (!flag) return;
  for (const char* w : {"asm", "typeof", "inline"}) ownReswords().unreserve_word(w);
}

void Lex::setTraditional(bool flag) {
  if (!flag) return;
  for (const char* w : {"const", "volatile", "typeof", "signed", "inline"}) ownReswords().unreserve_word(w);
}

const char* Lex::name() {
  // UINT32_MAX means that no line marker has given a file name since the start or the last rewind
  // to the text.
  if (markerName_ != UINT32_MAX) return strings_->text(markerName_);
  return stream_.name();
}

// A negative offset is reported as 0, so 0 does not tell the first position from a token that has
// none.
unsigned Lex::tokenPosition(const Token* t) {
  int64_t off = buffer_->token2offset(t);
  return off < 0 ? 0 : unsigned(off);
}

Token* Lex::makeText(unsigned type, unsigned column, std::string_view text) {
  Token t{Token::makeWord(type, line_, column), intern(text)};
  return buffer_->addLargeToken(t);
}

Token* Lex::makeEscape() {
  Token t{Token::makeWord(line, line_, wraps_ & 0xff), 0};
  return buffer_->addEscapeToken(t);
}

// Counts a newline met inside a comment or literal; pos_ must already be just past it. The token
// around it is not finished yet, so an escape that falls due is flagged for a later call and not
// put into the buffer here.
void Lex::newlineInside() {
  ++line_;
  lineStart_ = pos_;
  if (line_ > 65535) {
    ++wraps_;
    line_ -= 65536;
    pending_ |= PendingEscape;
  }
}

// Expects pos_ just past a newline. Skips the indentation, so that an indented "#" is still seen
// as the first character of its line, and leaves that character in c, already read. Returns the
// escape token when the line count wrapped, and null otherwise.
Token* Lex::lineStart(int& c) {
  lineStart_ = pos_;
  // Spliced newlines are added only here, so the tokens of a spliced line all keep the number of
  // its first line. After a line with two splices the count goes up by 3.
  line_ += 1 + pendingLines_;
  pendingLines_ = 0;
  Token* escape = nullptr;
  if (line_ > 65535) {
    ++wraps_;
    line_ -= 65536;
    escape = makeEscape();
  }
  while (data_[pos_] == ' ' || data_[pos_] == '\t') ++pos_;
  c = getc();
  return escape;
}

// The steps below that nextToken calls set the current token themselves,
// so that nextToken can end in a plain jump to them.

[[gnu::noinline]] Token* Lex::replayNext() {
  // A null current_ stands for the place before the first token.
  return current_ = current_ ? buffer_->nextToken(current_) : buffer_->firstToken();
}

[[gnu::noinline]] Token* Lex::nextPending() {
  // One call returns one token, so the escape goes out alone, and a directive flagged along with
  // it stays flagged for the next call.
  if (pending_ & PendingEscape) {
    pending_ &= uint8_t(~PendingEscape);
    return current_ = makeEscape();
  }
  int c = getc();
  pending_ &= uint8_t(~PendingDirective);
  if (c == '#') {
    // When the directive makes no token, c has become the first character it did not take, and
    // lexing goes on from there.
    if (Token* t = directive(c)) {
      ungetc(c);
      return current_ = t;
    }
  }
  return current_ = lexFrom(c);
}

[[gnu::noinline]] Token* Lex::generalStep() { return current_ = lexFrom(getc()); }

inline Token* Lex::operatorStep(int c, unsigned col) { return current_ = lexOperator(c, col); }

inline Token* Lex::quotedStep(int quote, unsigned col) {
  return current_ = quote == '"' ? lexQuoted('"', stringConstant, col) : lexQuoted('\'', charConstant, col);
}

// The directive whose "#" was just read; null when it made no token, and
// reading goes on from where it stopped.
inline Token* Lex::directiveStep() {
  int d = '#';
  Token* t = directive(d);
  ungetc(d);
  return t ? current_ = t : nullptr;
}

// The comment whose opening was just read; null when it made no token.
inline Token* Lex::commentStep(bool block, unsigned col) {
  // A comment that is kept comes before an escape raised inside it, and the escape waits for the
  // next call. A dropped comment leaves the escape as the only token, so it is returned at once.
  if (Token* t = block ? blockComment(col) : lineComment(col)) return current_ = t;
  if (pending_ & PendingEscape) {
    pending_ &= uint8_t(~PendingEscape);
    return current_ = makeEscape();
  }
  return nullptr;
}

// The common tokens straight from the text, with the read position kept
// in a local: blanks, line starts, words, plain integers and most
// punctuators. Everything else goes to the general step with the position
// stored back first.
Token* Lex::nextToken() {
  // After peekToken, prevToken or a rewind of standard input, current_ is behind the newest token.
  // Those tokens must be handed out again before new text is read, or they would be lost to the
  // caller.
  if (current_ != buffer_->lastToken()) [[unlikely]]
    return replayNext();
  if (pending_) [[unlikely]]
    return nextPending();
  for (;;) {
    // Loaded anew on each round, because a directive or comment step moves pos_ behind the local
    // pointer's back.
    const unsigned char* const base = reinterpret_cast<const unsigned char*>(data_);
    const unsigned char* p = base + pos_;
    for (;;) {
      const unsigned char c = *p;
      switch (kinds.kind[c]) {
        case Blank:
          // A run of blanks at once (the NUL after the text stops it).
          ++p;
          while (*p == ' ' || *p == '\t') ++p;
          continue;
        case Newline:
          // Leaving the switch stores the position at the newline itself, so lexFrom reads it
          // again and does the counting. With line_ at 65535 and no splices the next line would be
          // 65536, which takes this way.
          if (line_ + 1 + pendingLines_ > 65535) break;  // the general step makes the line escape
          ++p;
          lineStart_ = size_t(p - base);
          line_ += 1 + pendingLines_;
          pendingLines_ = 0;
          while (*p == ' ' || *p == '\t') ++p;
          if (*p != '#') continue;
          // directive expects its "#" to have been read, so the position goes one past it.
          pos_ = size_t(p - base) + 1;
          if (Token* t = directiveStep()) return t;
          goto reread;
        case Upper:
          if (c == 'L' && (p[1] == '"' || p[1] == '\'')) break;  // a wide constant
          [[fallthrough]];
        case WordStart: {
          const WordScan w = scanWord(p);
          // The position is stored before word() is called, while the column comes from the word's
          // first byte. Columns start at 1: a word at offset 40 on a line that starts at 40 is in
          // column 1.
          pos_ = size_t(p - base) + w.length;
          const std::string_view text(reinterpret_cast<const char*>(p), w.length);
          return current_ = word(c, unsigned(size_t(p - base) + 1 - lineStart_), text, w);
        }
        case Digit: return integerStep(p);
        case Single:
          ++p;
          pos_ = size_t(p - base);
          return current_ = makeSmall(kinds.single[c], unsigned(pos_ - lineStart_));
        case RParen:
          ++p;
          pos_ = size_t(p - base);
          // The closing parenthesis ends the stretch that selectorKey opened, after which "::" is
          // one scope operator again.
          inSelector_ = false;
          return current_ = makeSmall(rparenOp, unsigned(pos_ - lineStart_));
        case Colon: {
          ++p;
          const unsigned col = unsigned(size_t(p - base) - lineStart_);
          // Within a selector, as in "@selector(a::)", each colon stands for an argument of its
          // own and the two must not be joined.
          const bool scope = *p == ':' && !inSelector_;
          if (scope) ++p;
          pos_ = size_t(p - base);
          return current_ = makeSmall(scope ? scopeOp : colonPunc, col);
        }
        case Quote:
          ++p;
          pos_ = size_t(p - base);
          return quotedStep(c, unsigned(pos_ - lineStart_));
        case Slash:
          if (!disableComments_ && (p[1] == '*' || p[1] == '/')) {
            const unsigned col = unsigned(size_t(p - base) + 1 - lineStart_);
            pos_ = size_t(p - base) + 2;
            if (Token* t = commentStep(p[1] == '*', col)) return t;
            goto reread;
          }
          [[fallthrough]];  // a division
        case Operator:
          ++p;
          pos_ = size_t(p - base);
          // The common lone operator ends here without a call. The column is right after the
          // increment: pos_ is one past the operator, which makes the difference count from 1.
          if (!kinds.operatorGoesOn[*p]) return current_ = makeSmall(kinds.single[c], unsigned(pos_ - lineStart_));
          return operatorStep(c, unsigned(pos_ - lineStart_));
        case General: break;
        default: __builtin_unreachable();  // the table holds kinds only
      }
      pos_ = size_t(p - base);
      return generalStep();
    }
  reread:;
  }
}

// A plain integer: decimal, octal or hexadecimal digits few enough that its
// value cannot be out of range, then at most one "u" and two "l"s. Anything
// else, and anything that would be reported, is left to the general step
// (lexNumber).
inline Token* Lex::integerStep(const unsigned char* start) {
  const unsigned char* const base = reinterpret_cast<const unsigned char*>(data_);
  const unsigned char* p = start + 1;
  bool plain = true;
  if (*start != '0') {
    while (isDigit(*p)) ++p;
    // Nine decimal digits give at most 999999999, which fits in 32 bits; some ten-digit numbers do
    // not, so those go to lexNumber for its range check.
    plain = p - start <= 9;
  } else if (*p == 'x' || *p == 'X') {
    const unsigned char* const first = ++p;
    while (isDigit(*p) || ((*p | 0x20) >= 'a' && (*p | 0x20) <= 'f')) ++p;
    // Eight hexadecimal digits fill exactly 32 bits. The first test refuses "0x" with nothing
    // after it, which lexNumber warns about.
    plain = p > first && p - first <= 8;
  } else {
    while (*p >= '0' && *p <= '7') ++p;
    // The count includes the leading 0, so at most ten octal digits follow it, which is 30 bits.
    plain = p - start <= 11;
  }
  // What the digits stopped at must end the number or begin its suffix.
  if (*p == '.' || (isAlnum(*p) && *p != 'u' && *p != 'U' && *p != 'l' && *p != 'L')) plain = false;
  int us = 0, ls = 0;
  while (plain && isAlnum(*p)) {
    if (*p == 'u' || *p == 'U') {
      if (us++) plain = false;
    } else if (*p == 'l' || *p == 'L') {
      ++ls;
      // These are the cases lexNumber reports: a third "l" is an error, and a second one draws a
      // warning when pedantic_ is set.
      if (ls == 3 || (ls == 2 && pedantic_)) plain = false;
    } else {
      plain = false;
    }
    ++p;
  }
  if (!plain) {
    // Goes back to the first digit, so that lexNumber sees the whole number and nothing is taken
    // twice.
    pos_ = size_t(start - base);
    return generalStep();
  }
  pos_ = size_t(p - base);
  const std::string_view text(reinterpret_cast<const char*>(start), size_t(p - start));
  // At most 14 bytes: one block.
  uint64_t lo, hi;
  StringTable::paddedBlock(text, lo, hi);
  const uint32_t value = strings_->lookupShort(text, StringTable::HashBlocks{}.last(lo, hi, text.size()), lo, hi);
  return current_ = buffer_->addLargeToken(
             Token{Token::makeWord(intConstant, line_, unsigned(size_t(start - base) + 1 - lineStart_)), value});
}

// The general step, from a character already read.
Token* Lex::lexFrom(int c) {
  for (;;) {
    switch (c) {
      case ' ':
      case '\t':
      case 8:
      case 11:
      case 12:
      case 13:
        // A run of blanks at once (the NUL after the text stops it).
        while (data_[pos_] == ' ' || data_[pos_] == '\t') ++pos_;
        c = getc();
        continue;
      case '\n': {
        Token* t = lineStart(c);
        if (t) {
          // The "#" is unread below and the flag tells the next call that it starts a line;
          // without the flag it would become a plain sharpOp.
          if (c == '#') pending_ |= PendingDirective;
          ungetc(c);
          return t;
        }
        if (c == '#') {
          if (Token* d = directive(c)) {
            ungetc(c);
            return d;
          }
        }
        continue;
      }
      case '\\': {
        int d = getc();
        if (d == '\n') {
          ++pendingLines_;
          // The two bytes of the splice are taken out of the column count. For "ab", a splice and
          // "cd", the "c" is at offset 4, and with the line start moved from 0 to 2 it gets column
          // 3, as if the text were joined.
          lineStart_ += 2;
          c = getc();
          continue;
        }
        // An escaped "#" becomes an identifier with the text "#", so it cannot be taken for a
        // directive or a sharp operator.
        if (d == '#') return makeText(identifier, columnOfLast(), "#");
        error("stray '\\' in program");
        // The character after the stray backslash is lexed as usual, so one bad byte costs one
        // error and no more text.
        c = d;
        continue;
      }
      case '/':
        if (!disableComments_) {
          const unsigned col = columnOfLast();
          int d = getc();
          if (d == '*' || d == '/') {
            Token* t = d == '*' ? blockComment(col) : lineComment(col);
            if (t) return t;
            c = getc();
            if (pending_ & PendingEscape) {
              ungetc(c);
              pending_ &= uint8_t(~PendingEscape);
              return makeEscape();
            }
            continue;
          }
          ungetc(d);
        }
        [[fallthrough]];
      default:
        // Words are most of a text: straight to their own step ("L" may
        // begin a wide constant).
        if (c != 'L' && isIdentStart(c)) return lexWord(c, columnOfLast());
        return lexToken(c);
    }
  }
}

// The token stays in the buffer, and with current_ put back the next nextToken replays it. Scanner
// state such as line_ and inSelector_ has already moved on past it, though.
Token* Lex::peekToken() {
  Token* saved = current_;
  Token* t = nextToken();
  current_ = saved;
  return t;
}

// Stepping back from the first token returns null and leaves current_ before the start; a further
// step back also returns null and changes nothing.
Token* Lex::prevToken() {
  if (!current_) return nullptr;
  current_ = current_ == buffer_->firstToken() ? nullptr : buffer_->prevToken(current_);
  return current_;
}

void Lex::rewind() {
  current_ = nullptr;
  // Standard input is replayed from its tokens. For other streams the code below empties the way
  // for a fresh scan and drops the state that earlier text had set, since start() does not reset
  // markerName_ or inSelector_.
  if (stream_.name() == ZRNamedStream::Stdin) return;  // replayed from the buffer
  buffer_->rewind(nullptr);
  markerName_ = UINT32_MAX;
  inSelector_ = false;
  start();
}

// On entry c is the "#", already read. On return c is the first character not taken, and null
// means that the directive was used up without a token, as a bare line number or an unknown name
// is.
Token* Lex::directive(int& c) {
  const unsigned col = columnOfLast();
  do c = getc();
  while (c == ' ' || c == '\t');
  if (isLetter(c)) {
    // The first letter is already in c, so the name starts one before pos_.
    const size_t start = pos_ - 1;
    // The NUL after the text ends the name.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(data_) + pos_;
    while (isAlnum(*p)) ++p;
    pos_ = size_t(reinterpret_cast<const char*>(p) - data_);
    std::string_view word(data_ + start, pos_ - start);
    c = getc();
    static constexpr struct {
      std::string_view w;
      unsigned t;
    } directives[] = {{"define", CPPdefine}, {"undef", CPPundef},       {"if", CPPif},
                      {"ifdef", CPPifdef},   {"ifndef", CPPifndef},     {"else", CPPelse},
                      {"elif", CPPelif},     {"endif", CPPendif},       {"include", CPPinclude},
                      {"import", CPPimport}, {"error", kestrun::error}, {"warning", kestrun::warning},
                      {"pragma", pragma}};
    // "include_next": the word stops at the underscore.
    if (word == "include" && c == '_' && size_ - pos_ >= 4 && std::string_view(data_ + pos_, 4) == "next" &&
        (size_ - pos_ == 4 || !isIdentChar(static_cast<unsigned char>(data_[pos_ + 4])))) {
      // The "_" is already in c and pos_ stands on "next". The test above has made sure that no
      // word character follows, so "include_nextly" is not taken for this directive.
      pos_ += 4;
      c = getc();
      return make(CPPinclude_next, col);
    }
    for (const auto& d : directives)
      if (word.size() == d.w.size() && StringTable::sameBytes(word.data(), d.w.data(), word.size()))
        return makeSmall(d.t, col);
    if (word == "line") return lineMarker(c, col);
    error("undefined or invalid # directive");
    // c may be the newline that ends the directive. Unreading it first keeps skipRestOfLine from
    // running on into the line after.
    ungetc(c);
    skipRestOfLine();
    c = getc();
    return nullptr;
  }
  if (isDigit(c)) return lineMarker(c, col);
  if (c == '#') {
    c = getc();
    return make(sharpSharpOp, col);
  }
  // A "#" that starts a line but no known form gets this type, while one in the middle of a line
  // gets sharpOp in lexToken.
  return make(sharpPunc, col);
}

Token* Lex::lineMarker(int& c, unsigned col) {
  auto skipBlanks = [&] {
    while (c == ' ' || c == '\t') c = getc();
  };
  skipBlanks();
  if (c == '\n') return nullptr;
  uint32_t number = 0;
  while (isDigit(c)) {
    number = number * 10 + uint32_t(c - '0');
    c = getc();
  }
  skipBlanks();
  if (c == '\n' || c == -1) {
    line_ = number - 1;
    wraps_ = 0;
    return nullptr;
  }
  if (c != '"') {
    error("bad string constant");
    ungetc(c);
    skipRestOfLine();
    c = getc();
    return nullptr;
  }
  // The name is taken up to the next quote exactly as written; backslashes in it are not
  // interpreted.
  const size_t start = pos_;
  while (pos_ < size_ && data_[pos_] != '"') ++pos_;
  const uint32_t file = intern(std::string_view(data_ + start, pos_ - start));
  if (pos_ < size_) ++pos_;
  line_ = number - 1;
  wraps_ = 0;
  c = getc();
  skipBlanks();
  Token t{Token::makeWord(fileLine, line_, col), file};
  if (c == '\n' || c == -1) {
    markerName_ = file;
    return buffer_->addLargeToken(t);
  }
  uint32_t flag = 0;
  while (isDigit(c)) {
    flag = flag * 10 + uint32_t(c - '0');
    c = getc();
  }
  // Flag 1, as in a marker ending in "a.h" 1, gives fileStart; whatever else follows the name
  // gives fileEnd. Further flags are skipped with the rest of the line. Unlike a marker without a
  // flag, this one leaves markerName_ as it was.
  t.setType(flag == 1 ? fileStart : fileEnd);
  ungetc(c);
  skipRestOfLine();
  c = getc();
  return buffer_->addLargeToken(t);
}

Token* Lex::lexWord(int c, unsigned col) {
  const size_t start = pos_ - 1;
  const WordScan w = scanWord(reinterpret_cast<const unsigned char*>(data_) + start);
  pos_ = start + w.length;
  return word(c, col, std::string_view(data_ + start, w.length), w);
}

// The token of a word whose first character is c.
[[gnu::always_inline]] inline Token* Lex::word(int c, unsigned col, std::string_view text, const WordScan& w) {
  // Up to 16 bytes the block from the scan stands for the word, and both lookups can use it
  // without reading the text again.
  const bool isShort = text.size() <= 16;
  // Every reserved word begins with a lower-case letter, "_" or "@".
  if (!(c >= 'A' && c <= 'Z') && text.size() <= 20) {
    bool ownSpelling = true;
    const unsigned type = isShort ? reswords_->reserved_word(text, w.hash, w.lo, w.hi, ownSpelling)
                                  : reswords_->reserved_word(text, w.hash, ownSpelling);
    // A keyword's token carries no text. When spellings are to be kept, a word that matched under
    // a spelling not its own is therefore made an identifier, whose handle preserves what was
    // written.
    if (type != identifier && !(keywordSpellingKept_ && !ownSpelling)) {
      if (type == selectorKey) inSelector_ = true;
      return makeSmall(type, col);
    }
  }
  const uint32_t value =
      isShort ? strings_->lookupShort(text, w.hash, w.lo, w.hi) : strings_->lookupPadded(text, w.hash);
  return buffer_->addLargeToken(Token{Token::makeWord(identifier, line_, col), value});
}

Token* Lex::lexToken(int c) {
  const unsigned col = columnOfLast();
  if (c == -1) return make(eos, col + 1);
  if (c == 'L' || c == '@') {
    int d = getc();
    if (d == '"') return lexQuoted('"', c == 'L' ? wideStringConstant : stringObject, col);
    if (d == '\'' && c == 'L') return lexQuoted('\'', wideCharConstant, col);
    // Not a literal after all: the character is given back, and the "L" or "@" starts a word
    // below.
    ungetc(d);
  }
  if (isIdentStart(c) || c == '@') return lexWord(c, col);
  if (isDigit(c) || c == '.') return lexNumber(c, col);
  switch (c) {
    case '\'': return lexQuoted('\'', charConstant, col);
    case '"': return lexQuoted('"', stringConstant, col);
    case '(': return make(lparenOp, col);
    case ')': inSelector_ = false; return make(rparenOp, col);
    case '[': return make(lbracOp, col);
    case ']': return make(rbracOp, col);
    case '{': return make(lcurlyPunc, col);
    case '}': return make(rcurlyPunc, col);
    case '?': return make(conditionalOp, col);
    case ',': return make(commaOp, col);
    case ';': return make(semiPunc, col);
    case '~': return make(complementOp, col);
    case ':': {
      int d = getc();
      if (d == ':' && !inSelector_) return make(scopeOp, col);
      ungetc(d);
      return make(colonPunc, col);
    }
    case '#': {
      int d = getc();
      if (d == '#') return make(sharpSharpOp, col);
      ungetc(d);
      return make(sharpOp, col);
    }
    case '!':
    case '%':
    case '&':
    case '*':
    case '+':
    case '-':
    case '/':
    case '<':
    case '=':
    case '>':
    case '^':
    case '|': return lexOperator(c, col);
    // Takes the one character as a token without a message, so the scan moves on and the parser
    // decides what to make of it.
    default: return make(unknown, col);
  }
}

// Takes the longest operator that starts with c, trying "=" first, then a doubled character, then
// "->", "<?" and ">?". A character that does not fit is unread, so "<<x" gives shiftLeftOp and
// leaves the "x".
Token* Lex::lexOperator(int c, unsigned col) {
  int d = getc();
  if (d == '=') {
    switch (c) {
      case '!': return make(notEqualOp, col);
      case '%': return make(moduloAssignOp, col);
      case '&': return make(bitwiseAndAssignOp, col);
      case '*': return make(multiplyAssignOp, col);
      case '+': return make(plusAssignOp, col);
      case '-': return make(minusAssignOp, col);
      case '/': return make(divideAssignOp, col);
      case '<': return make(lessThanOrEqualOp, col);
      case '=': return make(equalOp, col);
      case '>': return make(greaterThanOrEqualOp, col);
      case '^': return make(bitwiseXOrAssignOp, col);
      case '|': return make(bitwiseOrAssignOp, col);
    }
  }
  if (d == c) {
    switch (c) {
      case '-': return make(decrementOp, col);
      case '&': return make(logicalAndOp, col);
      case '+': return make(incrementOp, col);
      case '|': return make(logicalOrOp, col);
      case '<':
      case '>': {
        int e = getc();
        if (e == '=') return make(c == '<' ? shiftLeftAssignOp : shiftRightAssignOp, col);
        ungetc(e);
        return make(c == '<' ? shiftLeftOp : shiftRightOp, col);
      }
      default: break;  // a repeated ! % * / ^ is two operators
    }
  }
  if (c == '-' && d == '>') return make(arrowOp, col);
  if ((c == '<' || c == '>') && d == '?') {
    int e = getc();
    if (e == '=') return make(c == '<' ? minEqOp : maxEqOp, col);
    ungetc(e);
    return make(c == '<' ? minOp : maxOp, col);
  }
  ungetc(d);
  switch (c) {
    case '!': return make(notOp, col);
    case '%': return make(moduloOp, col);
    case '&': return make(bitwiseAndOp, col);
    case '*': return make(multiplyOp, col);
    case '+': return make(plusOp, col);
    case '-': return make(minusOp, col);
    case '/': return make(divideOp, col);
    case '<': return make(lessThanOp, col);
    case '=': return make(assignOp, col);
    case '>': return make(greaterThanOp, col);
    case '^': return make(bitwiseXOrOp, col);
    default: return make(bitwiseOrOp, col);
  }
}

Token* Lex::lexNumber(int c, unsigned col) {
  const size_t start = pos_ - 1;
  int radix = 10;
  bool isFloat = false, sawExp = false, overflow = false;
  int digits = 0, maxDigit = 0;
  uint64_t value = 0;
  auto warn = [&](const char* m) {
    if (!assembler_) warning(m);
  };
  // The overflow flag stays set once raised, since value has wrapped by then and may look small
  // again.
  auto accumulate = [&](int dv) {
    if (dv > maxDigit) maxDigit = dv;
    ++digits;
    uint64_t v;
    if (__builtin_mul_overflow(value, uint64_t(radix), &v) || __builtin_add_overflow(v, uint64_t(dv), &v))
      overflow = true;
    value = v;
  };
  if (c == '.') {
    int d = getc();
    if (!isDigit(d)) {
      if (d == '.') {
        int e = getc();
        if (e == '.') return make(ellipsisPunc, col);
        ungetc(e);
      }
      // In "..x" two characters have been read ahead, and they are given back in reverse order so
      // that the second point is lexed next.
      ungetc(d);
      return make(dotOp, col);
    }
    isFloat = true;
    c = d;
  } else if (c == '0') {
    c = getc();
    if (c == 'x' || c == 'X') {
      radix = 16;
      c = getc();
    } else {
      radix = 8;
      // The leading 0 counts as a digit, so a plain "0" is not reported as having none. The
      // hexadecimal branch does not count it, so "0x" alone is.
      ++digits;
    }
  } else {
    accumulate(c - '0');
    c = getc();
  }
  for (;;) {
    if (c == '.') {
      if (radix == 16) warn("floating constant may not be in radix 16");
      if (isFloat)
        warn("malformed floating constant");
      else
        isFloat = true;
      // What looked octal is decimal once a point appears: "09.5" sets the radix to 8 and then
      // back to 10, and its 9 passes the digit check below.
      radix = 10;
      c = getc();
      continue;
    }
    // An "f" ends the number only after a point has been seen. Before that it is a digit in
    // "0xff", and in a decimal number it is reported as a nondigit.
    if (!isAlnum(c) || c == 'l' || c == 'L' || c == 'u' || c == 'U' || (isFloat && (c == 'f' || c == 'F'))) break;
    int dv;
    if (isDigit(c)) {
      dv = c - '0';
    } else if (radix == 16) {
      // A letter past "f" gives 16 or more, for example 16 for "g", and is then reported by the
      // check of maxDigit against the radix.
      dv = std::tolower(c) - 'a' + 10;
    } else if (c == 'e' || c == 'E') {
      // Reached only when the radix is not 16, so "0x1e5" stays an integer while "1e5" becomes a
      // floating constant without a point.
      sawExp = true;
      break;
    } else {
      warn("nondigits in number and not hexadecimal");
      dv = 0;
    }
    accumulate(dv);
    c = getc();
  }
  if (digits == 0) warn("numeric constant with no digits");
  if (maxDigit >= radix) warn("numeric constant contains digits beyond the radix");
  auto takeGarbage = [&] {
    warn("garbage at end of number");
    while (isAlnum(c)) c = getc();
  };
  unsigned type;
  if (!isFloat && !sawExp) {
    int us = 0, ls = 0;
    while (isAlnum(c)) {
      if (c == 'u' || c == 'U') {
        if (us++) error("two `u's in integer constant");
      } else if (c == 'l' || c == 'L') {
        ++ls;
        if (ls == 2 && pedantic_) warning("ANSI C forbids long long integer constants");
        if (ls == 3) error("three `l's in integer constant");
      } else {
        takeGarbage();
        break;
      }
      c = getc();
    }
    // A constant with fewer than two "l"s is held to 32 bits: 4294967295 passes, 4294967296 is
    // warned about, and the same number with "ll" is not.
    if (ls < 2 && (overflow || value > 0xffffffffu)) warning("integer constant out of range");
    type = intConstant;
  } else {
    if (sawExp) {
      c = getc();
      if (c == '+' || c == '-') c = getc();
      int expDigits = 0;
      while (isDigit(c)) {
        ++expDigits;
        c = getc();
      }
      if (!expDigits) warn("floating constant exponent has no digits");
    }
    int fs = 0, ls = 0;
    while (isAlnum(c)) {
      if (c == 'f' || c == 'F') {
        if (fs++) error("two `f's in floating constant");
      } else if (c == 'l' || c == 'L') {
        if (ls++) error("two `l's in floating constant");
      } else {
        takeGarbage();
        break;
      }
      c = getc();
    }
    type = floatConstant;
  }
  ungetc(c);
  // The token holds the number as it was spelled, suffix included. The value computed above serves
  // the range check and goes no further.
  return makeText(type, col, std::string_view(data_ + start, pos_ - start));
}

// The opening quote has been read. The token's text leaves out both quotes and keeps escapes
// undecoded, as a backslash and the character after it.
Token* Lex::lexQuoted(int quote, unsigned type, unsigned col) {
  text_.clear();
  bool warnedNewline = false;
  for (;;) {
    // Copy the plain run in one go.
    size_t runStart = pos_;
    while (pos_ < size_) {
      const char ch = data_[pos_];
      if (ch == quote || ch == '\\' || ch == '\n') break;
      ++pos_;
    }
    text_.append(data_ + runStart, pos_ - runStart);
    int ch = getc();
    if (ch == -1) {
      // The token is still made from the text gathered so far, so the parser gets a literal in its
      // place.
      error(quote == '\'' ? "unterminated character constant" : "unterminated string constant");
      break;
    }
    if (ch == quote) {
      if (quote == '\'' && text_.empty() && !assembler_) warning("empty character constant");
      break;
    }
    if (ch == '\\') {
      int d = getc();
      if (d == '\n') {
        ++pendingLines_;
        lineStart_ += 2;
        continue;
      }
      text_ += '\\';
      // Both characters of an escape are copied together, so an escaped quote is not seen by the
      // test that ends the literal.
      if (d != -1) text_ += char(d);
      continue;
    }
    // A raw newline.
    if (!warnedNewline) {
      // One warning covers the whole literal, however many lines it runs over.
      warning(quote == '\'' ? "ANSI C forbids newline in character constant"
                            : "ANSI C forbids newline in string constant");
      warnedNewline = true;
    }
    text_ += '\n';
    newlineInside();
  }
  return makeText(type, col, text_);
}

Token* Lex::blockComment(unsigned col) {
  // Saved because newlineInside moves line_ on; a kept comment is reported at the line where it
  // opened.
  const uint32_t startLine = line_;
  const size_t runStart = pos_;
  const char* const end = data_ + size_;
  const char* p = data_ + pos_;
  bool closed = false;
  // Jump from one byte that matters to the next: "*" may close the
  // comment, a newline is counted (or is a splice after a backslash).
  for (;;) {
    const char* hit = nullptr;
#if defined(__SSE2__)
    const __m128i stars = _mm_set1_epi8('*'), newlines = _mm_set1_epi8('\n');
    // Blocks are loaded only while 16 bytes are left before the end. The byte loop below handles
    // the shorter rest.
    for (; end - p >= 16; p += 16) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
      const unsigned m =
          unsigned(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, stars), _mm_cmpeq_epi8(v, newlines))));
      if (m) {
        hit = p + __builtin_ctz(m);
        break;
      }
    }
#endif
    if (!hit) {
      while (p < end && *p != '*' && *p != '\n') ++p;
      if (p == end) break;
      hit = p;
    }
    p = hit + 1;
    if (*hit == '*') {
      if (p < end && *p == '/') {
        ++p;
        closed = true;
        break;
      }
      continue;
    }
    // newlineInside takes pos_ as the start of the new line, so the local pointer is stored first.
    pos_ = size_t(p - data_);
    // The first test keeps the look back within the comment's own text, when a newline directly
    // follows the opening.
    if (hit > data_ + runStart && hit[-1] == '\\') {
      ++pendingLines_;
      lineStart_ += 2;
    } else {
      newlineInside();
    }
  }
  pos_ = size_t(p - data_);
  const size_t textEnd = closed ? pos_ - 2 : pos_;
  if (!closed) error("unterminated comment");
  // Even a dropped comment has by now counted its lines and reported a missing end.
  if (!keepComments_) return nullptr;
  text_.assign(data_ + runStart, textEnd - runStart);
  // The text begins after the two characters of the opening, hence col + 2.
  Token t{Token::makeWord(ansiComment, startLine, col + 2), intern(text_)};
  return buffer_->addLargeToken(t);
}

Token* Lex::lineComment(unsigned col) {
  const size_t start = pos_;
  const void* nl = std::memchr(data_ + pos_, '\n', size_ - pos_);
  // Stops in front of the newline, which the main scan must still see to count the line and look
  // for a directive.
  pos_ = nl ? size_t(static_cast<const char*>(nl) - data_) : size_;
  if (!keepComments_) return nullptr;
  Token t{Token::makeWord(objcComment, line_, col + 2), intern(std::string_view(data_ + start, pos_ - start))};
  return buffer_->addLargeToken(t);
}

// Looks ahead in the raw text from pos_ and moves nothing. The answer is about the line being
// scanned, which is current_'s line only when no buffered tokens are left to replay.
bool Lex::restOfLineIsBlank() const {
  // A pending escape or directive still has a token to give or text to handle, so the line is not
  // finished.
  if (pending_) return false;
  size_t p = pos_;
  while (p < size_) {
    const char c = data_[p];
    if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++p;
    } else if (c == '\n') {
      return true;
    } else if (c == '/' && p + 1 < size_ && data_[p + 1] == '/' && !disableComments_) {
      return true;
    } else if (c == '/' && p + 1 < size_ && data_[p + 1] == '*' && !disableComments_ && !keepComments_) {
      p += 2;
      while (p + 1 < size_ && !(data_[p] == '*' && data_[p + 1] == '/')) {
        if (data_[p] == '\n') return false;  // a comment running on: let the lexer count its lines
        ++p;
      }
      if (p + 1 >= size_) return false;
      p += 2;
    } else {
      return false;
    }
  }
  return true;
}

// The newline added here is not taken from the text: scanRestOfLine stops in front of the real
// one, and the next scan counts it.
std::string Lex::getRestOfLine() {
  std::string out;
  scanRestOfLine(&out);
  out += '\n';
  return out;
}

void Lex::skipRestOfLine() { scanRestOfLine(nullptr); }

// Collects the line into out, or passes over it when out is null. Spliced lines are joined, and
// their newlines are held in pendingLines_ until the line really ends.
void Lex::scanRestOfLine(std::string* out) {
  // Keeps a comment opening inside a string from being taken for a comment. An escaped quote does
  // not flip it, as the backslash branch takes both characters.
  bool inString = false;
  for (;;) {
    // A run of bytes that need no second look is taken in one step.
    size_t run = pos_;
    while (run < size_) {
      const char ch = data_[run];
      if (ch == '\n' || ch == '\\' || ch == '"' || ch == '/') break;
      ++run;
    }
    if (out) out->append(data_ + pos_, run - pos_);
    pos_ = run;
    int c = getc();
    if (c == -1) return;
    if (c == '\n') {
      ungetc(c);
      return;
    }
    if (c == '\\') {
      int d = getc();
      if (d == '\n') {
        ++pendingLines_;
        lineStart_ += 2;
        continue;
      }
      if (out) {
        *out += '\\';
        if (d != -1) *out += char(d);
      }
      continue;
    }
    if (c == '"') inString = !inString;
    // Text that is kept keeps its comments when the lexer keeps them.
    if (c == '/' && !inString && !(out && keepComments_) && pos_ < size_ && data_[pos_] == '*') {
      ++pos_;
      bool closed = false;
      while (pos_ < size_) {
        const char ch = data_[pos_++];
        if (ch == '*' && pos_ < size_ && data_[pos_] == '/') {
          ++pos_;
          closed = true;
          break;
        }
        // Kept text counts its lines once it is read again; skipped
        // text counts them here.
        if (ch == '\n') {
          if (out)
            ++pendingLines_;
          else
            newlineInside();
        }
      }
      if (!closed) error("unterminated comment");
      continue;
    }
    if (out) *out += char(c);
  }
}

// Passes over text line by line until a line starts with "#", without making tokens for what lies
// between. It can also return a line escape or the end token, so a caller must check the type.
Token* Lex::nextCppToken() {
  // Tokens still to be replayed and an escape that is due come first, in their usual order.
  if (current_ != buffer_->lastToken() || (pending_ & PendingEscape)) return nextToken();
  int c = getc();
  if (pending_ & PendingDirective) {
    pending_ &= uint8_t(~PendingDirective);
    if (c == '#') {
      if (Token* t = directive(c)) {
        ungetc(c);
        return current_ = t;
      }
    }
  }
  for (;;) {
    // Skip to the end of this line, honouring only splices.
    while (c != '\n' && c != -1) {
      // A spliced newline does not end the line, so a "#" after it is not taken for a directive.
      if (c == '\\') {
        int d = getc();
        if (d == '\n') {
          ++pendingLines_;
          lineStart_ += 2;
          c = getc();
        } else {
          // The character after the backslash is tested again by the loop, as it may be another
          // backslash or the end of the text.
          c = d;
        }
        continue;
      }
      while (pos_ < size_ && data_[pos_] != '\n' && data_[pos_] != '\\') ++pos_;
      c = getc();
    }
    if (c == -1) {
      ungetc(c);
      // The end of the text was read into c and is unread, so that nextToken makes the eos token
      // in its normal way.
      return nextToken();
    }
    Token* t = lineStart(c);
    if (t) {
      if (c == '#') pending_ |= PendingDirective;
      ungetc(c);
      return current_ = t;
    }
    if (c == '#') {
      if (Token* d = directive(c)) {
        ungetc(c);
        return current_ = d;
      }
    }
  }
}

// Writes the message with the stream's name and the current line, or with "Lex: " when the stream
// has no name. The same facts go to make_support, with 0 for an error and 1 for a warning, and the
// matching counter goes up. Lexing continues after either.
void Lex::report(bool isError, const char* message) {
  std::ostream& out = *diag_;
  const char* nm = stream_.name();
  const unsigned long lineNo = currentLine();
  if (nm && *nm)
    out << nm << ':' << lineNo << ": ";
  else
    out << "Lex: ";
  if (!isError) out << "warning: ";
  out << message << '\n';
  out.flush();
  make_support(isError ? 0 : 1, nullptr, nm, int(lineNo), message);
  ++(isError ? errors_ : warnings_);
}

void Lex::error(const char* message) { report(true, message); }
void Lex::warning(const char* message) { report(false, message); }

}  // namespace kestrun
