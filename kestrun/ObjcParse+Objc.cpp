// Class interfaces and implementations, categories, protocols, methods,
// selectors and message expressions.
#include "kestrun/ObjcParse.h"

namespace kestrun {

void ObjcParse::interfaceDeclaration() {
  Token* intro = cur_;
  nextToken();
  if (type() != identifier) {
    error("missing interface name");
    return;
  }
  Token* name = cur_;
  nextToken();
  const bool isCategory = type() == lparenOp;
  Value v = isCategory ? category(intro, name) : classHead(intro, name);
  interfaceDeclarationList(v);
  if (type() == endKey) {
    if (isCategory)
      actions_.endCategory(v, cur_);
    else
      actions_.endClass(v, cur_);
    nextToken();
    return;
  }
  // Passing intro places the report at the "@interface" and also gets it past the check for
  // repeated errors at one token.
  error("illegal interface declaration", endKey, intro);
  recoverTopLevel();
}

// Entered on the "(" after the class name. Without a category name no beginCategory happens and
// the result is empty, so the matching endCategory receives an empty value.
ObjcValue ObjcParse::category(Token* introducing, Token* name) {
  nextToken();
  Token* cat = nullptr;
  if (type() == identifier) {
    cat = cur_;
    nextToken();
  } else {
    error("missing category name");
  }
  matchToken(rparenOp);
  if (type() == lessThanOp) protocolReferenceList();
  if (!cat) return {};
  return actions_.beginCategory(introducing, name, cat);
}

ObjcValue ObjcParse::classHead(Token* introducing, Token* name) {
  // Added before the instance variables are read, so that a class can have members of its own
  // type, such as "Node *next;" in Node.
  actions_.addClassName(name);
  Token* super = nullptr;
  if (type() == colonPunc) {
    nextToken();
    if (type() == identifier) {
      super = cur_;
      nextToken();
    } else {
      error("missing super name");
    }
  }
  if (type() == lessThanOp) protocolReferenceList();
  Value v = actions_.beginClass(introducing, name, super);
  if (type() == lcurlyPunc) instanceVariables(v);
  return v;
}

// Entered on "{" and normally leaves after "}". A "+", "-", "@end" or the end of the stream inside
// the braces means the brace was never closed; that token is left for the caller, which reads on
// from there.
void ObjcParse::instanceVariables(Value cls) {
  const size_t open = idx_;
  nextToken();
  for (;;) {
    const size_t before = idx_;
    // maybe_typeName() accepts identifiers that are not known types, so that memberDeclaration()
    // can report them as undefined.
    while (maybe_typeName(cur_) || type() == structKey || type() == unionKey || type() == enumKey) {
      const size_t b = idx_;
      memberDeclaration(cls, InstanceVariable);
      if (idx_ == b) break;
    }
    if (atAny({semiPunc, publicKey, protectedKey, privateKey})) {
      nextToken();
    } else if (type() == rcurlyPunc) {
      nextToken();
      return;
    } else if (atAny({plusOp, minusOp, endKey, eos})) {
      if (!errorSince(open)) error("illegal instance variable specification", rcurlyPunc);
      skipTo({plusOp, minusOp, endKey, semiPunc});
      return;
    } else {
      error("illegal declaration");
      skipTo({semiPunc, rcurlyPunc, plusOp, minusOp, endKey});
    }
    if (idx_ == before) nextToken();
  }
}

// Reads the body shared by classes, categories and protocols and stops in front of "@end" without
// consuming it. It also returns at a token it cannot use, leaving the caller to report the absent
// "@end".
void ObjcParse::interfaceDeclarationList(Value container) {
  while (type() != endKey && type() != eos) {
    const size_t before = idx_;
    if (type() == plusOp || type() == minusOp) {
      actions_.addMethodDeclaration(container, methodDeclaration());
    } else if (is_declarationSpecifier()) {
      // The declarators record in these three fields what they saw; stale values would disturb the
      // function test below.
      singleDeclarator_ = true;
      firstDeclaratorOp_ = nullptr;
      prototypeSeen_ = false;
      declaration(External);
      // An External declaration leaves its semicolon to the caller.
      if (type() == semiPunc) {
        nextToken();
      } else if (singleDeclarator_ && firstDeclaratorOp_ && firstDeclaratorOp_->type() == lparenOp &&
                 type() == lcurlyPunc) {
        error("illegal function definition within interface");
        return;
      } else {
        error("illegal declaration", semiPunc);
        return;
      }
    } else if (type() == semiPunc) {
      nextToken();
    } else {
      return;
    }
    if (idx_ == before) return;
  }
}

// Entered on the sign, which is not checked. The type in parentheses is optional and ret stays
// empty without it. endMethodPrototype is called only at a semicolon, but the method is returned
// either way.
ObjcValue ObjcParse::methodDeclaration() {
  Token* sign = cur_;
  nextToken();
  Value ret;
  if (type() == lparenOp) {
    nextToken();
    Value d = actions_.beginDeclaration(cur_, TypeName);
    specifierQualifierList(d, true, true);
    // "(void)" is already at its closing parenthesis here; "(char *)" still has a declarator to
    // read.
    if (type() != rparenOp) actions_.endDeclarator(d, abstractDeclarator(d));
    ret = actions_.endDeclaration(cur_, d);
    matchToken(rparenOp);
  }
  Value m = actions_.beginMethodPrototype(sign, ret);
  const size_t selStart = idx_;
  selector(m);
  while (type() == attributeKey) attributeClause();
  if (type() == semiPunc) {
    actions_.endMethodPrototype(m, cur_);
    nextToken();
    return m;
  }
  if (!errorSince(selStart)) error("illegal method prototype", semiPunc);
  skipTo({plusOp, minusOp, endKey, semiPunc});
  return m;
}

ObjcValue ObjcParse::objcMethodDeclaration() {
  // methodDeclaration() takes cur_ as the sign unseen, so it is checked here first.
  if (type() != plusOp && type() != minusOp) {
    error("illegal method prototype");
    return {};
  }
  return methodDeclaration();
}

void ObjcParse::methodDefinition() {
  Token* sign = cur_;
  nextToken();
  Value ret;
  if (type() == lparenOp) {
    nextToken();
    Value d = actions_.beginDeclaration(cur_, TypeName);
    specifierQualifierList(d, true, true);
    if (type() != rparenOp) actions_.endDeclarator(d, abstractDeclarator(d));
    ret = actions_.endDeclaration(cur_, d);
    matchToken(rparenOp);
  }
  Value m = actions_.beginMethodDefinition(sign, ret);
  const size_t selStart = idx_;
  selector(m);
  if (type() == semiPunc) nextToken();
  if (type() != lcurlyPunc) {
    if (!errorSince(selStart)) error("illegal method definition");
    skipTo({lcurlyPunc, semiPunc, rcurlyPunc});
    if (type() != lcurlyPunc) {
      error("illegal method definition", lcurlyPunc);
      // Steps over the stopping token and still ends the method, so that begin and end callbacks
      // stay paired.
      if (type() != eos) nextToken();
      actions_.endMethodDefinition(m);
      return;
    }
  }
  compoundStatement();
  actions_.endMethodDefinition(m);
}

// "count" with no colon after it is a unary selector. "setX:(int)x y:(int)y" makes two rounds of
// the loop: setX with parameter x, then y with parameter y. A bare colon passes a null keyword,
// and a parameter without parentheses an empty type.
void ObjcParse::selector(Value method) {
  if (is_selectorKeyword(type()) && peekType() != colonPunc) {
    actions_.addUnaryArgument(method, cur_);
    nextToken();
    return;
  }
  if (!is_selectorKeyword(type()) && type() != colonPunc) {
    error("illegal method selector");
    return;
  }
  while (is_selectorKeyword(type()) || type() == colonPunc) {
    Token* keyword = nullptr;
    if (type() != colonPunc) {
      keyword = cur_;
      nextToken();
    }
    if (type() != colonPunc) {
      error("illegal keyword selector", colonPunc);
      return;
    }
    nextToken();
    Value ty;
    if (type() == lparenOp) {
      nextToken();
      ty = typeName(true);
      if (type() == rparenOp)
        nextToken();
      else
        error("illegal keyword selector", rparenOp);
    }
    if (type() != identifier && type() != idKey) {
      error("illegal keyword selector", identifier);
      return;
    }
    actions_.addKeywordArgument(method, keyword, ty, cur_);
    nextToken();
  }
  // Variable arguments follow a comma: either "..." or C parameters, which are parsed with an
  // empty prototype.
  if (type() == commaOp) {
    nextToken();
    if (type() == ellipsisPunc)
      nextToken();
    else
      parameterTypeList(Value());
  }
}

// Reads just the heading. The methods and functions after it are parsed as top-level declarations,
// and implementation_ with the flag of its kind is kept until endAtTopLevel() reports the end.
void ObjcParse::implementation() {
  Token* intro = cur_;
  nextToken();
  if (type() != identifier) {
    error("missing class name");
    return;
  }
  Token* name = cur_;
  nextToken();
  if (type() == lparenOp) {
    inCategoryImplementation_ = true;
    inClassImplementation_ = false;
    implementation_ = category(intro, name);
  } else {
    inClassImplementation_ = true;
    inCategoryImplementation_ = false;
    implementation_ = classHead(intro, name);
  }
}

void ObjcParse::endAtTopLevel() {
  if (inClassImplementation_)
    actions_.endClass(implementation_, cur_);
  else if (inCategoryImplementation_)
    actions_.endCategory(implementation_, cur_);
  else
    error("`@end' must appear in an implementation context");
  // Clearing both flags makes a second "@end" an error.
  inClassImplementation_ = inCategoryImplementation_ = false;
  implementation_ = Value();
  nextToken();
}

void ObjcParse::classDeclaration() {
  Value v = actions_.beginClassDecl(cur_);
  nextToken();
  while (type() == identifier || type() == idKey) {
    actions_.addClassName(cur_);
    nextToken();
    if (type() != commaOp) break;
    nextToken();
  }
  actions_.endClassDecl(v, cur_);
  matchToken(semiPunc);
}

void ObjcParse::protocolDefinition() {
  Token* intro = cur_;
  nextToken();
  Token* name = cur_;
  matchToken(identifier);
  Value list;
  if (type() == lessThanOp) list = protocolReferenceList();
  Value v = actions_.beginProtocol(intro, name, list);
  interfaceDeclarationList(v);
  if (type() == endKey) {
    actions_.endProtocol(v, cur_);
    nextToken();
    return;
  }
  error("illegal protocol declaration", endKey, intro);
  recoverTopLevel();
}

// Entered on "<". Without a closing ">" the value from beginProtocolList is returned and
// endProtocolList is not called.
ObjcValue ObjcParse::protocolReferenceList() {
  Value list = actions_.beginProtocolList(cur_);
  matchToken(lessThanOp);
  while (type() == identifier || type() == idKey) {
    actions_.addProtocolRef(list, cur_);
    nextToken();
    if (type() != commaOp) break;
    nextToken();
  }
  if (type() == greaterThanOp) {
    list = actions_.endProtocolList(list, cur_);
    nextToken();
  }
  return list;
}

// For "[a x:1 y:2]" the receiver a is read, then x and y are each reported before their argument
// is parsed. "[a count]" has no colon and goes to doUnaryArgument. When no selector follows the
// receiver, doEndMessageExpression is not called.
ObjcValue ObjcParse::messageExpression() {
  Value v = actions_.doObjcMessageExpression();
  nextToken();
  expression();  // the receiver's value is not passed on
  if (!is_selectorKeyword(type()) && type() != colonPunc) {
    error("illegal message expression");
    return v;
  }
  Token* keyword = nullptr;
  if (type() != colonPunc) {
    keyword = cur_;
    nextToken();
  }
  if (type() == colonPunc) {
    while (type() == colonPunc) {
      actions_.doKeyWordArgument(v, keyword);
      nextToken();
      // assignment() stops at a comma, which the variable argument loop below needs.
      assignment();
      keyword = nullptr;
      // The next word is a selector part only with a colon after it; otherwise keyword stays null.
      if (is_selectorKeyword(type()) && peekType() == colonPunc) {
        keyword = cur_;
        nextToken();
      }
    }
    // Further arguments of a variable argument list.
    while (type() == commaOp) {
      nextToken();
      assignment();
    }
  } else {
    actions_.doUnaryArgument(v, keyword);
  }
  matchToken(rbracOp);
  actions_.doEndMessageExpression(v);
  return v;
}

ObjcValue ObjcParse::selectorExpression() {
  nextToken();
  matchToken(lparenOp);
  while (is_selectorKeyword(type()) || type() == colonPunc) nextToken();
  matchToken(rparenOp);
  return {};
}

ObjcValue ObjcParse::protocolExpression() {
  nextToken();
  matchToken(lparenOp);
  if (type() == identifier || type() == idKey) {
    actions_.addProtocolRef(Value(), cur_);
    nextToken();
  }
  matchToken(rparenOp);
  return {};
}

ObjcValue ObjcParse::encodeExpression() {
  nextToken();
  if (type() == lparenOp) {
    nextToken();
    // Read by the type grammar, so a type with parentheses of its own, such as "int (*)(int)",
    // ends at the right place.
    typeName(false);
    matchToken(rparenOp);
  } else {
    error("illegal encode expression");
  }
  return {};
}

}  // namespace kestrun
