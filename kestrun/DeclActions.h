// The actions with which the precompiled-header writer parses a header's
// output: records every top-level declaration (its kind and whether a
// compiler must keep it), every struct, union and enum tag, and every
// method, with the range of output tokens each spans. Warns about
// definitions a header should not hold.
#pragma once

#include "kestrun/ObjcActions.h"
#include "kestrun/StringTable.h"

#include <cstdint>
#include <ostream>
#include <string>
#include <unordered_map>
#include <vector>

namespace kestrun {

class DeclActions : public ObjcActions {
 public:
  enum Kind {
    Typedef = 0,
    ClassInterface = 1,
    ClassImplementation = 2,
    ClassForward = 3,
    CategoryInterface = 4,
    CategoryImplementation = 5,
    Protocol = 6,
    FunctionPrototype = 7,
    FunctionDefinition = 8,
    EnumConstant = 9,
    OtherDeclaration = 10,
    Unfinished = 16
  };

  struct Record {
    uint32_t name = 0;  // string-table handle
    bool named = false;
    Token* first = nullptr;
    Token* last = nullptr;  // the record ends just past this token
    uint8_t kind = 0;       // tags: 1 for a definition, 0 for a reference
    uint8_t mustKeep = 0;
    bool isInline = false;
    uint32_t clas = 0;  // methods: the class, category or protocol name
  };

  DeclActions(std::ostream* diag, StringTable& strings);

  const std::vector<Record>& decls() const { return decls_; }
  const std::vector<Record>& tags() const { return tags_; }
  const std::vector<Record>& methods() const { return methods_; }
  int errorCount() const { return errors_; }
  int warningCount() const { return warnings_; }

  void addClassName(const Token* t) override;

  Value beginDeclaration(Token* t, int context) override;
  void addStorageClass(Value d, Token* t) override;
  Value beginDeclarator(Value d, Token* name) override;
  Value endDeclarator(Value, Value declarator) override { return declarator; }
  Value addPointer(Value v) override;
  Value addArray(Value v, Value) override;
  Value beginFunctionPrototype(Value v) override;
  Value endFunctionPrototype(Value v, Value) override;
  Value beginFunctionDefinition(Value d) override { return d; }
  Value endFunctionDefinition(Value d, Value, Token*) override;
  Value endDeclaration(Token* t, Value d) override;
  Value beginCompoundStmt(Token*) override;
  Value endCompoundStmt(Token* t, Value) override;
  Value beginUserType(Value d, Token* keyword, Token* tag) override;
  Value endUserType(Value, Value type, Token*) override { return type; }
  void addUserTypeReference(Value d, Token* keyword, Token* tag) override;
  Value doEnumConstant(Token* t) override;
  Value beginClass(Token* intro, Token* name, Token* super) override;
  Value endClass(Value v, Token* end) override;
  Value beginCategory(Token* intro, Token* cls, Token* cat) override;
  Value endCategory(Value v, Token* end) override;
  Value beginProtocol(Token* intro, Token* name, Value) override;
  Value endProtocol(Value v, Token* end) override;
  Value beginClassDecl(Token* t) override;
  Value endClassDecl(Value, Token* current) override;
  Value beginMethodPrototype(Token* sign, Value) override;
  Value beginMethodDefinition(Token* sign, Value) override;
  void addUnaryArgument(Value, Token* t) override;
  void addKeywordArgument(Value, Token* keyword, Value, Token*) override;
  Value endMethodPrototype(Value m, Token* semi) override;
  Value endMethodDefinition(Value m) override;
  void addMethodDeclaration(Value container, Value m) override;

 private:
  Record* decl(Value v);
  uint32_t intern(const std::string& s) { return strings_.lookup(s); }
  void report(bool isWarning, const Token* at, const char* message);
  void updateTags(Token* first, Token* last);
  Value newMethod(Token* sign);

  std::ostream* diag_;
  StringTable& strings_;
  std::vector<Record> decls_, tags_, methods_;
  int errors_ = 0, warnings_ = 0;
  std::string selector_;
  Token* lastClose_ = nullptr;  // the "}" of the last compound statement
  long currentClass_ = -1;
  std::unordered_map<std::string, Token*> tagMap_;
  int compoundDepth_ = 0;
  int prototypeDepth_ = 0;
  bool inClassDecl_ = false;
  Token* classDeclToken_ = nullptr;
};

}  // namespace kestrun
