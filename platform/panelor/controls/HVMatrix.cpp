/*
 * Keeps a grid of cells in one row-major vector and draws, selects and tracks them. Cell size and
 * spacing fix where a cell lies, for drawing and for hit testing. selRow_ and selCol_ name the
 * current cell, both -1 when there is none, and anchor_ is the flat index a range grows from; in
 * List mode the highlights of the cells hold the whole selection. mouseDown finds the cell and
 * hands over by mode, and the selection or state changes before the action goes out. Grid changes
 * must keep cells, counts, selection and anchor in step.
 */
#include "panelor/controls/HVMatrix.h"

#include <algorithm>
#include <cmath>

#include "dps/HVGraphicsContext.h"
#include "panelor/HVApplication.h"
#include "panelor/HVEvent.h"
#include "panelor/HVWindow.h"
#include "panelor/controls/HVActionCell.h"
#include "panelor/controls/HVButtonCell.h"
#include "plinthar/HVRunLoop.h"

HV_CLASS_DEFINE(HVMatrix,
                {"setMode:", HVMethodOf(&HVMatrix::setModeNumber)},
                {"setAllowsEmptySelection:", HVMethodOf(&HVMatrix::setAllowsEmptySelection)},
                {"setCellClass:", HVMethodOf(&HVMatrix::setCellClassName)},
                {"setDoubleAction:", HVMethodOf(&HVMatrix::setDoubleActionName)},
                {"selectedRow", HVMethodOf(&HVMatrix::selectedRow)},
                {"selectedColumn", HVMethodOf(&HVMatrix::selectedColumn)},
                {"numberOfRows", HVMethodOf(&HVMatrix::numberOfRows)},
                {"numberOfColumns", HVMethodOf(&HVMatrix::numberOfColumns)},
                {"selectCellWithTag:", HVMethodOf(&HVMatrix::selectCellWithTag)},
                {"selectAll:", HVMethodOf(&HVMatrix::selectAll)},
                {"addRow", HVMethodOf(&HVMatrix::addRow)},
                {"addColumn", HVMethodOf(&HVMatrix::addColumn)},
                {"sizeToCells", HVMethodOf(&HVMatrix::sizeToCells)})

HVMatrix::HVMatrix() : HVMatrix(HVRect{}) {}
HVMatrix::HVMatrix(const HVRect& frame) : HVControl(frame) {}

HVMatrix::HVMatrix(const HVRect& frame, HVMatrixMode mode, HVRef<HVCell> prototype, int rows, int columns)
    : HVControl(frame), mode_(mode), prototype_(std::move(prototype)) {
  if (mode_ == HVMatrixMode::Radio) allowsEmpty_ = false;
  renewRows(rows, columns);
}

HVMatrix::HVMatrix(const HVRect& frame, HVMatrixMode mode, const HVClass* cellClass, int rows, int columns)
    : HVControl(frame), mode_(mode), cellClass_(cellClass) {
  if (mode_ == HVMatrixMode::Radio) allowsEmpty_ = false;
  renewRows(rows, columns);
}

HVRef<HVCell> HVMatrix::makeCellAtRow(int, int) {
  HVRef<HVCell> c;
  if (prototype_) c = prototype_->copyCell();
  else if (cellClass_) c = HVCast<HVCell>(cellClass_->createInstance());
  // A slot must not stay empty: loops over cells_ use the cells without a null check.
  if (!c) c = HVMake<HVActionCell>();
  c->setControlView(this);
  return c;
}

