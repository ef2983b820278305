/*
 * Draws a grid of values and handles its selection, keyboard movement and in-place editing. The
 * row count is cached in rows_, and reloadData or noteNumberOfRowsChanged asks the data source
 * again, trims the selection and resizes the view through tile. One data cell per column draws all
 * its rows: preparedCell loads it with a row's value just before use. Each change to the selection
 * ends in selectionChanged, which redraws and tells the delegate. Editing starts in editColumn
 * and, unless cancelled, hands its value to the data source in didEndEditing.
 */
#include "panelor/controls/HVTableView.h"

#include <algorithm>
#include <cmath>

#include "dps/HVGraphicsContext.h"
#include "panelor/HVApplication.h"
#include "panelor/HVEvent.h"
#include "panelor/HVWindow.h"
#include "plinthar/HVRunLoop.h"

// The name setDoubleAction: leads to setDoubleActionName, which takes a text and builds the
// selector from it.
HV_CLASS_DEFINE(HVTableView,
                {"setDataSource:", HVMethodOf(&HVTableView::setDataSource)},
                {"setDelegate:", HVMethodOf(&HVTableView::setDelegate)},
                {"reloadData", HVMethodOf(&HVTableView::reloadData)},
                {"noteNumberOfRowsChanged", HVMethodOf(&HVTableView::noteNumberOfRowsChanged)},
                {"setRowHeight:", HVMethodOf(&HVTableView::setRowHeight)},
                {"setAllowsMultipleSelection:", HVMethodOf(&HVTableView::setAllowsMultipleSelection)},
                {"setAllowsEmptySelection:", HVMethodOf(&HVTableView::setAllowsEmptySelection)},
                {"setDoubleAction:", HVMethodOf(&HVTableView::setDoubleActionName)},
                {"selectedRow", HVMethodOf(&HVTableView::selectedRow)},
                {"numberOfSelectedRows", HVMethodOf(&HVTableView::numberOfSelectedRows)},
                {"deselectAll:", HVMethodOf(&HVTableView::deselectAll)},
                {"selectAll:", HVMethodOf(&HVTableView::selectAll)},
                {"clickedRow", HVMethodOf(&HVTableView::clickedRow)},
                {"clickedColumn", HVMethodOf(&HVTableView::clickedColumn)},
                {"tile", HVMethodOf(&HVTableView::tile)},
                {"setTableColumnIdentifiers:", HVMethodOf(&HVTableView::setTableColumnIdentifiers)})

HVTableView::HVTableView() : HVTableView(HVRect{}) {}
HVTableView::HVTableView(const HVRect& frame) : HVControl(frame) {}

void HVTableView::setDataSource(HVObject* d) {
  dataSource_ = d;
  reloadData();
}

void HVTableView::setTableColumnIdentifiers(const HVArray& identifiers) {
  for (const HVValue& v : identifiers) {
    if (!v.isString()) continue;
    auto column = HVMake<HVTableColumn>(v.string());
    column->setHeaderTitle(v.string());
    addTableColumn(column);
  }
}

void HVTableView::addTableColumn(HVRef<HVTableColumn> column) {
  if (!column) return;
  column->setTableView(this);
  columns_.push_back(std::move(column));
  tile();
}

void HVTableView::removeTableColumn(HVTableColumn* column) {
  // The edited cell is remembered by column index, which removing a column could shift to another
  // column, so editing is cancelled first.
  endEditing(true);
  std::erase_if(columns_, [&](const HVRef<HVTableColumn>& c) { return c.get() == column; });
  tile();
}

HVTableColumn* HVTableView::tableColumnWithIdentifier(const std::string& identifier) const {
  int i = columnWithIdentifier(identifier);
  return i < 0 ? nullptr : columns_[static_cast<std::size_t>(i)].get();
}

int HVTableView::columnWithIdentifier(const std::string& identifier) const {
  for (std::size_t i = 0; i < columns_.size(); ++i)
    if (columns_[i]->identifier() == identifier) return static_cast<int>(i);
  return -1;
}

