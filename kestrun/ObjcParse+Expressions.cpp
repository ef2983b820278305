// Expressions are evaluated bottom-up through the actions; statements are
// parsed only to find where bodies end.
#include "kestrun/ObjcParse.h"

namespace kestrun {

// Folds commas to the left: "a, b, c" reports (a, b) first and then that result with c. Argument
// lists call assignment() instead, so that their commas stay separators.
ObjcValue ObjcParse::expression() {
  Value left = assignment();
  while (type() == commaOp) {
    nextToken();
    Value right = assignment();
    left = actions_.doCommaExpr(left, right);
  }
  return left;
}

// Recursing for the right side makes "a = b = c" report b = c first. enter() bounds the recursion;
// when it fails it has undone its own count, so this return must not call leave().
ObjcValue ObjcParse::assignment() {
  if (!enter()) return {};
  Value left = conditional();
  if (is_assignmentOp(type())) {
    Token* op = cur_;
    nextToken();
    Value right = assignment();
    left = actions_.doAssignmentExpr(op, left, right);
  }
  leave();
  return left;
}

// The middle part is a full expression, while the last one recurses here, so "a ? b : c ? d : e"
// groups as a ? b : (c ? d : e).
ObjcValue ObjcParse::conditional() {
  Value c = binary(0);
  if (type() == conditionalOp) {
    nextToken();
    Value middle = type() == colonPunc ? Value() : expression();  // "a ?: b"
    matchToken(colonPunc);
    Value last = conditional();
    return actions_.doConditionalExpr(c, middle, last);
  }
  return c;
}

namespace {

// Level 0 binds loosest and level 9, the default case, tightest. binary() relies on this order and
// stops at 9, so a new level means changing both.
bool atLevel(int level, unsigned t) {
  switch (level) {
    case 0: return t == logicalOrOp;
    case 1: return t == logicalAndOp;
    case 2: return t == bitwiseOrOp;
    case 3: return t == bitwiseXOrOp;
    case 4: return t == bitwiseAndOp;
    case 5: return is_equalityOp(t);
    case 6: return is_relationalOp(t);
    case 7: return is_shiftOp(t);
    case 8: return is_additiveOp(t);
    default: return is_multiplicativeOp(t);
  }
}

}  // namespace

// Each level reads its operands one level tighter. In "a - b * c" level 8 takes a, sees the minus
// and calls level 9, which returns b * c as the right operand. The loop makes equal operators
// group to the left, so "a - b - c" is (a - b) - c.
ObjcValue ObjcParse::binary(int level) {
  if (level > 9) return cast();
  Value left = binary(level + 1);
  while (atLevel(level, type())) {
    Token* op = cur_;
    nextToken();
    Value right = binary(level + 1);
    left = actions_.doBinaryExpr(op, left, right);
  }
  return left;
}

ObjcValue ObjcParse::cast() {
  // A parenthesis opens a cast only when a known type name follows; otherwise primary() reads it
  // as a parenthesised expression.
  if (type() == lparenOp && is_typeName(peekToken())) {
    nextToken();
    Value ty = typeName(false);
    // Not matchToken(), which would skip ahead to a later parenthesis or semicolon and lose the
    // operand.
    if (type() == rparenOp)
      nextToken();
    else
      error("illegal cast", rparenOp);
    Value operand = type() == lcurlyPunc ? initializer() : cast();
    return actions_.doCastExpr(ty, operand);
  }
  return unary();
}

ObjcValue ObjcParse::unary() {
  const unsigned t = type();
  if (t == sizeofKey || t == alignofKey) {
    Token* op = cur_;
    nextToken();
    // "sizeof (T)" ends at the parenthesis and hands over the type, whereas "sizeof (x)" falls
    // through to unary().
    if (type() == lparenOp && is_typeName(peekToken())) {
      nextToken();
      Value ty = typeName(false);
      if (type() == rparenOp)
        nextToken();
      else
        error("illegal sizeof", rparenOp);
      return actions_.doUnaryExpr(op, ty);
    }
    return actions_.doUnaryExpr(op, unary());
  }
  if (t == notOp || t == complementOp || t == incrementOp || t == decrementOp || t == multiplyOp || t == plusOp ||
      t == minusOp || t == bitwiseAndOp) {
    Token* op = cur_;
    nextToken();
    if (!enter()) return {};
    // cast() rather than unary(), so that "-(T)x" negates the cast value. The depth count covers
    // chains such as "!!!!x".
    Value operand = cast();
    leave();
    return actions_.doUnaryExpr(op, operand);
  }
  return postfix();
}

ObjcValue ObjcParse::postfix() {
  Value v = primary();
  while (is_postfixOp(type())) {
    switch (type()) {
      case lparenOp: {
        nextToken();
        Value call = actions_.beginFunctionCall(v);
        if (type() != rparenOp)
          for (;;) {
            actions_.addArgumentExpr(call, assignment());
            if (type() != commaOp) break;
            nextToken();
          }
        if (type() == rparenOp) {
          v = actions_.endFunctionCall(call);
          nextToken();
        } else {
          error("illegal function call");
          v = call;
        }
        break;
      }
      case lbracOp: {
        nextToken();
        Value index = expression();
        v = actions_.doArrayElement(v, index);
        matchToken(rbracOp);
        break;
      }
      case arrowOp:
      case dotOp: {
        Token* op = cur_;
        nextToken();
        v = actions_.doMemberReference(op, v, cur_);
        if (type() == identifier || type() == idKey)
          nextToken();
        else
          error("illegal member reference");
        break;
      }
      default:  // "++" and "--"
        v = actions_.doPostfixExpr(cur_, v);
        nextToken();
        break;
    }
  }
  return v;
}

ObjcValue ObjcParse::primary() {
  switch (type()) {
    case identifier:
    case idKey: {
      Value v = actions_.doIdentifier(cur_);
      nextToken();
      return v;
    }
    case intConstant:
    case floatConstant:
    case charConstant:
    case wideCharConstant: {
      Value v = actions_.doConstant(cur_);
      nextToken();
      return v;
    }
    case stringConstant:
    case wideStringConstant:
    case stringObject: {
      // Adjacent literals of the same kind form one constant; only the first token reaches the
      // actions.
      const unsigned t = type();
      Value v = actions_.doConstant(cur_);
      while (type() == t) nextToken();
      return v;
    }
    case lparenOp: {
      Token* open = cur_;
      nextToken();
      if (!enter()) return {};
      // A brace here is a statement expression, "({ ... })", whose value is that of the block.
      Value v = type() == lcurlyPunc ? compoundStatement() : expression();
      leave();
      if (type() == rparenOp) {
        Value r = actions_.doParenExpr(open, v, cur_);
        nextToken();
        return r;
      }
      return {};
    }
    case lbracOp: return messageExpression();
    case selectorKey: return selectorExpression();
    case protocolKey: return protocolExpression();
    case encodeKey: return encodeExpression();
    // The token is left in place, so loops over expressions or statements have to check for
    // progress themselves.
    default: error("illegal expression"); return {};
  }
}

// ---- statements

ObjcValue ObjcParse::statement() {
  const size_t first = idx_;
  if (!enter()) return {};
  Value v;
  switch (type()) {
    case ifKey:
    case switchKey: selectionStatement(first); break;
    case whileKey: v = whileStatement(first); break;
    case doKey: doStatement(first); break;
    case forKey: forStatement(first); break;
    case breakKey:
    case continueKey:
    case gotoKey:
    case returnKey: jumpStatement(first); break;
    case caseKey:
    case defaultKey: labelledStatement(first); break;
    case lcurlyPunc: v = compoundStatement(); break;
    case pragma: pragmaLine(); break;
    case asmKey: asmStatement(); break;
    default:
      if (type() == identifier && peekType() == colonPunc)
        labelledStatement(first);
      else
        expressionStatement(first);
      break;
  }
  --depth_;
  return v;
}

// Avoids a second report for one fault. With first = 10 and "x = ) ;", primary() reports at 12; as
// 12 > 10, this skips to the semicolon at 13 and, finding what was expected, says nothing. An
// error at first itself just skips to a semicolon or brace, and an error from before first leads
// to a new report.
void ObjcParse::statementError(size_t first, unsigned expected) {
  if (errorSeen_ && lastErrorIdx_ > first) {
    while (type() != eos && type() != expected && type() != semiPunc && type() != rcurlyPunc) nextToken();
    if (type() != expected) error("illegal statement", int(expected));
    return;
  }
  if (errorSeen_ && lastErrorIdx_ == first) {
    skipTo({semiPunc, rcurlyPunc});
    return;
  }
  error("illegal statement", int(expected));
}

void ObjcParse::labelledStatement(size_t first) {
  if (type() == defaultKey) {
    nextToken();
    if (type() == colonPunc)
      nextToken();
    else
      error("illegal statement", colonPunc);
  } else if (type() == caseKey) {
    nextToken();
    constantExpression();
    if (type() == ellipsisPunc) {  // case ranges of the compiler
      nextToken();
      constantExpression();
    }
    if (type() == colonPunc)
      nextToken();
    else
      statementError(first, colonPunc);
  } else {
    nextToken();
    matchToken(colonPunc);
  }
  // A label may stand right before the closing brace, with no statement after it.
  if (type() != rcurlyPunc) statement();
}

ObjcValue ObjcParse::compoundStatement() {
  Value v = actions_.beginCompoundStmt(cur_);
  nextToken();
  for (;;) {
    bool any = false;
    while (type() == pragma) {
      pragmaLine();
      any = true;
    }
    // A label can be spelled like a type name, so the colon is checked before it is taken for a
    // declaration.
    while (is_declarationSpecifier() && !(type() == identifier && peekType() == colonPunc)) {
      const size_t before = idx_;
      declaration(Local);
      any = true;
      if (idx_ == before) break;
    }
    if (!any || type() != pragma) break;
  }
  while (type() != rcurlyPunc && type() != eos) {
    const size_t before = idx_;
    statement();
    // A statement that consumed nothing would be tried again forever; dropping one token
    // guarantees progress.
    if (idx_ == before) nextToken();
  }
  if (type() == rcurlyPunc) {
    Value r = actions_.endCompoundStmt(cur_, v);
    nextToken();
    return r;
  }
  error("illegal compound statement");
  return v;
}

void ObjcParse::expressionStatement(size_t first) {
  if (type() != semiPunc) expression();
  if (type() != semiPunc) statementError(first, semiPunc);
  // Recovery may have stopped at a closing brace, which must stay for the enclosing block.
  if (type() == semiPunc) nextToken();
}

void ObjcParse::selectionStatement(size_t first) {
  const bool isIf = type() == ifKey;
  nextToken();
  if (type() == lparenOp)
    nextToken();
  else
    error("illegal statement", lparenOp);
  expression();
  if (type() == rparenOp)
    nextToken();
  else
    statementError(first, rparenOp);
  statement();
  // The inner statement() has already taken an else it could use, so one left here belongs to this
  // if.
  if (isIf && type() == elseKey) {
    nextToken();
    statement();
  }
}

ObjcValue ObjcParse::whileStatement(size_t first) {
  Token* w = cur_;
  nextToken();
  Token* open = cur_;
  if (type() == lparenOp)
    nextToken();
  else
    error("illegal statement", lparenOp);
  Value cond = expression();
  Token* close = cur_;
  if (type() == rparenOp)
    nextToken();
  else
    statementError(first, rparenOp);
  Value loop = actions_.beginWhileStmt(w, open, cond, close);
  Value body = statement();
  actions_.addStatement(loop, body);
  return actions_.endWhileStmt(loop);
}

void ObjcParse::doStatement(size_t first) {
  nextToken();
  statement();
  if (type() == whileKey)
    nextToken();
  else
    statementError(first, whileKey);
  if (type() == lparenOp)
    nextToken();
  else
    error("illegal statement", lparenOp);
  expression();
  if (type() == rparenOp)
    nextToken();
  else
    statementError(first, rparenOp);
  if (type() == semiPunc)
    nextToken();
  else
    error("illegal statement", semiPunc);
}

void ObjcParse::forStatement(size_t first) {
  nextToken();
  if (type() == lparenOp)
    nextToken();
  else
    error("illegal statement", lparenOp);
  // One pass per clause with the token that ends it. In "for (;;)" each pass meets its end token
  // at once and no expression is read.
  for (unsigned end : {unsigned(semiPunc), unsigned(semiPunc), unsigned(rparenOp)}) {
    if (type() != end) expression();
    if (type() == end)
      nextToken();
    else
      statementError(first, end);
  }
  statement();
}

void ObjcParse::jumpStatement(size_t first) {
  const unsigned t = type();
  nextToken();
  if (t == gotoKey) {
    if (type() == identifier)
      nextToken();
    else
      error("illegal statement", identifier);
    matchToken(semiPunc);
  } else if (t == breakKey || t == continueKey) {
    matchToken(semiPunc);
  } else {
    if (type() != semiPunc) expression();
    if (type() == semiPunc)
      nextToken();
    else
      statementError(first, semiPunc);
  }
}

void ObjcParse::asmStatement() {
  nextToken();
  if (type() == volatileKey || type() == constKey) nextToken();
  matchToken(lparenOp);
  matchToken(stringConstant);
  while (type() == stringConstant) nextToken();
  // The first two sections hold operands such as "r" (x), the third only strings. In asm("nop" : :
  // "r" (x)) section 0 ends at the second colon, which then opens section 1.
  for (int section = 0; section < 3 && type() == colonPunc; ++section) {
    if (section < 2) {
      do {
        nextToken();  // ":" or ","
        if (type() != stringConstant) break;
        nextToken();
        matchToken(lparenOp);
        expression();
        matchToken(rparenOp);
      } while (type() == commaOp);
    } else {
      do {
        nextToken();
        if (type() == stringConstant) nextToken();
      } while (type() == commaOp);
    }
  }
  matchToken(rparenOp);
  matchToken(semiPunc);
}

void ObjcParse::pragmaLine() {
  Token* p = cur_;
  const std::string file = stream_.tokenSource(p) ? stream_.tokenSource(p) : "";
  const unsigned lineNo = stream_.tokenLine(p);
  nextToken();
  while (type() != eos && stream_.tokenLine(cur_) == lineNo &&
         (stream_.tokenSource(cur_) ? stream_.tokenSource(cur_) : "") == file)
    nextToken();
}

}  // namespace kestrun