void HVMatrix::renewRows(int rows, int columns) {
  rows = std::max(0, rows), columns = std::max(0, columns);
  std::vector<HVRef<HVCell>> next(static_cast<std::size_t>(rows * columns));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < columns; ++c) {
      auto& slot = next[static_cast<std::size_t>(r * columns + c)];
      // Cells keep their row and column, not their flat index: going from 2 to 3 columns, cell (1,
      // 0) moves from index 2 to 3. The lookup needs the old columns_, so the counts change only
      // after the loop.
      if (r < rows_ && c < columns_) slot = cells_[static_cast<std::size_t>(indexOf(r, c))];
      if (!slot) slot = makeCellAtRow(r, c);
    }
  cells_ = std::move(next);
  rows_ = rows, columns_ = columns;
  if (selRow_ >= rows_ || selCol_ >= columns_) selRow_ = selCol_ = -1;
  // Flat indexes may now name other cells, so the anchor goes; a Shift-click then has nothing to
  // extend from until a cell is chosen.
  anchor_ = -1;
  setNeedsDisplay(true);
}

void HVMatrix::insertRow(int row) {
  row = std::clamp(row, 0, rows_);
  if (columns_ == 0) columns_ = 1;
  std::vector<HVRef<HVCell>> add;
  for (int c = 0; c < columns_; ++c) add.push_back(makeCellAtRow(row, c));
  cells_.insert(cells_.begin() + row * columns_, add.begin(), add.end());
  ++rows_;
  // The selection follows its cell down; -1 is below any row and stays.
  if (selRow_ >= row) ++selRow_;
  anchor_ = -1;
  setNeedsDisplay(true);
}

void HVMatrix::removeRow(int row) {
  if (row < 0 || row >= rows_) return;
  cells_.erase(cells_.begin() + row * columns_, cells_.begin() + (row + 1) * columns_);
  --rows_;
  // Removing the current row leaves nothing selected; removing one above it moves the selection up
  // by one.
  if (selRow_ == row) selRow_ = selCol_ = -1;
  else if (selRow_ > row) --selRow_;
  anchor_ = -1;
  setNeedsDisplay(true);
}

void HVMatrix::insertColumn(int column) {
  column = std::clamp(column, 0, columns_);
  if (rows_ == 0) rows_ = 1;
  std::vector<HVRef<HVCell>> next;
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c <= columns_; ++c) {
      // c runs one past the last old column, so that column == columns_ appends a cell to each
      // row.
      if (c == column) next.push_back(makeCellAtRow(r, c));
      if (c < columns_) {
        std::size_t i = static_cast<std::size_t>(r * columns_ + c);
        // The old grid may have had columns but no rows; rows_ is 1 by now and cells_ still empty,
        // so these places get new cells.
        next.push_back(i < cells_.size() ? cells_[i] : makeCellAtRow(r, c));
      }
    }
  cells_ = std::move(next);
  ++columns_;
  if (selCol_ >= column) ++selCol_;
  anchor_ = -1;
  setNeedsDisplay(true);
}

void HVMatrix::removeColumn(int column) {
  if (column < 0 || column >= columns_) return;
  std::vector<HVRef<HVCell>> next;
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < columns_; ++c)
      if (c != column) next.push_back(cells_[static_cast<std::size_t>(indexOf(r, c))]);
  cells_ = std::move(next);
  --columns_;
  if (selCol_ == column) selRow_ = selCol_ = -1;
  else if (selCol_ > column) --selCol_;
  anchor_ = -1;
  setNeedsDisplay(true);
}

HVCell* HVMatrix::cellAtRow(int row, int column) const {
  if (row < 0 || column < 0 || row >= rows_ || column >= columns_) return nullptr;
  return cells_[static_cast<std::size_t>(indexOf(row, column))].get();
}

void HVMatrix::putCell(HVRef<HVCell> cell, int row, int column) {
  if (!cell || row < 0 || column < 0 || row >= rows_ || column >= columns_) return;
  cell->setControlView(this);
  cells_[static_cast<std::size_t>(indexOf(row, column))] = std::move(cell);
  setNeedsDisplayInRect(cellFrameAtRow(row, column));
}

HVCell* HVMatrix::cellWithTag(int tag) const {
  for (const auto& c : cells_)
    if (c->tag() == tag) return c.get();
  return nullptr;
}

