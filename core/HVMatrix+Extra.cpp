/*
 * Answers shape and position queries, treating a null matrix as empty: counts are 0, the last cell
 * is null and positions are -1.
 */
#include "core/HVMatrix+Extra.h"

HVCell* BWMatrixLastCell(const HVMatrix* matrix) {
  if (!matrix || matrix->cells().empty()) return nullptr;
  return matrix->cells().back().get();
}

int BWMatrixNumRows(const HVMatrix* matrix) { return matrix ? matrix->numberOfRows() : 0; }
int BWMatrixNumCols(const HVMatrix* matrix) { return matrix ? matrix->numberOfColumns() : 0; }
// Computed from the shape, not from the cell list: 3 rows and 4 columns give 12.
int BWMatrixNumCells(const HVMatrix* matrix) { return BWMatrixNumRows(matrix) * BWMatrixNumCols(matrix); }

int BWMatrixRowForCell(const HVMatrix* matrix, const HVCell* cell) {
  int row = -1, column = -1;
  if (!matrix || !matrix->getRowColumnOfCell(cell, &row, &column)) return -1;
  return row;
}

int BWMatrixColForCell(const HVMatrix* matrix, const HVCell* cell) {
  int row = -1, column = -1;
  if (!matrix || !matrix->getRowColumnOfCell(cell, &row, &column)) return -1;
  return column;
}
