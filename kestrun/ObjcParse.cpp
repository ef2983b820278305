/*
 * Parses C declarations and the Objective-C constructs between them by recursive descent. Tokens
 * are pulled from the stream on demand into a buffer, and cur_ with idx_ marks the place in it, so
 * looking ahead moves nothing. externalDeclaration() picks a rule by the first token, and a
 * declaration then runs from specifiers through declarators to its end callback, with the values
 * the actions return handed on to later callbacks. Type names recorded by the actions decide how
 * later identifiers are read, so the order of declarations matters. error() keeps the index of the
 * last report for the recovery code.
 */
#include "kestrun/ObjcParse.h"

#include "kestrun/MakeAlert.h"

#include <cstdio>

namespace kestrun {

namespace {

// Tokens that never enter the buffer, so the grammar need not allow for them. The range test
// depends on fileReference and fileLine staying the ends of one run of token numbers.
bool skipped(unsigned t) {
  return t == line || t == posInLine || (t >= fileReference && t <= fileLine) || t == extensionKey;
}

}  // namespace

ObjcParse::ObjcParse(TokenStream& stream, std::ostream* diag, ObjcActions& actions, int lineOffset)
    : stream_(stream), diag_(diag), actions_(actions), lineOffset_(lineOffset) {
  actions_.setParser(this);
  idx_ = 0;
  cur_ = at(0);
  lastErrorIdx_ = 0;
  errors_ = 0;
}

std::string ObjcParse::text(const Token* t) const { return stream_.tokenText(t); }

// Fills the buffer up to index i and returns that token. Once the stream has ended, an index past
// the end gives the last entry: with three tokens and the end marker buffered, at(10) returns the
// marker at 3. Callers can look ahead freely without a bounds check.
Token* ObjcParse::at(size_t i) {
  while (toks_.size() <= i) {
    if (streamEnded_) return toks_.back();
    Token* t = stream_.nextToken();
    if (!t || t->type() == eos) {
      streamEnded_ = true;
      toks_.push_back(t ? t : &Token_eos);
      continue;
    }
    if (!skipped(t->type())) toks_.push_back(t);
  }
  return toks_[i];
}

Token* ObjcParse::nextToken() {
  // The index stays put at the end of the stream, so comparing idx_ before and after a rule tells
  // whether it consumed anything.
  if (cur_->type() != eos) ++idx_;
  cur_ = at(idx_);
  return cur_;
}

Token* ObjcParse::prevToken() {
  if (idx_ > 0) --idx_;
  cur_ = at(idx_);
  return cur_;
}

bool ObjcParse::atAny(std::initializer_list<unsigned> types) const {
  for (unsigned t : types)
    if (type() == t) return true;
  return false;
}

// Stops on the found token without consuming it and does not move when already on one.
void ObjcParse::skipTo(std::initializer_list<unsigned> stops) {
  while (type() != eos && !atAny(stops)) nextToken();
}

// Counts one level of nesting; a true result must be paired with one decrement. On failure the
// count is already undone and the rest of the stream is dropped, so the callers run into eos and
// unwind.
bool ObjcParse::enter() {
  if (++depth_ <= MaxDepth) return true;
  --depth_;
  error("nesting too deep");
  while (type() != eos) nextToken();
  return false;
}

// A missing semicolon is reported and nothing is skipped, since the current token probably starts
// the next construct. For other tokens it skips to t, a semicolon or a closing brace and leaves
// the parser standing there, t included.
void ObjcParse::matchToken(unsigned t) {
  if (type() == t) {
    nextToken();
    return;
  }
  if (t == semiPunc) {
    error("syntax error", semiPunc);
    return;
  }
  error("syntax error");
  skipTo({t, semiPunc, rcurlyPunc});
}

// Reports once per token index unless a token is passed in. A negative expected means that no
// particular token was wanted.
void ObjcParse::error(const char* message, int expected, Token* token) {
  Token* place = token;
  // Something expected is missing after the previous token, so the report goes there: a missing
  // semicolon noticed at index 8 is placed at index 7.
  if (!place) place = expected >= 0 && idx_ > 0 ? at(idx_ - 1) : cur_;
  if (errors_ != 0 && !token && errorSeen_ && lastErrorIdx_ == idx_) return;
  // The current index is kept, not that of place, because the recovery code compares it with
  // indices taken from idx_.
  lastErrorIdx_ = idx_;
  errorSeen_ = true;
  ++errors_;
  const char* file = stream_.tokenSource(place);
  if (!file) file = stream_.name() ? stream_.name() : "";
  const int lineNo = int(stream_.tokenLine(place)) + lineOffset_;
  const std::string txt = text(place);
  const char* spelling = expected >= 0 ? Token::symbol(unsigned(expected)) : nullptr;
  if (!spelling) spelling = expected >= 0 && Token::name(unsigned(expected)) ? Token::name(unsigned(expected)) : "";
  std::string line, alert;
  bool sendAlert = true;
  char buf[64];
  std::snprintf(buf, sizeof buf, ":%d: ", lineNo);
  if (place->type() == eos) {
    line = std::string(file) + buf + message + ": encountered end of stream\n";
    alert =
        std::string(message) + ": encountered end of stream on line " + std::to_string(lineNo) + " of " + file + "\n";
  } else if (token && expected >= 0) {
    line = std::string(file) + buf + message + ", missing `" + spelling + "'\n";
    alert = std::string(message) + ": missing `" + spelling + "'";
  } else if (expected >= 0) {
    line = std::string(file) + buf + message + ", missing `" + spelling + "' after `" + txt + "'\n";
    alert = std::string(message) + ": missing `" + spelling + "' after `" + txt + "'";
    // A token this long, such as a big string literal, still goes to the stream in full but is not
    // sent as an alert.
    sendAlert = txt.size() < 800;
  } else {
    line = std::string(file) + buf + message + ", found `" + txt + "'\n";
    alert = std::string(message) + ": found `" + txt + "'";
    sendAlert = txt.size() < 800;
  }
  if (diag_) {
    *diag_ << line;
    diag_->flush();
  }
  if (sendAlert) make_support(0, nullptr, file, lineNo, alert);
}

// ---- token classes

bool ObjcParse::is_storageClass(unsigned t) { return (t >= 2 && t <= 7) || t == 195 || t == 196; }

bool ObjcParse::is_typeQualifier(const Token* t) const {
  if (t->type() == constKey || t->type() == volatileKey) return true;
  // The compiler's spellings of restrict are qualifiers in system headers.
  if (t->type() == identifier) {
    // These arrive as plain identifiers, so they are told by spelling, and the callers must ask
    // before they treat an identifier as a type or a declarator.
    const std::string s = text(t);
    return s == "__restrict" || s == "__restrict__" || s == "restrict";
  }
  return false;
}

bool ObjcParse::is_builtinType(const Token* t) const {
  // Types the compiler knows without a declaration, met in system headers.
  if (t->type() != identifier) return false;
  const std::string s = text(t);
  return s == "__builtin_va_list" || s == "_Bool" || s == "__int128" || s == "_Complex" || s == "_Float128" ||
         s == "_Float64x" || s == "_Float32" || s == "_Float64" || s == "_Float32x";
}

// Recognised only where the caller asks for it, because elsewhere words such as "in" and "out" are
// ordinary names.
bool ObjcParse::is_objcQualifier(const Token* t) const {
  if (t->type() != identifier) return false;
  const std::string s = text(t);
  return s == "in" || s == "out" || s == "inout" || s == "bycopy" || s == "oneway" || s == "byref";
}

bool ObjcParse::is_declarationSpecifier() {
  const unsigned t = type();
  if (is_storageClass(t) || is_typeSpecifier(t) || t == constKey || t == volatileKey || t == idKey || t == typeofKey ||
      t == attributeKey)
    return true;
  if (t != identifier) return false;
  if (is_typeQualifier(cur_) || is_builtinType(cur_) || actions_.is_typedefName(cur_) || actions_.is_className(cur_))
    return true;
  // An unknown name followed by another name or "*" looks like "Foo *x". Taking it for a
  // declaration gets "undefined type" reported.
  const unsigned n = peekType();
  return n == identifier || n == multiplyOp;
}

// Looser than is_typeName(): an identifier passes without being known. It suits places such as
// struct bodies, where a type is the likely start.
bool ObjcParse::maybe_typeName(const Token* t) const {
  const unsigned ty = t->type();
  return is_typeSpecifier(ty) || ty == constKey || ty == volatileKey || ty == idKey || ty == identifier ||
         ty == typeofKey || ty == attributeKey;
}

// Accepts only known names, since "(x)" would otherwise be mistaken for a cast.
bool ObjcParse::is_typeName(const Token* t) {
  const unsigned ty = t->type();
  if (is_typeSpecifier(ty) || ty == constKey || ty == volatileKey || ty == idKey || ty == typeofKey) return true;
  return ty == identifier &&
         (is_typeQualifier(t) || is_builtinType(t) || actions_.is_typedefName(t) || actions_.is_className(t));
}

// Keywords are allowed besides identifiers, because a selector part may be spelled like one.
bool ObjcParse::is_selectorKeyword(unsigned t) { return t == identifier || (t > 1 && is_Key(t)); }

// ---- top level

void ObjcParse::translationUnit() {
  while (type() != eos) {
    const size_t before = idx_;
    externalDeclaration();
    if (idx_ == before && type() != eos) nextToken();  // every declaration consumes something
  }
}

// Stops in front of a token that can start a declaration and may not move at all, so callers that
// could loop have to consume something themselves.
void ObjcParse::recoverTopLevel() {
  while (type() != eos) {
    if (is_declarationSpecifier() ||
        atAny({interfaceKey, implementationKey, endKey, classKey, protocolKey, plusOp, minusOp}))
      return;
    nextToken();
  }
}

// Looks past the attributes with at(), leaving idx_ and cur_ untouched. For "((x))" depth runs 1,
// 2, 1, 0, and the token after that is examined.
bool ObjcParse::attributesBeforeObjcDeclaration() {
  size_t i = idx_;
  while (at(i)->type() == attributeKey) {
    if (at(++i)->type() != lparenOp) return false;
    int depth = 0;
    do {
      const unsigned t = at(i)->type();
      if (t == eos) return false;
      if (t == lparenOp)
        ++depth;
      else if (t == rparenOp)
        --depth;
      ++i;
    } while (depth > 0);
  }
  const unsigned t = at(i)->type();
  return t == interfaceKey || t == protocolKey || t == implementationKey || t == classKey;
}

void ObjcParse::externalDeclaration() {
  // "__attribute__((objc_root_class)) @interface ...": the attributes
  // belong to the class, not to a C declaration.
  if (type() == attributeKey && attributesBeforeObjcDeclaration()) {
    while (type() == attributeKey) attributeClause();
  }
  switch (type()) {
    case interfaceKey: interfaceDeclaration(); return;
    case implementationKey: implementation(); return;
    case classKey: classDeclaration(); return;
    case protocolKey: protocolDefinition(); return;
    case endKey: endAtTopLevel(); return;
    case plusOp:
    case minusOp: methodDefinition(); return;
    case semiPunc: nextToken(); return;
    case asmKey: asmStatement(); return;
    case pragma: pragmaLine(); return;
    default: break;
  }
  // Besides real specifiers, a bare name, "*" or "(" is accepted, so a function without a return
  // type still gets parsed.
  if (is_declarationSpecifier() || type() == identifier || type() == multiplyOp || type() == lparenOp) {
    singleDeclarator_ = true;
    firstDeclaratorOp_ = nullptr;
    prototypeSeen_ = false;
    const size_t start = idx_;
    Value d = declaration(External);
    if (type() == semiPunc) {
      nextToken();
      return;
    }
    // A function has a single declarator whose operator nearest the name is "(". "int *f()"
    // records "(" first and qualifies, while "int (*p)(int)" records "*" and does not.
    if (singleDeclarator_ && firstDeclaratorOp_ && firstDeclaratorOp_->type() == lparenOp) {
      if (type() == lcurlyPunc) {
        functionDefinition(d);
        return;
      }
      // No brace follows. Specifiers here are old-style parameter declarations, as in "int f(a)
      // int a; { }", unless a prototype was seen; then a semicolon is taken to be missing.
      if (!is_declarationSpecifier()) {
        error("illegal function definition");
      } else if (prototypeSeen_) {
        error("illegal external declaration", semiPunc);
        recoverTopLevel();
        return;
      } else {
        functionDefinition(d);
        return;
      }
    } else {
      error("illegal external declaration", semiPunc);
    }
    recoverTopLevel();
    // Recovery may stop where it began; one token is dropped so the caller does not return to the
    // same place.
    if (idx_ == start) nextToken();
    return;
  }
  error("illegal external declaration");
  nextToken();
  recoverTopLevel();
}

void ObjcParse::functionDefinition(Value decl) {
  Value def = actions_.beginFunctionDefinition(decl);
  if (type() != lcurlyPunc) {
    while (is_declarationSpecifier()) {
      const size_t before = idx_;
      declaration(Local);
      if (idx_ == before) break;
    }
    if (type() == ellipsisPunc) nextToken();
  }
  Value body;
  if (type() == lcurlyPunc) body = compoundStatement();
  actions_.endFunctionDefinition(decl, def, cur_);
}

// ---- declarations

ObjcValue ObjcParse::declaration(int context) {
  Value d = actions_.beginDeclaration(cur_, context);
  bool isTypedef = false;
  declarationSpecifiers(d, isTypedef);
  if (type() != semiPunc) initDeclaratorList(d, isTypedef);
  Value result = actions_.endDeclaration(cur_, d);
  // At External level the semicolon is left alone, because a function body may follow instead and
  // the caller decides.
  if (context != External) matchToken(semiPunc);
  return result;
}

void ObjcParse::declarationSpecifiers(Value d, bool& isTypedef) {
  // Once a type is taken, the next identifier is the declarator: with T a typedef, the second T in
  // "T T;" is a name.
  bool typeTaken = false;
  bool namedType = false;  // a typedef or class name was taken
  for (;;) {
    const unsigned t = type();
    if (t == attributeKey) {
      attributeClause();
    } else if (is_storageClass(t)) {
      if (t == typedefKey) isTypedef = true;
      actions_.addStorageClass(d, cur_);
      nextToken();
    } else if (is_typeSpecifier(t)) {
      if (namedType) {
        error("typedef names cannot being mixed with other type specifiers");
        typeTaken = true;
        if (t == structKey || t == unionKey)
          structOrUnion(d);
        else if (t == enumKey)
          enumSpecifier(d);
        else {
          actions_.addBasicType(d, cur_);
          nextToken();
        }
        return;
      }
      typeTaken = true;
      if (t == structKey || t == unionKey)
        structOrUnion(d);
      else if (t == enumKey)
        enumSpecifier(d);
      else {
        actions_.addBasicType(d, cur_);
        nextToken();
      }
    } else if (is_builtinType(cur_)) {
      actions_.addBasicType(d, cur_);
      nextToken();
      typeTaken = true;
    } else if (is_typeQualifier(cur_)) {
      actions_.addTypeQualifier(d, cur_);
      nextToken();
    } else if (t == idKey && !typeTaken) {
      className(d);
      typeTaken = namedType = true;
    } else if (t == identifier && !typeTaken) {
      if (actions_.is_typedefName(cur_)) {
        actions_.addTypedefReference(d, cur_);
        nextToken();
        typeTaken = namedType = true;
      } else if (actions_.is_className(cur_)) {
        className(d);
        typeTaken = namedType = true;
      } else {
        const unsigned n = peekType();
        // The name is taken for an undefined type and dropped if a declarator seems to follow, as
        // in "foo *p" or "foo (*p)". Otherwise it stays as the declarator, as in "main()".
        if (n == identifier || n == multiplyOp || (n == lparenOp && at(idx_ + 2)->type() == multiplyOp)) {
          error("undefined type");
          nextToken();
        }
        return;
      }
    } else if (t == typeofKey) {
      typeofSpecifier(d);
      typeTaken = true;
    } else {
      return;
    }
  }
}

// The variant for members, casts and method types. Here an unknown identifier is reported at once,
// since the name of a declarator cannot stand where the type belongs. The flags admit the
// qualifiers and storage classes that belong to method types.
void ObjcParse::specifierQualifierList(Value d, bool objcQualifiers, bool storageClasses) {
  bool typeTaken = false;
  bool namedType = false;
  for (;;) {
    const unsigned t = type();
    if (t == attributeKey) {
      attributeClause();
    } else if (storageClasses && is_storageClass(t)) {
      actions_.addStorageClass(d, cur_);
      nextToken();
    } else if (is_typeSpecifier(t)) {
      if (namedType) {
        error("typedef names cannot being mixed with other type specifiers");
        return;
      }
      typeTaken = true;
      if (t == structKey || t == unionKey)
        structOrUnion(d);
      else if (t == enumKey)
        enumSpecifier(d);
      else {
        actions_.addBasicType(d, cur_);
        nextToken();
      }
    } else if (is_builtinType(cur_)) {
      actions_.addBasicType(d, cur_);
      nextToken();
      typeTaken = true;
    } else if (is_typeQualifier(cur_) || (objcQualifiers && is_objcQualifier(cur_))) {
      actions_.addTypeQualifier(d, cur_);
      nextToken();
    } else if (t == idKey && !typeTaken) {
      className(d);
      typeTaken = namedType = true;
    } else if (t == identifier && !typeTaken) {
      if (actions_.is_typedefName(cur_)) {
        actions_.addTypedefReference(d, cur_);
        nextToken();
      } else if (actions_.is_className(cur_)) {
        className(d);
      } else {
        error("undefined type");
        nextToken();
      }
      typeTaken = namedType = true;
    } else if (t == typeofKey) {
      typeofSpecifier(d);
      typeTaken = true;
    } else {
      return;
    }
  }
}

void ObjcParse::className(Value d) {
  Token* name = cur_;
  nextToken();
  Value list;
  if (type() == lessThanOp) list = protocolReferenceList();
  actions_.addObjectReference(d, name, list);
}

void ObjcParse::typeofSpecifier(Value d) {
  nextToken();
  if (type() == lparenOp) {
    nextToken();
    if (is_typeName(cur_))
      typeName(false);
    else
      expression();
  }
  matchToken(rparenOp);
}

void ObjcParse::initDeclaratorList(Value d, bool isTypedef) {
  initDeclarator(d, isTypedef);
  while (type() == commaOp) {
    singleDeclarator_ = false;
    nextToken();
    initDeclarator(d, isTypedef);
  }
}

void ObjcParse::initDeclarator(Value d, bool isTypedef) {
  // Cleared for each declarator; brackets inside a preceding struct body may have left a value
  // here.
  firstDeclaratorOp_ = nullptr;
  Token* name = nullptr;
  Value decl = declarator(d, &name);
  if (!name && (type() == commaOp || type() == semiPunc)) {
    error("illegal declaration, missing name");
    return;
  }
  // Registered before the initializer and the next declarator, which may already use the name.
  if (name && isTypedef) actions_.addTypedefName(name);
  // "asm" renames and attributes may follow a declarator.
  for (;;) {
    if (type() == attributeKey) {
      attributeClause();
    } else if (type() == asmKey) {
      nextToken();
      matchToken(lparenOp);
      while (type() == stringConstant) nextToken();
      matchToken(rparenOp);
    } else {
      break;
    }
  }
  if (type() == assignOp) {
    nextToken();
    actions_.addInitializer(decl, initializer());
  }
  actions_.endDeclarator(d, decl);
}

// Builds the type from the name outwards, so callback order shows precedence: "*p[3]" reports the
// array and then the pointer, "(*p)[3]" the pointer and then the array. name receives the
// identifier token and stays as it was when there is none.
ObjcValue ObjcParse::declarator(Value d, Token** name) {
  Value decl;
  if (!enter()) return decl;
  while (type() == attributeKey) attributeClause();
  if (type() == identifier || type() == idKey) {
    *name = cur_;
    decl = actions_.beginDeclarator(d, cur_);
    nextToken();
  } else if (type() == lparenOp) {
    nextToken();
    decl = declarator(d, name);
    matchToken(rparenOp);
  } else if (type() == multiplyOp) {
    Token* star = cur_;
    nextToken();
    while (is_typeQualifier(cur_) || type() == attributeKey) {
      if (type() == attributeKey)
        attributeClause();
      else
        nextToken();
    }
    Value nested = declarator(d, name);
    // Set only after the nested declarator, so an operator closer to the name wins.
    if (!firstDeclaratorOp_) firstDeclaratorOp_ = star;
    decl = actions_.addPointer(nested);
    // The nested call has already read the suffixes, so none are looked for here.
    --depth_;
    return decl;
  } else {
    decl = actions_.beginDeclarator(d, nullptr);
  }
  decl = declaratorSuffixes(d, decl);
  --depth_;
  return decl;
}

// Empty parentheses report an empty prototype but leave prototypeSeen_ false, and a plain list of
// names is skipped without a callback, so both may be followed by old-style parameter
// declarations.
ObjcValue ObjcParse::declaratorSuffixes(Value d, Value decl) {
  while (type() == lbracOp || type() == lparenOp) {
    if (type() == lbracOp) {
      if (!firstDeclaratorOp_) firstDeclaratorOp_ = cur_;
      nextToken();
      Value size;
      if (type() != rbracOp) size = constantExpression();
      matchToken(rbracOp);
      decl = actions_.addArray(decl, size);
    } else {
      if (!firstDeclaratorOp_) firstDeclaratorOp_ = cur_;
      nextToken();
      if (is_declarationSpecifier()) {
        Value proto = actions_.beginFunctionPrototype(decl);
        prototypeSeen_ = true;
        parameterTypeList(proto);
        decl = actions_.endFunctionPrototype(decl, proto);
      } else if (type() == rparenOp) {
        Value proto = actions_.beginFunctionPrototype(decl);
        decl = actions_.endFunctionPrototype(decl, proto);
      } else if (type() == identifier || type() == idKey) {
        identifierList();
      } else {
        error("illegal function prototype");
      }
      matchToken(rparenOp);
    }
  }
  return decl;
}

void ObjcParse::identifierList() {
  while (type() == identifier || type() == idKey) {
    nextToken();
    if (type() != commaOp) break;
    nextToken();
  }
}

// Reads up to the closing parenthesis or past a final "...", leaving the parenthesis to the
// caller. proto may be empty; the parameters are then parsed and reported against an empty value.
void ObjcParse::parameterTypeList(Value proto) {
  for (;;) {
    if (type() == ellipsisPunc) {
      nextToken();
      return;
    }
    const size_t before = idx_;
    Value p = actions_.beginDeclaration(cur_, Parameter);
    bool isTypedef = false;
    declarationSpecifiers(p, isTypedef);
    Value decl;
    if (type() != rparenOp && type() != commaOp) {
      Token* name = nullptr;
      // A parameter's own operators must not count for the enclosing declarator, so the field is
      // restored afterwards.
      const Token* savedOp = firstDeclaratorOp_;
      decl = declarator(p, &name);
      firstDeclaratorOp_ = const_cast<Token*>(savedOp);
      while (type() == attributeKey) attributeClause();
    }
    actions_.endDeclarator(p, decl);
    actions_.addDeclaration(proto, actions_.endDeclaration(cur_, p));
    if (type() != commaOp) return;
    nextToken();
    // The next parameter starts at a declaration specifier.
    while (type() != eos && type() != rparenOp && type() != ellipsisPunc && !is_declarationSpecifier()) nextToken();
    if (idx_ == before) return;
  }
}

ObjcValue ObjcParse::abstractDeclarator(Value d) {
  Value decl;
  if (!enter()) return decl;
  // With no name to go by, "(" is ambiguous. It groups when "*", "(" or "[" follows, as in "int
  // (*)(int)"; otherwise, as in "int (int)", it opens a parameter list and is left to the loop
  // below.
  if (type() == lparenOp && (peekType() == multiplyOp || peekType() == lparenOp || peekType() == lbracOp)) {
    nextToken();
    decl = abstractDeclarator(d);
    matchToken(rparenOp);
  } else if (type() == multiplyOp) {
    nextToken();
    while (is_typeQualifier(cur_)) nextToken();
    decl = actions_.addPointer(abstractDeclarator(d));
    --depth_;
    return decl;
  } else {
    decl = actions_.beginDeclarator(d, nullptr);
  }
  while (type() == lbracOp || type() == lparenOp) {
    if (type() == lbracOp) {
      nextToken();
      Value size;
      if (type() != rbracOp) size = constantExpression();
      matchToken(rbracOp);
      decl = actions_.addArray(decl, size);
    } else {
      nextToken();
      if (is_declarationSpecifier()) {
        parameterTypeList(Value());
      } else if (type() != rparenOp) {
        error("illegal function prototype");
      }
      matchToken(rparenOp);
      decl = actions_.addFunction(decl, Value());
    }
  }
  --depth_;
  return decl;
}

ObjcValue ObjcParse::typeName(bool objcQualifiers) {
  Value d = actions_.beginDeclaration(cur_, TypeName);
  specifierQualifierList(d, objcQualifiers, false);
  if (type() != rparenOp) {
    Value decl = abstractDeclarator(d);
    actions_.endDeclarator(d, decl);
  }
  return actions_.endDeclaration(cur_, d);
}

void ObjcParse::structOrUnion(Value d) {
  if (!enter()) return;
  // Undoes enter() on each way out of the function, including the early returns.
  struct Leave {
    ObjcParse* p;
    ~Leave() { p->leave(); }
  } leaving{this};
  Token* keyword = cur_;
  nextToken();
  while (type() == attributeKey) attributeClause();
  Token* tag = nullptr;
  if (type() == identifier || type() == idKey) {
    tag = cur_;
    nextToken();
  }
  if (!tag && type() != lcurlyPunc) {
    error("illegal structure syntax");
    return;
  }
  if (type() != lcurlyPunc) {
    actions_.addUserTypeReference(d, keyword, tag);
    return;
  }
  Value ty = actions_.beginUserType(d, keyword, tag);
  const size_t open = idx_;
  nextToken();
  for (;;) {
    const size_t before = idx_;
    if (maybe_typeName(cur_) || type() == structKey || type() == unionKey || type() == enumKey) {
      memberDeclaration(ty, Member);
    } else if (type() == defsKey) {
      nextToken();
      matchToken(lparenOp);
      if (type() != identifier || !actions_.is_className(cur_)) error("illegal @defs spec");
      if (type() == identifier) nextToken();
      matchToken(rparenOp);
      if (type() == semiPunc) nextToken();
    } else if (type() == semiPunc) {
      nextToken();
    } else if (type() == rcurlyPunc || type() == eos) {
      break;
    } else {
      if (!errorSince(open)) error("illegal declaration");
      nextToken();
    }
    if (idx_ == before) nextToken();
  }
  if (type() == rcurlyPunc) {
    nextToken();
    while (type() == attributeKey) attributeClause();
    // Called only when the body was closed; cur_ is then the token after the brace and any
    // attributes.
    actions_.endUserType(d, ty, cur_);
  } else if (!errorSince(open)) {
    error("illegal declaration", rcurlyPunc);
  }
}

// One declaration may carry several declarators, each ended on the same d: "int a, b : 3;" gives
// two, the second with a bit-field.
void ObjcParse::memberDeclaration(Value container, int context) {
  const size_t start = idx_;
  Value d = actions_.beginDeclaration(cur_, context);
  specifierQualifierList(d, false, false);
  if (type() != semiPunc) {
    for (;;) {
      Token* name = nullptr;
      firstDeclaratorOp_ = nullptr;
      Value decl;
      // A bit-field may have no name, as in "int : 3"; decl is then empty.
      if (type() != colonPunc) decl = declarator(d, &name);
      if (type() == colonPunc) {
        nextToken();
        actions_.addBitfield(decl, constantExpression());
      } else if (!name) {
        error("illegal member declaration, missing name");
      }
      while (type() == attributeKey) attributeClause();
      actions_.endDeclarator(d, decl);
      if (type() != commaOp) break;
      nextToken();
    }
  }
  Token* semi = nullptr;
  if (type() == semiPunc) {
    semi = cur_;
    nextToken();
  } else {
    if (!errorSince(start)) error("illegal declaration", semiPunc);
    // A semicolon is consumed, but a closing brace has to stay, as it ends the enclosing body.
    skipTo({semiPunc, rcurlyPunc});
    if (type() == semiPunc) nextToken();
  }
  actions_.addDeclaration(container, actions_.endDeclaration(semi, d));
}

void ObjcParse::enumSpecifier(Value d) {
  Token* keyword = cur_;
  nextToken();
  while (type() == attributeKey) attributeClause();
  Token* tag = nullptr;
  if (type() == identifier || type() == idKey) {
    tag = cur_;
    nextToken();
  }
  if (!tag && type() != lcurlyPunc) {
    error("illegal enum syntax");
    return;
  }
  if (type() != lcurlyPunc) {
    actions_.addUserTypeReference(d, keyword, tag);
    return;
  }
  Value ty = actions_.beginUserType(d, keyword, tag);
  nextToken();
  while (type() != rcurlyPunc && type() != eos) {
    const size_t before = idx_;
    if (type() == identifier || type() == idKey) {
      Value e = actions_.doEnumConstant(cur_);
      nextToken();
      while (type() == attributeKey) attributeClause();
      Value expr;
      if (type() == assignOp) {
        nextToken();
        expr = constantExpression();
      }
      actions_.addEnumConstant(ty, e, expr);
    } else {
      error("invalid enumerator");
      skipTo({commaOp, rcurlyPunc, semiPunc});
      // A semicolon means the closing brace was forgotten, so reading stops before the following
      // declarations are swallowed.
      if (type() == semiPunc) break;
    }
    if (type() == commaOp)
      nextToken();
    else if (type() != rcurlyPunc && idx_ == before)
      nextToken();
    else if (type() != rcurlyPunc && type() != identifier && type() != idKey) {
      error("invalid enumerator");
      skipTo({commaOp, rcurlyPunc, semiPunc});
      if (type() == semiPunc) break;
    }
  }
  if (type() == rcurlyPunc) {
    nextToken();
    actions_.endUserType(d, ty, cur_);
  } else {
    error("missing right curly brace");
  }
}

// Outside braces this is an assignment expression. For a braced list the value of the last element
// is returned, and the earlier ones are parsed and dropped: "{1, 2, 3}" yields the value for 3.
ObjcValue ObjcParse::initializer() {
  if (type() != lcurlyPunc) return assignment();
  if (!enter()) return {};
  struct Leave {
    ObjcParse* p;
    ~Leave() { p->leave(); }
  } leaving{this};
  nextToken();
  Value last;
  while (type() != rcurlyPunc && type() != eos) {
    const size_t before = idx_;
    if ((type() == identifier || type() == idKey) && peekType() == colonPunc) {
      nextToken();
      nextToken();
    }
    // Designators of the newer standard: ".name =" and "[index] =".
    while (type() == dotOp || type() == lbracOp) {
      if (type() == dotOp) {
        nextToken();
        nextToken();
      } else {
        nextToken();
        constantExpression();
        matchToken(rbracOp);
      }
      if (type() == assignOp) nextToken();
    }
    last = initializer();
    // A comma may end the list: in "{1, 2,}" the loop meets the brace after it and stops.
    if (type() != commaOp) break;
    nextToken();
    if (idx_ == before) break;
  }
  matchToken(rcurlyPunc);
  return last;
}

// Attributes are consumed without reaching the actions. "((packed, aligned(4)))" takes packed, the
// comma, then aligned with its argument, and leaves the two closing parentheses for the final
// matches.
void ObjcParse::attributeClause() {
  nextToken();
  matchToken(lparenOp);
  matchToken(lparenOp);
  while (type() != rparenOp && type() != eos) {
    if (type() == commaOp) {
      nextToken();
      continue;
    }
    if (type() != identifier && type() != constKey && !(type() > 1 && is_Key(type()))) {
      error("bad attribute specification, expecting identifier");
      skipTo({rparenOp});
      break;
    }
    nextToken();
    if (type() == lparenOp) {
      // Arguments: names, constants and expressions; skipped balanced.
      int depth = 0;
      do {
        if (type() == lparenOp)
          ++depth;
        else if (type() == rparenOp)
          --depth;
        nextToken();
      } while (depth > 0 && type() != eos);
    }
    if (type() != commaOp) break;
  }
  matchToken(rparenOp);
  matchToken(rparenOp);
}

}  // namespace kestrun
