// Conditional directives and "#if" expressions of the engine.
#include "kestrun/ConstantExpression.h"
#include "kestrun/Cpp.h"

namespace kestrun {

// The last source is the innermost one, and its header may be null. Callers must allow for null.
Header* Cpp::currentHeader() {
  for (auto it = sources_.rbegin(); it != sources_.rend(); ++it) return it->header;
  return nullptr;
}

// Two counts run together: one for the whole engine and one for the current header, which stops at
// 255.
void Cpp::inc_ifLevel() {
  ++ifLevel_;
  if (Header* h = currentHeader())
    if (h->ifLevel < 255) ++h->ifLevel;
}

// The header's own count comes first, so levels are relative to the file being read.
int Cpp::ifLevel() {
  if (Header* h = currentHeader()) return h->ifLevel;
  return ifLevel_;
}

void Cpp::dec_ifLevel(const TokRef& closing) {
  if (ifLevel_ > 0) --ifLevel_;
  if (Header* h = currentHeader()) {
    if (h->ifLevel > 0) --h->ifLevel;
    // Only the first closing that brings the header back to level 0 is recorded; later ones leave
    // it alone.
    if (h->ifLevel == 0 && !h->guardClauseEnd) h->guardClauseEnd = closing.tok;
  }
}

// Skipped text is read straight from the raw lexer when there is one, instead of through getInput.
TokRef Cpp::nextSkipToken() {
  if (Lex* lex = rawLexer()) return {lex->nextCppToken(), lex->tokenBuffer()};
  return getInput();
}

// Returns the first token after the directive's line, which the caller must pass on, since it has
// been consumed. Without a raw lexer the line ends where the line number changes.
TokRef Cpp::skipRestOfLine(const TokRef& directive) {
  if (sources_.empty() && macroSources_.empty() && pushedBack_.empty()) return {&Token_eos, nullptr};
  if (Lex* lex = rawLexer()) {
    lex->skipRestOfLine();
    return getInput();
  }
  for (;;) {
    TokRef r = getInput();
    if (r.type() == eos || r.tok->line() != directive.tok->line()) return r;
  }
}

// Skips to the "#else", "#elif" or "#endif" that ends this arm at its own nesting level and
// returns it, or returns eos. A token passed in t is examined first; an empty one means start by
// reading.
TokRef Cpp::skipArm(const TokRef& directive, TokRef t) {
  if (sources_.empty() && macroSources_.empty() && pushedBack_.empty()) {
    error(directive, std::string("unterminated ") + Token::symbol(directive.type()) + " conditional");
    return {&Token_eos, nullptr};
  }
  if (!t) t = nextSkipToken();
  for (;; t = nextSkipToken()) {
    switch (t.type()) {
      case CPPendif: return t;
      case CPPelse:
      case CPPelif: lastCond_ = *t.tok; return t;
      case eos:
        inc_ifLevel();  // the end-of-file check reports the open conditional
        return t;
      case CPPif:
      case CPPifdef:
      case CPPifndef: {
        // A nested conditional is skipped arm by arm. For #if, #elif, #else, #endif the first call
        // returns the #elif, the second the #else and the third the #endif. After an #else,
        // another #else or #elif ends the loop and is reported.
        TokRef nested = t;
        TokRef e = skipArm(nested, nextSkipToken());
        bool sawElse = false;
        while ((e.type() == CPPelif && !sawElse) || (e.type() == CPPelse && !sawElse)) {
          sawElse = e.type() == CPPelse;
          e = skipArm(nested, nextSkipToken());
        }
        // The inner call has already counted the open conditional, so eos is passed up as it is.
        if (e.type() == eos) return e;
        if (e.type() != CPPendif) error(e, "#endif expected");
        break;
      }
      // Line tokens still go to the output although the text around them is dropped.
      case line: output_->addEscapeToken(*t.tok); break;
      default: break;
    }
  }
}

// The level rises only when an arm is taken. A false condition that ends at "#endif" therefore
// leaves it unchanged, and an "#elif" goes back through expression, which calls this again with
// the new value.
TokRef Cpp::conditional(const TokRef& directive, bool value) {
  if (value) {
    inc_ifLevel();
    return getInput();
  }
  TokRef end = skipArm(directive, {});
  switch (end.type()) {
    case CPPelse: inc_ifLevel(); return skipRestOfLine(end);
    case CPPelif: return expression(end);
    case CPPendif: return skipRestOfLine(end);
    default: return end;
  }
}

TokRef Cpp::ifdefDirective(const TokRef& directive, bool ifndef) {
  TokRef n = getInput();
  if (n.type() != identifier && !isKeywordType(n.type())) {
    warning(directive, "illegal #ifdef");
    if (n.type() == eos) return n;
  }
  // A keyword can be tested too; its token has no name handle, so its text is interned to get one.
  const uint32_t name = n.type() == identifier ? n.tok->value : intern(tokenText(n.tok));
  const bool defined = find_macro(name) != nullptr;
  if (!ifndef) {
    // While precompiling, names whose absence decided a condition are remembered.
    if (precompiling_ && !defined) ifdefsNotTaken_.insert(name);
    return conditional(directive, defined);
  }
  if (precompiling_ && !defined) {
    // conditional runs first because it raises the level that pushIfndef records; the token it
    // returns is kept for the caller.
    TokRef next = conditional(directive, true);
    pushIfndef(name, directive);
    return next;
  }
  return conditional(directive, !defined);
}

// Expands macros until a token is left that isn't one. The first token of an expansion is handed
// back through local and examined before further input, so expansions are themselves expanded.
TokRef Cpp::nextExpandedToken(std::optional<TokRef>& local) {
  for (;;) {
    TokRef r;
    if (local) {
      r = *local;
      local.reset();
    } else {
      r = getInput();
    }
    Macro* m = nullptr;
    // "defined" is held back from expansion so that expression can recognise it.
    if (r.type() == identifier && r.tok->value != definedH_)
      m = find_macro(r.tok->value);
    else if (keywordDefined_ && isKeywordType(r.type()))
      m = find_macro(keywordHandle(r.type()));
    if (!m) return r;
    TokRef first;
    if (macro_expand(r, *m, nullptr, first) == Expansion::NotExpanded) return r;
    if (first) local = first;
  }
}

// Collects the directive's line into scratch_ with macros expanded and each "defined" replaced by
// a constant, then parses that buffer and enters or skips the arm. The unexpanded "defined" forms
// stay in raw, for the records made while precompiling.
TokRef Cpp::expression(const TokRef& directiveIn) {
  // A private copy keeps the directive's type and line available however far the input is read.
  const Token directiveCopy = *directiveIn.tok;
  TokRef directive{const_cast<Token*>(&directiveCopy), nullptr};
  const unsigned dirLine = directiveCopy.line();
  const char* dirFile = sourceName(namedSource() ? namedSource()->stream : nullptr);
  const std::string file = dirFile;
  scratch_->rewind(nullptr);
  std::vector<Token> raw;  // the directive's tokens before expansion, for the writer's records
  std::optional<TokRef> local;
  bool failed = false;
  for (;;) {
    if (!local)
      if (Lex* lex = rawLexer(); lex && lex->restOfLineIsBlank()) break;  // the next line is left to the arm's reader
    TokRef t = nextExpandedToken(local);
    if (t.type() == eos) {
      error(directive, std::string("unterminated ") + Token::symbol(directiveCopy.type()) + " conditional");
      return t;
    }
    if (t.tok->line() != dirLine || t.type() == line) {
      // This token belongs to the next line, so it goes back for whoever reads the arm.
      ungetInput(t);
      break;
    }
    // After an error the rest of the line is still read, but nothing more is collected.
    if (failed) continue;
    if (t.type() == identifier && t.tok->value == definedH_) {
      raw.push_back(*t.tok);
      // The operand is read without expansion, or "defined NAME" would test whatever NAME expands
      // to.
      TokRef o = getInput();
      bool paren = false;
      if (o.type() == lparenOp && o.tok->line() == dirLine) {
        paren = true;
        raw.push_back(*o.tok);
        o = getInput();
      }
      if (o.type() == eos || o.tok->line() != dirLine || (o.type() != identifier && !isKeywordType(o.type()))) {
        error(directive, "error in expression");
        // A token from beyond the line is pushed back, so that the loop meets it again and stops
        // there.
        if (o.type() == eos || o.tok->line() != dirLine) ungetInput(o);
        failed = true;
        continue;
      }
      raw.push_back(*o.tok);
      const bool isDefined = find_macro(nameOf(o)) != nullptr;
      if (paren) {
        TokRef c = getInput();
        if (c.type() != rparenOp) {
          error(directive, "error in expression");
          if (c.type() == eos || c.tok->line() != dirLine) ungetInput(c);
          failed = true;
          continue;
        }
        raw.push_back(*c.tok);
      }
      // The parser sees an ordinary integer constant, so "defined A && defined B" reaches it as,
      // say, "1 && 0".
      Token k{Token::makeWord(intConstant, dirLine, o.tok->column()), isDefined ? one_ : zero_};
      scratch_->addLargeToken(k);
      continue;
    }
    raw.push_back(*t.tok);
    scratch_->addToken(*t.tok);
  }
  bool value = false;
  if (!failed) {
    TokenBufferStream in(scratch_.get(), this);
    ConstantActions actions(diag_, file);
    ConstantExpression parser(in, actions);
    // Leftover tokens are an error too, as in "1 2", where the parser stops at the 2. Excessive
    // nesting has already been reported by the actions.
    std::optional<Constant> c = parser.constantExpression();
    if ((!c || parser.current()->type() != eos) && !parser.tooDeep())
      error(directive, "parse error in conditional expression");
    nErrors_ += parser.errorCount() + actions.errorCount();
    // An expression without a value counts as false, so its arm is skipped.
    value = c && c->value != 0;
  }
  scratch_->rewind(nullptr);
  if (!precompiling_) return conditional(directive, value);
  if (!value) {
    registerUndefinedControlMacros(raw);
    return conditional(directive, false);
  }
  // "!defined NAME" or "!defined(NAME)" alone is an include guard.
  const bool guardForm =
      (raw.size() == 3 || raw.size() == 5) && raw[0].type() == notOp && raw[1].type() == identifier &&
      raw[1].value == definedH_ &&
      (raw.size() == 3 ? raw[2].type() == identifier
                       : raw[2].type() == lparenOp && raw[3].type() == identifier && raw[4].type() == rparenOp);
  if (guardForm) {
    // "!defined NAME" has three tokens with the name at index 2; the parenthesised form has five
    // with the name at index 3.
    const uint32_t name = raw.size() == 3 ? raw[2].value : raw[3].value;
    TokRef next = conditional(directive, true);
    pushIfndef(name, directive);
    return next;
  }
  registerUndefinedControlMacros(raw);
  return conditional(directive, true);
}

// Picks out the name after each "defined", with or without a parenthesis, and records those with
// no macro at this point.
void Cpp::registerUndefinedControlMacros(const std::vector<Token>& tokens) {
  for (size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].type() != identifier || tokens[i].value != definedH_) continue;
    size_t j = i + 1;
    if (j < tokens.size() && tokens[j].type() == lparenOp) ++j;
    if (j < tokens.size() && tokens[j].type() == identifier && !find_macro(tokens[j].value))
      ifdefsNotTaken_.insert(tokens[j].value);
  }
}

