/*
 * Shows a query's results as rows of a one-column matrix and opens the chosen result in an editor.
 * A new result becomes a row in addRows() at once, but sizing and drawing usually wait for
 * sizeAndScroll(), run by a short timer or at the end of the query, so that a fast search does not
 * draw row by row. Plain clicks, the next and previous commands and the delayed open meet in
 * selectResultAndMakeKey(), which gets the text from the delegate, selects the place in it and
 * then tells the query.
 */
#include "find/QueryViewer.h"

#include <algorithm>
#include <cmath>

#include "editor/GenericText.h"
#include "editor/TextDocument.h"
#include "find/ResultCell.h"
#include "panelor/HVApplication.h"
#include "panelor/HVEvent.h"
#include "panelor/HVWindow.h"
#include "panelor/controls/HVBox.h"
#include "plinthar/HVTimer.h"

HV_CLASS_DEFINE(QueryMatrix)
HV_CLASS_DEFINE(QueryViewer, {"selectResult:", HVMethodOf(&QueryViewer::selectResult)})

int positionTimeInDocument(const TextDocument& doc, int internalFileTime, long externalFileTime) {
  if (externalFileTime == 0) return internalFileTime;
  const FileSaveInfo& info = doc.fileSaveInfoForExternalTime(externalFileTime);
  // A result made from exactly the saved file has positions that fit the text as of that save:
  // with external time 1000 and internal 3, a save at 1000 with internal 7 gives 7. A save at
  // another external time leaves 3.
  if (info.hasIndex() && info.externalTime == externalFileTime && info.internalTime > internalFileTime)
    return info.internalTime;
  return internalFileTime;
}

QueryMatrix::QueryMatrix() : HVMatrix(HVMakeRect(0, 0, 400, 0), HVMatrixMode::List, &ResultCell::staticClass(), 0, 1) {}

void QueryMatrix::mouseDown(HVEvent* e) {
  lastFlags_ = e->modifierFlags();
  if (!(lastFlags_ & HVAlternateKeyMask)) return HVMatrix::mouseDown(e);
  // HVMatrix gets a copy without the Alternate flag and so handles it as a click without that key;
  // lastFlags_ keeps the real flags for selectResult().
  HVRef<HVEvent> plain = HVEvent::mouseEvent(e->type(), e->locationInWindow(), lastFlags_ & ~HVAlternateKeyMask,
                                             e->timestamp(), e->windowNumber(), e->clickCount());
  HVMatrix::mouseDown(plain.get());
}

ResultCell* QueryMatrix::resultCellAtRow(int row) const { return dynamic_cast<ResultCell*>(cellAtRow(row, 0)); }

QueryViewer::QueryViewer() {
  scroll_ = HVMake<HVScrollView>(HVMakeRect(0, 0, 420, 200));
  scroll_->setHasVerticalScroller(true);
  matrix_ = HVMake<QueryMatrix>();
  matrix_->setMode(HVMatrixMode::List);
  matrix_->setAllowsEmptySelection(true);
  matrix_->setAllowsMultipleSelection(true);
  matrix_->setCellSize(HVMakeSize(scroll_->contentSize().width, 16));
  matrix_->setIntercellSpacing(HVMakeSize(0, 0));
  matrix_->setTarget(this);
  matrix_->setAction(HVSelector("selectResult:"));
  matrix_->setBackgroundColor(ResultCell::yellowColor());
  matrix_->setDrawsBackground(true);
  scroll_->setDocumentView(matrix_);
}

QueryViewer::~QueryViewer() {
  // The scroll view, and with it the matrix, may live on in a box, so it must not keep the viewer
  // as its target.
  if (matrix_) matrix_->setTarget(nullptr);
}

void QueryViewer::setResultBox(HVBox* box) {
  box->setContentView(scroll_);
  matrix_->setCellSize(HVMakeSize(scroll_->contentSize().width, matrix_->cellSize().height));
}

void QueryViewer::setDelegate(QueryViewerDelegate* delegate) {
  delegate_ = delegate;
  // Asked once here; a later change of the delegate's answer has no effect until it is set again.
  displayAtEnd_ = delegate && delegate->displayAtEnd();
}

void QueryViewer::setQuery(Query* query) { query_ = HVRef<Query>(query); }

void QueryViewer::clear() {
  matrix_->deselectAllCells();
  matrix_->renewRows(0, 1);
  matrix_->sizeToCells();
  matrix_->setNeedsDisplay(true);
}

void QueryViewer::somethingChanged() { matrix_->setNeedsDisplay(true); }