// A cell in the vector implies columns_ > 0, so the division holds: with 3 columns, index 5 is row
// 1, column 2. When nothing matches, row and column are left untouched.
bool HVMatrix::getRowColumnOfCell(const HVCell* cell, int* row, int* column) const {
  for (std::size_t i = 0; i < cells_.size(); ++i)
    if (cells_[i].get() == cell) {
      *row = static_cast<int>(i) / columns_;
      *column = static_cast<int>(i) % columns_;
      return true;
    }
  return false;
}

// Size and spacing do not touch the frame; sizeToCells must follow for it to fit.
void HVMatrix::setCellSize(const HVSize& s) {
  cellSize_ = s;
  setNeedsDisplay(true);
}
void HVMatrix::setIntercellSpacing(const HVSize& s) {
  spacing_ = s;
  setNeedsDisplay(true);
}

HVRect HVMatrix::cellFrameAtRow(int row, int column) const {
  return HVMakeRect(bounds().origin.x + column * (cellSize_.width + spacing_.width),
                    bounds().origin.y + row * (cellSize_.height + spacing_.height), cellSize_.width, cellSize_.height);
}

bool HVMatrix::getRowColumnForPoint(const HVPoint& p, int* row, int* column) const {
  double x = p.x - bounds().origin.x, y = p.y - bounds().origin.y;
  if (x < 0 || y < 0) return false;
  int c = static_cast<int>(std::floor(x / (cellSize_.width + spacing_.width)));
  // With height 22 and spacing 4 the step is 26: y = 47 is row 1, 21 into it, a hit; y = 50 is 24
  // into it, in the gap.
  int r = static_cast<int>(std::floor(y / (cellSize_.height + spacing_.height)));
  if (r >= rows_ || c >= columns_) return false;
  // In the spacing after a cell: no cell.
  if (x - c * (cellSize_.width + spacing_.width) >= cellSize_.width) return false;
  if (y - r * (cellSize_.height + spacing_.height) >= cellSize_.height) return false;
  *row = r, *column = c;
  return true;
}

void HVMatrix::sizeToCells() {
  // One gap fewer than cells: 3 rows of 22 with spacing 4 make 3 * 22 + 2 * 4 = 74.
  double w = columns_ * cellSize_.width + std::max(0, columns_ - 1) * spacing_.width;
  double h = rows_ * cellSize_.height + std::max(0, rows_ - 1) * spacing_.height;
  setFrameSize({w, h});
  setNeedsDisplay(true);
}

void HVMatrix::scrollCellToVisible(int row, int column) {
  if (cellAtRow(row, column)) scrollRectToVisible(cellFrameAtRow(row, column));
}

HVCell* HVMatrix::selectedCell() const { return cellAtRow(selRow_, selCol_); }

std::vector<HVCell*> HVMatrix::selectedCells() const {
  std::vector<HVCell*> out;
  // In List mode several cells can be selected, and only their highlights tell which.
  if (mode_ == HVMatrixMode::List) {
    for (const auto& c : cells_)
      if (c->isHighlighted()) out.push_back(c.get());
  } else if (HVCell* c = selectedCell()) {
    out.push_back(c);
  }
  return out;
}

void HVMatrix::selectCellAtRow(int row, int column) {
  HVCell* cell = cellAtRow(row, column);
  if (!cell) {
    // A position off the grid, such as -1, -1, asks for no selection; where that is not allowed
    // the old one stays.
    if (allowsEmpty_ || cells_.empty()) deselectAllCells();
    return;
  }
  if (mode_ == HVMatrixMode::List) {
    for (const auto& c : cells_) c->setHighlighted(c.get() == cell);
  } else if (mode_ == HVMatrixMode::Radio) {
    for (const auto& c : cells_) c->setState(c.get() == cell ? HVOnState : HVOffState);
  }
  // Outside List and Radio, the position and the anchor are all that is kept.
  selRow_ = row, selCol_ = column;
  anchor_ = indexOf(row, column);
  setNeedsDisplay(true);
}

