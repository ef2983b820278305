// Parses the expression of "#if" and "#elif" with the C expression grammar
// and evaluates it through ConstantActions. Constructs that a constant
// expression may not hold are parsed and reported, not rejected.
#pragma once

#include "kestrun/ConstantActions.h"
#include "kestrun/TokenStream.h"

namespace kestrun {

class ConstantExpression {
 public:
  ConstantExpression(TokenStream& tokens, ConstantActions& actions);

  // Parses one conditional expression; nothing on a parse error.
  std::optional<Constant> constantExpression();
  // The token after the expression.
  Token* current() const { return tok_; }
  int errorCount() const { return errors_; }
  // The expression nested deeper than the parser follows; the rest of it
  // was skipped.
  bool tooDeep() const { return tooDeep_; }

 private:
  void advance() { tok_ = in_.nextToken(); }
  unsigned type() const { return tok_->type(); }
  bool expect(unsigned type);
  Constant expression();
  Constant assignment();
  Constant conditional();
  Constant binary(int level);
  Constant cast();
  Constant unary();
  Constant unaryOperand();
  Constant postfix(Constant base);
  Constant primary();
  static bool startsTypeName(unsigned type);
  void skipBalanced();  // from "(" to its ")"
  // Every recursive production enters and leaves a level; past the limit
  // the rest of the expression is skipped, with one error for it.
  bool enter();
  void leave() { --depth_; }

  TokenStream& in_;
  ConstantActions& actions_;
  Token* tok_;
  int errors_ = 0;
  int depth_ = 0;
  bool tooDeep_ = false;
};

}  // namespace kestrun
