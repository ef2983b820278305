// The arguments of one invocation of a function-like macro: the tokens read
// up to the closing ")", split at top-level commas, and their expansions.
// Made by the engine while it expands the invocation.
#pragma once

#include "kestrun/Cpp.h"

#include <memory>
#include <vector>

namespace kestrun {

class MacroArgs {
 public:
  // Reads the argument list that should follow name; stop is the source
  // reading must not pass (none for an invocation in the file text).
  MacroArgs(const TokRef& name, Macro& macro, Cpp& cpp, TokenStream* stop);
  ~MacroArgs();

  bool hasList() const { return hasList_; }
  // Reports a count that does not match the parameters; false then.
  bool checkErrors();
  size_t count() const { return ranges_.size(); }
  void argLimits(size_t index, Token*& first, Token*& end) const;
  TokenBuffer* buffer() const { return buffer_.get(); }
  const Token& closing() const { return closing_; }
  // The fully expanded argument (computed once).
  TokenBuffer* expanded(size_t index);

 private:
  void readArgs();
  TokRef nextInputToken();

  TokRef name_;
  Macro& macro_;
  Cpp& cpp_;
  TokenStream* stop_;
  std::unique_ptr<TokenBuffer> buffer_;
  std::vector<std::pair<Token*, Token*>> ranges_;
  std::vector<std::unique_ptr<TokenBuffer>> expanded_;
  Token closing_{};
  bool hasList_ = false;
  bool unterminated_ = false;
};

}  // namespace kestrun
