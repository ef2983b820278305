/*
 * Turns a press on a file's icon into a drag and leaves other presses to the base matrix. Once the
 * mouse drags, Alternate tears the file off into its own window; otherwise the file's path is
 * dragged.
 */
#include "editor/EditBrowserMatrix.h"

#include "core/HVView+CodeEditSpecials.h"
#include "core/services/BWDocumentServices.h"
#include "editor/EditBrowserCell.h"
#include "editor/FileWell.h"
#include "editor/FileWellHost.h"
#include "panelor/HVEvent.h"

HV_CLASS_DEFINE(EditBrowserMatrix)

EditBrowserCell* EditBrowserMatrix::findCellWithFileEditor(HVObject* item) const {
  for (const auto& c : cells())
    if (auto* cell = dynamic_cast<EditBrowserCell*>(c.get()); cell && cell->file() == item) return cell;
  return nullptr;
}

void EditBrowserMatrix::mouseDown(HVEvent* event) {
  if (!event) return;
  HVPoint p = convertPointFromView(event->locationInWindow(), nullptr);
  int row = -1, column = -1;
  auto* cell = getRowColumnForPoint(p, &row, &column) ? dynamic_cast<EditBrowserCell*>(cellAtRow(row, column)) : nullptr;
  if (!cell || !cell->file() || !isOnIcon(p)) {
    HVMatrix::mouseDown(event);
    return;
  }
  HVRef<HVEvent> drag = FileWell::waitForDrag(event);
  // Without a drag the press ends here and never reaches the base class, so a plain click on the
  // icon selects no row.
  if (!drag) return;
  HVObject* item = cell->file();
  FileWellHost* host = FileWellHost::of(this);
  // If the item is no document or the window has no host, an Alternate drag goes on as a path
  // drag.
  if ((event->modifierFlags() & HVAlternateKeyMask) && dynamic_cast<BWFileDocument*>(item) && host) {
    FileWell::followMouse(host->tearOffFile(item), drag.get());
    return;
  }
  BWFileItem* file = BWAsFileItem(item);
  if (!file) return;
  HVRect frame = cellFrameAtRow(row, column);
  // The 48 by 48 rectangle stands on the row's bottom edge. In a flipped matrix, a row at y 40 and
  // 20 high gives 12 to 60.
  HVRect from{{frame.origin.x, isFlipped() ? frame.origin.y + frame.size.height - 48 : frame.origin.y}, {48, 48}};
  BWDragFiles(this, {file->fileName()}, from, true, event, file->docEdited());
}