bool HVMatrix::selectCellWithTag(int tag) {
  for (std::size_t i = 0; i < cells_.size(); ++i)
    if (cells_[i]->tag() == tag) {
      selectCellAtRow(static_cast<int>(i) / columns_, static_cast<int>(i) % columns_);
      return true;
    }
  return false;
}

void HVMatrix::selectAll() {
  if (mode_ != HVMatrixMode::List || !multiple_) return;
  for (const auto& c : cells_) c->setHighlighted(true);
  if (!cells_.empty() && selRow_ < 0) selRow_ = 0, selCol_ = 0;
  setNeedsDisplay(true);
}

void HVMatrix::deselectAllCells() {
  // A Radio matrix that must keep a choice ignores this unless it has no cells.
  if (!allowsEmpty_ && !cells_.empty() && mode_ == HVMatrixMode::Radio) return;
  for (const auto& c : cells_) {
    c->setHighlighted(false);
    if (mode_ == HVMatrixMode::Radio) c->setState(HVOffState);
  }
  selRow_ = selCol_ = -1;
  anchor_ = -1;
  setNeedsDisplay(true);
}

void HVMatrix::deselectSelectedCell() {
  HVCell* c = selectedCell();
  if (!c || (!allowsEmpty_ && mode_ == HVMatrixMode::Radio)) return;
  c->setHighlighted(false);
  if (mode_ == HVMatrixMode::Radio) c->setState(HVOffState);
  // anchor_ stays, so a later Shift-click can still extend from it.
  selRow_ = selCol_ = -1;
  setNeedsDisplay(true);
}

// Sets one highlight on a run of cells in reading order, not a rectangle: with 3 columns, 1 to 5
// takes in the last two of row 0 and all of row 1. Cells outside the run are left alone, so a
// caller that wants to replace the selection clears it first. The current cell becomes the one at
// to, the moving end.
void HVMatrix::setSelectionFrom(int from, int to, int anchor, bool highlight) {
  int n = static_cast<int>(cells_.size());
  if (n == 0) return;
  from = std::clamp(from, 0, n - 1), to = std::clamp(to, 0, n - 1);
  int lo = std::min(from, to), hi = std::max(from, to);
  for (int i = lo; i <= hi; ++i) cells_[static_cast<std::size_t>(i)]->setHighlighted(highlight);
  anchor_ = anchor;
  selRow_ = to / columns_, selCol_ = to % columns_;
  setNeedsDisplay(true);
}

bool HVMatrix::sendDoubleAction() {
  if (doubleAction_.empty()) return sendAction(action(), target());
  return sendAction(doubleAction_, target());
}

void HVMatrix::drawRect(const HVRect& rect) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  if (drawsBackground_) {
    ctx.setColor(background_);
    ctx.rectFill(rect);
  }
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < columns_; ++c) {
      HVRect f = cellFrameAtRow(r, c);
      if (!HVIntersectsRect(f, rect)) continue;
      HVCell* cell = cellAtRow(r, c);
      willDrawCell(cell, r, c);
      cell->drawWithFrame(f, this);
    }
}

