/*
 * Shows a tree as a row of list columns and keeps the selected cells that form its path. Clicks,
 * moveRight, selectRowInColumn and setPath lead to selectionChangedIn, which drops the deeper
 * columns and loads a new one when a single branch is selected. loadColumn builds the views and
 * fillColumn asks the delegate for rows, while lazy cells wait for loadedCellAtRow. columns_ grows
 * and shrinks only at its end, so a column's index holds for as long as the column exists. tile
 * turns firstVisible_ and the bounds into frames.
 */
#include "panelor/controls/HVBrowser.h"

#include <algorithm>
#include <cmath>

#include "dps/HVGraphicsContext.h"
#include "panelor/HVEvent.h"
#include "panelor/HVWindow.h"

namespace {
constexpr double kColumnSpacing = 2;
}  // namespace

HV_CLASS_DEFINE(HVBrowser,
                {"setDelegate:", HVMethodOf(&HVBrowser::setDelegate)},
                {"setMaxVisibleColumns:", HVMethodOf(&HVBrowser::setMaxVisibleColumns)},
                {"setMinColumnWidth:", HVMethodOf(&HVBrowser::setMinColumnWidth)},
                {"setTitled:", HVMethodOf(&HVBrowser::setTitled)},
                {"setAllowsMultipleSelection:", HVMethodOf(&HVBrowser::setAllowsMultipleSelection)},
                {"setAllowsEmptySelection:", HVMethodOf(&HVBrowser::setAllowsEmptySelection)},
                {"setAllowsBranchSelection:", HVMethodOf(&HVBrowser::setAllowsBranchSelection)},
                {"setHasHorizontalScroller:", HVMethodOf(&HVBrowser::setHasHorizontalScroller)},
                {"setPathSeparator:", HVMethodOf(&HVBrowser::setPathSeparator)},
                {"setMatrixClass:", HVMethodOf(&HVBrowser::setMatrixClassName)},
                {"setPath:", HVMethodOf(&HVBrowser::setPath)},
                {"path", HVMethodOf(&HVBrowser::path)},
                {"setDoubleAction:", HVMethodOf(&HVBrowser::setDoubleActionName)},
                {"loadColumnZero", HVMethodOf(&HVBrowser::loadColumnZero)},
                {"addColumn", HVMethodOf(&HVBrowser::addColumn)},
                {"lastColumn", HVMethodOf(&HVBrowser::lastColumn)},
                {"selectedColumn", HVMethodOf(&HVBrowser::selectedColumn)},
                {"validateVisibleColumns", HVMethodOf(&HVBrowser::validateVisibleColumns)},
                {"tile", HVMethodOf(&HVBrowser::tile)},
                {"columnClicked:", HVMethodOf(&HVBrowser::columnClicked)},
                {"columnDoubleClicked:", HVMethodOf(&HVBrowser::columnDoubleClicked)},
                {"moveLeft:", HVMethodOf(&HVBrowser::moveLeft)},
                {"moveRight:", HVMethodOf(&HVBrowser::moveRight)})

HVBrowser::HVBrowser() : HVBrowser(HVRect{}) {}
HVBrowser::HVBrowser(const HVRect& frame) : HVControl(frame) {}

// At least one column, so that columnWidth doesn't divide by zero.
void HVBrowser::setMaxVisibleColumns(int n) {
  maxVisible_ = std::max(1, n);
  tile();
}
void HVBrowser::setMinColumnWidth(double w) {
  minColumnWidth_ = std::max(1.0, w);
  tile();
}
void HVBrowser::setTitled(bool f) {
  titled_ = f;
  tile();
}
// tile runs last because hasScroller_ changes the height of the columns as well.
void HVBrowser::setHasHorizontalScroller(bool f) {
  hasScroller_ = f;
  if (f && !scroller_) {
    scroller_ = HVMake<HVScroller>(HVMakeRect(0, 0, 100, HVScroller::scrollerWidth()));
    scroller_->setTarget(this);
    scroller_->setAction("scrollerMoved:");
    addSubview(scroller_);
  } else if (!f && scroller_) {
    scroller_->removeFromSuperview();
    scroller_.reset();
  }
  tile();
}