int HVTableView::numberOfRows() {
  // A negative rows_ means the count is not known yet. The answer is kept until the next reset,
  // with a negative count from the source taken as 0 and no source also giving 0.
  if (rows_ < 0) {
    HVTableDataSource* s = source();
    rows_ = s ? std::max(0, s->numberOfRowsInTableView(this)) : 0;
  }
  return rows_;
}

void HVTableView::reloadData() {
  // Cancelling throws away the text being typed, since the row it belongs to may hold something
  // else after the reload.
  endEditing(true);
  noteNumberOfRowsChanged();
}

void HVTableView::noteNumberOfRowsChanged() {
  rows_ = -1;
  int n = numberOfRows();
  // Rows that went away leave the selection.
  bool changed = false;
  // If the count falls from 10 to 5 with rows 2 and 7 selected, row 7 is dropped and selectedRow
  // goes from 7 to 2, the highest row still selected. The delegate hears of it after tile, when
  // the geometry fits the new count.
  for (auto it = selected_.begin(); it != selected_.end();)
    if (*it >= n) it = selected_.erase(it), changed = true;
    else ++it;
  if (lastSelected_ >= n) lastSelected_ = selected_.empty() ? -1 : *selected_.rbegin();
  tile();
  if (changed) selectionChanged();
}

void HVTableView::setRowHeight(double h) {
  // At least 1, because rowAtPoint and drawRect divide by the row height plus the spacing.
  rowHeight_ = std::max(1.0, h);
  tile();
}
void HVTableView::setIntercellSpacing(const HVSize& s) {
  spacing_ = s;
  tile();
}

HVRect HVTableView::rectOfRow(int row) const {
  double w = 0;
  for (const auto& c : columns_) w += c->width() + spacing_.width;
  // Rows include their spacing, so they touch without gaps. At height 17 and spacing 2, row 3
  // starts at 57 and is 19 high. The width reaches at least across the view, so a highlight also
  // covers the area right of the last column.
  return HVMakeRect(0, row * (rowHeight_ + spacing_.height), std::max(w, bounds().size.width), rowHeight_ + spacing_.height);
}

HVRect HVTableView::rectOfColumn(int column) const {
  double x = 0;
  for (int i = 0; i < column && i < numberOfColumns(); ++i) x += columns_[static_cast<std::size_t>(i)]->width() + spacing_.width;
  double w = column >= 0 && column < numberOfColumns() ? columns_[static_cast<std::size_t>(column)]->width() + spacing_.width : 0;
  return HVMakeRect(x, 0, w, bounds().size.height);
}

HVRect HVTableView::frameOfCellAtColumnRow(int column, int row) const {
  HVRect c = rectOfColumn(column), r = rectOfRow(row);
  // The spacing is split evenly around the cell. A first column 100 wide with spacing 3 has a slot
  // of 103, and its cell starts at 1.5 and is 100 wide.
  return HVMakeRect(c.origin.x + spacing_.width / 2, r.origin.y + spacing_.height / 2, c.size.width - spacing_.width,
                    rowHeight_);
}

int HVTableView::rowAtPoint(const HVPoint& p) {
  if (p.y < 0) return -1;
  // At a pitch of 19, a y of 60 gives row 3. Space below the last row gives -1, which mouseDown
  // treats as a click on no row.
  int row = static_cast<int>(std::floor(p.y / (rowHeight_ + spacing_.height)));
  return row < numberOfRows() ? row : -1;
}

int HVTableView::columnAtPoint(const HVPoint& p) const {
  double x = 0;
  for (int i = 0; i < numberOfColumns(); ++i) {
    double w = columns_[static_cast<std::size_t>(i)]->width() + spacing_.width;
    if (p.x >= x && p.x < x + w) return i;
    x += w;
  }
  return -1;
}

