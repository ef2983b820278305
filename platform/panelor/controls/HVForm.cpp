/*
 * Keeps a column of titled entries as a one-column matrix of HVFormCells and edits one of them at
 * a time. Inserting and removing first end the editing, then change the rows, line up the titles
 * and fit the frame. Clicks, Tab and selectTextAtIndex go through editEntry, which starts the
 * editor and then selects the row; when editing ends, didEndEditing looks at the movement and may
 * start it again on the same or another entry.
 */
#include "panelor/controls/HVForm.h"

#include <algorithm>

#include "panelor/HVEvent.h"
#include "panelor/HVWindow.h"

HV_CLASS_DEFINE(HVForm,
                {"addEntry:", HVMethodOf(&HVForm::addEntry)},
                {"removeEntryAtIndex:", HVMethodOf(&HVForm::removeEntryAtIndex)},
                {"indexOfSelectedItem", HVMethodOf(&HVForm::indexOfSelectedItem)},
                {"selectTextAtIndex:", HVMethodOf(&HVForm::selectTextAtIndex)},
                {"setEntryWidth:", HVMethodOf(&HVForm::setEntryWidth)},
                {"setInterlineSpacing:", HVMethodOf(&HVForm::setInterlineSpacing)},
                {"setTitleWidth:", HVMethodOf(&HVForm::setTitleWidth)},
                {"setDelegate:", HVMethodOf(&HVForm::setDelegate)})

HVForm::HVForm() : HVForm(HVRect{}) {}
HVForm::HVForm(const HVRect& frame)
    : HVMatrix(frame, HVMatrixMode::Track, HVRef<HVCell>(HVMake<HVFormCell>()), 0, 1) {
  setCellSize({frame.size.width > 0 ? frame.size.width : 200, 22});
  setIntercellSpacing({0, 4});
}

void HVForm::alignTitles() {
  double w = titleWidth_;
  if (w <= 0)
    for (const auto& c : cells()) {
      auto* f = static_cast<HVFormCell*>(c.get());
      // Clearing the stored width makes titleWidth() measure again; otherwise the column could not
      // shrink after its longest title goes. Titles measuring 40 and 62 both end at 62.
      f->setTitleWidth(0);
      w = std::max(w, f->titleWidth());
    }
  for (const auto& c : cells()) static_cast<HVFormCell*>(c.get())->setTitleWidth(w);
  setNeedsDisplay(true);
}

HVFormCell* HVForm::addEntry(const std::string& title) { return insertEntry(title, numberOfRows()); }

HVFormCell* HVForm::insertEntry(const std::string& title, int index) {
  // Clamped here as well as in insertRow, because cellAtRow below must find the row really
  // inserted: with 2 entries, index 9 becomes 2.
  index = std::clamp(index, 0, numberOfRows());
  finishEditing();
  insertRow(index);
  auto* c = dynamic_cast<HVFormCell*>(cellAtRow(index, 0));
  // alignTitles casts the cells to HVFormCell, so a row made with another kind gets a form cell
  // instead.
  if (!c) {
    auto made = HVMake<HVFormCell>();
    c = made.get();
    putCell(made, index, 0);
  }
  c->setTitle(title);
  c->setStringValue("");
  alignTitles();
  sizeToCells();
  return c;
}

void HVForm::removeEntryAtIndex(int index) {
  finishEditing();
  removeRow(index);
  alignTitles();
  sizeToCells();
}

HVFormCell* HVForm::cellAtIndex(int index) const { return dynamic_cast<HVFormCell*>(cellAtRow(index, 0)); }

int HVForm::indexOfCellWithTag(int tag) const {
  for (int i = 0; i < numberOfRows(); ++i)
    if (cellAtRow(i, 0)->tag() == tag) return i;
  return -1;
}

int HVForm::indexOfCell(const HVCell* cell) const {
  for (int i = 0; i < numberOfRows(); ++i)
    if (cellAtRow(i, 0) == cell) return i;
  return -1;
}

int HVForm::indexOfSelectedItem() const {
  int editing = indexOfCell(editedCell());
  return editing >= 0 ? editing : selectedRow();
}

void HVForm::setEntryWidth(double w) {
  setCellSize({w, cellSize().height});
  sizeToCells();
}
void HVForm::setInterlineSpacing(double s) {
  setIntercellSpacing({0, s});
  sizeToCells();
}
void HVForm::setTitleWidth(double w) {
  // Zero or less goes back to measured widths.
  titleWidth_ = w;
  alignTitles();
}
void HVForm::setTitleFont(HVRef<HVFont> f) {
  for (const auto& c : cells()) static_cast<HVFormCell*>(c.get())->setTitleFont(f);
  alignTitles();
}

HVRect HVForm::editorRectAtIndex(int index) const {
  return HVInsetRect(cellAtIndex(index)->textRectForBounds(cellFrameAtRow(index, 0)), 2, 2);
}

bool HVForm::editEntry(int index, const HVRange& selection, HVEvent* event) {
  HVFormCell* cell = cellAtIndex(index);
  if (!cell || !cell->isEnabled() || !cell->isSelectable()) return false;
  HVRef<HVForm> hold(this);
  if (!editCell(cell, editorRectAtIndex(index), selection, event)) return false;
  selectCellAtRow(index, 0);
  return true;
}

void HVForm::selectTextAtIndex(int index) { editEntry(index, {0, HVNotFound}, nullptr); }

void HVForm::finishEditing() {
  // The text must be taken from the editor before abortEditing ends the editing.
  validateEditing();
  abortEditing();
}

void HVForm::mouseDown(HVEvent* e) {
  HVPoint p = convertPointFromView(e->locationInWindow(), nullptr);
  int row, column;
  if (getRowColumnForPoint(p, &row, &column)) editEntry(row, {0, 0}, e);
}

void HVForm::didEndEditing(HVCell* cell, int movement) {
  int index = indexOfCell(cell);
  if (index < 0) return;
  HVRef<HVForm> hold(this);
  int n = numberOfRows();
  switch (movement) {
    case HVTextViewDelegate::Return: {
      selectCellAtRow(index, 0);
      // Action and target fall back separately, so an entry's own action can go to the form's
      // target.
      sendAction(!cell->action().empty() ? cell->action() : action(), cell->target() ? cell->target() : target());
      // The entry goes on editing, the caret at the end, unless the action
      // gave the keys to someone else.
      HVWindow* w = window();
      // The action may have changed the rows, so editEntry looks the index up afresh and refuses
      // one that is gone.
      if (w && w->firstResponder() == w && editEntry(index, {0, 0}, nullptr))
        if (HVTextView* editor = currentEditor()) editor->setSelectedRange({editor->textLength(), 0});
      break;
    }
    case HVTextViewDelegate::Tab: selectTextAtIndex((index + 1) % n); break;
    // Adding n keeps the remainder from going negative: with 3 entries, Backtab from 0 gives (0 +
    // 3 - 1) % 3 = 2.
    case HVTextViewDelegate::Backtab: selectTextAtIndex((index + n - 1) % n); break;
    default: break;
  }
}