void QueryViewer::addRows(QueryResult& r) {
  int n = matrix_->numberOfRows();
  ResultCell* last = n > 0 ? matrix_->resultCellAtRow(n - 1) : nullptr;
  // A header row goes in when the section changes, so the first result of an empty list gets a
  // header at row 0 and its own row at 1.
  if (!last || !last->result() || !last->result()->isSameSectionAs(r)) {
    matrix_->addRow();
    matrix_->resultCellAtRow(n)->setResult(&r, true);
    ++n;
  }
  matrix_->addRow();
  ResultCell* cell = matrix_->resultCellAtRow(n);
  cell->setResult(&r, false);
  if (last && !last->isHeader() && last->result() && r.isSamePlaceAs(*last->result())) {
    // The group marks grow with the run: two results at one place are First, Last; a third makes
    // First, Inside, Last.
    cell->setGroup(ResultCell::Last);
    if (last->group() == ResultCell::None) last->setGroup(ResultCell::First);
    else if (last->group() == ResultCell::Last) last->setGroup(ResultCell::Inside);
  }
}

void QueryViewer::queryResultWasAdded(Query& query, QueryResult& result) {
  addRows(result);
  if (delegate_ && delegate_->showNextError()) {
    sizeAndScroll();
    int row = matrix_->numberOfRows() - 1;
    matrix_->selectCellAtRow(row, 0);
    matrix_->scrollCellToVisible(row, 0);
    selectResultAndMakeKey(true);
  } else if (!displayPending_ && !displayAtEnd_) {
    // One pass serves the results that come before the timer fires.
    scheduleDisplay();
  }
}

void QueryViewer::scheduleDisplay() {
  displayPending_ = true;
  HVWeak<QueryViewer> self(this);
  HVTimer::scheduledTimer(0.1, false, [self](HVTimer&) {
    if (QueryViewer* v = self.get()) v->sizeAndScroll();
  });
}

void QueryViewer::queryIsDone(Query& query) {
  if (displayAtEnd_) sizeAndScroll();
}

void QueryViewer::sizeAndScroll() {
  // Taken before sizeToCells(), so it is the height as last laid out; the choice to follow depends
  // on that old bottom.
  double h = matrix_->frame().size.height;
  // The visible part of the list: where the clip view is, as tall as it
  // is, whether or not the rows fill it yet.
  HVRect v = scroll_->documentVisibleRect();
  v.size = scroll_->contentSize();
  int rows = matrix_->numberOfRows();
  double step = matrix_->cellSize().height + matrix_->intercellSpacing().height;
  // n rows stand n * step - spacing high: the first row not yet drawn.
  int first = step > 0 ? static_cast<int>((h + matrix_->intercellSpacing().height) / step) : 0;
  bool follow = false;
  if (rows > 0) {
    bool topVisible = HVPointInRect(HVMakePoint(0, 0), v);
    bool oldBottomVisible = HVPointInRect(HVMakePoint(0, h - 1.0), v);
    int sel = matrix_->selectedRow();
    bool selectionInView = sel >= 0 && HVIntersectsRect(matrix_->cellFrameAtRow(sel, 0), v);
    // Follows the new rows only if the reader had scrolled down to the old end and has no
    // selection in view; a list still at its top stays there.
    follow = !topVisible && oldBottomVisible && !selectionInView;
  }
  matrix_->sizeToCells();
  // Rows are one step apart: the last row in view is found with the same step.
  int lastInView = step > 0 ? static_cast<int>(std::floor((v.origin.y + v.size.height) / step)) : -1;
  // For 15 rows and a view from 40 to 240, 240 / 16 = 15 is cut to 14, and rows 10 to 14 are
  // redrawn.
  lastInView = std::min(lastInView, rows - 1);
  for (int r = first; r <= lastInView; ++r) matrix_->setNeedsDisplayInRect(matrix_->cellFrameAtRow(r, 0));
  lastDrawn_ = {first, lastInView};
  if (follow) matrix_->scrollCellToVisible(rows - 1, 0);
  ++passes_;
  // A pass is a display: the rows show now, not at the next event.
  if (HVWindow* w = matrix_->window(); w && w->isVisible()) matrix_->displayIfNeeded();
  displayPending_ = false;
  if (delegate_) delegate_->queryViewerDidDisplay();
}

void QueryViewer::reloadQuery() {
  matrix_->renewRows(0, 1);
  if (!query_) return;
  QueryResult* s = query_->selectedResult();
  int selRow = -1;
  for (int i = 0; i < query_->numResults(); ++i) {
    QueryResult* r = query_->resultAt(i);
    if (!r) continue;
    addRows(*r);
    // Read after addRows(), which may have put a header before the result.
    if (r == s) selRow = matrix_->numberOfRows() - 1;
  }
  matrix_->sizeToCells();
  if (selRow >= 0) {
    matrix_->selectCellAtRow(selRow, 0);
    matrix_->scrollCellToVisible(selRow, 0);
  } else if (matrix_->numberOfRows() > 0) {
    matrix_->scrollCellToVisible(0, 0);
  }
  matrix_->setNeedsDisplay(true);
}

std::vector<QueryResult*> QueryViewer::selectedResults() {
  std::vector<QueryResult*> out;
  std::vector<HVCell*> selected = matrix_->selectedCells();
  for (int r = 0; r < matrix_->numberOfRows(); ++r) {
    ResultCell* c = matrix_->resultCellAtRow(r);
    if (c->isHeader() || !c->result()) continue;
    // With nothing selected all results count; with only headers selected the list is empty.
    if (selected.empty() || std::find(selected.begin(), selected.end(), c) != selected.end()) out.push_back(c->result());
  }
  return out;
}