void HVTableView::tile() {
  double w = 0;
  for (const auto& c : columns_) w += c->width() + spacing_.width;
  // Layout uses the cached count and doesn't ask the data source: an unknown count takes no height
  // until something calls numberOfRows and tiles again.
  int rows = rows_ < 0 ? 0 : rows_;
  double h = rows * (rowHeight_ + spacing_.height);
  // Inside a clip view the table at least fills it.
  if (HVView* s = superview()) {
    w = std::max(w, s->bounds().size.width);
    h = std::max(h, s->bounds().size.height);
  }
  setFrameSize({w, h});
  setNeedsDisplay(true);
}

void HVTableView::scrollRowToVisible(int row) {
  if (row >= 0 && row < numberOfRows()) scrollRectToVisible(rectOfRow(row));
}

void HVTableView::selectionChanged() {
  setNeedsDisplay(true);
  if (auto* d = tableDelegate()) d->tableViewSelectionDidChange(this);
}

void HVTableView::selectRow(int row, bool extend) {
  if (row < 0 || row >= numberOfRows()) return;
  // The delegate is asked before anything changes, so a refusal leaves the old selection whole.
  if (auto* d = tableDelegate())
    if (!d->tableViewShouldSelectRow(this, row)) return;
  // Without multiple selection, extend has no effect and the new row replaces the old one.
  if (!extend || !multiple_) selected_.clear();
  selected_.insert(row);
  lastSelected_ = row;
  selectionChanged();
}

void HVTableView::deselectRow(int row) {
  if (!selected_.count(row)) return;
  // When an empty selection is not allowed, the last selected row can't be taken away.
  if (selected_.size() == 1 && !allowsEmpty_) return;
  selected_.erase(row);
  if (lastSelected_ == row) lastSelected_ = selected_.empty() ? -1 : *selected_.rbegin();
  selectionChanged();
}

void HVTableView::deselectAll(HVObject*) {
  if (!allowsEmpty_ || selected_.empty()) return;
  selected_.clear();
  lastSelected_ = -1;
  selectionChanged();
}

void HVTableView::selectAll(HVObject*) {
  if (!multiple_) return;
  for (int r = 0; r < numberOfRows(); ++r) selected_.insert(r);
  // An existing lastSelected_ is kept, so selectedRow changes only if no row was current, and then
  // to row 0.
  if (!selected_.empty() && lastSelected_ < 0) lastSelected_ = 0;
  selectionChanged();
}

HVCell* HVTableView::preparedCell(int column, int row) {
  // The column index is not checked here: drawRect takes it from its loop and editColumn tests it
  // first.
  HVTableColumn* col = columns_[static_cast<std::size_t>(column)].get();
  HVCell* cell = col->dataCell();
  HVValue v = source() ? source()->tableViewObjectValue(this, col, row) : HVValue();
  if (auto img = v.objectAs<HVImage>()) {
    cell->setImage(img);
    cell->setType(HVCellType::Image);
  } else {
    // The cell is shared by the column's rows, so an image shown in one row would leave it in
    // image mode for a text in the next.
    if (cell->type() == HVCellType::Image) cell->setType(HVCellType::Text);
    cell->setStringValue(v.stringValue());
  }
  cell->setHighlighted(isRowSelected(row));
  // The delegate comes last, so its changes to the cell win over the value and highlight set
  // above.
  if (auto* d = tableDelegate()) d->tableViewWillDisplayCell(this, cell, col, row);
  return cell;
}

