// HVBrowser: columns of lists for walking a tree (directories, classes,
// projects). Each column is a list matrix in a scroll view; selecting a
// branch loads the next column from the delegate (HVBrowserDelegate). A
// lazy delegate gives the number of rows and fills each cell only when it
// is first shown; an active one fills the whole column at once. The path
// is the selected titles joined by the separator ("/a/b").
#pragma once

#include <string>
#include <vector>

#include "panelor/controls/HVBrowserCell.h"
#include "panelor/controls/HVControl.h"
#include "panelor/controls/HVMatrix.h"
#include "panelor/controls/HVScrollView.h"

class HVBrowser;

class HVBrowserDelegate {
 public:
  virtual ~HVBrowserDelegate() = default;
  // Lazy delegates answer the number of rows (-1: not lazy) and fill cells
  // when the browser asks.
  virtual int browserNumberOfRowsInColumn(HVBrowser*, int column) { return -1; }
  virtual void browserWillDisplayCell(HVBrowser*, HVBrowserCell* cell, int row, int column) {}
  // Active delegates make the column's rows themselves.
  virtual void browserCreateRowsForColumn(HVBrowser*, int column, HVMatrix* matrix) {}
  virtual std::string browserTitleOfColumn(HVBrowser*, int column) { return {}; }
  // False: the column is stale and reloadVisibleColumns reloads it.
  virtual bool browserIsColumnValid(HVBrowser*, int column) { return true; }
  virtual void browserDidScroll(HVBrowser*) {}
};

class HVBrowser : public HVControl {
  HV_CLASS(HVBrowser, HVControl)
 public:
  HVBrowser();
  explicit HVBrowser(const HVRect& frame);

  HVObject* delegate() const { return delegate_.get(); }
  void setDelegate(HVObject* d) { delegate_ = d; }
  void setCellClass(const HVClass* cls) { cellClass_ = cls; }
  void setCellPrototype(HVRef<HVBrowserCell> c) { prototype_ = std::move(c); }
  // The class of the column matrices (an HVMatrix subclass; others are
  // ignored), by class or by registered name.
  void setMatrixClass(const HVClass* cls) { matrixClass_ = cls; }
  void setMatrixClassName(const std::string& name) { matrixClass_ = HVClass::named(name); }

  // --- Appearance ------------------------------------------------------------------
  int maxVisibleColumns() const { return maxVisible_; }
  void setMaxVisibleColumns(int n);
  double minColumnWidth() const { return minColumnWidth_; }
  void setMinColumnWidth(double w);
  bool isTitled() const { return titled_; }
  void setTitled(bool f);
  void setTitleOfColumn(const std::string& title, int column);
  std::string titleOfColumn(int column) const;
  bool hasHorizontalScroller() const { return hasScroller_; }
  void setHasHorizontalScroller(bool f);
  bool allowsMultipleSelection() const { return multiple_; }
  void setAllowsMultipleSelection(bool f) { multiple_ = f; }
  bool allowsEmptySelection() const { return allowsEmpty_; }
  void setAllowsEmptySelection(bool f) { allowsEmpty_ = f; }
  bool allowsBranchSelection() const { return branches_; }
  void setAllowsBranchSelection(bool f) { branches_ = f; }
  // When set, the browser keeps showing its columns while the user selects
  // and only sends the action on the mouse going up.
  bool sendsActionOnArrowKeys() const { return actionOnArrows_; }
  void setSendsActionOnArrowKeys(bool f) { actionOnArrows_ = f; }
  bool isFlipped() const override { return true; }

  // --- Columns ------------------------------------------------------------------------
  // Columns 0…lastColumn are loaded.
  int lastColumn() const { return static_cast<int>(columns_.size()) - 1; }
  // Drops the columns after `column`.
  void setLastColumn(int column);
  int numberOfVisibleColumns() const;
  int firstVisibleColumn() const { return firstVisible_; }
  int lastVisibleColumn() const;
  void loadColumnZero();
  bool isLoaded() const { return !columns_.empty(); }
  // Loads the column after the last one, for the selected cell there.
  void addColumn();
  void reloadColumn(int column);
  void validateVisibleColumns();
  HVMatrix* matrixInColumn(int column) const;
  int columnOfMatrix(const HVMatrix* m) const;
  // The cell, filled in by a lazy delegate first when needed.
  HVBrowserCell* loadedCellAtRow(int row, int column);
  void scrollColumnToVisible(int column);
  void scrollColumnsLeftBy(int n);
  void scrollColumnsRightBy(int n);
  HVRect frameOfColumn(int column) const;
  HVRect frameOfInsideOfColumn(int column) const;
  double columnWidth() const;

  // --- Selection and path ------------------------------------------------------------
  int selectedColumn() const;
  HVCell* selectedCell() const override;
  HVCell* selectedCellInColumn(int column) const;
  int selectedRowInColumn(int column) const;
  std::vector<HVCell*> selectedCells() const;
  // Selects the row and drops (and, for a branch, loads) the columns after it.
  void selectRowInColumn(int row, int column);
  const std::string& pathSeparator() const { return separator_; }
  void setPathSeparator(const std::string& s) { separator_ = s.empty() ? "/" : s; }
  std::string path() const;
  std::string pathToColumn(int column) const;
  // Loads and selects each component in turn; false (with the part found
  // kept) when a component is not there.
  bool setPath(const std::string& path);

  HVSelector doubleAction() const { return doubleAction_; }
  void setDoubleAction(const HVSelector& a) { doubleAction_ = a; }
  void setDoubleActionName(const std::string& a) { doubleAction_ = HVSelector(a); }

  // --- Layout and events ---------------------------------------------------------------
  void tile();
  void resizeSubviewsWithOldSize(const HVSize&) override { tile(); }
  void drawRect(const HVRect& rect) override;
  bool acceptsFirstResponder() const override { return true; }
  void keyDown(HVEvent* e) override;
  void doCommandBySelector(const HVSelector& sel) override;

  // From the column matrices.
  void columnClicked(HVMatrix* m);
  void columnDoubleClicked(HVMatrix* m);
  void scrollerMoved(HVScroller* s);
  // Arrow keys: into the next column, back to the one before.
  void moveRight(HVObject* sender);
  void moveLeft(HVObject* sender);

 private:
  struct Column {
    HVRef<HVScrollView> scroll;
    HVRef<HVMatrix> matrix;
    std::string title;
  };
  HVBrowserDelegate* browserDelegate() const { return dynamic_cast<HVBrowserDelegate*>(delegate_.get()); }
  void loadColumn(int column);
  void fillColumn(int column, HVMatrix* m);
  double titleHeight() const { return titled_ ? 21 : 0; }
  void selectionChangedIn(int column, bool fromKeys);
  void focusColumn(int column);

  HVWeak<HVObject> delegate_;
  const HVClass* cellClass_ = nullptr;
  const HVClass* matrixClass_ = nullptr;
  HVRef<HVBrowserCell> prototype_;
  std::vector<Column> columns_;
  int maxVisible_ = 3;
  int firstVisible_ = 0;
  double minColumnWidth_ = 100;
  bool titled_ = false;
  bool hasScroller_ = false;
  bool multiple_ = false;
  bool allowsEmpty_ = true;
  bool branches_ = true;
  bool actionOnArrows_ = true;
  std::string separator_ = "/";
  HVSelector doubleAction_;
  HVRef<HVScroller> scroller_;
};
