// Macro expansion of the engine: arguments, substitution, "#" and "##",
// built-in values, placement of the new tokens and the recursion guard.
#include "kestrun/Cpp.h"
#include "kestrun/MacroArgs.h"

#include <cstring>
#include <ctime>
#include <functional>
#include <sstream>

#include "kestrun/TokenPrinter.h"

namespace kestrun {

namespace {

// Places copied tokens: the first at the invocation, later ones keeping the
// spacing they had, or one blank after the previous one across lines.
struct Placer {
  // Brace initialised by position in localizeBuffer and expand, so the order of the fields
  // matters.
  Cpp& cpp;
  Token name;
  bool first = true;
  // The previous token twice: as placed in the result, and as it stood in its source. Both are
  // needed to carry a gap over.
  Token prevNew{}, prevOld{};
  std::function<unsigned(const Token&)> length;

  // Example: the name is at column 5 and two body tokens stand at columns 14 and 17 of one line.
  // The first goes to 5, the second to 5 + 17 - 14 = 8. Had the second been on another line, it
  // would go one blank after the end of the first.
  void place(Token& nw, const Token& old) {
    if (first) {
      nw.setLine(name.line());
      nw.setColumn(name.column());
      first = false;
    } else {
      // Later tokens take the line of the one before, so the placed tokens stay on the line of the
      // invocation even if the macro body spans several.
      nw.setLine(prevNew.line());
      if (old.line() == prevOld.line())
        nw.setColumn(prevNew.column() + old.column() - prevOld.column());
      else
        nw.setColumn(prevNew.column() + length(prevNew) + 1);
    }
    prevNew = nw;
    prevOld = old;
  }
};

// Doubles backslashes and escapes double quotes, so that a literal can stand inside another string
// literal: a\n becomes a\\n.
std::string escapeQuoted(const char* s) {
  std::string out;
  for (; *s; ++s) {
    if (*s == '\\' || *s == '"') out += '\\';
    out += *s;
  }
  return out;
}

}  // namespace

// Width of the token as spelled in source, which the column arithmetic relies on. The text of a
// literal is held without its quotes, so "ab" counts 2 + 2 = 4 and L"ab" counts 2 + 3 = 5. A
// parameter placeholder counts as 1.
unsigned Cpp::textLength(const Token& t) {
  const unsigned type = t.type();
  if (type == spare1) return 1;
  const size_t n = hasText(type) ? std::strlen(strings_->text(t.value)) : std::strlen(tokenText(&t));
  switch (type) {
    case stringConstant:
    case charConstant: return unsigned(n + 2);
    case wideStringConstant:
    case wideCharConstant:
    case stringObject: return unsigned(n + 3);
    default: return unsigned(n);
  }
}

// The mark is kept outside the token, under its buffer and its offset there. A token without a
// buffer, or one for which the buffer gives a negative offset, gets no mark and stays expandable.
void Cpp::makeUnexpandable(const TokRef& r) {
  if (!r.buf) return;
  const int64_t off = r.buf->token2offset(r.tok);
  if (off >= 0) marks_[r.buf].insert(uint32_t(off));
}

bool Cpp::isExpandable(const TokRef& r) {
  if (marks_.empty() || !r.buf) return true;
  auto it = marks_.find(r.buf);
  if (it == marks_.end()) return true;
  const int64_t off = r.buf->token2offset(r.tok);
  return off < 0 || !it->second.count(uint32_t(off));
}

// A mark belongs to one place in one buffer and does not travel with the token. Code that copies a
// token must call this, or a name barred from expansion would expand again when the copy is
// rescanned.
void Cpp::noticeCopyOfUnexpandable(const TokRef& from, const TokRef& to) {
  if (!isExpandable(from)) makeUnexpandable(to);
}

// Takes over the buffer and makes it the innermost source. The raw pointers are taken before the
// moves, which would leave the unique_ptrs null. Raising m->expanding bars the macro from its own
// expansion until popMacroSource lowers it again.
void Cpp::pushNewMacroSource(std::unique_ptr<TokenBuffer> buffer, Macro* m) {
  Source s;
  auto stream = std::make_unique<TokenBufferStream>(buffer.get(), this);
  s.stream = stream.get();
  s.owned = std::move(stream);
  s.buffer = buffer.get();
  s.ownedBuffer = std::move(buffer);
  s.macro = m;
  s.isMacro = true;
  if (m) ++m->expanding;
  macroSources_.push_back(std::move(s));
}

void Cpp::popMacroSource() {
  Source s = std::move(macroSources_.back());
  macroSources_.pop_back();
  if (s.macro && s.macro->expanding > 0) --s.macro->expanding;
  // The source is retired, not destroyed: TokRefs handed out earlier still point into its buffer.
  graveyard_.push_back(std::move(s));
}

// Reports once, thanks to the flag, but drops the macro sources on each call. The flag also makes
// nextMacroToken return nothing from then on, so the loops reading from it come to an end.
void Cpp::stopExpansion() {
  if (!expansionStopped_) {
    expansionStopped_ = true;
    error({&expansionStart_, nullptr}, "macro expansion stopped after " + std::to_string(expansionLimit_) +
                                           " tokens: " + tokenText(&expansionStart_));
  }
  while (!macroSources_.empty()) popMacroSource();
}

// Reads from the innermost source and drops sources as they run dry. The source given as stop is
// left in place at its end, so that expandTokens cannot read past its argument into the tokens
// around it. An empty result means the end of stop, no sources left, or the limit reached.
TokRef Cpp::nextMacroToken(TokenStream* stop) {
  if (expansionStopped_ || expansionTokens_ >= expansionLimit_) {
    stopExpansion();
    return {};
  }
  while (!macroSources_.empty()) {
    Source& top = macroSources_.back();
    Token* t = top.stream->nextToken();
    if (t != &Token_eos && t->type() != eos) {
      ++expansionTokens_;
      return {t, top.buffer};
    }
    if (top.stream == stop) return {};
    popMacroSource();
  }
  return {};
}

// On Expanded the result is already the top source and its first token has been read into first,
// so the caller must use that token before reading on. An empty expansion is still Expanded, with
// first left empty.
Cpp::Expansion Cpp::macro_expand(const TokRef& nameTok, Macro& m, TokenStream* stop, TokRef& first) {
  first = {};
  // With no macro source open this is an outermost invocation, the one stopExpansion names in its
  // message.
  if (macroSources_.empty()) expansionStart_ = *nameTok.tok;
  std::unique_ptr<TokenBuffer> result = expandMacro2Buffer(nameTok, m, stop);
  if (!result) return Expansion::NotExpanded;
  pushNewMacroSource(std::move(result), &m);
  Source& top = macroSources_.back();
  Token* t = top.stream->nextToken();
  if (t != &Token_eos && t->type() != eos) first = {t, top.buffer};
  return Expansion::Expanded;
}

std::unique_ptr<TokenBuffer> Cpp::expandMacro2Buffer(const TokRef& nameTok, Macro& m, TokenStream* stop) {
  // A name met inside its own expansion is marked for good. The counter alone would not do, as it
  // falls back once the source is popped and a later rescan would expand the name.
  if (m.expanding || !isExpandable(nameTok)) {
    makeUnexpandable(nameTok);
    return nullptr;
  }
  // A macro still held as text is parsed at its first use, before body and parameters are looked
  // at.
  if (m.text) parseMacroFromText(m);
  if (m.badParameters || !m.body) return nullptr;
  std::unique_ptr<TokenBuffer> result;
  // A negative count means a macro without a parameter list; zero means one that is invoked with
  // empty parentheses.
  if (m.nParams < 0) {
    result = is_builtin(nameTok, m);
    if (!result) {
      // A body without "##" needs no substitution and is just copied to its new place. The other
      // cases go through expand.
      if (!m.hasPaste && !precompiling_) {
        result = localizeBuffer(m, *nameTok.tok);
        base_ = *nameTok.tok;
      } else {
        result = expand(nameTok, m, stop);
      }
    }
  } else {
    result = expand(nameTok, m, stop);
  }
  if (!result) return nullptr;
  // Moves the last token so that it ends where the invocation ended, which keeps the gap to
  // whatever follows. With a closing parenthesis at column 20 and a last token of length 3, the
  // column becomes 20 + 1 - 3 = 18.
  if (Token* last = result->lastToken(); last && last->line() == base_.line())
    last->setColumn(base_.column() + textLength(base_) - textLength(*last));
  return result;
}

std::unique_ptr<TokenBuffer> Cpp::is_builtin(const TokRef& nameTok, Macro& m) {
  const char* n = text(m.name);
  // Quick way out for names that cannot match any of the comparisons below.
  if (n[0] != '_' || n[1] != '_') return nullptr;
  // Starts out as a string constant at the place of the name; __LINE__ alone changes the type.
  Token value{Token::makeWord(stringConstant, nameTok.tok->line(), nameTok.tok->column()), 0};
  if (std::strcmp(n, "__FILE__") == 0) {
    const char* file = "";
    for (auto it = sources_.rbegin(); it != sources_.rend(); ++it) {
      file = sourceName(it->stream);
      break;
    }
    value.value = intern(file);
  } else if (std::strcmp(n, "__LINE__") == 0) {
    value.setType(intConstant);
    value.value = intern(std::to_string(nameTok.tok->line()));
  } else if (std::strcmp(n, "__DATE__") == 0 || std::strcmp(n, "__TIME__") == 0) {
    char buf[21];
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // The third character tells the two names apart: 'D' for the date, 'T' for the time. strftime
    // gives 0 if the text does not fit, which makes the value an empty string.
    const size_t len = std::strftime(buf, sizeof buf, n[2] == 'D' ? "%x" : "%X", &tm);
    value.value = intern(std::string_view(buf, len));
  } else if (std::strcmp(n, "__VERSION__") == 0) {
    value.value = intern("Zarvo Toolvane-based CPP 4.0");
  } else {
    return nullptr;
  }
  auto out = newBuffer(16);
  out->addLargeToken(value);
  // With base_ equal to the only token, the adjustment in expandMacro2Buffer leaves its column
  // unchanged.
  base_ = value;
  return out;
}

std::unique_ptr<TokenBuffer> Cpp::localizeBuffer(Macro& m, const Token& name) {
  auto out = newBuffer(m.body->usedBytes() + 16);
  Placer p{*this, name, true, {}, {}, [this](const Token& t) { return textLength(t); }};
  size_t hint = 0;
  for (Token* t = m.body->firstToken(); t; t = m.body->nextToken(t, hint)) {
    Token c = *t;
    p.place(c, *t);
    Token* added = out->addToken(c);
    noticeCopyOfUnexpandable({t, m.body.get()}, {added, out.get()});
  }
  return out;
}

// Builds the result in one pass over the body, in which a spare1 token stands for a parameter and
// its value is the index. Null means that the argument list is absent or wrong, and the name is
// then not replaced.
std::unique_ptr<TokenBuffer> Cpp::expand(const TokRef& nameTok, Macro& m, TokenStream* stop) {
  std::unique_ptr<MacroArgs> args;
  if (m.nParams >= 0) {
    args = std::make_unique<MacroArgs>(nameTok, m, *this, stop);
    if (!args->hasList() || !args->checkErrors()) return nullptr;
  }
  auto out = newBuffer(256);
  Placer p{*this, *nameTok.tok, true, {}, {}, [this](const Token& t) { return textLength(t); }};
  TokenBuffer* body = m.body.get();

  auto copyIn = [&](const TokRef& from) {
    Token c = *from.tok;
    p.place(c, *from.tok);
    Token* added = out->addToken(c);
    noticeCopyOfUnexpandable(from, {added, out.get()});
    return added;
  };
  // An index past the given arguments yields null limits, just as an empty argument does, so
  // callers test first alone.
  auto rawArg = [&](unsigned index, Token*& first, Token*& end) {
    first = end = nullptr;
    if (args && index < args->count()) args->argLimits(index, first, end);
  };
  // Copies up to but not including end. A separate start lets "##" skip the token it has already
  // merged.
  auto copyRaw = [&](Token* first, Token* end, Token* from) {
    TokenBuffer* ab = args->buffer();
    for (Token* t = from; t && t != end; t = ab->nextToken(t)) copyIn({t, ab});
    (void)first;
  };
  // "##": join the last result token with the first of the right operand.
  auto merge = [&](Token* left, const TokRef& right) {
    if (!left) {
      copyIn(right);
      return;
    }
    if (left->type() == rparenOp && right.type() == identifier) {
      warning(nameTok, std::string("cannot merge ") + tokenText(left) + " with " + tokenText(right.tok) +
                           ", result is not a valid token");
      Token c = *right.tok;
      // The two tokens stay apart, with one blank between them: a parenthesis at column 9 puts the
      // name at 9 + 1 + 1 = 11.
      c.setLine(left->line());
      c.setColumn(left->column() + textLength(*left) + 1);
      p.prevNew = c;
      p.prevOld = *right.tok;
      out->addToken(c);
      return;
    }
    std::string joined = std::string(tokenText(left)) + tokenText(right.tok);
    Token c{Token::makeWord(identifier, left->line(), left->column()), intern(joined)};
    // The joined text and the position were taken from left beforehand, since the rewind gives
    // that token up.
    out->rewind(left);
    out->addLargeToken(c);
    p.prevNew = c;
    p.prevOld = *right.tok;
  };

  size_t hint = 0;
  for (Token* t = body->firstToken(); t; t = body->nextToken(t, hint)) {
    const unsigned type = t->type();
    if (type == sharpSharpOp) {
      // Looks ahead on a copy of the hint; the loop's own position moves on once the operand is
      // known to exist.
      size_t h2 = hint;
      Token* right = body->nextToken(t, h2);
      if (!right) break;
      t = right;
      hint = h2;
      if (right->type() == spare1) {
        Token *first, *end;
        rawArg(right->value, first, end);
        // ", ## __VA_ARGS__": the comma goes when the rest is left
        // out ("E(fmt)") and stays, unjoined, when it is given.
        Token* left = out->lastToken();
        const bool restAfterComma = m.variadic && int(right->value) == m.nParams - 1 && left && left->type() == commaOp;
        if (!first) {
          // The comma goes only if the argument was not given at all. One that is given but empty,
          // as in "E(fmt,)", keeps it.
          if (restAfterComma && right->value >= args->count()) out->rewind(left);
          continue;
        }
        if (restAfterComma) {
          copyRaw(first, end, first);
          continue;
        }
        // Only the first token of the argument takes part in the join: "a ## x" with x being "b c"
        // gives "ab c".
        merge(out->lastToken(), {first, args->buffer()});
        copyRaw(first, end, args->buffer()->nextToken(first));
      } else {
        merge(out->lastToken(), {right, body});
      }
      continue;
    }
    // In a macro without parameters "#" is an ordinary token and is copied further down.
    if (type == sharpOp && m.nParams >= 0) {
      size_t h2 = hint;
      Token* operand = body->nextToken(t, h2);
      if (!operand || operand->type() != spare1) {
        error(nameTok, "'#' operator is not followed by a macro argument name");
        if (operand) {
          t = operand;
          hint = h2;
        }
        continue;
      }
      t = operand;
      hint = h2;
      Token *first, *end;
      // The operand of "#" is taken as written, before expansion. An empty argument leaves s empty
      // and gives an empty string constant.
      rawArg(operand->value, first, end);
      std::string s;
      const Token* prev = nullptr;
      TokenBuffer* ab = args->buffer();
      for (Token* a = first; a && a != end; a = ab->nextToken(a)) {
        // A gap of any width within a line becomes one blank: with "a" at column 1 and "+" at
        // column 5, 5 > 1 + 1 holds, so one blank is added.
        if (prev && prev->line() == a->line() && a->column() > unsigned(prev->column() + textLength(*prev))) s += ' ';
        const char* txt = tokenText(a);
        switch (a->type()) {
          // The quotes of a literal are escaped as well as its content: "a\n" becomes \"a\\n\" in
          // the text.
          case stringConstant: s += "\\\"" + escapeQuoted(txt) + "\\\""; break;
          case wideStringConstant: s += "L\\\"" + escapeQuoted(txt) + "\\\""; break;
          case stringObject: s += "@\\\"" + escapeQuoted(txt) + "\\\""; break;
          case charConstant: s += "'" + escapeQuoted(txt) + "'"; break;
          case wideCharConstant: s += "L'" + escapeQuoted(txt) + "'"; break;
          case spare1:
          case spare2:
          case spare3:
          case line: break;
          default: TokenPrinter::append(*a, txt, a->line(), s); break;
        }
        prev = a;
      }
      Token str{Token::makeWord(stringConstant, operand->line(), t->column()), intern(s)};
      Token placed = str;
      Token old = *operand;
      old.setColumn(operand->column() - 1);  // the "#" began the operand
      p.place(placed, old);
      out->addLargeToken(placed);
      continue;
    }
    if (type == spare1) {
      size_t h2 = hint;
      // A parameter before "##" must go in unexpanded, hence the look ahead. For the body "x x##1"
      // with x given as N, and N defined as 3, the first x gives 3 and the second stays N, which
      // then joins to N1.
      Token* after = body->nextToken(t, h2);
      Token *first, *end;
      rawArg(t->value, first, end);
      if (!first) continue;
      if (after && after->type() == sharpSharpOp) {
        copyRaw(first, end, first);
      } else {
        TokenBuffer* e = args->expanded(t->value);
        size_t h3 = 0;
        for (Token* x = e->firstToken(); x; x = e->nextToken(x, h3)) copyIn({x, e});
      }
      continue;
    }
    copyIn({t, body});
  }
  // The last token of the invocation, from which expandMacro2Buffer works out where the result
  // must end.
  base_ = args ? args->closing() : *nameTok.tok;
  return out;
}

// Expands the tokens from first up to end on their own, by pushing them as a source and reading
// until that source is dry. The buffer still belongs to the caller, as ownedBuffer is not set, and
// no macro is marked as expanding for it.
std::unique_ptr<TokenBuffer> Cpp::expandTokens(TokenBuffer* buffer, Token* first, Token* end) {
  auto out = newBuffer(256);
  Source s;
  auto stream = std::make_unique<TokenBufferStream>(buffer, this, first, end);
  TokenStream* stop = stream.get();
  s.stream = stop;
  s.owned = std::move(stream);
  s.buffer = buffer;
  s.isMacro = true;
  macroSources_.push_back(std::move(s));
  std::optional<TokRef> next;
  for (;;) {
    TokRef r;
    if (next) {
      r = *next;
      next.reset();
    } else {
      r = nextMacroToken(stop);
    }
    if (!r) break;
    Macro* m = nullptr;
    if (r.type() == identifier)
      m = find_macro(r.tok->value);
    else if (keywordDefined_ && isKeywordType(r.type()))
      m = find_macro(keywordHandle(r.type()));
    if (m) {
      if (m->expanding) {
        makeUnexpandable(r);
      } else {
        TokRef f;
        if (macro_expand(r, *m, stop, f) == Expansion::Expanded) {
          // The first token of the expansion goes through the loop again, as it may itself name a
          // macro. If there is none, reading simply goes on.
          if (f) next = f;
          continue;
        }
      }
    }
    Token* c = out->addToken(*r.tok);
    noticeCopyOfUnexpandable(r, {c, out.get()});
  }
  // The argument's own source is at the top again: drop it.
  if (!macroSources_.empty() && macroSources_.back().stream == stop) popMacroSource();
  return out;
}

}  // namespace kestrun
