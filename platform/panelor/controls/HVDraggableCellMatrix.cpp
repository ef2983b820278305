/*
 * Lets the user reorder rows by dragging a cell along its column. mouseDown first waits to learn
 * whether a press is a click or a drag; clicks, extending presses and refused drags go to
 * HVMatrix::mouseDown, while an accepted drag runs its own event loop. Cells move during the drag,
 * so the matrix already has its new order when the delegate hears of the drop. The selection
 * change and the action follow that call.
 */
#include "panelor/controls/HVDraggableCellMatrix.h"

#include <algorithm>
#include <cmath>

#include "panelor/HVApplication.h"
#include "panelor/HVEvent.h"
#include "panelor/HVWindow.h"
#include "panelor/controls/HVBrowser.h"

HV_CLASS_DEFINE(HVDraggableCellMatrix, {"setDelegate:", HVMethodOf(&HVDraggableCellMatrix::setDelegate)})

HVObject* HVDraggableCellMatrix::delegate() const {
  if (HVObject* d = delegate_.get()) return d;
  auto* browser = dynamic_cast<HVBrowser*>(target());
  return browser ? browser->delegate() : nullptr;
}

HVDraggableCellMatrixDelegate* HVDraggableCellMatrix::dragDelegate() const {
  return dynamic_cast<HVDraggableCellMatrixDelegate*>(delegate());
}

// With cells 18 high and 2 apart the pitch is 20, so y = 45 gives floor(2.25), row 2, and y = -5
// gives -1, raised to lo. A pitch of zero answers lo instead of dividing.
int HVDraggableCellMatrix::rowForY(double y, int lo, int hi) const {
  double pitch = cellSize().height + intercellSpacing().height;
  int row = pitch > 0 ? static_cast<int>(std::floor(y / pitch)) : lo;
  return std::clamp(row, lo, hi);
}

// Shifts cells instead of swapping two: from 1 to 3, old row 2 goes to 1, old row 3 to 2, and the
// moved cell to 3. `moving` must hold that cell, because the first step overwrites its slot.
void HVDraggableCellMatrix::moveCell(int column, int from, int to) {
  HVRef<HVCell> moving(cellAtRow(from, column));
  int step = to > from ? 1 : -1;
  for (int r = from; r != to; r += step) putCell(HVRef<HVCell>(cellAtRow(r + step, column)), r, column);
  putCell(moving, to, column);
}

void HVDraggableCellMatrix::mouseDown(HVEvent* e) {
  HVRef<HVDraggableCellMatrix> hold(this);
  HVPoint start = convertPointFromView(e->locationInWindow(), nullptr);
  int row, column;
  constexpr unsigned extending = HVShiftKeyMask | HVCommandKeyMask;
  if (!getRowColumnForPoint(start, &row, &column) || e->clickCount() > 1 || (e->modifierFlags() & extending) ||
      !cellAtRow(row, column) || !cellAtRow(row, column)->isEnabled()) {
    HVMatrix::mouseDown(e);
    return;
  }
  // A press turns into a drag only once the mouse has moved a little.
  HVApplication* app = HVApplication::sharedApplication();
  HVRef<HVEvent> next;
  while ((next = app->nextEventMatchingMask(HVLeftMouseDraggedMask | HVLeftMouseUpMask, HVDistantFuture,
                                            HVEventTrackingRunLoopMode, true))) {
    if (next->type() == HVEventType::LeftMouseUp) break;
    HVPoint q = convertPointFromView(next->locationInWindow(), nullptr);
    if (std::abs(q.x - start.x) + std::abs(q.y - start.y) > dragThreshold) break;
  }
  HVRef<HVCell> cell(cellAtRow(row, column));
  int lo = 0, hi = numberOfRows() - 1;
  HVDraggableCellMatrixDelegate* d = dragDelegate();
  bool drags = next && next->type() == HVEventType::LeftMouseDragged &&
               (!d || d->matrixShouldDragCell(this, cell.get(), row, &lo, &hi));
  if (!drags) {
    // A click, or a drag the delegate refused: the matrix's own tracking,
    // starting from the event that ended the wait.
    if (next) app->postEvent(next, true);
    HVMatrix::mouseDown(e);
    return;
  }
  // The delegate may have written any numbers; clamping lo first and hi against it gives rowForY
  // the lo <= hi that std::clamp requires.
  lo = std::clamp(lo, 0, numberOfRows() - 1);
  hi = std::clamp(hi, lo, numberOfRows() - 1);
  if (mode() == HVMatrixMode::List && window() && acceptsFirstResponder()) window()->makeFirstResponder(this);
  selectCellAtRow(row, column);
  displayIfNeeded();
  int at = row;
  // Starts with the event that crossed the threshold, so that movement counts. The mouse-up is
  // also used for its position before the loop ends.
  for (; next; next = app->nextEventMatchingMask(HVLeftMouseDraggedMask | HVLeftMouseUpMask, HVDistantFuture,
                                                 HVEventTrackingRunLoopMode, true)) {
    // The dragged cell takes the row under the pointer; the ones between move over.
    int to = rowForY(convertPointFromView(next->locationInWindow(), nullptr).y, lo, hi);
    if (to != at) {
      moveCell(column, at, to);
      at = to;
      selectCellAtRow(at, column);
    }
    if (next->type() == HVEventType::LeftMouseUp) break;
    autoscroll(next.get());
    displayIfNeeded();
  }
  displayIfNeeded();
  // A cell brought back to its first row is not reported as moved, though the action is still
  // sent. The delegate is looked up afresh, since events have run in between.
  if (at != row)
    if (HVDraggableCellMatrixDelegate* after = dragDelegate()) after->matrixDidDragCell(this, cell.get(), row, at);
  userSelectionChanged();
  sendAction(action(), target());
}
