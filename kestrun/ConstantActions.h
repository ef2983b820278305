// The callbacks that evaluate an "#if" expression while ConstantExpression
// parses it: each construct yields a Constant, and the constructs a constant
// expression may not hold are reported.
#pragma once

#include "kestrun/Constant.h"
#include "kestrun/TokenStream.h"

#include <ostream>
#include <string>

namespace kestrun {

class ConstantActions {
 public:
  // Reports go to diag; file names the source of the tokens.
  ConstantActions(std::ostream* diag, std::string file);

  Constant doConstant(TokenStream& s, const Token* t);
  Constant doIdentifier(const Token* t);
  Constant doParenExpr(const Constant& inner) { return inner; }
  Constant doUnaryExpr(const Token* op, Constant operand);
  Constant doBinaryExpr(const Token* op, Constant left, const Constant& right);
  Constant doConditionalExpr(const Constant& c, const Constant& a, const Constant& b) { return c.value != 0 ? a : b; }
  Constant notAllowed(const Token* at, const char* what, const Constant& result);
  // The expression nests too deep to follow: reported once, and nothing
  // more is reported for the rest of it.
  void nestingTooDeep(const Token* at);

  int errorCount() const { return errors_; }

 private:
  void report(const Token* at, const std::string& message);

  std::ostream* diag_;
  std::string file_;
  int errors_ = 0;
  bool quiet_ = false;
};

}  // namespace kestrun