// Arrow and page parts move by one column; the other parts map the scroller's value onto the
// hidden columns. With five columns and three visible, two are hidden, and a value of 0.5 gives
// lround(1.0), so column 1 becomes the first.
void HVBrowser::scrollerMoved(HVScroller* s) {
  int hidden = std::max(0, static_cast<int>(columns_.size()) - numberOfVisibleColumns());
  int first = firstVisible_;
  switch (s->hitPart()) {
    case HVScrollerPart::DecrementLine:
    case HVScrollerPart::DecrementPage: --first; break;
    case HVScrollerPart::IncrementLine:
    case HVScrollerPart::IncrementPage: ++first; break;
    default: first = static_cast<int>(std::lround(s->doubleValue() * hidden)); break;
  }
  firstVisible_ = std::clamp(first, 0, hidden);
  tile();
  if (auto* d = browserDelegate()) d->browserDidScroll(this);
}

void HVBrowser::setTitleOfColumn(const std::string& title, int column) {
  if (column >= 0 && column < static_cast<int>(columns_.size())) columns_[column].title = title;
  setNeedsDisplay(true);
}

// A title that was set wins. Without one, column 0 shows the path separator and a later column
// shows the selected cell of the column before it, or nothing if no cell is selected there.
std::string HVBrowser::titleOfColumn(int column) const {
  if (column < 0 || column >= static_cast<int>(columns_.size())) return {};
  if (!columns_[column].title.empty()) return columns_[column].title;
  if (column == 0) return separator_;
  HVCell* c = selectedCellInColumn(column - 1);
  return c ? c->stringValue() : std::string();
}

// Starts at the maximum and gives up columns until the rest are wide enough, stopping at one even
// if that is too narrow. For a width of 250, a maximum of three and a minimum of 100, three
// columns would get 82 each and two get 124, so the answer is two.
int HVBrowser::numberOfVisibleColumns() const {
  double w = bounds().size.width;
  int n = maxVisible_;
  while (n > 1 && (w - (n - 1) * kColumnSpacing) / n < minColumnWidth_) --n;
  return n;
}

int HVBrowser::lastVisibleColumn() const { return firstVisible_ + numberOfVisibleColumns() - 1; }

double HVBrowser::columnWidth() const {
  int n = numberOfVisibleColumns();
  return std::floor((bounds().size.width - (n - 1) * kColumnSpacing) / n);
}

// The x position counts from the first visible column: at a width of 124 the second visible one
// starts at 126. Columns before firstVisible_ get a negative x, but tile hides those and doesn't
// place them.
HVRect HVBrowser::frameOfColumn(int column) const {
  int slot = column - firstVisible_;
  double w = columnWidth();
  double bottom = hasScroller_ ? HVScroller::scrollerWidth() + kColumnSpacing : 0;
  return HVMakeRect(slot * (w + kColumnSpacing), 0, w, std::max(0.0, bounds().size.height - bottom));
}

HVRect HVBrowser::frameOfInsideOfColumn(int column) const {
  HVRect f = frameOfColumn(column);
  f.origin.y += titleHeight();
  f.size.height = std::max(0.0, f.size.height - titleHeight());
  return f;
}