void HVTableView::drawRect(const HVRect& rect) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  ctx.setColor(HVControlColor());
  ctx.rectFill(rect);
  int rows = numberOfRows();
  double pitch = rowHeight_ + spacing_.height;
  int first = std::max(0, static_cast<int>(std::floor(rect.origin.y / pitch)));
  // Only rows touching the dirty area are drawn. With a pitch of 19, an area from 40 to 80 covers
  // rows 2 to 4. The 0.001 keeps an area that ends exactly on a boundary, such as 38, from
  // counting row 2 as well.
  int last = std::min(rows - 1, static_cast<int>(std::floor((HVMaxY(rect) - 0.001) / pitch)));
  for (int r = first; r <= last; ++r) {
    if (isRowSelected(r)) {
      ctx.setColor(HVColor::whiteColor());
      ctx.rectFill(rectOfRow(r));
    }
    for (int c = 0; c < numberOfColumns(); ++c) {
      // The field editor shows this cell's text while it is edited, so the stored value is not
      // drawn beneath it.
      if (r == editRow_ && c == editColumn_) continue;
      HVRect f = frameOfCellAtColumnRow(c, r);
      if (!HVIntersectsRect(f, rect)) continue;
      HVCell* cell = columns_[static_cast<std::size_t>(c)]->dataCell();
      // Fonts set per row by the delegate last only for that row.
      HVRef<HVFont> font = cell->font();
      preparedCell(c, r)->drawWithFrame(f, this);
      cell->setFont(font);
    }
  }
  // Grid lines between columns.
  ctx.setColor(HVColor::grayColor());
  double x = 0;
  for (const auto& c : columns_) {
    x += c->width() + spacing_.width;
    ctx.rectFill(HVMakeRect(x - 1, rect.origin.y, 1, rect.size.height));
  }
}

void HVTableView::mouseDown(HVEvent* e) {
  // Actions and delegate calls below may release the table, so it is held until the method ends.
  HVRef<HVTableView> hold(this);
  if (window()) window()->makeFirstResponder(this);
  HVPoint p = convertPointFromView(e->locationInWindow(), nullptr);
  int row = rowAtPoint(p), column = columnAtPoint(p);
  clickedRow_ = row, clickedColumn_ = column;
  HVApplication* app = HVApplication::sharedApplication();
  // The rest of a double-click is swallowed up to the mouse release before editing starts or the
  // action goes out. Editing is tried first; the double action is sent if the cell isn't editable
  // or the delegate refuses.
  if (e->clickCount() > 1) {
    while (HVRef<HVEvent> next = app->nextEventMatchingMask(HVLeftMouseDraggedMask | HVLeftMouseUpMask,
                                                             HVDistantFuture, HVEventTrackingRunLoopMode, true))
      if (next->type() == HVEventType::LeftMouseUp) break;
    if (row >= 0 && column >= 0 && columns_[static_cast<std::size_t>(column)]->isEditable()) {
      HVTableColumn* col = columns_[static_cast<std::size_t>(column)].get();
      auto* d = tableDelegate();
      if (!d || d->tableViewShouldEditTableColumn(this, col, row)) {
        editColumn(column, row);
        return;
      }
    }
    if (!doubleAction_.empty()) sendAction(doubleAction_, target());
    return;
  }
  // Editing elsewhere in the table ends and stores its value before the selection moves.
  endEditing(false);
  if (row < 0) {
    deselectAll(nullptr);
    sendAction(action(), target());
    return;
  }
  unsigned flags = e->modifierFlags();
  // The anchor stays where it is, so further Shift-clicks pivot around it. With the anchor at 3, a
  // Shift-click on 6 selects 3 to 6, and one on 1 then selects 1 to 3.
  if (multiple_ && (flags & HVShiftKeyMask) && anchor_ >= 0) {
    std::set<int> keep;
    for (int r = std::min(anchor_, row); r <= std::max(anchor_, row); ++r) keep.insert(r);
    selected_ = keep;
    lastSelected_ = row;
    selectionChanged();
  } else if (multiple_ && (flags & HVCommandKeyMask)) {
    if (isRowSelected(row)) deselectRow(row);
    else selectRow(row, true);
    anchor_ = row;
  } else {
    selectRow(row, false);
    anchor_ = row;
  }
  displayIfNeeded();
  while (HVRef<HVEvent> next = app->nextEventMatchingMask(HVLeftMouseDraggedMask | HVLeftMouseUpMask, HVDistantFuture,
                                                           HVEventTrackingRunLoopMode, true)) {
    if (next->type() == HVEventType::LeftMouseUp) break;
    int r2 = rowAtPoint(convertPointFromView(next->locationInWindow(), nullptr));
    // Drag events within the same row are skipped, so the delegate hears once for each row reached
    // and not for each movement.
    if (r2 < 0 || r2 == lastSelected_) continue;
    if (multiple_) {
      selected_.clear();
      // The range is rebuilt from the anchor each time, so dragging back shrinks it: from anchor
      // 4, going to 7 and back to 5 leaves 4 and 5.
      for (int r = std::min(anchor_, r2); r <= std::max(anchor_, r2); ++r) selected_.insert(r);
      lastSelected_ = r2;
      selectionChanged();
    } else {
      selectRow(r2, false);
    }
    autoscroll(next.get());
    displayIfNeeded();
  }
  // The action goes out once, after the release, when the selection is final.
  sendAction(action(), target());
}

