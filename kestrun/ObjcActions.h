// What the declaration parser reports to: one virtual callback per
// construct, whose answer the parser passes back to later callbacks. The
// base builds nothing and only keeps the typedef and class names the
// grammar needs. The declaration recorder and the find commands' selector
// collectors derive from it.
#pragma once

#include "kestrun/ObjcValue.h"
#include "kestrun/Token.h"

#include <memory>
#include <string>
#include <unordered_set>

namespace kestrun {

class ObjcParse;

// A default-built Value stands for an absent part, such as the return type of a method written
// without one, so an override must accept empty values in those places.
class ObjcActions {
 public:
  using Value = ObjcValue;

  virtual ~ObjcActions() = default;

  ObjcParse* parser() const { return parser_; }
  // Not owned. The ObjcParse constructor calls this with itself, and text() depends on it.
  void setParser(ObjcParse* p) { parser_ = p; }
  // A token's text read through the parser's stream.
  std::string text(const Token* t) const;

  // The answer steers the grammar: "(T)x" is read as a cast when T is a known type name, and as a
  // parenthesised T otherwise. An override has to stay consistent with the names added so far.
  virtual bool is_typedefName(const Token* t);
  virtual bool is_className(const Token* t);
  // Called right after the typedef's declarator is read, before its declaration ends, so the next
  // declarator can already use the name.
  virtual void addTypedefName(const Token* t);
  virtual void addClassName(const Token* t);

  // Statements.
  virtual Value beginCompoundStmt(Token*) { return {}; }
  // Called only when the closing brace is found; otherwise the parser goes on with the value from
  // beginCompoundStmt.
  virtual Value endCompoundStmt(Token*, Value) { return {}; }
  virtual Value beginWhileStmt(Token*, Token*, Value, Token*) { return {}; }
  virtual Value endWhileStmt(Value) { return {}; }
  virtual Value beginDoStmt(Token*) { return {}; }
  virtual Value endDoStmt(Value, Token*, Token*, Value, Token*) { return {}; }
  virtual Value beginForStmt(Token*, Token*, Value, Token*, Value, Token*, Value, Token*) { return {}; }
  virtual Value endForStmt(Value) { return {}; }
  virtual void addStatement(Value, Value) {}

  // Expressions.
  virtual Value doIdentifier(Token*) { return {}; }
  virtual Value doConstant(Token*) { return {}; }
  virtual Value doParenExpr(Token*, Value, Token*) { return {}; }
  virtual Value beginFunctionCall(Value) { return {}; }
  virtual void addArgumentExpr(Value, Value) {}
  virtual Value endFunctionCall(Value) { return {}; }
  // The last token is passed before the parser checks that it is a name, so it may be of another
  // kind.
  virtual Value doMemberReference(Token*, Value, Token*) { return {}; }
  virtual Value doArrayElement(Value, Value) { return {}; }
  virtual Value doPostfixExpr(Token*, Value) { return {}; }
  // For sizeof and alignof the operand may be a type's declaration value instead of an expression.
  virtual Value doUnaryExpr(Token*, Value) { return {}; }
  virtual Value doCastExpr(Value, Value) { return {}; }
  virtual Value doBinaryExpr(Token*, Value, Value) { return {}; }
  // The second value is empty for "a ?: b".
  virtual Value doConditionalExpr(Value, Value, Value) { return {}; }
  virtual Value doAssignmentExpr(Token*, Value, Value) { return {}; }
  virtual Value doCommaExpr(Value, Value) { return {}; }
  // A message expression: begun (its answer is the expression's value),
  // its selector parts, and its end.
  virtual Value doObjcMessageExpression() { return {}; }
  virtual void doUnaryArgument(Value, Token*) {}
  // The token is null for a part that is a bare colon.
  virtual void doKeyWordArgument(Value, Token*) {}
  virtual void doEndMessageExpression(Value) {}

  // Declarations.
  virtual Value beginDeclaration(Token*, int /*context*/) { return {}; }
  // The token is the one at which the declaration stopped; for a struct member or instance
  // variable it is the semicolon, or null without one.
  virtual Value endDeclaration(Token*, Value) { return {}; }
  virtual void addDeclaration(Value, Value) {}
  virtual void addStorageClass(Value, Token*) {}
  virtual void addBasicType(Value, Token*) {}
  virtual void addTypeQualifier(Value, Token*) {}
  virtual void addTypedefReference(Value, Token*) {}
  // Names a tag without a body, as in "struct s *p"; beginUserType is for a body, and its tag is
  // null when the type has none.
  virtual void addUserTypeReference(Value, Token*, Token*) {}
  virtual Value beginUserType(Value, Token*, Token*) { return {}; }
  virtual Value endUserType(Value, Value, Token*) { return {}; }
  // The token is null for a declarator without a name, as in casts.
  virtual Value beginDeclarator(Value, Token*) { return {}; }
  virtual Value endDeclarator(Value, Value) { return {}; }
  // Called after the nested declarator is complete, so "*a[3]" reports the array first and the
  // pointer second.
  virtual Value addPointer(Value) { return {}; }
  virtual Value addArray(Value, Value) { return {}; }
  virtual Value addFunction(Value, Value) { return {}; }
  virtual Value beginFunctionPrototype(Value) { return {}; }
  virtual Value endFunctionPrototype(Value, Value) { return {}; }
  virtual void addInitializer(Value, Value) {}
  virtual void addBitfield(Value, Value) {}
  virtual Value doEnumConstant(Token*) { return {}; }
  virtual void addEnumConstant(Value, Value, Value) {}
  virtual Value beginFunctionDefinition(Value) { return {}; }
  virtual Value endFunctionDefinition(Value, Value, Token*) { return {}; }
  virtual void addObjectReference(Value, Token*, Value) {}

  // Object constructs.
  virtual Value beginClass(Token*, Token*, Token*) { return {}; }
  virtual Value endClass(Value, Token*) { return {}; }
  virtual Value beginCategory(Token*, Token*, Token*) { return {}; }
  virtual Value endCategory(Value, Token*) { return {}; }
  virtual Value beginProtocol(Token*, Token*, Value) { return {}; }
  virtual Value endProtocol(Value, Token*) { return {}; }
  virtual Value beginProtocolList(Token*) { return {}; }
  // The list value is empty when the name comes from a protocol expression and not from a "<...>"
  // list.
  virtual void addProtocolRef(Value, Token*) {}
  virtual Value endProtocolList(Value, Token*) { return {}; }
  virtual Value beginMethodPrototype(Token*, Value) { return {}; }
  virtual Value endMethodPrototype(Value, Token*) { return {}; }
  virtual void addUnaryArgument(Value, Token*) {}
  // The first token is null for a bare colon; the second Value is empty for a parameter without a
  // type.
  virtual void addKeywordArgument(Value, Token*, Value, Token*) {}
  virtual void addMethodDeclaration(Value, Value) {}
  virtual Value beginMethodDefinition(Token*, Value) { return {}; }
  virtual Value endMethodDefinition(Value) { return {}; }
  virtual Value beginClassDecl(Token*) { return {}; }
  virtual Value endClassDecl(Value, Token*) { return {}; }

 private:
  ObjcParse* parser_ = nullptr;
  std::unique_ptr<std::unordered_set<std::string>> typedefNames_;
  std::unique_ptr<std::unordered_set<std::string>> classNames_;
};

}  // namespace kestrun