// Code that changes firstVisible_, the column count or the appearance ends here. The clamp lets
// callers set firstVisible_ without checking it, and pulls it back when columns have been dropped.
void HVBrowser::tile() {
  int n = numberOfVisibleColumns();
  int count = static_cast<int>(columns_.size());
  firstVisible_ = std::clamp(firstVisible_, 0, std::max(0, count - n));
  for (int i = 0; i < count; ++i) {
    Column& c = columns_[static_cast<std::size_t>(i)];
    bool shown = i >= firstVisible_ && i < firstVisible_ + n;
    c.scroll->setHidden(!shown);
    if (!shown) continue;
    c.scroll->setFrame(frameOfInsideOfColumn(i));
    // The content size is read after the scroll view has its new frame, because the matrix cells
    // take their width from it. The scroll view is tiled again once the matrix has its new size.
    HVSize content = c.scroll->contentSize();
    c.matrix->setCellSize({content.width, c.matrix->cellSize().height});
    c.matrix->sizeToCells();
    c.scroll->tile();
  }
  if (scroller_) {
    scroller_->setFrame(HVMakeRect(0, bounds().size.height - HVScroller::scrollerWidth(), bounds().size.width,
                                   HVScroller::scrollerWidth()));
    // With five columns, three visible and firstVisible_ at 1, the value is 1/2 and the knob
    // proportion 3/5. When nothing is hidden the value is 0, which avoids a division by zero.
    int hidden = std::max(0, count - n);
    scroller_->setDoubleValueKnobProportion(hidden ? static_cast<double>(firstVisible_) / hidden : 0,
                                            count > n ? static_cast<double>(n) / count : 1);
  }
  setNeedsDisplay(true);
}

HVMatrix* HVBrowser::matrixInColumn(int column) const {
  if (column < 0 || column >= static_cast<int>(columns_.size())) return nullptr;
  return columns_[static_cast<std::size_t>(column)].matrix.get();
}

int HVBrowser::columnOfMatrix(const HVMatrix* m) const {
  for (std::size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i].matrix.get() == m) return static_cast<int>(i);
  return -1;
}

// Keeps columns 0 to column, so 1 leaves two columns and -1 leaves none. Each scroll view must
// leave the view tree before its entry goes, or it would stay on as a subview.
void HVBrowser::setLastColumn(int column) {
  column = std::max(-1, column);
  while (static_cast<int>(columns_.size()) > column + 1) {
    columns_.back().scroll->removeFromSuperview();
    columns_.pop_back();
  }
  tile();
}

// Rows are cleared first, so a column without a delegate ends up empty. A row count of zero or
// more makes the column lazy; a negative one hands the matrix to the delegate to fill.
void HVBrowser::fillColumn(int column, HVMatrix* m) {
  HVBrowserDelegate* d = browserDelegate();
  m->renewRows(0, 1);
  if (!d) return;
  int rows = d->browserNumberOfRowsInColumn(this, column);
  if (rows >= 0) {
    m->renewRows(rows, 1);  // cells are filled in when first shown or asked for
  } else {
    d->browserCreateRowsForColumn(this, column, m);
    // The delegate has just filled these cells, so they are marked to keep loadedCellAtRow from
    // asking for them again.
    for (const auto& c : m->cells())
      if (auto* bc = dynamic_cast<HVBrowserCell*>(c.get())) bc->setLoaded(true);
  }
  m->sizeToCells();
}

