/*
 * Gives text views and result lists one searching interface, and picks which of them a command
 * should act on. The text adapter forwards to free functions on the view, while the list adapter
 * does its own row search with findNext() and findPrev(). Both hold weak references, so each use
 * looks the target up again and copes with its having gone. getFindable() chooses a window, and
 * getFindableForWindow() then climbs its responder chain.
 */
#include "find/Findable.h"

#include <algorithm>

#include "editor/GenericText.h"
#include "find/FindOptions.h"
#include "find/Finder.h"
#include "find/QueryViewer.h"
#include "find/ResultCell.h"
#include "find/TextViewFind.h"
#include "panelor/HVApplication.h"
#include "panelor/HVWindow.h"
#include "plinthar/HVString.h"

namespace {
std::string lowered(std::string s) {
  // Only ASCII letters change; the bytes of accented UTF-8 characters stay as they are, so those
  // still compare by case.
  for (char& c : s) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  return s;
}
}  // namespace

// ---- Text views ----

TextFindable::TextFindable(GenericText& t) : view_(&t) {}
// Null once the view has been destroyed, which is why the callers test it.
GenericText* TextFindable::view() const { return static_cast<GenericText*>(view_.get()); }

bool TextFindable::doesFinding() {
  GenericText* t = view();
  if (!t) return false;
  // A field editor (its delegate a text field or form) is no place to search.
  HVObject* d = dynamic_cast<HVObject*>(t->delegate());
  return !(d && (d->isKindOfClass("HVTextField") || d->isKindOfClass("HVForm")));
}
bool TextFindable::findNextNonIncremental(FindOptions& o) { return view() && ::findNextNonIncremental(*view(), o); }
bool TextFindable::findPreviousNonIncremental(FindOptions& o) {
  return view() && ::findPreviousNonIncremental(*view(), o);
}
void TextFindable::enterSelection() {
  if (view()) Finder::setNewFindText(HVUTF8FromUTF16(view()->getSelection()), true);
}
bool TextFindable::replace(FindOptions& o) { return view() && replaceInView(*view(), o); }
bool TextFindable::replaceAndFind(FindOptions& o) { return view() && ::replaceAndFind(*view(), o); }
int TextFindable::replaceEach(FindOptions& o) { return view() ? ::replaceEach(*view(), o) : 0; }
int TextFindable::replaceEachInSelection(FindOptions& o) { return view() ? ::replaceEachInSelection(*view(), o) : 0; }
bool TextFindable::findNextIncremental(IsearchFindOptions& o) { return view() && ::findNextIncremental(*view(), o); }
bool TextFindable::findPrevIncremental(IsearchFindOptions& o) { return view() && ::findPrevIncremental(*view(), o); }

std::shared_ptr<IsearchItem> TextFindable::currentPosition() {
  // If the view is gone, the state stays at 0, 0.
  auto s = std::make_shared<ISearchState>();
  if (GenericText* t = view()) {
    s->start_cp = t->getSelectionStartPos();
    s->end_cp = t->getSelectionEndPos();
  }
  return s;
}
void TextFindable::gotoIsearchItem(const IsearchItem& item) {
  // An item made by the other kind of findable fails this cast and is ignored.
  auto* s = dynamic_cast<const ISearchState*>(&item);
  GenericText* t = view();
  if (!s || !t) return;
  t->setSelectionStart(s->start_cp, s->end_cp);
  t->scrollSelToVisible();
}
std::string TextFindable::getIsearchCompletionText() {
  return view() ? HVUTF8FromUTF16(view()->getWordSubsequentTo(view()->getSelectionEndPos())) : "";
}
HVWindow* TextFindable::window() { return view() ? view()->window() : nullptr; }

// ---- Result lists ----

MatrixFindable::MatrixFindable(QueryMatrix& m) : matrix_(&m) {}
QueryMatrix* MatrixFindable::matrix() const { return static_cast<QueryMatrix*>(matrix_.get()); }
HVWindow* MatrixFindable::window() { return matrix() ? matrix()->window() : nullptr; }

// The callers make sure that the list still exists and the row is valid; neither is checked here.
void MatrixFindable::hit(int row) {
  QueryMatrix* m = matrix();
  m->deselectAllCells();
  m->selectCellAtRow(row, 0);
  m->scrollCellToVisible(row, 0);
}

namespace {
bool rowMatches(QueryMatrix& m, int row, FindOptions& o) {
  std::string text = m.resultCellAtRow(row)->stringValue(), s = o.findText();
  if (o.ignoreCase()) text = lowered(text), s = lowered(s);
  // An empty search string would be found in every row, so it is made to match none.
  return !s.empty() && text.find(s) != std::string::npos;
}
QueryViewer* viewerOf(QueryMatrix& m) { return dynamic_cast<QueryViewer*>(m.target()); }
}  // namespace

bool MatrixFindable::findNext(FindOptions& o, int i) {
  QueryMatrix* m = matrix();
  int n = m ? m->numberOfRows() : 0;
  if (n == 0) return false;
  // Brings any start row into range, negatives included: with 5 rows, 5 becomes 0 and -1 becomes
  // 4.
  i = ((i % n) + n) % n;
  // With wrap the search ends on coming back to its start. Without it, a start at row 2 of 5 tries
  // 2, 3 and 4, then ends on reaching 0.
  int stop = o.wrap() ? i : 0;
  int r = i;
  // The row is tried before the stop test, because with wrap the start and stop rows are the same.
  do {
    if (rowMatches(*m, r, o)) {
      hit(r);
      return true;
    }
    r = (r + 1) % n;
  } while (r != stop);
  return false;
}

