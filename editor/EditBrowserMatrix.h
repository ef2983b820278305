// EditBrowserMatrix: the column of file rows in the project browser. A
// press on a row's icon (the first 18 points) and a drag takes the file's
// path along; with Alternate held it tears an open file off into a window of
// its own that follows the mouse. Elsewhere the matrix selects as usual.
#pragma once

#include "panelor/HVDraggingInfo.h"
#include "panelor/controls/HVMatrix.h"
#include "plinthar/HVClass.h"

class EditBrowserCell;

class EditBrowserMatrix : public HVMatrix, public HVDraggingSource {
  HV_CLASS(EditBrowserMatrix, HVMatrix)
 public:
  using HVMatrix::HVMatrix;
  EditBrowserMatrix() = default;
  static constexpr double kIconWidth = 18.0;

  // The first row showing the item; null when none does.
  EditBrowserCell* findCellWithFileEditor(HVObject* item) const;
  // Whether a press at the point (in the matrix) lies on a row's icon.
  bool isOnIcon(const HVPoint& point) const { return point.x <= kIconWidth; }

  bool acceptsFirstMouse(HVEvent*) override { return true; }
  void mouseDown(HVEvent* event) override;
  HVDragOperation draggingSourceOperationMaskForLocal(bool) override {
    return HVDragOperationCopy | HVDragOperationGeneric;
  }
};
