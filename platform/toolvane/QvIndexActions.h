// QvIndexActions: the declaration parser's callbacks that turn one
// translation unit into symbol records: definitions and declarations of
// functions, variables, typedefs, tags, members, enumerators, classes,
// categories, protocols and methods, the parameters and locals of
// definitions, and references to names the unit has declared.
#pragma once

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kestrun/ObjcActions.h"
#include "toolvane/QvSymbolInfo.h"

class QvPathCache;

class QvIndexActions : public kestrun::ObjcActions {
 public:
  explicit QvIndexActions(QvPathCache* paths = nullptr) : paths_(paths) {}
  struct Record {
    QvSymbolInfo info;   // file set; parent unused
    int parent = -1;     // index into records()
  };
  const std::vector<Record>& records() const { return records_; }
  // A macro defined by the preprocessor, recorded before the parse.
  void addMacro(const std::string& name, const std::string& file, int line, int column);

  bool is_typedefName(const kestrun::Token* t) override;
  void addClassName(const kestrun::Token* t) override;

  Value beginDeclaration(kestrun::Token* t, int context) override;
  Value endDeclaration(kestrun::Token* t, Value d) override;
  void addStorageClass(Value d, kestrun::Token* t) override;
  Value beginDeclarator(Value d, kestrun::Token* name) override;
  Value endDeclarator(Value d, Value declarator) override;
  Value addPointer(Value v) override;
  Value beginFunctionPrototype(Value v) override;
  Value endFunctionPrototype(Value v, Value) override;
  Value beginFunctionDefinition(Value d) override;
  Value endFunctionDefinition(Value d, Value, kestrun::Token* end) override;
  Value beginCompoundStmt(kestrun::Token*) override;
  Value endCompoundStmt(kestrun::Token* t, Value) override;
  Value beginUserType(Value d, kestrun::Token* keyword, kestrun::Token* tag) override;
  Value endUserType(Value d, Value type, kestrun::Token* end) override;
  void addUserTypeReference(Value d, kestrun::Token* keyword, kestrun::Token* tag) override;
  void addTypedefReference(Value d, kestrun::Token* t) override;
  Value doEnumConstant(kestrun::Token* t) override;
  Value doIdentifier(kestrun::Token* t) override;
  Value doMemberReference(kestrun::Token* op, Value object, kestrun::Token* member) override;

  Value beginClass(kestrun::Token* intro, kestrun::Token* name, kestrun::Token* super) override;
  Value endClass(Value v, kestrun::Token* end) override;
  Value beginCategory(kestrun::Token* intro, kestrun::Token* cls, kestrun::Token* cat) override;
  Value endCategory(Value v, kestrun::Token* end) override;
  Value beginProtocol(kestrun::Token* intro, kestrun::Token* name, Value) override;
  Value endProtocol(Value v, kestrun::Token* end) override;
  Value beginClassDecl(kestrun::Token* t) override;
  Value endClassDecl(Value, kestrun::Token*) override;
  Value beginMethodPrototype(kestrun::Token* sign, Value) override;
  Value endMethodPrototype(Value m, kestrun::Token* semi) override;
  Value beginMethodDefinition(kestrun::Token* sign, Value) override;
  Value endMethodDefinition(Value m) override;
  void addUnaryArgument(Value m, kestrun::Token* t) override;
  void addKeywordArgument(Value m, kestrun::Token* keyword, Value, kestrun::Token* arg) override;
  Value doObjcMessageExpression() override;
  void doUnaryArgument(Value m, kestrun::Token* t) override;
  void doKeyWordArgument(Value m, kestrun::Token* t) override;
  void doEndMessageExpression(Value m) override;

 private:
  struct Decl;
  struct Declarator;
  struct Method;
  struct Message;

  int add(const std::string& name, std::uint32_t type, const kestrun::Token* at, int parent);
  void setEnd(int index, const kestrun::Token* end);
  void reference(const std::string& name, const kestrun::Token* at);
  int container() const { return scopes_.empty() ? -1 : scopes_.back(); }
  const std::string& fileOf(const kestrun::Token* t);

  QvPathCache* paths_ = nullptr;
  std::vector<Record> records_;
  std::vector<int> scopes_;                  // enclosing records, innermost last
  std::vector<Record> parameterRecords_;     // of the last prototype
  std::shared_ptr<Method> pendingMethod_;    // a method definition before its body
  std::unordered_map<std::string, std::uint32_t> known_;    // name -> kind, for references
  std::unordered_map<std::string, std::uint32_t> methods_;  // selector -> method kind
  std::unordered_map<const char*, std::string> files_;    // token source -> path
  const kestrun::Token* lastClose_ = nullptr;
  int protoDepth_ = 0;
  int functionDepth_ = 0;
  bool inClassDecl_ = false;
};