void HVMatrix::mouseDown(HVEvent* e) {
  // Tracking and actions run other code, which may drop the last outside reference to the matrix.
  HVRef<HVMatrix> hold(this);
  HVPoint p = convertPointFromView(e->locationInWindow(), nullptr);
  int row, column;
  if (!getRowColumnForPoint(p, &row, &column)) return;
  HVCell* cell = cellAtRow(row, column);
  if (!cell || !cell->isEnabled()) return;
  if (mode_ == HVMatrixMode::List && window() && acceptsFirstResponder()) window()->makeFirstResponder(this);
  // Highlight and Track are left out, so there each click of a fast series is tracked by itself.
  if (e->clickCount() > 1 && mode_ != HVMatrixMode::Highlight && mode_ != HVMatrixMode::Track) {
    // The first click of the pair selected already: the second is the double action.
    HVApplication* app = HVApplication::sharedApplication();
    // Swallows the drags up to the release, so the double action goes out after it.
    while (HVRef<HVEvent> next = app->nextEventMatchingMask(HVLeftMouseDraggedMask | HVLeftMouseUpMask,
                                                             HVDistantFuture, HVEventTrackingRunLoopMode, true))
      if (next->type() == HVEventType::LeftMouseUp) break;
    sendDoubleAction();
    return;
  }
  switch (mode_) {
    case HVMatrixMode::List: trackListSelection(e, row, column); break;
    case HVMatrixMode::Radio: {
      selectCellAtRow(row, column);
      displayIfNeeded();
      HVApplication* app = HVApplication::sharedApplication();
      while (HVRef<HVEvent> next = app->nextEventMatchingMask(HVLeftMouseDraggedMask | HVLeftMouseUpMask,
                                                               HVDistantFuture, HVEventTrackingRunLoopMode, true)) {
        // Dragging over the other cells moves the choice with the mouse.
        int r2, c2;
        HVPoint q = convertPointFromView(next->locationInWindow(), nullptr);
        // Gaps, places outside and disabled cells leave the last choice standing.
        if (getRowColumnForPoint(q, &r2, &c2) && cellAtRow(r2, c2)->isEnabled() && (r2 != selRow_ || c2 != selCol_)) {
          selectCellAtRow(r2, c2);
          displayIfNeeded();
        }
        if (next->type() == HVEventType::LeftMouseUp) break;
      }
      // One notice and one action per press, however many cells the drag passed, and even when the
      // choice ends where it began.
      userSelectionChanged();
      HVCell* sel = selectedCell();
      sendAction(sel && !sel->action().empty() ? sel->action() : action(), sel && sel->target() ? sel->target() : target());
      break;
    }
    default: trackCell(e, row, column); break;
  }
}

void HVMatrix::trackCell(HVEvent* e, int row, int column) {
  HVCell* cell = cellAtRow(row, column);
  HVRect f = cellFrameAtRow(row, column);
  // Set directly, so unlike selectCellAtRow this leaves the anchor alone and marks nothing for
  // redrawing.
  selRow_ = row, selCol_ = column;
  if (mode_ == HVMatrixMode::Highlight) cell->highlight(true, f, this);
  displayIfNeeded();
  bool up = cell->trackMouse(e, f, this, true);
  if (mode_ == HVMatrixMode::Highlight) cell->highlight(false, f, this);
  if (up) {
    // The state advances first, so the action reads the new one; if trackMouse gives false,
    // neither happens.
    cell->setNextState();
    setNeedsDisplayInRect(f);
    sendAction(!cell->action().empty() ? cell->action() : action(), cell->target() ? cell->target() : target());
  }
  displayIfNeeded();
}

