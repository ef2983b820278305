// HVTableView: rows of values in columns, from a data source
// (HVTableDataSource) asked only for the rows it draws. Rows are selected
// by click, Shift (range) and Command (toggle); a double-click edits an
// editable cell in place (the new value goes back to the data source) or
// sends the double action. The delegate (HVTableViewDelegate) adjusts each
// cell before it is drawn (fonts per row, images) and may refuse selection
// or editing; as an HVControlTextDelegate it hears of the editing too.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "panelor/controls/HVControl.h"
#include "panelor/controls/HVTableColumn.h"

class HVTableView;

class HVTableDataSource {
 public:
  virtual ~HVTableDataSource() = default;
  virtual int numberOfRowsInTableView(HVTableView*) = 0;
  // A text, a number or an HVImage (shown by image cells).
  virtual HVValue tableViewObjectValue(HVTableView*, HVTableColumn* column, int row) = 0;
  virtual void tableViewSetObjectValue(HVTableView*, const HVValue& value, HVTableColumn* column, int row) {}
};

class HVTableViewDelegate {
 public:
  virtual ~HVTableViewDelegate() = default;
  virtual void tableViewWillDisplayCell(HVTableView*, HVCell* cell, HVTableColumn* column, int row) {}
  virtual bool tableViewShouldSelectRow(HVTableView*, int row) { return true; }
  virtual bool tableViewShouldEditTableColumn(HVTableView*, HVTableColumn* column, int row) { return true; }
  virtual void tableViewSelectionDidChange(HVTableView*) {}
};

class HVTableView : public HVControl {
  HV_CLASS(HVTableView, HVControl)
 public:
  HVTableView();
  explicit HVTableView(const HVRect& frame);

  HVObject* dataSource() const { return dataSource_.get(); }
  void setDataSource(HVObject* d);
  HVObject* delegate() const { return delegate_.get(); }
  void setDelegate(HVObject* d) { delegate_ = d; }

  // --- Columns ------------------------------------------------------------------------
  void addTableColumn(HVRef<HVTableColumn> column);
  // Interface files: one column per text, its identifier and header title.
  void setTableColumnIdentifiers(const HVArray& identifiers);
  void removeTableColumn(HVTableColumn* column);
  const std::vector<HVRef<HVTableColumn>>& tableColumns() const { return columns_; }
  HVTableColumn* tableColumnWithIdentifier(const std::string& identifier) const;
  int columnWithIdentifier(const std::string& identifier) const;
  int numberOfColumns() const { return static_cast<int>(columns_.size()); }

  // --- Rows ------------------------------------------------------------------------------
  // Asked of the data source once after each reloadData.
  int numberOfRows();
  void reloadData();
  void noteNumberOfRowsChanged();
  double rowHeight() const { return rowHeight_; }
  void setRowHeight(double h);
  HVSize intercellSpacing() const { return spacing_; }
  void setIntercellSpacing(const HVSize& s);

  // --- Geometry (flipped: row 0 at the top) -------------------------------------------
  bool isFlipped() const override { return true; }
  HVRect rectOfRow(int row) const;
  HVRect rectOfColumn(int column) const;
  HVRect frameOfCellAtColumnRow(int column, int row) const;
  int rowAtPoint(const HVPoint& p);
  int columnAtPoint(const HVPoint& p) const;
  // Sizes the table to its columns and rows.
  void tile();
  void sizeToFit() override { tile(); }
  void scrollRowToVisible(int row);

  // --- Selection ------------------------------------------------------------------------
  bool allowsMultipleSelection() const { return multiple_; }
  void setAllowsMultipleSelection(bool f) { multiple_ = f; }
  bool allowsEmptySelection() const { return allowsEmpty_; }
  void setAllowsEmptySelection(bool f) { allowsEmpty_ = f; }
  void selectRow(int row, bool extend);
  void deselectRow(int row);
  void deselectAll(HVObject* sender);
  void selectAll(HVObject* sender);
  int selectedRow() const { return lastSelected_; }
  std::vector<int> selectedRows() const { return {selected_.begin(), selected_.end()}; }
  int numberOfSelectedRows() const { return static_cast<int>(selected_.size()); }
  bool isRowSelected(int row) const { return selected_.count(row) > 0; }

  // --- Editing ----------------------------------------------------------------------------
  // Edits the cell in the window's field editor, the caret at the end; the
  // value goes to the data source when editing ends.
  void editColumn(int column, int row);
  int editedColumn() const { return editColumn_; }
  int editedRow() const { return editRow_; }
  // Ends editing, storing the value unless `cancel` (the delegate may
  // refuse to end unless cancelling).
  void endEditing(bool cancel);

  HVSelector doubleAction() const { return doubleAction_; }
  void setDoubleAction(const HVSelector& a) { doubleAction_ = a; }
  void setDoubleActionName(const std::string& a) { doubleAction_ = HVSelector(a); }
  int clickedRow() const { return clickedRow_; }
  int clickedColumn() const { return clickedColumn_; }

  void drawRect(const HVRect& rect) override;
  void mouseDown(HVEvent* e) override;
  bool acceptsFirstResponder() const override { return true; }
  void keyDown(HVEvent* e) override;
  void doCommandBySelector(const HVSelector& sel) override;

 protected:
  HVObject* editingDelegate() const override { return delegate_.get(); }
  void didEndEditing(HVCell* cell, int movement) override;

 private:
  HVTableDataSource* source() const { return dynamic_cast<HVTableDataSource*>(dataSource_.get()); }
  HVTableViewDelegate* tableDelegate() const { return dynamic_cast<HVTableViewDelegate*>(delegate_.get()); }
  void selectionChanged();
  // Sets the column's data cell up for `row` (value, highlight, delegate).
  HVCell* preparedCell(int column, int row);

  HVWeak<HVObject> dataSource_;
  HVWeak<HVObject> delegate_;
  std::vector<HVRef<HVTableColumn>> columns_;
  int rows_ = -1;
  double rowHeight_ = 17;
  HVSize spacing_{3, 2};
  std::set<int> selected_;
  int lastSelected_ = -1;
  int anchor_ = -1;
  bool multiple_ = true;
  bool allowsEmpty_ = true;
  int editColumn_ = -1, editRow_ = -1;
  HVSelector doubleAction_;
  int clickedRow_ = -1, clickedColumn_ = -1;
};
