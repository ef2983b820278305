// LFind: a definitions or references find of the project Find panel, as a
// query of the result list. It runs one symbol find on the index server
// (find/SymbolFind) and shows each answer as an LFindRow, which opens the
// symbol's file at its name. The server's query object is shared by every
// LFind until the server goes away.
#pragma once

#include <functional>

#include "find/Find.h"
#include "find/SymbolFind.h"

class LFindRow : public QueryResult, public QueryResultHighlight, public QueryResultLineColumnPosition {
  HV_CLASS(LFindRow, HVObject)
 public:
  LFindRow() = default;
  explicit LFindRow(LFindResult r) : result_(std::move(r)) {}
  const LFindResult& result() const { return result_; }

  std::string text() const override { return result_.text(); }
  std::string file() const override { return result_.file(); }
  int line() const override { return result_.line(); }
  std::string fileDisplayName() const override { return result_.fileDisplayName(); }
  // The index keeps file times in nanoseconds; documents in seconds.
  long externalFileTime() const override;
  bool isSameSectionAs(const QueryResult& o) const override;
  bool isSamePlaceAs(const QueryResult& o) const override;
  bool isDeclaration() const override { return result_.isDeclaration(); }
  std::vector<std::pair<long, long>> highlightPositions() const override;
  // The symbol's name at its place.
  int startLine() const override { return result_.startLine(); }
  int startColumn() const override { return result_.startColumn(); }
  int endLine() const override { return result_.startLine(); }
  int endColumn() const override { return result_.startColumn() + result_.length(); }

 private:
  LFindResult result_;
};

class LFind : public Find, public SymbolFindObserver {
  HV_CLASS(LFind, Find)
 public:
  LFind() = default;
  // Where the find runs: the scope (the server project, or a file scope;
  // null when not indexed) and the server.
  struct Index {
    std::function<HVRef<HVObject>()> scope;
    std::function<HVObject*()> server;
  };
  // The settings of the panel: the text and options of info, the kinds of
  // the panel's mask; references instead of definitions with doReferences.
  void initFromFinder(const FindInfo& info, FindOwner* owner, std::uint32_t mask, bool doReferences, Index index);
  // A references find of a result's symbol, for the same panel.
  void initFromLFindResult(const LFind& from, const LFindRow& row);
  SymbolFind& symbolFind() { return find_; }
  const std::string& message() const { return message_; }

  // The shared query of the server (made on first use); the server died.
  static HVObject* sharedQuery(HVObject* server);
  static void handleProjectServerDeath();

  // Query
  int numResults() const override { return static_cast<int>(rows_.size()); }
  QueryResult* resultAt(int index) const override;
  void clear() override;
  void execute() override;
  void stopExecution() override;
  bool isEqual(const Find& other) const override;
  void resultWasSelected(QueryResult* result, unsigned flags) override;

  // SymbolFindObserver (the find's own addResult stays in view)
  using Find::addResult;
  void addResult(const LFindResult& result) override;
  void executionFinished() override;
  void findFailed() override;
  void showMessage(const std::string& text) override;
  void alert(const std::string& text) override;

 private:
  SymbolFind find_;
  Index index_;
  std::vector<HVRef<LFindRow>> rows_;
  HVRef<HVObject> pending_;  // itself, while the server's answer is awaited
  bool stopped_ = false;
  std::string message_;
};
