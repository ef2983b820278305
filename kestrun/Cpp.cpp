/*
 * Runs preprocessing on demand: nextToken hands out buffered output and, when that is used up,
 * passes one input token to dispatch, which expands macros, carries out directives and appends to
 * the output. Input comes from pending_ first, then pushed-back tokens, running macro expansions
 * and the innermost source on the stack. A directive that reads past its line leaves the extra
 * token in pending_, to be dispatched next. initialize must run first, because without a source
 * the input is at its end. Token references don't own their buffers, so popped expansions wait in
 * graveyard_ until nothing refers to them.
 */
#include "kestrun/Cpp.h"

#include "kestrun/MakeAlert.h"
#include "kestrun/PrecompCheck.h"
#include "kestrun/Resword.h"
#include "kestrun/TokenPrinter.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <sstream>

#include <iostream>

namespace kestrun {

// With a Lex as input its own string table is used and the strings argument is ignored, because
// the token values are handles into that table.
Cpp::Cpp(std::unique_ptr<TokenStream> input, std::ostream* diag, std::shared_ptr<StringTable> strings, std::string name)
    : input_(std::move(input)), diag_(diag ? diag : &std::cerr), name_(std::move(name)) {
  if (auto* lex = dynamic_cast<Lex*>(input_.get())) {
    strings_ = lex->sharedStringTable();
    lex->setKeywordSpellingKept(true);
  } else {
    strings_ = strings ? std::move(strings) : std::make_shared<StringTable>();
  }
  for (const auto& e : Resword::gnuSpellings())
    if (std::strcmp(e.text, Token::symbol(e.type)) != 0) gnuSpellings_.emplace(intern(e.text), uint8_t(e.type));
  zero_ = intern("0");
  one_ = intern("1");
  definedH_ = intern("defined");
  output_ = std::make_unique<TokenBuffer>(8192, strings_.get());
  scratch_ = std::make_unique<TokenBuffer>(64, strings_.get());
  headersByPath_.reserve(128);
}

Cpp::~Cpp() = default;

// Turning this off moves the output into a windowed buffer and destroys the old one. Tokens handed
// out before become invalid, and the cursor is reset because it pointed there too.
void Cpp::setTokensKept(bool f) {
  tokensKept_ = f;
  if (auto* lex = dynamic_cast<Lex*>(input_.get())) lex->setTokensKept(f);
  if (f) {
    output_->setWindowed(false);
  } else if (!output_->windowed()) {
    // Blocks large enough that a token handed out is still held when the
    // next one is asked for, however many one step puts out.
    auto window = std::make_unique<TokenBuffer>(64 * 1024, strings_.get());
    window->setWindowed(true);
    window->append(*output_);
    output_ = std::move(window);
    cursor_ = nullptr;
  }
}

// Errors in macro texts are not included, as parseMacroFromText adds those to nErrors_ itself.
int Cpp::lexerErrors() const {
  int n = 0;
  for (const auto* list : {&sources_, &finished_})
    for (const Source& s : *list)
      if (s.stream->mytype() == LexStream) n += static_cast<const Lex*>(s.stream)->errorcount();
  return n;
}

// Gives a keyword the string handle of its spelling, so it can be compared with macro and
// parameter names like an identifier. The cache holds the handle plus one: handle 0 is stored as 1
// and so differs from an empty slot.
uint32_t Cpp::keywordHandle(unsigned type) {
  if (!keywordHandles_[type]) keywordHandles_[type] = intern(Token::symbol(type)) + 1;  // 0 means "not yet"
  return keywordHandles_[type] - 1;
}

uint32_t Cpp::nameOf(const TokRef& r) { return r.type() == identifier ? r.tok->value : keywordHandle(r.type()); }

// Pushes the input as the bottom source and writes the fileLine marker as its first output token.
// When precompiling, the input gets a Header record as well, whose end dispatch fills in at eos.
void Cpp::initialize(const char* archName, bool addDefaultHeaderDirs, bool addDefaultFrameworkDirs,
                     bool addPredefinedMacros) {
  for (const char* b : {"__STDC__", "__LINE__", "__FILE__", "__DATE__", "__TIME__", "__VERSION__"}) defineAsOne(b);
  Source s;
  s.stream = input_.get();
  s.buffer = bufferOf(input_.get());
  const char* inputName = sourceName(input_.get());
  if (precompiling_) {
    auto h = std::make_unique<Header>();
    h->userPath = h->path = intern(inputName);
    getUnixFileId(inputName, h->fileId);
    h->import = true;
    mainHeader_ = h.get();
    enterHeaderMaps(*h);
    allHeaders_.push_back(std::move(h));
    s.header = mainHeader_;
  }
  sources_.push_back(std::move(s));
  Token marker{Token::makeWord(fileLine, 1, 0), intern(inputName)};
  Token* m = putToken(marker);
  if (precompiling_ && mainHeader_) {
    mainHeader_->startToken = *m;
    mainHeader_->startOffset = output_->token2offset(m);
  }
  if (addPredefinedMacros) {
    if (archName && *archName) {
      const std::string path = std::string("/lib/") + archName + "/specs";
      FILE* f = std::fopen(path.c_str(), "r");
      if (!f) {
        error({}, "could not open '" + path + "'");
      } else {
        char line[301];
        bool found = false;
        while (std::fgets(line, sizeof line, f))
          if (std::string(line) == "*predefines:\n") {
            found = true;
            break;
          }
        // The options stand on the line after the heading, so a heading with nothing after it is
        // as malformed as a missing one.
        if (!found || !std::fgets(line, sizeof line, f)) {
          error({}, "malformed spec file '" + path + "'");
        } else {
          std::string words(line);
          size_t i = 0;
          while (i < words.size()) {
            while (i < words.size() && std::isspace(static_cast<unsigned char>(words[i]))) ++i;
            size_t j = i;
            while (j < words.size() && !std::isspace(static_cast<unsigned char>(words[j]))) ++j;
            // "-DFOO=1" passes on "FOO=1"; a bare "-D" and other words are skipped.
            if (j - i > 2 && words.compare(i, 2, "-D") == 0) registerPredefinedMacro(words.substr(i + 2, j - i - 2));
            i = j;
          }
        }
        std::fclose(f);
      }
    } else {
      for (const char* p : {"mc68000", "m68k", "Zarvo", "unix", "__MACH__", "__BIG_ENDIAN__"}) defineAsOne(p);
      define("__ARCHITECTURE__", "\"m68k\"");
    }
  }
  if (addDefaultHeaderDirs) addSysPathDefaults();
  if (addDefaultFrameworkDirs) addFrameworkPathDefaults();
  arch_ = archName && *archName ? archName : "m68k";
}

TokenBuffer* Cpp::bufferOf(TokenStream* s) {
  if (auto* lex = dynamic_cast<Lex*>(s)) return lex->tokenBuffer();
  if (auto* b = dynamic_cast<TokenBufferStream*>(s)) return b->tokenBuffer();
  return nullptr;
}

// Accepts null and falls back to name_ and then "cpp", so callers get a string that is neither
// null nor empty.
const char* Cpp::sourceName(TokenStream* s) {
  const char* n = s ? s->name() : nullptr;
  if (n && *n) return n;
  return name_.empty() ? "cpp" : name_.c_str();
}

const char* Cpp::name() { return sourceName(input_.get()); }

Token* Cpp::putToken(const Token& t) { return output_->addToken(t); }
Token* Cpp::putSmallToken(const Token& t) { return output_->addSmallToken(t); }

// The change to a keyword happens on the way out, after macro lookup has seen the word as the
// identifier that was written.
Token* Cpp::putWord(const Token& t) {
  if (t.type() == identifier && !keepKeywordSpelling_) {
    const auto k = gnuSpellings_.find(t.value);
    if (k != gnuSpellings_.end()) return putToken(Token{Token::makeWord(k->second, t.line(), t.column())});
  }
  return putToken(t);
}

Cpp::Source* Cpp::namedSource() { return sources_.empty() ? nullptr : &sources_.back(); }

// Returns the lexer only if the next input would come straight from its unread text. With a token
// pending, pushed back or left in an expansion, or after the lexer has stepped back, taking the
// rest of the line as text would jump over those tokens, so callers then read token by token.
Lex* Cpp::rawLexer() {
  if (disableLex_ || !macroSources_.empty() || !pushedBack_.empty() || pending_ || sources_.empty()) return nullptr;
  auto* lex = sources_.back().stream->mytype() == LexStream ? static_cast<Lex*>(sources_.back().stream) : nullptr;
  return lex && lex->atNewestToken() ? lex : nullptr;
}

// Doesn't look at pending_, which readRaw takes first. An expansion that yields no more tokens
// falls through to the source below it.
TokRef Cpp::getInput() {
  if (!pushedBack_.empty()) {
    TokRef r = pushedBack_.front();
    pushedBack_.pop_front();
    return r;
  }
  if (!macroSources_.empty())
    if (TokRef r = nextMacroToken(nullptr)) return r;
  if (sources_.empty()) return {&Token_eos, nullptr};
  Source& s = sources_.back();
  return {s.stream->nextToken(), s.buffer};
}

// Steps the stream back if r is its current token, and queues r otherwise. Stepping back is
// allowed only while the queue is empty, and for a file only while no expansion is running,
// because those are read first and r would come out after them. Queuing at the front means that
// giving back b and then a yields a, b.
void Cpp::ungetInput(const TokRef& r) {
  if (!r || r.tok == &Token_eos) return;
  if (pushedBack_.empty()) {
    if (!macroSources_.empty()) {
      if (macroSources_.back().stream->currToken() == r.tok) {
        macroSources_.back().stream->prevToken();
        return;
      }
    } else if (!sources_.empty() && sources_.back().stream->currToken() == r.tok) {
      sources_.back().stream->prevToken();
      return;
    }
  }
  pushedBack_.push_front(r);
}

TokRef Cpp::readRaw() {
  if (pending_) {
    TokRef r = *pending_;
    pending_.reset();
    return r;
  }
  return getInput();
}

std::unique_ptr<TokenBuffer> Cpp::newBuffer(uint32_t blockSize) {
  if (bufferPool_.empty()) return std::make_unique<TokenBuffer>(blockSize, strings_.get());
  std::unique_ptr<TokenBuffer> b = std::move(bufferPool_.back());
  bufferPool_.pop_back();
  b->reuse(blockSize);
  b->setStrings(strings_.get());
  return b;
}

// Accepts null. A buffer that finds the pool full is freed on return.
void Cpp::recycle(std::unique_ptr<TokenBuffer> buffer) {
  if (!buffer) return;
  // Marks belong to the tokens the buffer held, not to those it will hold.
  forgetMarks(buffer.get());
  constexpr size_t PoolLimit = 256;
  if (bufferPool_.size() < PoolLimit) bufferPool_.push_back(std::move(buffer));
}

void Cpp::clearGraveyard() {
  for (Source& s : graveyard_) recycle(std::move(s.ownedBuffer));
  graveyard_.clear();
}

// Between two tokens of the output only the pending and pushed-back tokens
// may still lie in a popped expansion: the others can go, so that a long
// expansion does not keep every buffer it went through.
void Cpp::clearUnreferencedGraves() {
  // The references hold bare pointers into these buffers, so recycling one of them would leave the
  // waiting token dangling.
  std::unordered_set<const TokenBuffer*> kept;
  if (pending_) kept.insert(pending_->buf);
  for (const TokRef& r : pushedBack_) kept.insert(r.buf);
  std::vector<Source> still;
  for (Source& s : graveyard_) {
    if (s.ownedBuffer && kept.count(s.ownedBuffer.get())) {
      still.push_back(std::move(s));
      continue;
    }
    recycle(std::move(s.ownedBuffer));
  }
  graveyard_ = std::move(still);
}

// One dispatch may put out no token, as for a #define, or many, hence the loop. A null cursor_
// stands before the first token. Once the input has ended, the final eos is returned again on each
// call.
Token* Cpp::nextToken() {
  for (;;) {
    if (cursor_ != output_->lastToken()) {
      cursor_ = cursor_ ? output_->nextToken(cursor_, cursorHint_) : output_->firstToken();
      return cursor_;
    }
    if (ended_) return cursor_;
    // Nothing is left of an expansion here, so all popped buffers can go and the expansion limits
    // start afresh.
    if (!pending_ && macroSources_.empty() && pushedBack_.empty()) {
      if (!graveyard_.empty()) clearGraveyard();
      expansionTokens_ = 0;
      expansionStopped_ = false;
    } else if (graveyard_.size() >= 4096) {
      clearUnreferencedGraves();
    }
    bool done = false;
    dispatch(readRaw(), done);
  }
}

// Restores the cursor but not the input: looking ahead may carry out directives and change the
// macro table. The hint belonged to the moved cursor, so it is cleared.
Token* Cpp::peekToken() {
  Token* saved = cursor_;
  Token* t = nextToken();
  cursor_ = saved;
  cursorHint_ = 0;
  return t;
}

Token* Cpp::prevToken() {
  if (!cursor_) return nullptr;
  cursor_ = cursor_ == output_->firstToken() ? nullptr : output_->prevToken(cursor_);
  cursorHint_ = 0;
  return cursor_;
}

// A token that isn't in the output gives 0, the same as a token at offset 0.
unsigned Cpp::tokenPosition(const Token* t) {
  int64_t off = output_->token2offset(t);
  return off < 0 ? 0 : unsigned(off);
}

bool Cpp::tokenIsIn(const Token* t) {
  if (output_->tokenIsIn(t)) return true;
  for (const auto* list : {&sources_, &finished_})
    for (const Source& s : *list)
      if (s.stream->tokenIsIn(t)) return true;
  return false;
}

const char* Cpp::tokenSource(const Token* t) {
  if (output_->tokenIsIn(t)) {
    const char* s = output_->tokenSource(t);
    return s ? s : name();
  }
  for (const auto* list : {&sources_, &finished_})
    for (const Source& s : *list)
      if (s.stream->tokenIsIn(t)) return sourceName(s.stream);
  return name();
}

// Takes ownership of the stream. The marker carries the line where the includer stands, so it must
// be written before the new source is pushed. A header included again keeps its first start token.
void Cpp::pushTokenStream(std::unique_ptr<TokenStream> stream, Header* header) {
  unsigned line = 0;
  if (!sources_.empty())
    if (Token* c = sources_.back().stream->currToken()) line = c->line();
  Token marker{Token::makeWord(fileStart, line, 0), header ? header->path : intern(sourceName(stream.get()))};
  Token* m = putToken(marker);
  if (header && !header->startToken) {
    header->startToken = *m;
    header->startOffset = output_->token2offset(m);
  }
  Source s;
  s.stream = stream.get();
  s.buffer = bufferOf(stream.get());
  s.owned = std::move(stream);
  s.header = header;
  sources_.push_back(std::move(s));
}

// The fileEnd marker names the file that resumes, so it is written after the pop, when the
// includer is on top. The bottom source gets none.
void Cpp::popSource() {
  Source s = std::move(sources_.back());
  sources_.pop_back();
  if (!sources_.empty() && s.header) {
    TokenStream* includer = sources_.back().stream;
    unsigned line = 0;
    if (Token* c = includer->currToken()) line = c->line();
    Token marker{Token::makeWord(fileEnd, line, 0), intern(sourceName(includer))};
    putToken(marker);
  }
  if (s.header) endHeader(*s.header, s.stream);
  // Finished sources stay: their tokens may still be asked about. When no
  // tokens are kept, a finished file's text is not needed any more.
  if (!tokensKept_ && s.owned && s.stream->mytype() == LexStream) static_cast<Lex*>(s.stream)->releaseText();
  finished_.push_back(std::move(s));
}

// Runs a stream for its effects, such as macro definitions, and drops its tokens. The other
// sources are set aside so that the stream's end brings eos instead of resuming an includer, and
// ended_ is cleared because nextToken would otherwise stop at once.
void Cpp::discard_input(std::unique_ptr<TokenStream> stream) {
  Token* mark = output_->lastToken();
  const bool wasEnded = ended_;
  ended_ = false;
  std::vector<Source> saved = std::move(sources_);
  sources_.clear();
  Source s;
  s.stream = stream.get();
  s.buffer = bufferOf(stream.get());
  s.owned = std::move(stream);
  sources_.push_back(std::move(s));
  while (nextToken()->type() != eos) {
  }
  // Throw the output away again.
  if (mark)
    output_->rewind(output_->nextToken(mark));
  else
    output_->rewind(nullptr);
  // The cursor may point at a token just dropped, so it moves to the last one that remains.
  cursor_ = output_->lastToken();
  cursorHint_ = 0;
  sources_ = std::move(saved);
  ended_ = wasEnded;
}

std::string Cpp::tokenString(const TokRef& r) {
  std::ostringstream s;
  TokenPrinter::print(*r.tok, tokenText(r.tok), r.tok->line(), s);
  return s.str();
}

// Takes raw text where rawLexer allows it and joins token texts otherwise. The first token of the
// next line is given back, and an eos goes to pending_. One leading blank or tab is removed, so
// two blanks leave one.
std::string Cpp::restOfLineText(const TokRef& directive) {
  std::string text;
  if (Lex* lex = rawLexer()) {
    text = lex->getRestOfLine();
    if (!text.empty() && text.back() == '\n') text.pop_back();
  } else {
    for (;;) {
      TokRef r = getInput();
      if (r.type() == eos || r.tok->line() != directive.tok->line()) {
        if (r.type() != eos)
          ungetInput(r);
        else
          pending_ = r;
        break;
      }
      text += tokenText(r.tok);
    }
  }
  if (!text.empty() && (text[0] == ' ' || text[0] == '\t')) text.erase(0, 1);
  return text;
}

// Handles one input token. The returned reference is empty on every path; what has to be processed
// next is left in pending_.
TokRef Cpp::dispatch(TokRef r, bool& done) {
  const unsigned type = r.type();
  switch (type) {
    case unknown: putSmallToken(*r.tok); break;
    case eos: {
      if (!sources_.empty()) {
        // The end of an included file puts out no eos; reading goes on in the includer. The code
        // below runs when the last source is gone.
        popSource();
        if (!sources_.empty()) break;
      }
      Token e{Token::makeWord(eos, r.tok->line(), 0), 0};
      Token* endTok = putSmallToken(e);
      ended_ = true;
      done = true;
      if (mainHeader_ && !mainHeader_->endToken) {
        mainHeader_->endToken = e;
        mainHeader_->endOffset = output_->token2offset(endTok);
      }
      if (ifLevel_ > 0) {
        const char* spelling = lastCond_ ? Token::symbol(lastCond_->type()) : "cpp";
        TokRef at;
        Token copy;
        if (lastCond_) {
          copy = *lastCond_;
          at.tok = &copy;
        }
        std::string msg = std::string("unterminated ") + spelling + " conditional";
        if (lastCond_) {
          // Report at the directive, in the file that held it.
          *diag_ << lastCondFile_ << ':' << copy.line() << ": " << msg << '\n';
          diag_->flush();
          make_support(0, nullptr, lastCondFile_.c_str(), int(copy.line()), msg);
          ++nErrors_;
        } else {
          error({}, msg);
        }
      }
      break;
    }
    case sharpPunc:
    case fileStart:
    case fileEnd: break;
    case CPPdefine:
    case CPPundef: {
      TokRef n = getInput();
      const bool ok = n.type() == identifier || isKeywordType(n.type());
      if (ok && n.tok->line() == r.tok->line()) {
        // macro_define doesn't call noteKeyword, so the flag is set here.
        if (n.type() != identifier) keywordDefined_ = true;
        if (type == CPPdefine) {
          if (TokRef next = macro_define(n)) pending_ = next;
        } else {
          undef(text(nameOf(n)));
          pending_ = skipRestOfLine(r);
        }
      } else {
        error(r, type == CPPdefine ? "illegal #define" : "illegal #undef");
        // A token from a later line isn't part of the directive and must still be processed, so it
        // becomes pending_ instead of being skipped.
        if (n.type() == eos)
          pending_ = n;
        else if (n.tok->line() != r.tok->line())
          pending_ = n;
        else
          pending_ = skipRestOfLine(r);
      }
      break;
    }
    case CPPif:
      // The directive and its file name are saved because the source is already popped when a
      // missing #endif is noticed at the end.
      lastCond_ = *r.tok;
      lastCondFile_ = sourceName(namedSource() ? namedSource()->stream : nullptr);
      pending_ = expression(r);
      break;
    case CPPifdef:
    case CPPifndef:
      lastCond_ = *r.tok;
      lastCondFile_ = sourceName(namedSource() ? namedSource()->stream : nullptr);
      pending_ = ifdefDirective(r, type == CPPifndef);
      break;
    case CPPelse:
    case CPPelif:
      if (ifLevel() == 0) {
        error(r, "#elif or #else outside an #if");
        pending_ = skipRestOfLine(r);
      } else {
        // Meeting #else or #elif in live code means that the arm before it was taken, so what
        // follows is skipped.
        TokRef n = skipRestOfLine(r);
        pending_ = skipArm(r, n);
      }
      break;
    case CPPendif:
      if (ifLevel() == 0) {
        error(r, "#endif outside an #if");
      } else {
        if (precompiling_) popIfndef();
        dec_ifLevel(r);
      }
      pending_ = skipRestOfLine(r);
      break;
    case CPPinclude:
    case CPPimport: header(r, type == CPPimport); break;
    case CPPinclude_next: header(r, false, true); break;
    // The qualification is needed because a plain error would name the member function inside this
    // class, and not the token type.
    case kestrun::error: {
      std::string msg = restOfLineText(r);
      error(r, msg);
      ++nErrors_;  // an #error counts twice
      break;
    }
    case kestrun::warning: warning(r, restOfLineText(r)); break;
    case pragma: {
      putToken(*r.tok);
      // The line is copied with getInput and not dispatched, so macro names in it stay unexpanded.
      for (;;) {
        TokRef n = getInput();
        if (n.type() == eos || n.tok->line() != r.tok->line()) {
          pending_ = n;
          break;
        }
        putToken(*n.tok);
      }
      break;
    }
    case line: output_->addEscapeToken(*r.tok); break;
    default: {
      // Keywords are looked up only once a macro with a keyword's name has been defined or
      // undefined, which saves a lookup for each keyword in ordinary code.
      Macro* m = nullptr;
      if (type == identifier)
        m = find_macro(r.tok->value);
      else if (keywordDefined_ && isKeywordType(type))
        m = find_macro(keywordHandle(type));
      if (m) {
        TokRef first;
        // An unexpanded name goes out as a plain word. Otherwise the expansion's first token goes
        // through pending_ and is dispatched itself, so that macros in it are found.
        if (macro_expand(r, *m, nullptr, first) == Expansion::NotExpanded)
          putWord(*r.tok);
        else if (first)
          pending_ = first;
        break;
      }
      if (type == ansiComment) {
        if (traditional_ || keepComment_) putToken(*r.tok);
      } else if (type == objcComment) {
        if (keepComment_) putToken(*r.tok);
      } else {
        putWord(*r.tok);
      }
      break;
    }
  }
  return {};
}

void Cpp::problem(bool isWarning, const TokRef& at, const std::string& message) {
  Source* src = namedSource();
  const char* file = sourceName(src ? src->stream : nullptr);
  unsigned long line = 0;
  Lex* lex = src && src->stream->mytype() == LexStream ? static_cast<Lex*>(src->stream) : nullptr;
  if (lex)
    line = lex->currentLine();
  else if (src && src->stream->currToken())
    line = src->stream->currToken()->line();
  if (at.tok) {
    // The token's own line wins; its high part comes from the lexer.
    const unsigned low = at.tok->line();
    unsigned long high = line & ~0xffffUL;
    if (low > (line & 0xffff) && high >= 0x10000) high -= 0x10000;
    line = high + low;
  }
  if (!src) line = at.tok ? at.tok->line() : 0;
  // Written once, ahead of the first problem reported here.
  if (multipleArchFlags_ && !archLineWritten_) {
    archLineWritten_ = true;
    const std::string archLine = "For architecture " + arch_ + ":\n";
    *diag_ << archLine;
    make_support(1, nullptr, nullptr, 0, archLine);
  }
  *diag_ << file << ':' << line << ": " << (isWarning ? "warning: " : "") << message << '\n';
  diag_->flush();
  if (!isWarning) ++nErrors_;
  make_support(isWarning ? 1 : 0, nullptr, file, int(line), message);
}

void Cpp::error(const TokRef& at, const std::string& message) { problem(false, at, message); }
void Cpp::warning(const TokRef& at, const std::string& message) { problem(true, at, message); }

// Unlike warning, this adds no "warning: " label, though make_support gets the same code 1. The
// error count stays as it is.
void Cpp::notify(const TokRef& at, const std::string& message) {
  Source* src = namedSource();
  const char* file = sourceName(src ? src->stream : nullptr);
  const unsigned line = at.tok ? at.tok->line() : 0;
  *diag_ << file << ':' << line << ": " << message << '\n';
  diag_->flush();
  make_support(1, nullptr, file, int(line), message);
}

}  // namespace kestrun

namespace kestrun {

// For callers that know the place themselves, such as a macro text parsed long after its #define,
// when the current source would give the wrong file and line.
void Cpp::problemAt(bool isWarning, const char* file, unsigned line, const std::string& message) {
  const char* f = file && *file ? file : (name_.empty() ? "cpp" : name_.c_str());
  *diag_ << f << ':' << line << ": " << (isWarning ? "warning: " : "") << message << '\n';
  diag_->flush();
  if (!isWarning) ++nErrors_;
  make_support(isWarning ? 1 : 0, nullptr, f, int(line), message);
}

}  // namespace kestrun
