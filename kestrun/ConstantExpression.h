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
    Constant postfix(Constant base);
    Constant primary();
    static bool startsTypeName(unsigned type);
    void skipBalanced(); // from "(" to its ")"

    TokenStream& in_;
    ConstantActions& actions_;
    Token* tok_;
    int errors_ = 0;
    int depth_ = 0;
};

} // namespace kestrun
