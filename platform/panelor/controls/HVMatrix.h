// HVMatrix: a control of cells in rows and columns, all of one size with
// spacing between them. Radio mode keeps one cell on; list mode selects
// cells by highlighting them (a drag or Shift extends, Command toggles);
// highlight and track modes work each cell like a button. Browsers use
// list-mode matrices for their columns, forms one column of form cells.
#pragma once

#include <functional>
#include <vector>

#include "panelor/controls/HVControl.h"

enum class HVMatrixMode { Radio = 0, Highlight = 1, List = 2, Track = 3 };

class HVMatrix : public HVControl {
  HV_CLASS(HVMatrix, HVControl)
 public:
  HVMatrix();
  explicit HVMatrix(const HVRect& frame);
  HVMatrix(const HVRect& frame, HVMatrixMode mode, HVRef<HVCell> prototype, int rows, int columns);
  HVMatrix(const HVRect& frame, HVMatrixMode mode, const HVClass* cellClass, int rows, int columns);

  HVMatrixMode mode() const { return mode_; }
  void setMode(HVMatrixMode m) { mode_ = m; }
  void setModeNumber(int m) { mode_ = static_cast<HVMatrixMode>(m < 0 || m > 3 ? 0 : m); }
  bool allowsEmptySelection() const { return allowsEmpty_; }
  void setAllowsEmptySelection(bool f) { allowsEmpty_ = f; }
  // List mode: whether Shift, Command and drags select more than one cell.
  bool allowsMultipleSelection() const { return multiple_; }
  void setAllowsMultipleSelection(bool f) { multiple_ = f; }

  // New cells are copies of the prototype, else instances of the cell class
  // (HVActionCell when neither is set).
  HVCell* prototype() const { return prototype_.get(); }
  void setPrototype(HVRef<HVCell> c) { prototype_ = std::move(c); }
  void setCellClass(const HVClass* cls) { cellClass_ = cls; }
  void setCellClassName(const std::string& name) { cellClass_ = HVClass::named(name); }
  virtual HVRef<HVCell> makeCellAtRow(int row, int column);

  // --- Shape ----------------------------------------------------------------------
  int numberOfRows() const { return rows_; }
  int numberOfColumns() const { return columns_; }
  // Keeps the cells that still fit, makes the missing ones.
  void renewRows(int rows, int columns);
  void addRow() { insertRow(rows_); }
  void insertRow(int row);
  void removeRow(int row);
  void addColumn() { insertColumn(columns_); }
  void insertColumn(int column);
  void removeColumn(int column);
  HVCell* cellAtRow(int row, int column) const;
  void putCell(HVRef<HVCell> cell, int row, int column);
  const std::vector<HVRef<HVCell>>& cells() const { return cells_; }
  HVCell* cellWithTag(int tag) const;
  // False when the cell is not in the matrix.
  bool getRowColumnOfCell(const HVCell* cell, int* row, int* column) const;

  // --- Geometry ------------------------------------------------------------------
  HVSize cellSize() const { return cellSize_; }
  void setCellSize(const HVSize& s);
  HVSize intercellSpacing() const { return spacing_; }
  void setIntercellSpacing(const HVSize& s);
  // Flipped: row 0 at the top.
  bool isFlipped() const override { return true; }
  HVRect cellFrameAtRow(int row, int column) const;
  // False when the point (matrix coordinates) is in no cell (spacing included).
  bool getRowColumnForPoint(const HVPoint& p, int* row, int* column) const;
  // The frame the cells need.
  void sizeToCells();
  void sizeToFit() override { sizeToCells(); }
  void scrollCellToVisible(int row, int column);
  bool drawsBackground() const { return drawsBackground_; }
  void setDrawsBackground(bool f) { drawsBackground_ = f; }
  const HVColor& backgroundColor() const { return background_; }
  void setBackgroundColor(const HVColor& c) { background_ = c; }

  // --- Selection ------------------------------------------------------------------
  // The cell clicked or selected last; -1 when none.
  int selectedRow() const { return selRow_; }
  int selectedColumn() const { return selCol_; }
  HVCell* selectedCell() const override;
  // In list mode the highlighted cells, else the selected one; row by row.
  std::vector<HVCell*> selectedCells() const;
  // -1 for either deselects all (when empty selection is allowed).
  void selectCellAtRow(int row, int column);
  bool selectCellWithTag(int tag);
  void selectAll();
  void deselectAllCells();
  void deselectSelectedCell();
  // List mode: highlights the cells from `anchor` to `to` in reading order.
  void setSelectionFrom(int fromIndex, int toIndex, int anchorIndex, bool highlight);

  // --- Actions --------------------------------------------------------------------
  HVSelector doubleAction() const { return doubleAction_; }
  void setDoubleAction(const HVSelector& a) { doubleAction_ = a; }
  void setDoubleActionName(const std::string& a) { doubleAction_ = HVSelector(a); }
  bool sendDoubleAction();

  void drawRect(const HVRect& rect) override;
  void mouseDown(HVEvent* e) override;
  bool acceptsFirstResponder() const override { return mode_ == HVMatrixMode::List; }
  void keyDown(HVEvent* e) override;
  void doCommandBySelector(const HVSelector& sel) override;
  bool performKeyEquivalent(HVEvent* e) override;

  // Called before each cell is drawn: a browser fills the cells of its lazy
  // columns here, whatever matrix class the columns have.
  using CellDrawHook = std::function<void(HVCell*, int row, int column)>;
  void setWillDrawCellHook(CellDrawHook hook) { willDrawHook_ = std::move(hook); }

 protected:
  virtual void willDrawCell(HVCell* cell, int row, int column) {
    if (willDrawHook_) willDrawHook_(cell, row, column);
  }
  // After a selection made by the user (mouse or keys); the action follows.
  virtual void userSelectionChanged() {}

 private:
  int indexOf(int row, int column) const { return row * columns_ + column; }
  void trackListSelection(HVEvent* e, int row, int column);
  void trackCell(HVEvent* e, int row, int column);
  void moveSelection(int dRow);

  HVMatrixMode mode_ = HVMatrixMode::Radio;
  HVRef<HVCell> prototype_;
  const HVClass* cellClass_ = nullptr;
  std::vector<HVRef<HVCell>> cells_;
  int rows_ = 0, columns_ = 0;
  HVSize cellSize_{100, 17};
  HVSize spacing_{1, 1};
  int selRow_ = -1, selCol_ = -1;
  int anchor_ = -1;
  bool allowsEmpty_ = true;
  bool multiple_ = true;
  bool drawsBackground_ = false;
  HVColor background_ = HVControlColor();
  HVSelector doubleAction_;
  CellDrawHook willDrawHook_;
};
