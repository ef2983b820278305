// HVDraggableCellMatrix: a matrix whose rows the user reorders by dragging
// a cell up or down its column. Browsers take it as their matrix class for
// lists kept in the user's order (project files, search paths). A press
// that does not move is an ordinary click; the delegate may refuse a drag
// or narrow the rows it may reach, and hears of every drop that moved.
#pragma once

#include "panelor/controls/HVMatrix.h"

class HVDraggableCellMatrixDelegate {
 public:
  virtual ~HVDraggableCellMatrixDelegate() = default;
  // Whether the cell at row `fromIndex` may be dragged; it may narrow the
  // rows the cell can reach (all of them to begin with).
  virtual bool matrixShouldDragCell(HVMatrix*, HVCell* cell, int fromIndex, int* minIndex, int* maxIndex) {
    return true;
  }
  // After a drop on another row; the rows are already in their new order.
  virtual void matrixDidDragCell(HVMatrix*, HVCell* cell, int fromIndex, int toIndex) {}
};

class HVDraggableCellMatrix : public HVMatrix {
  HV_CLASS(HVDraggableCellMatrix, HVMatrix)
 public:
  using HVMatrix::HVMatrix;

  // How far (across plus down) the mouse moves with the button held
  // before a press becomes a drag.
  static constexpr double dragThreshold = 2.0;

  // Its own delegate when set, else the delegate of the browser whose
  // column it is (the matrix's target).
  HVObject* delegate() const;
  void setDelegate(HVObject* d) { delegate_ = d; }

  void mouseDown(HVEvent* e) override;

 private:
  HVDraggableCellMatrixDelegate* dragDelegate() const;
  // The row of the column under a point, kept within [lo, hi].
  int rowForY(double y, int lo, int hi) const;
  void moveCell(int column, int from, int to);

  HVWeak<HVObject> delegate_;
};
