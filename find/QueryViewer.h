// QueryViewer: the result list every tool panel shows (find, symbol find,
// index and build messages). It observes one query: a header row for each
// file, a bracket joining results at one place, display passes at most
// every 0.1 s while results stream in, next/previous/current navigation,
// and opening a result where its text is now, through the edits made since
// it was found. The query and the results it shows are held while shown.
#pragma once

#include <vector>

#include "core/services/BWQueryServices.h"
#include "panelor/controls/HVMatrix.h"
#include "panelor/controls/HVScrollView.h"

class HVBox;
class ResultCell;
class TextDocument;

// The edit-clock time a result's character positions are valid at in the
// document: its own, or the time the document read the file when the file
// was opened after the result was found (the text then is the file's).
int positionTimeInDocument(const TextDocument& doc, int internalFileTime, long externalFileTime);

// The matrix of rows: the first click into an inactive window selects, and
// an Alternate-click tracks the selection like a plain click.
class QueryMatrix : public HVMatrix {
  HV_CLASS(QueryMatrix, HVMatrix)
 public:
  QueryMatrix();
  bool acceptsFirstMouse(HVEvent*) override { return true; }
  void mouseDown(HVEvent* e) override;
  // The modifier flags of the last mouse-down, before the Alternate bit was cleared.
  unsigned lastClickFlags() const { return lastFlags_; }
  ResultCell* resultCellAtRow(int row) const;

 private:
  unsigned lastFlags_ = 0;
};

class QueryViewer : public HVObject, public QueryObserver {
  HV_CLASS(QueryViewer, HVObject)
 public:
  QueryViewer();
  ~QueryViewer() override;

  HVScrollView* resultScroll() const { return scroll_.get(); }
  QueryMatrix* resultMatrix() const { return matrix_.get(); }
  // Makes the scroll view the box's content.
  void setResultBox(HVBox* box);
  // The owning panel (it owns the viewer and outlives it).
  void setDelegate(QueryViewerDelegate* delegate);
  QueryViewerDelegate* delegate() const { return delegate_; }

  Query* query() const { return query_.get(); }
  void clear();
  void somethingChanged();
  void reloadQuery();

  // QueryObserver
  void queryResultWasAdded(Query& query, QueryResult& result) override;
  void queryIsDone(Query& query) override;
  void queryWasCleared(Query& query) override { clear(); }
  void setQuery(Query* query) override;
  std::vector<QueryResult*> selectedResults() override;

  // Navigation; false (and a beep) when there is no such row.
  bool nextResult();
  bool prevResult();
  void currentResult();
  // The matrix's action: Control- or Alternate-click only tells the query.
  void selectResult(HVObject* sender);
  void selectResultWithFlags(unsigned modifierFlags);
  void selectResultAndMakeKey(bool makeKey);
  // Opens the selected row after a delay, cancelling an earlier request.
  void openSelectedLater(double seconds);

  // The display pass (run by the deferred timer).
  void sizeAndScroll();
  bool displayPending() const { return displayPending_; }
  // Rows the last display pass drew: first and last (inclusive).
  std::pair<int, int> lastDrawnRows() const { return lastDrawn_; }
  int displayPasses() const { return passes_; }

 private:
  void addRows(QueryResult& result);
  void scheduleDisplay();

  HVRef<HVScrollView> scroll_;
  HVRef<QueryMatrix> matrix_;
  HVRef<Query> query_;
  QueryViewerDelegate* delegate_ = nullptr;
  bool displayPending_ = false;
  bool displayAtEnd_ = false;
  std::pair<int, int> lastDrawn_{0, -1};
  int passes_ = 0;
  HVRef<HVObject> openTimer_;
};
