// Recursive-descent parser for C with the object extensions and the
// compiler's __attribute__, typeof and asm. It reads any token stream and
// reports every construct to an ObjcActions object, passing back what the
// callbacks answer; it keeps no tree. The precompiled-header writer parses
// whole headers with it; the find commands parse single method
// declarations and message expressions with it.
#pragma once

#include "kestrun/ObjcActions.h"
#include "kestrun/TokenStream.h"

#include <ostream>
#include <string>
#include <vector>

namespace kestrun {

class ObjcParse {
 public:
  using Value = ObjcValue;

  // Declaration contexts.
  enum Context { External = 0, InstanceVariable = 1, Member = 2, Local = 3, Parameter = 4, TypeName = 5 };

  // diag receives one line per error (null: errors are only counted).
  ObjcParse(TokenStream& stream, std::ostream* diag, ObjcActions& actions, int lineOffset = 0);

  // Entry points.
  void translationUnit();
  Value expression();
  Value constantExpression() { return conditional(); }
  // One method declaration ("+" or "-", types and selector, ";").
  Value objcMethodDeclaration();

  int errorCount() const { return errors_; }
  Token* current() const { return cur_; }
  TokenStream& stream() const { return stream_; }
  std::string text(const Token* t) const;

  // Token helpers.
  Token* nextToken();
  Token* peekToken() { return at(idx_ + 1); }
  Token* prevToken();
  void matchToken(unsigned type);
  void error(const char* message, int expected = -1, Token* token = nullptr);

 private:
  unsigned type() const { return cur_->type(); }
  unsigned peekType() { return peekToken()->type(); }
  Token* at(size_t i);
  void skipTo(std::initializer_list<unsigned> stops);
  bool atAny(std::initializer_list<unsigned> types) const;
  // Nesting guard: past MaxDepth the rest of the stream is given up (so
  // that crafted input cannot exhaust the stack).
  static constexpr int MaxDepth = 400;
  bool enter();
  void leave() { --depth_; }
  bool errorSince(size_t index) const { return errors_ > 0 && lastErrorIdx_ >= index && errorSeen_; }

  // Token classes.
  static bool is_storageClass(unsigned t);
  static bool is_typeSpecifier(unsigned t) { return t >= 8 && t <= 19; }
  bool is_typeQualifier(const Token* t) const;
  bool is_objcQualifier(const Token* t) const;
  bool is_builtinType(const Token* t) const;
  bool is_declarationSpecifier();
  bool maybe_typeName(const Token* t) const;
  bool is_typeName(const Token* t);
  static bool is_selectorKeyword(unsigned t);

  // Top level and declarations (ObjcParse.cpp).
  void externalDeclaration();
  void recoverTopLevel();
  void functionDefinition(Value decl);
  Value declaration(int context);
  void declarationSpecifiers(Value d, bool& isTypedef);
  void specifierQualifierList(Value d, bool objcQualifiers, bool storageClasses);
  void className(Value d);
  void typeofSpecifier(Value d);
  void initDeclaratorList(Value d, bool isTypedef);
  void initDeclarator(Value d, bool isTypedef);
  Value declarator(Value d, Token** name);
  Value declaratorSuffixes(Value d, Value decl);
  void parameterTypeList(Value proto);
  Value abstractDeclarator(Value d);
  Value typeName(bool objcQualifiers);
  void structOrUnion(Value d);
  void memberDeclaration(Value container, int context);
  void enumSpecifier(Value d);
  Value initializer();
  void attributeClause();
  // True when the attribute clauses at the current token are followed by
  // "@interface", "@protocol", "@implementation" or "@class" (looked at
  // only, nothing read).
  bool attributesBeforeObjcDeclaration();
  void identifierList();

  // Expressions and statements (ObjcParse+Expressions.cpp).
  Value assignment();
  Value conditional();
  Value binary(int level);
  Value cast();
  Value unary();
  Value postfix();
  Value primary();
  Value statement();
  Value compoundStatement();
  void expressionStatement(size_t first);
  void selectionStatement(size_t first);
  Value whileStatement(size_t first);
  void doStatement(size_t first);
  void forStatement(size_t first);
  void jumpStatement(size_t first);
  void labelledStatement(size_t first);
  void asmStatement();
  void pragmaLine();
  void statementError(size_t first, unsigned expected);

  // Object constructs (ObjcParse+Objc.cpp).
  void interfaceDeclaration();
  Value category(Token* introducing, Token* name);
  Value classHead(Token* introducing, Token* name);
  void instanceVariables(Value cls);
  void interfaceDeclarationList(Value container);
  Value methodDeclaration();
  void methodDefinition();
  void selector(Value method);
  void implementation();
  void endAtTopLevel();
  void classDeclaration();
  void protocolDefinition();
  Value protocolReferenceList();
  Value messageExpression();
  Value selectorExpression();
  Value protocolExpression();
  Value encodeExpression();

  TokenStream& stream_;
  std::ostream* diag_;
  ObjcActions& actions_;
  int lineOffset_;
  std::vector<Token*> toks_;  // the stream's tokens without markers, fetched as needed
  bool streamEnded_ = false;
  size_t idx_ = 0;
  Token* cur_ = nullptr;
  size_t lastErrorIdx_ = 0;
  bool errorSeen_ = false;
  int errors_ = 0;
  Token* firstDeclaratorOp_ = nullptr;
  bool singleDeclarator_ = false;
  bool prototypeSeen_ = false;
  bool inClassImplementation_ = false;
  bool inCategoryImplementation_ = false;
  Value implementation_;
  int depth_ = 0;
};

}  // namespace kestrun
