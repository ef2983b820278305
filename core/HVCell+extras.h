// Turning a cell off in one step, for browser cells and matrices whose
// selection Brimwork clears itself.
#pragma once

#include "panelor/controls/HVCell.h"

// Clears the highlight and sets the state to off; the control showing the
// cell draws it again.
void BWCellDeselect(HVCell* cell);
