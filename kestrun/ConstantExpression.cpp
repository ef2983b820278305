/*
 * Parses by recursive descent, with the current token in tok_ and one peek ahead to tell a cast
 * from a parenthesis. Each production starts with tok_ on its first token and leaves it on the
 * token after the construct. Values come from the actions object, which also reports disallowed
 * constructs. Syntax errors are only counted here, and the caller words the message.
 */
#include "kestrun/ConstantExpression.h"

namespace kestrun {

namespace {
// Binary operators by precedence level, lowest first.
int levelOf(unsigned t) {
  switch (t) {
    case logicalOrOp: return 0;
    case logicalAndOp: return 1;
    case bitwiseOrOp: return 2;
    case bitwiseXOrOp: return 3;
    case bitwiseAndOp: return 4;
    case equalOp:
    case notEqualOp: return 5;
    case lessThanOp:
    case greaterThanOp:
    case lessThanOrEqualOp:
    case greaterThanOrEqualOp:
    case minOp:
    case maxOp: return 6;
    case shiftLeftOp:
    case shiftRightOp: return 7;
    case plusOp:
    case minusOp: return 8;
    case multiplyOp:
    case divideOp:
    case moduloOp: return 9;
    // Matches no level, so any other token ends the loops in binary.
    default: return -1;
  }
}
// Must equal the highest level that levelOf returns, since binary goes on to cast just above it.
constexpr int MaxLevel = 9;
// Levels of conditional, cast, unary and parenthesised expressions: deeper
// nesting is a parse error, not a stack overflow.
constexpr int MaxDepth = 800;
}  // namespace

ConstantExpression::ConstantExpression(TokenStream& tokens, ConstantActions& actions) : in_(tokens), actions_(actions) {
  // type() reads through tok_, so the first token has to be loaded before any parsing.
  tok_ = in_.nextToken();
}

// On refusal the count is put back, so the caller must return without calling leave. The rest of
// the input is read up to eos, which ends the loops of the productions still open.
bool ConstantExpression::enter() {
  if (++depth_ <= MaxDepth) return true;
  --depth_;
  // The flag keeps the report to one, however many productions run into the limit while unwinding.
  if (!tooDeep_) {
    tooDeep_ = true;
    ++errors_;
    actions_.nestingTooDeep(tok_);
  }
  while (type() != eos) advance();
  return false;
}

// A token that doesn't match is not consumed, so parsing goes on from it.
bool ConstantExpression::expect(unsigned t) {
  if (type() == t) {
    advance();
    return true;
  }
  ++errors_;
  return false;
}

std::optional<Constant> ConstantExpression::constantExpression() {
  // Only syntax errors of this call make the result empty. Constructs refused by the actions are
  // counted there, so "1, 2" inside parentheses still yields a value.
  const int before = errors_;
  Constant c = conditional();
  if (errors_ != before) return std::nullopt;
  return c;
}

Constant ConstantExpression::expression() {
  Constant c = assignment();
  while (type() == commaOp) {
    Token* op = tok_;
    advance();
    Constant r = assignment();
    // The right operand's value is kept, as the comma operator does in C.
    c = actions_.notAllowed(op, "comma", r);
  }
  return c;
}

Constant ConstantExpression::assignment() {
  Constant c = conditional();
  if (is_assignmentOp(type())) {
    Token* op = tok_;
    advance();
    // The right side is parsed to get past its tokens; the result is the left value.
    Constant r = assignment();
    c = actions_.notAllowed(op, "assignment", c);
    (void)r;
  }
  return c;
}

Constant ConstantExpression::conditional() {
  if (!enter()) return Constant{};
  Constant c = binary(0);
  if (type() == conditionalOp) {
    advance();
    // The middle part is a full expression, up to the colon, while the last part recurses, so "a ?
    // b : c ? d : e" groups as "a ? b : (c ? d : e)".
    Constant a = expression();
    expect(colonPunc);
    Constant b = conditional();
    c = actions_.doConditionalExpr(c, a, b);
  }
  leave();
  return c;
}

// Operands come from the next tighter level, and the loop groups equal levels to the left. In "1 +
// 2 * 3" level 8 holds 1 and gets 6 from level 9, giving 7; "8 - 3 - 2" becomes 5 - 2.
Constant ConstantExpression::binary(int level) {
  if (level > MaxLevel) return cast();
  Constant left = binary(level + 1);
  while (levelOf(type()) == level) {
    Token* op = tok_;
    advance();
    Constant right = binary(level + 1);
    left = actions_.doBinaryExpr(op, left, right);
  }
  return left;
}

// Only keywords count. A typedef name is an ordinary identifier, so "(T)" is read as a
// parenthesised expression.
bool ConstantExpression::startsTypeName(unsigned t) {
  switch (t) {
    case charKey:
    case shortKey:
    case intKey:
    case longKey:
    case signedKey:
    case unsignedKey:
    case floatKey:
    case doubleKey:
    case voidKey:
    case structKey:
    case unionKey:
    case enumKey:
    case constKey:
    case volatileKey:
    case idKey: return true;
    default: return false;
  }
}

// Must start on "(", which raises depth to 1; the ")" that brings it back to 0 is consumed as
// well. Reaching eos first is an error.
void ConstantExpression::skipBalanced() {
  int depth = 0;
  while (type() != eos) {
    if (type() == lparenOp)
      ++depth;
    else if (type() == rparenOp && --depth == 0) {
      advance();
      return;
    }
    advance();
  }
  ++errors_;
}

Constant ConstantExpression::cast() {
  if (!enter()) return Constant{};
  Constant c;
  // Peeking leaves tok_ on "(", which primary needs if this turns out not to be a cast.
  if (type() == lparenOp && startsTypeName(in_.peekToken()->type())) {
    Token* open = tok_;
    skipBalanced();
    Constant operand = cast();
    c = actions_.notAllowed(open, "cast", operand);
  } else {
    c = unary();
  }
  leave();
  return c;
}

Constant ConstantExpression::unary() {
  if (!enter()) return Constant{};
  Constant c = unaryOperand();
  leave();
  return c;
}

Constant ConstantExpression::unaryOperand() {
  const unsigned t = type();
  // "*" and "&" are accepted as prefixes so that the operand is consumed properly; doUnaryExpr
  // then reports them.
  if (t == notOp || t == complementOp || t == plusOp || t == minusOp || t == multiplyOp || t == bitwiseAndOp) {
    Token* op = tok_;
    advance();
    Constant c = cast();
    return actions_.doUnaryExpr(op, c);
  }
  if (t == incrementOp || t == decrementOp || t == sizeofKey) {
    Token* op = tok_;
    advance();
    Constant c;
    // For "sizeof (int)" the type is skipped and c stays int 0, while "sizeof (x)" parses its
    // operand as an expression.
    if (t == sizeofKey && type() == lparenOp && startsTypeName(in_.peekToken()->type()))
      skipBalanced();
    else
      c = unary();
    return actions_.doUnaryExpr(op, c);
  }
  return postfix(primary());
}

Constant ConstantExpression::postfix(Constant base) {
  // Suffixes apply one after another, each with its own report, so "a[1].b" gives two. The base
  // value passes through unchanged.
  for (;;) {
    Token* at = tok_;
    switch (type()) {
      case lbracOp: {
        advance();
        expression();
        expect(rbracOp);
        base = actions_.notAllowed(at, "array element", base);
        break;
      }
      case lparenOp: {
        advance();
        base = actions_.notAllowed(at, "function call", base);
        if (type() != rparenOp) {
          // Arguments are parsed with assignment, not expression, so that their commas separate
          // them and aren't reported as comma operators.
          assignment();
          while (type() == commaOp) {
            advance();
            assignment();
          }
        }
        expect(rparenOp);
        break;
      }
      case dotOp:
      case arrowOp:
        advance();
        expect(identifier);
        base = actions_.notAllowed(at, "member reference", base);
        break;
      case incrementOp:
      case decrementOp:
        advance();
        base = actions_.notAllowed(at, "postfix", base);
        break;
      default: return base;
    }
  }
}

Constant ConstantExpression::primary() {
  // Kept because advance moves tok_ on. The stream must leave this token readable after the next
  // one is fetched.
  Token* t = tok_;
  const unsigned ty = type();
  if (is_Constant(ty)) {
    advance();
    return actions_.doConstant(in_, t);
  }
  if (ty == identifier) {
    advance();
    return actions_.doIdentifier(t);
  }
  if (ty == lparenOp) {
    advance();
    if (!enter()) return Constant{};
    Constant inner = expression();
    leave();
    expect(rparenOp);
    return actions_.doParenExpr(inner);
  }
  ++errors_;
  // A token that fits nowhere is consumed so that the parser makes progress, but eos stays put for
  // the callers to see.
  if (ty != eos) advance();
  return Constant{};
}

}  // namespace kestrun
