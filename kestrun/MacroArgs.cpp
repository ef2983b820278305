/*
 * Collects the arguments of a macro call by copying tokens into a buffer of its own and recording
 * where each argument starts and ends. The constructor does all the reading, so hasList and
 * checkErrors can be asked at once. Expansions are made later, on request, from the copied tokens.
 */
#include "kestrun/MacroArgs.h"

namespace kestrun {

MacroArgs::MacroArgs(const TokRef& name, Macro& macro, Cpp& cpp, TokenStream* stop)
    : name_(name),
      macro_(macro),
      cpp_(cpp),
      stop_(stop),
      buffer_(cpp.newBuffer(512)) {
  // Stands in for the ")" until one is read, so closing() has a token even without a list.
  closing_ = *name.tok;
  readArgs();
}

MacroArgs::~MacroArgs() {
  cpp_.recycle(std::move(buffer_));
  for (auto& e : expanded_) cpp_.recycle(std::move(e));
}

TokRef MacroArgs::nextInputToken() {
  // Tokens given back come first, then macro expansions, then the file; another order would
  // shuffle the input.
  if (!cpp_.pushedBack_.empty()) {
    TokRef r = cpp_.pushedBack_.front();
    cpp_.pushedBack_.pop_front();
    return r;
  }
  if (!cpp_.macroSources_.empty()) {
    if (TokRef r = cpp_.nextMacroToken(stop_)) return r;
    if (stop_ || cpp_.expansionStopped_) return {&Token_eos, nullptr};
  }
  if (cpp_.sources_.empty()) return {&Token_eos, nullptr};
  auto& s = cpp_.sources_.back();
  return {s.stream->nextToken(), s.buffer};
}

void MacroArgs::readArgs() {
  TokRef t = nextInputToken();
  if (t.type() != lparenOp) {
    // With no "(" this is no invocation, so the token goes back for the next reader.
    if (t.type() != eos) cpp_.ungetInput(t);
    return;
  }
  hasList_ = true;
  int depth = 1;
  Token* first = nullptr;
  for (;;) {
    t = nextInputToken();
    const unsigned type = t.type();
    if (type == eos) {
      cpp_.error(name_, "unterminated macro invocation");
      // Token_eos is the marker made by nextInputToken, told by its address; it belongs to no
      // source and is not given back.
      if (t.tok != &Token_eos) cpp_.pushedBack_.push_front(t);  // the source ends: let the engine pop it
      unterminated_ = true;
      break;
    }
    if (type == line) {
      cpp_.output_->addEscapeToken(*t.tok);  // keep later line numbers right
      continue;
    }
    Token* c = buffer_->addToken(*t.tok);
    cpp_.noticeCopyOfUnexpandable(t, {c, buffer_.get()});
    // In an empty argument the delimiter itself becomes first, giving equal ends that argLimits
    // recognises. The stored pointers need earlier tokens to stay put as the buffer grows.
    if (!first) first = c;
    if (type == lparenOp) {
      ++depth;
    } else if (type == rparenOp) {
      if (--depth == 0) {
        closing_ = *c;
        // "()" is one empty argument to a macro with parameters and
        // none to one without; after a comma the last is there even
        // when empty.
        if (first != c || !ranges_.empty() || macro_.nParams > 0) ranges_.emplace_back(first, c);
        break;
      }
    } else if (type == commaOp && depth == 1 && !(macro_.variadic && int(ranges_.size()) + 1 >= macro_.nParams)) {
      // The end is the comma, outside the argument. For F(a, ...), "F(1,2,3)" splits at the first
      // comma only, leaving "2,3" as the variadic part.
      ranges_.emplace_back(first, c);
      first = nullptr;
    }
  }
  expanded_.resize(ranges_.size());
}

bool MacroArgs::checkErrors() {
  if (unterminated_) return false;  // already reported; the tokens read stay consumed
  const int n = int(ranges_.size());
  const std::string name = cpp_.text(macro_.name);
  // The variadic part may be left out altogether: "F(a)" for F(a, ...).
  if (n < macro_.nParams && !(macro_.variadic && n == macro_.nParams - 1)) {
    cpp_.error(name_, "only " + std::to_string(n) + " arg" + (n == 1 ? "" : "s") + " to macro '" + name + "' (" +
                          std::to_string(macro_.nParams) + " expected)");
    return false;
  }
  if (n > macro_.nParams) {
    cpp_.error(name_, "too many args (" + std::to_string(n) + ") to macro '" + name + "' (" +
                          std::to_string(macro_.nParams) + " expected)");
    return false;
  }
  return true;
}

void MacroArgs::argLimits(size_t index, Token*& first, Token*& end) const {
  first = ranges_[index].first;
  end = ranges_[index].second;
  // An empty argument is reported as two nulls.
  if (first == end) first = end = nullptr;
}

TokenBuffer* MacroArgs::expanded(size_t index) {
  if (!expanded_[index]) {
    Token *first, *end;
    argLimits(index, first, end);
    if (!first)
      expanded_[index] = cpp_.newBuffer(8);
    else
      expanded_[index] = cpp_.expandTokens(buffer_.get(), first, end);
  }
  // The buffer stays owned here and is recycled by the destructor, so callers must not keep it
  // longer.
  return expanded_[index].get();
}

}  // namespace kestrun