// column must equal the current number of columns: the new one is appended at the end, and its
// draw hook keeps this number.
void HVBrowser::loadColumn(int column) {
  Column c;
  c.scroll = HVMake<HVScrollView>(frameOfInsideOfColumn(column));
  c.scroll->setHasVerticalScroller(true);
  c.scroll->setBorderType(HVBorderType::Bezel);
  // The prototype comes first, then an instance of cellClass_, then a plain HVBrowserCell if
  // neither gives a browser cell.
  HVRef<HVBrowserCell> proto = prototype_;
  if (!proto) {
    HVRef<HVObject> made = cellClass_ ? cellClass_->createInstance() : HVRef<HVObject>();
    proto = HVCast<HVBrowserCell>(made);
    if (!proto) proto = HVMake<HVBrowserCell>();
  }
  HVRef<HVMatrix> m;
  if (matrixClass_) m = HVCast<HVMatrix>(matrixClass_->createInstance());
  if (!m) m = HVMake<HVMatrix>(HVRect{}, HVMatrixMode::List, HVRef<HVCell>(proto), 0, 1);
  // Cells of a lazy column are filled in as they are first drawn.
  m->setWillDrawCellHook([browser = HVWeak<HVBrowser>(this), column](HVCell* cell, int row, int) {
    auto* bc = dynamic_cast<HVBrowserCell*>(cell);
    // The browser is held weakly, so a matrix that outlives it draws its cells without calling
    // back.
    if (HVBrowser* b = browser.get(); b && bc && !bc->isLoaded()) b->loadedCellAtRow(row, column);
  });
  m->setMode(HVMatrixMode::List);
  m->setPrototype(proto);
  m->setAllowsMultipleSelection(multiple_);
  m->setAllowsEmptySelection(true);
  m->setIntercellSpacing({0, 0});
  m->setCellSize({c.scroll->contentSize().width, std::ceil(proto->font()->lineHeight()) + 3});
  m->setTarget(this);
  m->setAction("columnClicked:");
  m->setDoubleAction("columnDoubleClicked:");
  c.matrix = m;
  c.scroll->setDocumentView(m);
  addSubview(c.scroll);
  // Appended before it is filled, so that a delegate making the rows can already find the matrix
  // through matrixInColumn.
  columns_.push_back(std::move(c));
  fillColumn(column, m.get());
  tile();
}

void HVBrowser::loadColumnZero() {
  setLastColumn(-1);
  firstVisible_ = 0;
  loadColumn(0);
}

void HVBrowser::addColumn() {
  if (columns_.empty()) {
    loadColumnZero();
    return;
  }
  loadColumn(static_cast<int>(columns_.size()));
  scrollColumnToVisible(lastColumn());
}

void HVBrowser::reloadColumn(int column) {
  HVMatrix* m = matrixInColumn(column);
  if (!m) return;
  // The selection survives when the same title is still there.
  HVCell* sel = m->selectedCell();
  // The title is copied before fillColumn renews the rows. Looking for it afterwards fills in the
  // lazy rows up to the match.
  std::string title = sel ? sel->stringValue() : std::string();
  setLastColumn(column);
  fillColumn(column, m);
  if (!title.empty())
    for (int r = 0; r < m->numberOfRows(); ++r)
      if (loadedCellAtRow(r, column)->stringValue() == title) {
        m->selectCellAtRow(r, 0);
        break;
      }
  tile();
}

// Reloading a column drops those after it, and the loop condition reads lastColumn again, so the
// loop ends after the first stale column.
void HVBrowser::validateVisibleColumns() {
  HVBrowserDelegate* d = browserDelegate();
  if (!d) return;
  for (int c = firstVisible_; c <= std::min(lastColumn(), lastVisibleColumn()); ++c)
    if (!d->browserIsColumnValid(this, c)) reloadColumn(c);
}

HVBrowserCell* HVBrowser::loadedCellAtRow(int row, int column) {
  HVMatrix* m = matrixInColumn(column);
  auto* cell = m ? dynamic_cast<HVBrowserCell*>(m->cellAtRow(row, 0)) : nullptr;
  if (cell && !cell->isLoaded()) {
    // Marked before the delegate is called, so that a delegate asking for the same cell again gets
    // it back instead of recursing.
    cell->setLoaded(true);
    if (auto* d = browserDelegate()) d->browserWillDisplayCell(this, cell, row, column);
  }
  return cell;
}

// Scrolls no further than needed: with columns 0 to 2 visible, asking for column 4 makes column 2
// the first.
void HVBrowser::scrollColumnToVisible(int column) {
  int n = numberOfVisibleColumns();
  if (column < firstVisible_) firstVisible_ = column;
  else if (column > firstVisible_ + n - 1) firstVisible_ = column - n + 1;
  tile();
}
// firstVisible_ may go below zero here, because tile clamps it before using it.
void HVBrowser::scrollColumnsLeftBy(int n) {
  firstVisible_ -= n;
  tile();
}
void HVBrowser::scrollColumnsRightBy(int n) {
  firstVisible_ += n;
  tile();
}

