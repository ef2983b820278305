// Macro definitions of the engine: the table, #define and #undef, and the
// parsing of a definition into parameters and a replacement list.
#include "kestrun/Cpp.h"
#include "kestrun/TokenPrinter.h"

#include <algorithm>
#include <sstream>

namespace kestrun {

// Sets keywordDefined_ when the name is spelled like a keyword. dispatch looks up keyword tokens
// only under that flag, so without it a macro named after a keyword would be passed over.
void Cpp::noteKeyword(const std::string& name) {
  if (Token::string2keywordTokenType(name.c_str())) keywordDefined_ = true;
}

// Puts a fresh record in the table and returns a pointer the table owns. An older record of the
// name is replaced, so pointers to it go stale unless it was expanding. The scope is the number of
// images loaded so far, which tells find_macro that the record is newer than those.
Macro* Cpp::newMacro(uint32_t name) {
  auto m = std::make_unique<Macro>();
  m->name = name;
  m->scope = precomps_.size();
  Macro* raw = m.get();
  if (std::unique_ptr<Macro>* old = macros_.find(name)) {
    // Marks are keyed by the buffer's address, so they must go before the body does, or a later
    // buffer at that address would inherit them.
    if ((*old)->body) forgetMarks((*old)->body.get());
    // Expansions on the stack may still point at the old record.
    if ((*old)->expanding) retired_.push_back(std::move(*old));
    *old = std::move(m);
  } else {
    macros_.add(name, std::move(m));
  }
  return raw;
}

void Cpp::define(const std::string& name, const std::string& text) {
  Macro* m = newMacro(intern(name));
  m->text = text;
  noteKeyword(name);
  if (disableLex_) parseMacroFromText(*m);
}

void Cpp::defineAsOne(const std::string& name) {
  Macro* m = newMacro(intern(name));
  m->body = std::make_unique<TokenBuffer>(8, strings_.get());
  m->body->addLargeToken(Token{Token::makeWord(intConstant, 0, 0), one_});
  noteKeyword(name);
}

// Leaves a record marked undefined instead of removing the entry, because an image may still
// define the name. With two images loaded the scope becomes 2, so find_macro sees no newer image
// to search and returns null.
void Cpp::undef(const std::string& name) {
  const uint32_t h = intern(name);
  if (Macro* m = macros_.findRecord(h)) {
    m->undefined = true;
    m->scope = precomps_.size();
  } else {
    newMacro(h)->undefined = true;
  }
  noteKeyword(name);
}

// Splits at the first '=': "A=b=c" gives A the text "b=c", "A=" gives it an empty text, and a
// plain "A" becomes 1.
void Cpp::registerPredefinedMacro(const std::string& text) {
  const size_t eq = text.find('=');
  if (eq == std::string::npos)
    defineAsOne(text);
  else
    define(text.substr(0, eq), text.substr(eq + 1));
}

// Checks the table, then the images loaded after the record was made: with scope 1 and two images,
// index 1 is searched. A hit there replaces the table's record, so m must not be used after it. An
// undefined name yields null.
Macro* Cpp::find_macro(uint32_t name) {
  Macro* m = macros_.findRecord(name);
  if (!precomps_.empty() && (!m || m->scope < precomps_.size()))
    if (Macro* fromImage = macroFromPrecomps(name, m)) return fromImage->undefined ? nullptr : fromImage;
  if (!m) return nullptr;
  m->referenced = true;
  return m->undefined ? nullptr : m;
}

// Expects '(' to be the stream's current token. Collects the names in formals_, leaves tok on the
// token after ')' and returns the count: "(a, b...)" gives 2 with variadic set. A malformed list
// is reported through err and gives -1.
int Cpp::parseFormals(TokenStream& s, Token*& tok, bool& variadic,
                      const std::function<void(const std::string&, unsigned)>& err) {
  formals_.clear();
  variadic = false;
  tok = s.nextToken();
  if (tok->type() == rparenOp) {
    tok = s.nextToken();
    return 0;
  }
  for (;;) {
    const unsigned t = tok->type();
    const bool anonymous = t == ellipsisPunc;
    if (t == identifier || isKeywordType(t) || anonymous) {
      formals_.push_back(anonymous ? intern("__VA_ARGS__") : t == identifier ? tok->value : keywordHandle(t));
      tok = s.nextToken();
      variadic = anonymous;
      if (!anonymous && tok->type() == ellipsisPunc) {  // the GNU named form "rest..."
        variadic = true;
        tok = s.nextToken();
      }
      if (tok->type() == rparenOp) {
        tok = s.nextToken();
        return int(formals_.size());
      }
      // A comma after a variadic parameter falls through to the error, since nothing may follow
      // it. "(a,)" also fails, because ')' is no name on the next round.
      if (tok->type() == commaOp && !variadic) {
        tok = s.nextToken();
        continue;
      }
    }
    err("bad macro argument list", tok->line());
    return -1;
  }
}

// Builds the body up to the end of the stream, or of nameTok's line if one is given. m.nParams and
// formals_ must be set already, because parameters become spare1 tokens holding their position:
// with formals a and b, "b + a" is stored as 1, '+', 0.
Token* Cpp::parseReplacementList(TokenStream& s, Token* tok, Macro& m, const Token* nameTok) {
  m.body = std::make_unique<TokenBuffer>(128, strings_.get());
  m.hasPaste = false;
  m.selfReferences.clear();
  const char* file = m.definitionSource ? sourceName(m.definitionSource) : name_.c_str();
  if (tok->type() == sharpSharpOp) {
    problemAt(false, file, tok->line(), "'##' at beginning of macro definition");
    tok = s.nextToken();
  }
  for (; tok->type() != eos && !(nameTok && tok->line() != nameTok->line()); tok = s.nextToken()) {
    const unsigned t = tok->type();
    if (t == line) continue;
    const bool word = t == identifier || isKeywordType(t);
    const uint32_t wordName = word ? (t == identifier ? tok->value : keywordHandle(t)) : 0;
    if (m.nParams > 0 && word) {
      auto it = std::find(formals_.begin(), formals_.end(), wordName);
      if (it != formals_.end()) {
        Token p{Token::makeWord(spare1, tok->line(), tok->column()), uint32_t(it - formals_.begin())};
        m.body->addLargeToken(p);
        continue;
      }
    }
    if (t == ansiComment && !(traditional_ || keepComment_)) continue;
    if (t == objcComment && !keepComment_) continue;
    if (t == sharpSharpOp) m.hasPaste = true;
    Token* c = m.body->addToken(*tok);
    if (word && wordName == m.name) m.selfReferences.push_back(uint32_t(m.body->token2offset(c)));
  }
  if (Token* last = m.body->lastToken(); last && last->type() == sharpSharpOp) {
    problemAt(false, file, last->line(), "'##' at end of macro definition");
    m.body->rewind(last);
  }
  m.formals = formals_;
  for (uint32_t off : m.selfReferences) marks_[m.body.get()].insert(off);
  return tok;
}

void Cpp::parseMacroFromText(Macro& m) {
  // A set m.text means the body is still to be built, so it is cleared to keep later callers from
  // parsing again.
  std::string text = std::move(*m.text);
  m.text.reset();
  const char* file = m.definitionSource ? sourceName(m.definitionSource) : sourceName(nullptr);
  int language = 0;
  if (auto* l = dynamic_cast<Lex*>(m.definitionSource))
    language = l->lang();
  else if (!sources_.empty() && sources_.back().stream->mytype() == LexStream)
    language = static_cast<Lex*>(sources_.back().stream)->lang();
  const unsigned line = m.definitionToken ? m.definitionToken->line() : 1;
  // Only the text after a #define's name can open a parameter list; a
  // command-line value such as "(1)" is an object-like body.
  const bool params = m.definitionToken && !text.empty() && text[0] == '(';
  Lex lex(ZRNamedStream::fromText(file, std::move(text)), diag_, strings_, language, line ? line : 1);
  lex.setKeepComment(traditional_ || keepComment_);
  lex.setKeywordSpellingKept(true);
  Token* tok = lex.nextToken();
  formals_.clear();
  m.nParams = -1;
  m.variadic = false;
  if (params) {
    int n =
        parseFormals(lex, tok, m.variadic, [&](const std::string& msg, unsigned l) { problemAt(false, file, l, msg); });
    if (n < 0) {
      m.badParameters = true;
      m.body = std::make_unique<TokenBuffer>(8, strings_.get());
      return;
    }
    m.nParams = n;
  }
  parseReplacementList(lex, tok, m, nullptr);
  if (m.definitionToken) {
    // Columns in the text count from just after the name. With a 3-character name at column 9 the
    // shift is 11, so column 1 of the text becomes column 12, its place on the line.
    const unsigned shift = m.definitionToken->column() + textLength(*m.definitionToken) - 1;
    for (Token* t = m.body->firstToken(); t; t = m.body->nextToken(t)) t->setColumn(t->column() + shift);
  }
  // Lexer problems in the text count as the engine's.
  nErrors_ += lex.errorcount();
}

// Finding the end of the line takes one token too many; that token is returned for the caller to
// process next.
TokRef Cpp::parseDefinitionFromInput(Macro& m, const TokRef& nameTok) {
  // Collect the rest of the name's line, then parse it as a stream.
  TokenBuffer line(256, strings_.get());
  TokRef t;
  for (;;) {
    t = getInput();
    if (t.type() == eos || t.tok->line() != nameTok.tok->line()) break;
    line.addToken(*t.tok);
  }
  TokenBufferStream s(&line, this);
  Token* tok = s.nextToken();
  formals_.clear();
  m.nParams = -1;
  m.variadic = false;
  const char* file = sourceName(namedSource() ? namedSource()->stream : nullptr);
  // '(' opens a parameter list only when it touches the name. Columns are compared in eight bits:
  // a 10-character name at column 250 ends at 260, which wraps to 4, so '(' must stand at 4.
  const bool functionLike =
      tok->type() == lparenOp && tok->column() == ((nameTok.tok->column() + textLength(*nameTok.tok)) & 0xff);
  if (functionLike) {
    int n =
        parseFormals(s, tok, m.variadic, [&](const std::string& msg, unsigned l) { problemAt(false, file, l, msg); });
    if (n < 0) {
      m.badParameters = true;
      m.body = std::make_unique<TokenBuffer>(8, strings_.get());
      return t;
    }
    m.nParams = n;
  }
  parseReplacementList(s, tok, m, nullptr);
  return t;
}

// Spacing and parameter names don't matter: F(a) with body a equals F(b) with body b, as both
// bodies hold spare1 with value 0. A missing body counts as empty.
bool Cpp::sameDefinition(const Macro& a, const Macro& b) {
  if (a.nParams != b.nParams || a.variadic != b.variadic) return false;
  Token* x = a.body ? a.body->firstToken() : nullptr;
  Token* y = b.body ? b.body->firstToken() : nullptr;
  while (x && y) {
    if (x->type() != y->type()) return false;
    if (hasText(x->type()) && x->value != y->value) return false;
    x = a.body->nextToken(x);
    y = b.body->nextToken(y);
  }
  return !x && !y;
}

// Returns the first token past the directive's line, which dispatch keeps in pending_. A new name
// read from a lexer just has its text stored; a redefinition is parsed at once, since the two
// bodies must be compared.
TokRef Cpp::macro_define(const TokRef& nameTok) {
  const uint32_t name = nameOf(nameTok);
  Macro* existing = find_macro(name);
  TokenStream* source = namedSource() ? namedSource()->stream : nullptr;
  TokRef next;
  if (!existing) {
    Macro* m = newMacro(name);
    m->definitionToken = *nameTok.tok;
    m->definitionSource = source;
    if (Lex* lex = rawLexer()) {
      m->text = lex->getRestOfLine();
      next = getInput();
    } else {
      next = parseDefinitionFromInput(*m, nameTok);
    }
    if (precompiling_) add_gen(*nameTok.tok);
    return next;
  }
  // The old text must become a body for the comparison, and must not stay behind, or it would
  // later be parsed over the new body.
  if (existing->text) parseMacroFromText(*existing);
  Macro fresh;
  fresh.name = name;
  fresh.definitionToken = *nameTok.tok;
  fresh.definitionSource = source;
  if (Lex* lex = rawLexer()) {
    fresh.text = lex->getRestOfLine();
    parseMacroFromText(fresh);
    next = getInput();
  } else {
    next = parseDefinitionFromInput(fresh, nameTok);
  }
  if (!sameDefinition(*existing, fresh)) {
    problemAt(true, sourceName(source), nameTok.tok->line(), "redefinition of macro " + std::string(text(name)));
    if (existing->definitionSource && existing->definitionToken)
      problemAt(true, sourceName(existing->definitionSource), existing->definitionToken->line(),
                "this is the location of the previous definition");
  }
  if (existing->body) forgetMarks(existing->body.get());
  if (existing->expanding) {
    // Keep the body an expansion in progress may still read.
    auto keep = std::make_unique<Macro>();
    keep->body = std::move(existing->body);
    retired_.push_back(std::move(keep));
  }
  // The record is updated in place, so an expansion pointing at it keeps a valid pointer. The new
  // definition takes effect even when it differs from the old one.
  existing->nParams = fresh.nParams;
  existing->variadic = fresh.variadic;
  existing->body = std::move(fresh.body);
  existing->hasPaste = fresh.hasPaste;
  existing->badParameters = fresh.badParameters;
  existing->selfReferences = fresh.selfReferences;
  existing->formals = fresh.formals;
  existing->definitionToken = fresh.definitionToken;
  existing->definitionSource = source;
  existing->scope = precomps_.size();
  existing->undefined = false;
  for (uint32_t off : existing->selfReferences) marks_[existing->body.get()].insert(off);
  if (precompiling_ && !gen(*nameTok.tok)) add_gen(*nameTok.tok);
  return next;
}

// Puts a blank before each body token, whatever the spacing in the source. An anonymous variadic
// parameter prints as "...", a GNU one as "rest...".
std::string Cpp::macroDefinitionText(Macro& m) {
  if (m.text) parseMacroFromText(m);
  std::string out = text(m.name);
  if (m.nParams >= 0) {
    out += '(';
    for (size_t i = 0; i < m.formals.size(); ++i) {
      const std::string name = text(m.formals[i]);
      const bool rest = m.variadic && i + 1 == m.formals.size();
      out += (i ? "," : "") + (rest && name == "__VA_ARGS__" ? std::string("...") : name + (rest ? "..." : ""));
    }
    out += ')';
  }
  if (m.body) {
    for (Token* t = m.body->firstToken(); t; t = m.body->nextToken(t)) {
      out += ' ';
      if (t->type() == spare1)
        out += t->value < m.formals.size() ? text(m.formals[t->value]) : "?";
      else
        TokenPrinter::append(*t, m.body->tokenText(t), t->line(), out);
    }
  }
  return out;
}

}  // namespace kestrun
