// Queries and their results: what every result list of Brimwork shares
// (textual and regular-expression find, symbol find, index messages, build
// messages). A query produces results over time and reports them to one
// observer; the result list (QueryViewer) is the observer that shows them,
// and the owning tool panel is its delegate.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plinthar/HVObject.h"

class HVTextView;
class Query;

class QueryResult : public HVObject {
 public:
  virtual std::string text() const = 0;
  // Full path, or "" for a result without a file.
  virtual std::string file() const = 0;
  virtual int line() const = 0;  // from 1
  virtual bool isError() const { return false; }
  virtual std::string fileDisplayName() const = 0;
  // Edit-clock time at which the result's position was valid.
  virtual int internalFileTime() const { return 0; }
  // Modification time of the file version its line and column refer to.
  virtual long externalFileTime() const { return 0; }
  virtual bool isSameSectionAs(const QueryResult& other) const = 0;
  virtual bool isSamePlaceAs(const QueryResult& other) const = 0;
};

// Results that show parts of their text in bold.
class QueryResultHighlight {
 public:
  virtual ~QueryResultHighlight() = default;
  virtual bool isDeclaration() const { return false; }
  // Pairs (start in text(), length).
  virtual std::vector<std::pair<long, long>> highlightPositions() const = 0;
};

// Results at a character offset valid at internalFileTime().
class QueryResultCharacterPosition {
 public:
  virtual ~QueryResultCharacterPosition() = default;
  virtual long startPosition() const = 0;
  virtual long length() const = 0;
};

// Results at lines (from 1) and columns (from 0) of the file as it was at
// externalFileTime().
class QueryResultLineColumnPosition {
 public:
  virtual ~QueryResultLineColumnPosition() = default;
  virtual int startLine() const = 0;
  virtual int startColumn() const = 0;
  virtual int endLine() const = 0;
  virtual int endColumn() const = 0;
};

class QueryObserver {
 public:
  virtual ~QueryObserver() = default;
  virtual void queryResultWasAdded(Query& query, QueryResult& result) = 0;
  virtual void queryIsDone(Query& query) = 0;
  virtual void queryWasCleared(Query& query) = 0;
  virtual void setQuery(Query* query) = 0;
  virtual std::vector<QueryResult*> selectedResults() = 0;
};

class Query : public HVObject {
 public:
  virtual int numResults() const = 0;
  virtual std::string searchText() const = 0;
  // Null when the index is out of range.
  virtual QueryResult* resultAt(int index) const = 0;
  virtual void clear() = 0;
  virtual void execute() = 0;
  virtual void stop() = 0;
  // Stores the observer and tells it setQuery(this).
  virtual void setObserver(QueryObserver* observer) = 0;
  virtual void resultWasSelected(QueryResult* result, unsigned modifierFlags) = 0;
  virtual QueryResult* selectedResult() const = 0;
};

// The owning panel of a result list.
class QueryViewerDelegate {
 public:
  virtual ~QueryViewerDelegate() = default;
  // Opens a file in the panel's project window; the text view it shows in,
  // or null when it cannot be opened.
  virtual HVTextView* editFileNamed(const std::string& path) = 0;
  // The project window's message line.
  virtual void showMessage(const std::string& message) {}
  // Open each result as it arrives.
  virtual bool showNextError() { return false; }
  // Show nothing until the query is done.
  virtual bool displayAtEnd() { return false; }
  virtual void queryViewerDidDisplay() {}
  // The message-line text for a result instead of its text().
  virtual std::optional<std::string> resultWillShowAsMessage(QueryResult& result) { return std::nullopt; }
};

// Rows that can replace their match (find results).
class ReplaceableFindResult {
 public:
  virtual ~ReplaceableFindResult() = default;
  virtual bool replaceWithText(const std::string& replacement, Query& find) = 0;
};