// Works upwards, going from row 0 to the last row. With wrap each row is tried once, the start row
// first.
bool MatrixFindable::findPrev(FindOptions& o, int i) {
  QueryMatrix* m = matrix();
  int n = m ? m->numberOfRows() : 0;
  if (n == 0) return false;
  i = ((i % n) + n) % n;
  int stop = o.wrap() ? i : 0;
  int r = i;
  do {
    if (rowMatches(*m, r, o)) {
      hit(r);
      return true;
    }
    r = r == 0 ? n - 1 : r - 1;
  } while (r != stop);
  return false;
}

bool MatrixFindable::findNextNonIncremental(FindOptions& o) {
  QueryMatrix* m = matrix();
  if (!m) return false;
  int sel = m->selectedRow();
  // Begins below the selected row so that repeating the command moves on, or at the top when
  // nothing is selected.
  bool found = findNext(o, sel < 0 ? 0 : sel + 1);
  if (found)
    if (QueryViewer* v = viewerOf(*m)) v->selectResultAndMakeKey(false);
  return found;
}

bool MatrixFindable::findPreviousNonIncremental(FindOptions& o) {
  QueryMatrix* m = matrix();
  if (!m) return false;
  int sel = m->selectedRow();
  // No selection (-1) and row 0 both start from the last row. An empty list passes -1, but
  // findPrev() returns before using it.
  bool found = findPrev(o, sel <= 0 ? m->numberOfRows() - 1 : sel - 1);
  if (found)
    if (QueryViewer* v = viewerOf(*m)) v->selectResultAndMakeKey(false);
  return found;
}

void MatrixFindable::openLater() {
  // Typing several characters opens only the final match, a second later.
  if (QueryMatrix* m = matrix())
    if (QueryViewer* v = viewerOf(*m)) v->openSelectedLater(1.0);
}

bool MatrixFindable::findNextIncremental(IsearchFindOptions& o) {
  QueryMatrix* m = matrix();
  if (!m) return false;
  int sel = m->selectedRow();
  // An unchanged string means a repeated search, which moves to the next row. A changed one, such
  // as "ab" after "a", tries the selected row again, so the selection stays while it still
  // matches.
  int start = sel < 0 ? 0 : (o.findText() == o.lastIsearchString() ? sel + 1 : sel);
  bool found = findNext(o, start);
  if (found) openLater();
  return found;
}

bool MatrixFindable::findPrevIncremental(IsearchFindOptions& o) {
  QueryMatrix* m = matrix();
  if (!m) return false;
  int sel = m->selectedRow();
  int start = sel;
  if (o.findText() == o.lastIsearchString()) start = sel - 1;
  // Covers both no selection and stepping up from row 0.
  if (start < 0 || sel < 0) start = m->numberOfRows() - 1;
  bool found = findPrev(o, start);
  if (found) openLater();
  return found;
}

std::shared_ptr<IsearchItem> MatrixFindable::currentPosition() {
  auto item = std::make_shared<MatrixFindIsearchItem>();
  item->row = matrix() ? matrix()->selectedRow() : -1;
  return item;
}

void MatrixFindable::gotoIsearchItem(const IsearchItem& item) {
  auto* it = dynamic_cast<const MatrixFindIsearchItem*>(&item);
  QueryMatrix* m = matrix();
  if (!it || !m) return;
  // Going back to a state without a selection clears the list instead of choosing a row.
  if (it->row < 0) return m->deselectAllCells();
  hit(it->row);
  if (QueryViewer* v = viewerOf(*m)) v->selectResultAndMakeKey(false);
}

void MatrixFindable::enterSelection() {
  QueryMatrix* m = matrix();
  if (m && m->selectedRow() >= 0) Finder::setNewFindText(m->resultCellAtRow(m->selectedRow())->stringValue(), true);
}

// ---- Choosing the view ----

std::unique_ptr<Findable> getFindableForWindow(HVWindow* w) {
  if (!w) return nullptr;
  for (HVResponder* r = w->firstResponder(); r; r = r->nextResponder()) {
    if (auto* t = dynamic_cast<GenericText*>(r)) {
      auto f = std::make_unique<TextFindable>(*t);
      // A text view that refuses, such as a field editor, does not end the search; the climb
      // continues with its next responder.
      if (f->doesFinding()) return f;
    } else if (auto* m = dynamic_cast<QueryMatrix*>(r)) {
      return std::make_unique<MatrixFindable>(*m);
    }
  }
  // Reached when no responder qualifies, for instance while typing in a field of a find panel.
  if (auto* finder = dynamic_cast<Finder*>(w->delegate()))
    return std::make_unique<MatrixFindable>(*finder->queryViewer()->resultMatrix());
  return nullptr;
}

std::unique_ptr<Findable> getFindable(HVWindow* exclude) {
  HVApplication* app = HVApplication::sharedApplicationIfAny();
  if (!app) return nullptr;
  HVWindow* w = app->keyWindow();
  // Stops a panel from searching itself: when it is the key window, the main window is used. If
  // there is no main window either, the result is null.
  if (!w || w == exclude) w = app->mainWindow();
  return getFindableForWindow(w);
}
