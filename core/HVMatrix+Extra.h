// Short answers about a matrix's shape and where a cell sits in it, for the
// browser cells and inspectors that walk matrices.
#pragma once

#include "panelor/controls/HVMatrix.h"

// The last cell in reading order; null for an empty matrix.
HVCell* BWMatrixLastCell(const HVMatrix* matrix);
int BWMatrixNumRows(const HVMatrix* matrix);
int BWMatrixNumCols(const HVMatrix* matrix);
// Rows × columns.
int BWMatrixNumCells(const HVMatrix* matrix);
// The cell's row, column; -1 when the cell is not in the matrix.
int BWMatrixRowForCell(const HVMatrix* matrix, const HVCell* cell);
int BWMatrixColForCell(const HVMatrix* matrix, const HVCell* cell);