// Searches from the end, so the deepest selection wins. The -1 for no selection can go straight to
// matrixInColumn, which answers null for it.
int HVBrowser::selectedColumn() const {
  for (int c = lastColumn(); c >= 0; --c)
    if (selectedCellInColumn(c)) return c;
  return -1;
}
// The matrix's selected cell counts only while it is highlighted; selectedColumn and the path
// follow the same rule.
HVCell* HVBrowser::selectedCellInColumn(int column) const {
  HVMatrix* m = matrixInColumn(column);
  if (!m) return nullptr;
  HVCell* c = m->selectedCell();
  return c && c->isHighlighted() ? c : nullptr;
}
int HVBrowser::selectedRowInColumn(int column) const {
  HVMatrix* m = matrixInColumn(column);
  return m && selectedCellInColumn(column) ? m->selectedRow() : -1;
}
HVCell* HVBrowser::selectedCell() const { return selectedCellInColumn(selectedColumn()); }
std::vector<HVCell*> HVBrowser::selectedCells() const {
  HVMatrix* m = matrixInColumn(selectedColumn());
  return m ? m->selectedCells() : std::vector<HVCell*>{};
}

void HVBrowser::selectRowInColumn(int row, int column) {
  HVMatrix* m = matrixInColumn(column);
  if (!m || !loadedCellAtRow(row, column)) return;
  m->selectCellAtRow(row, 0);
  selectionChangedIn(column, false);
}

// The column must be loaded, as the matrix is used without a check. Deeper columns go first
// because they belong to the old selection, and because addColumn appends, which makes the new one
// column + 1. A lazy cell is filled before isLeaf is asked, since the delegate may set that. With
// several cells selected, or none, no further column is loaded.
void HVBrowser::selectionChangedIn(int column, bool) {
  setLastColumn(column);
  HVMatrix* m = matrixInColumn(column);
  std::vector<HVCell*> sel = m->selectedCells();
  if (sel.size() == 1) {
    auto* bc = dynamic_cast<HVBrowserCell*>(sel[0]);
    if (bc && !bc->isLoaded()) loadedCellAtRow(m->selectedRow(), column);
    if (bc && !bc->isLeaf()) addColumn();
  }
  scrollColumnToVisible(lastColumn());
}

// column itself is not included: with "a" and "b" selected in columns 0 and 1, pathToColumn(1)
// gives "/a" and pathToColumn(2) gives "/a/b". The path stops at the first column without a
// selection, and an empty one becomes the separator alone.
std::string HVBrowser::pathToColumn(int column) const {
  std::string p;
  for (int c = 0; c < std::min(column, static_cast<int>(columns_.size())); ++c) {
    HVCell* cell = selectedCellInColumn(c);
    if (!cell) break;
    p += separator_ + cell->stringValue();
  }
  return p.empty() ? separator_ : p;
}

std::string HVBrowser::path() const { return pathToColumn(static_cast<int>(columns_.size())); }

bool HVBrowser::setPath(const std::string& path) {
  std::vector<std::string> parts;
  // Empty parts are skipped, so leading, trailing and doubled separators don't matter. "/usr/lib"
  // is cut at 0 and 4, giving "usr" and "lib", and the loop ends when at reaches 9. This relies on
  // setPathSeparator refusing an empty separator, without which at would not advance.
  for (std::size_t at = 0; at <= path.size();) {
    std::size_t next = path.find(separator_, at);
    if (next == std::string::npos) next = path.size();
    if (next > at) parts.push_back(path.substr(at, next - at));
    at = next + separator_.size();
  }
  loadColumnZero();
  for (std::size_t i = 0; i < parts.size(); ++i) {
    int column = static_cast<int>(i);
    HVMatrix* m = matrixInColumn(column);
    if (!m) return false;  // the one before was a leaf
    int found = -1;
    for (int r = 0; r < m->numberOfRows() && found < 0; ++r)
      if (loadedCellAtRow(r, column)->stringValue() == parts[i]) found = r;
    if (found < 0) return false;
    m->selectCellAtRow(found, 0);
    m->scrollCellToVisible(found, 0);
    // Loads the column in which the next part is looked up, so each part has to be selected before
    // the search for the next one.
    selectionChangedIn(column, false);
  }
  return true;
}

