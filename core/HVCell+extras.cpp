/*
 * Clears a cell's highlight and state, asking for a redraw only when it has a control view.
 */
#include "core/HVCell+extras.h"

#include "panelor/HVView.h"

void BWCellDeselect(HVCell* cell) {
  if (!cell) return;
  cell->setHighlighted(false);
  cell->setState(0);
  if (HVView* view = cell->controlView()) view->setNeedsDisplay(true);
}
