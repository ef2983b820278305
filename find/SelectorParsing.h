// Selector parsing: the selector named by a method declaration or by the
// outermost message expression of a piece of text, with the places of its
// keywords, by running the suite's parser over the text with two small
// action classes. For a message to self or super the receiver's class is
// asked of a lookup (the index server's enclosing class at the position).
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "toolvane/QvParser.h"

// Collects the selector of one method declaration.
class MethodInterfaceActions : public toolvane::ParserActions {
 public:
  bool is_typedefName(const toolvane::Token*) override { return true; }
  bool is_className(const toolvane::Token*) override { return true; }
  void addUnaryArgument(Value, toolvane::Token* t) override;
  void addKeywordArgument(Value, toolvane::Token* keyword, Value, toolvane::Token*) override;
  const std::string& selectorName() const { return selector_; }
  // Keyword tokens in order (null for a lone colon: the colon then).
  const std::vector<const toolvane::Token*>& keywords() const { return keywords_; }

 private:
  std::string selector_;
  std::vector<const toolvane::Token*> keywords_;
};

// Collects the selectors of message expressions, the innermost being
// built while nested ones are parsed, and the first identifier seen.
class MessageActions : public toolvane::ParserActions {
 public:
  struct Record {
    std::string text;
    std::vector<const toolvane::Token*> keywords;
    Record* enclosing = nullptr;
  };
  MessageActions();
  bool is_typedefName(const toolvane::Token*) override { return false; }
  Value doObjcMessageExpression() override;     // beginObjcMessageExpression
  void doEndMessageExpression(Value) override;  // endObjcMessageExpression
  void doUnaryArgument(Value, toolvane::Token* t) override;
  void doKeyWordArgument(Value, toolvane::Token* keyword) override;
  Value doIdentifier(toolvane::Token* t) override;
  std::string getReceiver() const { return receiver_ ? text(receiver_) : std::string(); }
  // The record of the outermost message, or null when the text held none.
  const Record* outermost() const { return outermost_; }

 private:
  std::vector<std::shared_ptr<Record>> records_;
  Record* top_ = nullptr;
  Record* outermost_ = nullptr;
  const toolvane::Token* receiver_ = nullptr;
};

class SelectorParser {
 public:
  // Keyword places: (start, length) pairs over the text, ended by -1; -1
  // alone without a selector. As many pairs as the selector has keywords.
  using Positions = std::vector<int>;
  // The class of self (doSuper NO) or of its superclass (YES) where the
  // text stands, "" when none is known.
  using ClassLookup = std::function<std::string(bool doSuper)>;

  static std::string selectorFromMethodDeclaration(const std::string& text, Positions* positions = nullptr);
  // receiverClass (when given) is set for self and super and cleared
  // otherwise; *hasReceiverClass tells which.
  static std::string selectorFromMessageExpression(const std::string& text, const ClassLookup& lookup = {},
                                                   std::string* receiverClass = nullptr,
                                                   bool* hasReceiverClass = nullptr, Positions* positions = nullptr);
  // The method header of a definition with ";" appended unless it ends with one.
  static std::string methodDeclarationFromMethodDefinition(const std::string& text);
  // Parse errors are written here only when the default logParserErrors is set.
  static std::ostream& errorStream();
};
