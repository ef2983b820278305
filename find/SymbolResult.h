// Symbol results: one record of the index server in the result list.
// SymbolResult shows the record; LFindResult, made by the symbol find, adds
// the kind flags of variables, grouping by kind, line and column places,
// the query text that finds the same symbol again, and the replacement
// text that keeps a message's arguments.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "toolvane/QvSymbolInfo.h"

class SymbolResult {
 public:
  SymbolResult() = default;
  explicit SymbolResult(QvSymbolInfo symbol) : symbol_(std::move(symbol)) {}
  virtual ~SymbolResult() = default;

  const std::string& text() const { return symbol_.display; }
  // The record's file; "" when the index knows none.
  std::string file() const { return symbol_.file == "UNKNOWN" ? std::string() : symbol_.file; }
  virtual std::string fileDisplayName() const;
  int line() const { return symbol_.startLine; }
  bool isError() const { return false; }
  virtual bool isSameSectionAs(const SymbolResult&) const { return false; }
  virtual bool isSamePlaceAs(const SymbolResult&) const { return false; }
  virtual std::int64_t externalFileTime() const { return 0; }
  bool isDeclaration() const;
  // (start, length) pairs over text(); empty when the name is not found.
  std::vector<int> highlightPositions() const;
  void setSymbol(QvSymbolInfo s) { symbol_ = std::move(s); }
  const QvSymbolInfo& symbol() const { return symbol_; }
  void setPositionOfName(int p) { positionOfName_ = p; }
  int positionOfName() const { return positionOfName_; }

 protected:
  QvSymbolInfo symbol_;
  int positionOfName_ = 1;
};

class LFindResult : public SymbolResult {
 public:
  LFindResult() = default;
  LFindResult(QvSymbolInfo symbol, std::int64_t fileTime, bool orderedByType)
      : SymbolResult(std::move(symbol)), externalFileTime_(fileTime), orderedByType_(orderedByType) {}

  std::string fileDisplayName() const override;
  bool isSameSectionAs(const SymbolResult& other) const override;
  bool isSamePlaceAs(const SymbolResult& other) const override;
  std::string nameFromType() const;
  int startPosition() const { return 0; }
  int length() const { return int(symbol_.name.size()); }
  int startLine() const { return symbol_.startLine; }
  int endLine() const { return symbol_.endLine; }
  int endColumn() const { return symbol_.endColumn; }
  // From 0, where the record counts from 1.
  int startColumn() const { return symbol_.startColumn - 1; }
  std::int64_t externalFileTime() const override { return externalFileTime_; }
  std::string exactMatchText() const;
  static std::string formatStringForType(std::uint32_t type);

  bool isLocal = false, isParameter = false, isInstanceVariable = false, isStructMember = false;
  bool orderedByType() const { return orderedByType_; }

  // The enclosing class's name, given by whoever asked the server (filled
  // on first use in the find).
  void setEnclosingClassName(std::string n) { enclosingClassName_ = std::move(n); }
  const std::optional<std::string>& enclosingClassName() const { return enclosingClassName_; }

  // One line for the console: the result, display text, name, type word,
  // file time, file, start and end.
  std::string print() const;

  // --- Replacement -----------------------------------------------------------
  // The text that replaces oldText (the symbol as written at its place);
  // nothing, with *why set, when it cannot be made: a message whose keywords
  // are not found, a plain selector with fewer parts than the old one has
  // keywords, or a template naming an argument that does not exist.
  static std::optional<std::string> getReplacementTextFor(const std::string& oldText, const std::string& newText,
                                                          std::uint32_t type, std::string* why = nullptr);
  // The receiver (argument 0) and each keyword's argument, and the
  // keywords; answers the number of keywords plus 1, or 0 without a selector.
  static int getArgumentsAndSelectors(const std::string& text, std::vector<std::string>* arguments,
                                      std::vector<std::string>* selectors);
  // The parts of a plain selector, each through its colon (a last part
  // without one counts too).
  static std::vector<std::string> decomposeReplacementSelectorText(const std::string& text);

 private:
  std::int64_t externalFileTime_ = 0;
  bool orderedByType_ = false;
  std::optional<std::string> enclosingClassName_;
};
