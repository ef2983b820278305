// The language-based find: one query to the index server for the
// definitions, declarations or references of a symbol named in the Find
// panel's query language or by a selection, its answers turned into
// LFindResult rows. The panel and the windows are reached through the
// observer, so that the find runs wherever a server project is at hand.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "find/SymbolResult.h"
#include "plinthar/HVObject.h"
#include "toolvane/QvClient.h"

// What the symbol find tells the panel that owns it.
class SymbolFindObserver {
 public:
  virtual ~SymbolFindObserver() = default;
  virtual void addResult(const LFindResult& result) = 0;
  virtual void executionFinished() = 0;
  virtual void findFailed() = 0;
  // A line on the panel's message field.
  virtual void showMessage(const std::string& text) = 0;
  // An alert with one "OK" button; text is its message, never a format.
  virtual void alert(const std::string& text) = 0;
};

class SymbolFind {
 public:
  // --- The query language ------------------------------------------------------
  // The mask and name a query text asks for. False for a text that names
  // nothing ("" and "-" alone).
  static bool getSymbolTypeMask(const std::string& text, std::uint32_t* mask, std::string* name);
  // "[Receiver selector]": false when the text is not of that form or has
  // no space after the receiver.
  static bool splitPseudoMessageExpression(const std::string& text, std::string* receiver, std::string* selector);
  // The mask of the Find panel's ticked kinds.
  static std::uint32_t maskFromFinder(std::uint32_t kinds, bool forwardDeclarations);
  // The query text and mask for a selection in a code view: a message
  // expression or a method definition (after a newline) become "-" and
  // their selector, anything else is searched as it stands.
  static std::string searchStringFromSelection(const std::string& selection, char before, std::uint32_t* mask,
                                               std::string* relativeToClass,
                                               const std::function<std::string(bool)>& classLookup = {});
  // Whether name matches a glob pattern (* and ?), whole or as a prefix.
  static bool globMatch(const std::string& pattern, const std::string& name, bool ignoreCase, bool prefix);
  // "[%@-%@]", "%@()" or the name, for the documentation of a result.
  static std::string docDescriptionForLFindResult(const LFindResult& r);

  // --- One find -----------------------------------------------------------------
  std::string findText;
  bool ignoreCase = false;
  bool wholeWord = false;
  bool searchCurrentFile = false;
  std::uint32_t symbolType = 0;
  std::string relativeToClass;
  bool lcSet = false;
  int line = 0, column = 0;       // lcSet: line from 1, column from 0
  HVRef<HVObject> qvSource;       // lcSet: the server's source of the view's file
  std::optional<QvSymbolInfo> referencedSymbol;  // set: a references find
  // The references of the names found, in place of their declarations and definitions.
  bool doReferences = false;
  // The kinds ticked in the panel: a plain name is searched among these (0: all).
  std::uint32_t kindFilter = 0;
  bool orderResultsByType = false;
  bool debugSymbolNamePositions = false;
  int showRefs = -1;

  // Runs the find on scope (the project, or a file scope; null: not
  // indexed) with the server's query object. Results come through the
  // observer, at once or from the run loop when the server answers.
  void execute(HVObject* scope, HVObject* query, SymbolFindObserver* observer);
  // Set by execute: the server, for the class lookups of ordering by type.
  HVRef<HVObject> server;
  // The first class of that exact name (its definition, or declaration)
  // in the project, or nothing.
  static std::optional<QvSymbolInfo> classFromName(HVObject* server, HVObject* project, const std::string& name,
                                                   bool definition);
  // The references of the result's symbol are found instead of the rows
  // when the answer comes (-1: show the rows).
  void showRefsForResultNum(int n) { showRefs = n; }
  // The rows for a batch of records, in batch order.
  std::vector<LFindResult> resultListFromBatch(const HVArray& batch, HVObject* project) const;

 private:
  void configure(HVObject* query, const std::string& text);
  void executeNormalQuery(HVObject* scope, HVObject* query, SymbolFindObserver* observer);
  void executeMessageExpressionQuery(HVObject* scope, HVObject* query, SymbolFindObserver* observer);
  void executeReferenceQuery(HVObject* scope, SymbolFindObserver* observer);
};

// Carries the server's answer back to the find and its observer.
class ProjectServerRequest : public QvRequestHandler {
  HV_CLASS(ProjectServerRequest, QvRequestHandler)
 public:
  ProjectServerRequest() = default;
  ProjectServerRequest(SymbolFind find, HVRef<HVObject> scope, SymbolFindObserver* observer)
      : find_(std::move(find)), scope_(std::move(scope)), observer_(observer) {}
  void requestResultedIn(const HVArray& symbols) override;
  void requestWasAborted() override;
  void requestHadError(const HVValue& error) override;
  // The observer has gone: answers are dropped.
  void invalidate() { observer_ = nullptr; }
  // Lives until one answer has come.
  void awaitAnswer() { self_ = HVRef<HVObject>(this), setActive(true); }

 private:
  HVRef<HVObject> self_;
  SymbolFind find_;
  HVRef<HVObject> scope_;
  SymbolFindObserver* observer_ = nullptr;
};