bool QueryViewer::nextResult() {
  int n = matrix_->numberOfRows();
  // From row 2 of header, result, result, header, result this goes to row 4.
  for (int r = matrix_->selectedRow() + 1; r < n; ++r) {
    if (matrix_->resultCellAtRow(r)->isHeader()) continue;
    matrix_->selectCellAtRow(r, 0);
    matrix_->scrollCellToVisible(r, 0);
    selectResultAndMakeKey(true);
    return true;
  }
  HVBeep();
  return false;
}

bool QueryViewer::prevResult() {
  // Stops at 1, since row 0 is a header; with no selection the loop does not run and it beeps.
  for (int r = matrix_->selectedRow() - 1; r >= 1; --r) {
    if (matrix_->resultCellAtRow(r)->isHeader()) continue;
    matrix_->selectCellAtRow(r, 0);
    matrix_->scrollCellToVisible(r, 0);
    selectResultAndMakeKey(true);
    return true;
  }
  HVBeep();
  return false;
}

void QueryViewer::currentResult() {
  int r = matrix_->selectedRow();
  if (r < 0) return;
  matrix_->scrollCellToVisible(r, 0);
  selectResultAndMakeKey(true);
}

void QueryViewer::selectResult(HVObject*) {
  HVApplication* app = HVApplication::sharedApplicationIfAny();
  HVEvent* e = app ? app->currentEvent() : nullptr;
  selectResultWithFlags(e ? e->modifierFlags() : matrix_->lastClickFlags());
}

void QueryViewer::selectResultWithFlags(unsigned flags) {
  // A click with Control or Alternate only reports to the query and does not open the file here;
  // LFind answers a Control-click with the symbol's references.
  if (flags & (HVControlKeyMask | HVAlternateKeyMask)) {
    auto* c = dynamic_cast<ResultCell*>(matrix_->selectedCell());
    if (query_ && c) query_->resultWasSelected(c->result(), flags);
    return;
  }
  selectResultAndMakeKey(true);
}

void QueryViewer::openSelectedLater(double seconds) {
  // A new request replaces the waiting one, so quick moves through the list open only the last
  // selection.
  if (auto* t = dynamic_cast<HVTimer*>(openTimer_.get())) t->invalidate();
  HVWeak<QueryViewer> self(this);
  openTimer_ = HVTimer::scheduledTimer(seconds, false, [self](HVTimer&) {
    if (QueryViewer* v = self.get()) v->selectResultAndMakeKey(false);
  });
}

void QueryViewer::selectResultAndMakeKey(bool makeKey) {
  auto* c = dynamic_cast<ResultCell*>(matrix_->selectedCell());
  if (!c || !c->result()) return;
  // Keeps the result alive if the delegate's calls renew the rows.
  HVRef<QueryResult> r(c->result());
  if (!r->file().empty() && delegate_) {
    auto* t = dynamic_cast<GenericText*>(delegate_->editFileNamed(r->file()));
    auto* doc = t ? dynamic_cast<TextDocument*>(t->myTextStorage()->textDelegate()) : nullptr;
    if (t && doc) {
      long start, end;
      // The most exact position wins: a character range, then line and column, then the whole
      // line.
      if (auto* cp = dynamic_cast<QueryResultCharacterPosition*>(r.get())) {
        int time = positionTimeInDocument(*doc, r->internalFileTime(), r->externalFileTime());
        start = doc->transformPositionFromTime(cp->startPosition(), time, true);
        // The end is mapped apart from the start, so edits made inside the range since then change
        // its length too.
        end = doc->transformPositionFromTime(cp->startPosition() + cp->length(), time, true);
      } else if (auto* lc = dynamic_cast<QueryResultLineColumnPosition*>(r.get())) {
        start = doc->getPositionForLineColumn({lc->startLine(), lc->startColumn()}, r->externalFileTime());
        end = doc->getPositionForLineColumn({lc->endLine(), lc->endColumn()}, r->externalFileTime());
      } else {
        start = doc->getPositionForLineColumn({r->line(), 0}, r->externalFileTime());
        end = doc->getPositionForLineColumn({r->line() + 1, 0}, r->externalFileTime());
      }
      t->setSelectionStart(start, std::max(start, end));
      t->scrollSelToVisible();
      if (makeKey && t->window()) t->window()->makeKeyAndOrderFront(nullptr);
    }
  }
  // Results with highlights, such as LFindRow, show no message; for the others the delegate may
  // replace the text.
  if (!dynamic_cast<QueryResultHighlight*>(r.get()) && !r->text().empty() && delegate_) {
    std::optional<std::string> m = delegate_->resultWillShowAsMessage(*r);
    delegate_->showMessage(m ? *m : r->text());
  }
  // Comes last and with no flags, so for LFind it only records the selection.
  if (query_) query_->resultWasSelected(r.get(), 0);
}