void HVBrowser::columnClicked(HVMatrix* m) {
  int column = columnOfMatrix(m);
  if (column < 0) return;
  // Keeps the browser alive until the method returns, even if the action's target lets go of it.
  HVRef<HVBrowser> hold(this);
  selectionChangedIn(column, false);
  sendAction(action(), target());
}

void HVBrowser::columnDoubleClicked(HVMatrix* m) {
  if (columnOfMatrix(m) < 0) return;
  HVRef<HVBrowser> hold(this);
  sendAction(doubleAction_.empty() ? action() : doubleAction_, target());
}

void HVBrowser::focusColumn(int column) {
  HVMatrix* m = matrixInColumn(column);
  if (m && window()) window()->makeFirstResponder(m);
}

// Without a selection it starts at the first row of column 0. Otherwise it enters the next column,
// which is there only if the selected cell is a single branch, and does nothing when that column
// is missing or empty.
void HVBrowser::moveRight(HVObject*) {
  int column = selectedColumn();
  if (column < 0) {
    if (!columns_.empty() && matrixInColumn(0)->numberOfRows() > 0) {
      selectRowInColumn(0, 0);
      focusColumn(0);
      sendAction(action(), target());
    }
    return;
  }
  HVMatrix* next = matrixInColumn(column + 1);
  if (!next || next->numberOfRows() == 0) return;
  selectRowInColumn(0, column + 1);
  focusColumn(column + 1);
  sendAction(action(), target());
}

// Clearing this column's selection makes the one before it the selected column. This column stays
// loaded, showing the children of the cell that is still selected there, and only deeper ones are
// dropped. Column 0 has nothing to its left.
void HVBrowser::moveLeft(HVObject*) {
  int column = selectedColumn();
  if (column <= 0) return;
  matrixInColumn(column)->deselectAllCells();
  setLastColumn(column);
  focusColumn(column - 1);
  scrollColumnToVisible(column - 1);
  sendAction(action(), target());
}

void HVBrowser::keyDown(HVEvent* e) { interpretKeyEvents({HVRef<HVEvent>(e)}); }

void HVBrowser::doCommandBySelector(const HVSelector& sel) {
  const std::string& s = sel.name();
  // Up and down belong to the matrix of the selected column, or of column 0 when nothing is
  // selected; other commands go to the base class.
  if (s == "moveUp:" || s == "moveDown:") {
    int column = std::max(0, selectedColumn());
    if (HVMatrix* m = matrixInColumn(column)) m->doCommandBySelector(sel);
    return;
  }
  HVControl::doCommandBySelector(sel);
}

void HVBrowser::drawRect(const HVRect&) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  ctx.setColor(HVControlColor());
  ctx.rectFill(bounds());
  if (!titled_) return;
  for (int c = firstVisible_; c <= std::min(lastColumn(), lastVisibleColumn()); ++c) {
    HVRect f = frameOfColumn(c);
    // One unit less than titleHeight leaves a gap between the title and the list: 20 of the 21
    // units are drawn.
    HVRect t = HVMakeRect(f.origin.x, f.origin.y, f.size.width, titleHeight() - 1);
    HVDrawBezel(t, false, true);
    auto title = HVMake<HVCell>(titleOfColumn(c));
    title->setAlignment(HVTextAlignment::Center);
    title->drawInteriorWithFrame(t, this);
  }
}