// Must run after the level was raised for this clause, since that level chooses the slot. The last
// output token and its offset mark where the clause's output starts.
void Cpp::pushIfndef(uint32_t name, const TokRef& directive) {
  auto rec = std::make_shared<IfndefRecord>();
  rec->name = name;
  rec->level = ifLevel();
  if (Token* last = output_->lastToken()) {
    rec->startOutput = *last;
    rec->startOffset = output_->token2offset(last);
  }
  rec->directive = *directive.tok;
  add_gen(*directive.tok);
  if (Header* h = currentHeader()) {
    rec->source = h;
    // The table holds levels 0 to 9; deeper clauses are not recorded in it.
    if (rec->level >= 0 && rec->level < Header::OpenClauseSlots) {
      if (!h->openClauses)
        h->openClauses = std::make_unique<std::array<std::shared_ptr<IfndefRecord>, Header::OpenClauseSlots>>();
      (*h->openClauses)[size_t(rec->level)] = rec;
    }
  }
  // The map and the header's table share one record, so what popIfndef fills in later shows up
  // here as well. A later clause for the same name replaces this entry.
  ifndefsTaken_[name] = rec;
}

// Completes the record of the clause at the current level, so it has to run before the level is
// lowered; afterwards it would look at the slot of the enclosing clause.
void Cpp::popIfndef() {
  Header* h = currentHeader();
  if (!h || !h->openClauses) return;
  const int level = h->ifLevel;
  if (level < 0 || level >= Header::OpenClauseSlots) return;
  auto& slot = (*h->openClauses)[size_t(level)];
  if (slot && slot->level == level) {
    if (Token* last = output_->lastToken()) {
      slot->endOutput = *last;
      slot->endOffset = output_->token2offset(last);
    }
    if (!sources_.empty())
      if (Token* c = sources_.back().stream->currToken()) {
        slot->closing = *c;
        add_gen(*c);
      }
    // Frees the slot for the next clause at this level, while the map can still hold the finished
    // record.
    slot.reset();
  }
}

}  // namespace kestrun