void HVTableView::keyDown(HVEvent* e) { interpretKeyEvents({HVRef<HVEvent>(e)}); }

void HVTableView::doCommandBySelector(const HVSelector& sel) {
  const std::string& s = sel.name();
  int n = numberOfRows();
  if ((s == "moveUp:" || s == "moveDown:") && n > 0) {
    // With nothing selected, moving up starts at the last row and moving down at the first.
    // Otherwise the step is clamped, so at row 0 moving up selects row 0 again.
    int row = lastSelected_ < 0 ? (s == "moveUp:" ? n - 1 : 0)
                                : std::clamp(lastSelected_ + (s == "moveUp:" ? -1 : 1), 0, n - 1);
    selectRow(row, false);
    anchor_ = row;
    scrollRowToVisible(row);
    sendAction(action(), target());
    return;
  }
  HVControl::doCommandBySelector(sel);
}

void HVTableView::editColumn(int column, int row) {
  if (column < 0 || column >= numberOfColumns() || row < 0 || row >= numberOfRows()) return;
  HVRef<HVTableView> hold(this);
  endEditing(false);
  if (currentEditor()) return;  // the editing under way would not end
  selectRow(row, false);
  // A copy: the column's cell goes on drawing the other rows.
  HVRef<HVCell> cell = preparedCell(column, row)->copyCell();
  cell->setHighlighted(false);
  cell->setEditable(true);
  if (!editCell(cell.get(), frameOfCellAtColumnRow(column, row), {static_cast<unsigned>(HVNotFound), 0})) return;
  // Recorded only after editCell has succeeded, because drawRect leaves this cell out.
  editColumn_ = column, editRow_ = row;
  setNeedsDisplay(true);
}

void HVTableView::endEditing(bool cancel) {
  if (!currentEditor()) return;
  if (cancel) {
    abortEditing();
    // Cancelling clears the edited position here; the other path leaves that to didEndEditing,
    // which still needs it to store the value.
    editColumn_ = editRow_ = -1;
    return;
  }
  // Giving up first responder ends it (didEndEditing stores the value).
  if (HVWindow* w = window()) w->makeFirstResponder(this);
}

void HVTableView::didEndEditing(HVCell* cell, int movement) {
  HVRef<HVTableView> hold(this);
  int column = editColumn_, row = editRow_;
  // Cleared before the data source is called, so code run from there already sees no edited cell.
  editColumn_ = editRow_ = -1;
  // The position is checked again, since columns or rows may have gone while the text was being
  // edited.
  if (source() && column >= 0 && column < numberOfColumns() && row >= 0 && row < numberOfRows())
    source()->tableViewSetObjectValue(this, HVValue(cell->stringValue()), columns_[static_cast<std::size_t>(column)].get(),
                                      row);
  // Ending by a movement such as Return or Tab brings the keys back to the table; with Other they
  // stay where they are.
  if (movement != HVTextViewDelegate::Other)
    if (HVWindow* w = window()) w->makeFirstResponder(this);
  setNeedsDisplay(true);
}