void HVMatrix::trackListSelection(HVEvent* e, int row, int column) {
  int index = indexOf(row, column);
  unsigned flags = e->modifierFlags();
  // Shift needs an anchor to extend from; without one the click selects as a plain one. With
  // Command held too, toggling wins.
  bool extend = multiple_ && (flags & HVShiftKeyMask) && anchor_ >= 0;
  bool toggle = multiple_ && (flags & HVCommandKeyMask);
  HVCell* cell = cellAtRow(row, column);
  bool toggledOn = true;
  if (toggle) {
    // The first cell's new state is the one a drag spreads: starting on a highlighted cell with
    // Command held clears highlights along the way.
    toggledOn = !cell->isHighlighted();
    cell->setHighlighted(toggledOn);
    anchor_ = index;
    selRow_ = row, selCol_ = column;
    // Puts the highlight back when the last selected cell would go and an empty selection is not
    // allowed.
    if (!toggledOn && selectedCells().empty() && !allowsEmpty_) cell->setHighlighted(true);
    setNeedsDisplay(true);
  } else if (extend) {
    for (const auto& c : cells_) c->setHighlighted(false);
    setSelectionFrom(anchor_, index, anchor_, true);
  } else {
    selectCellAtRow(row, column);
  }
  displayIfNeeded();
  int anchor = anchor_ >= 0 ? anchor_ : index;
  HVApplication* app = HVApplication::sharedApplication();
  while (HVRef<HVEvent> next = app->nextEventMatchingMask(HVLeftMouseDraggedMask | HVLeftMouseUpMask,
                                                           HVDistantFuture, HVEventTrackingRunLoopMode, true)) {
    HVPoint q = convertPointFromView(next->locationInWindow(), nullptr);
    int r2, c2;
    if (next->type() == HVEventType::LeftMouseDragged && getRowColumnForPoint(q, &r2, &c2)) {
      int i2 = indexOf(r2, c2);
      if (!multiple_) {
        if (r2 != selRow_ || c2 != selCol_) selectCellAtRow(r2, c2);
      } else if (i2 != indexOf(selRow_, selCol_)) {
        // Clearing before each step lets the range shrink: from anchor 2 out to 5 and back to 3
        // leaves 2 and 3. With Command the highlights outside the run are kept.
        if (!toggle) for (const auto& c : cells_) c->setHighlighted(false);
        setSelectionFrom(anchor, i2, anchor, toggledOn);
      }
      autoscroll(next.get());
      displayIfNeeded();
    }
    if (next->type() == HVEventType::LeftMouseUp) break;
  }
  userSelectionChanged();
  // List sends the matrix's own action; the cells' actions are not looked at.
  sendAction(action(), target());
}

void HVMatrix::moveSelection(int dRow) {
  if (rows_ == 0) return;
  int col = selCol_ < 0 ? 0 : selCol_;
  // With no selection, down enters at the first row and up at the last. At an edge the clamp gives
  // the same row again and nothing is sent: in 5 rows, 4 + 1 stays 4.
  int row = selRow_ < 0 ? (dRow > 0 ? 0 : rows_ - 1) : std::clamp(selRow_ + dRow, 0, rows_ - 1);
  if (row == selRow_) return;
  selectCellAtRow(row, col);
  scrollCellToVisible(row, col);
  userSelectionChanged();
  sendAction(action(), target());
}

void HVMatrix::keyDown(HVEvent* e) { interpretKeyEvents({HVRef<HVEvent>(e)}); }

void HVMatrix::doCommandBySelector(const HVSelector& sel) {
  const std::string& s = sel.name();
  if (s == "moveUp:" || s == "moveBackward:") moveSelection(-1);
  else if (s == "moveDown:" || s == "moveForward:") moveSelection(1);
  else HVControl::doCommandBySelector(sel);
}

bool HVMatrix::performKeyEquivalent(HVEvent* e) {
  // Button cells of the matrix answer their own key equivalents.
  if (e->type() != HVEventType::KeyDown || isHidden()) return HVControl::performKeyEquivalent(e);
  // Shift is not among the compared modifiers, so it alone does not prevent a match.
  constexpr unsigned relevant = HVControlKeyMask | HVAlternateKeyMask | HVCommandKeyMask;
  for (int r = 0; r < rows_; ++r)
    for (int c = 0; c < columns_; ++c) {
      auto* b = dynamic_cast<HVButtonCell*>(cellAtRow(r, c));
      if (!b || !b->isEnabled() || b->keyEquivalent().empty() || b->keyEquivalent() != e->charactersIgnoringModifiers() ||
          (e->modifierFlags() & relevant) != (b->keyEquivalentModifierMask() & relevant))
        continue;
      HVRef<HVMatrix> hold(this);
      // Radio goes through selectCellAtRow so that the other cells switch off; elsewhere the
      // button just advances its state.
      if (mode_ == HVMatrixMode::Radio) selectCellAtRow(r, c);
      else b->setNextState(), selRow_ = r, selCol_ = c;
      setNeedsDisplay(true);
      sendAction(!b->action().empty() ? b->action() : action(), b->target() ? b->target() : target());
      return true;
    }
  return HVControl::performKeyEquivalent(e);
}
