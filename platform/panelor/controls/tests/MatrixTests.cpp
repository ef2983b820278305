/*
 * Checks a grid of cells: how it keeps cells and selection when its shape changes, how points map
 * to cells, and how the radio and list modes answer mouse and keys. The list tests build their
 * matrix with listMatrix, aim at rows with rowPoint and read the result back with highlighted.
 * Mouse tests go through the window, so the matrix must be in its content view before a click; the
 * shape and geometry tests call the matrix directly and need no window.
 */
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "panelor/controls/HVButtonCell.h"
#include "panelor/controls/HVMatrix.h"

class MatrixTest : public ControlsTest {
 protected:
  // Cells are 20 high without spacing, so row r covers y from r * 20 to r * 20 + 20, which
  // rowPoint relies on. The frame is 200 high and holds ten such rows; points for rows beyond that
  // would fall outside the view.
  HVRef<HVMatrix> listMatrix(int rows) {
    auto m = HVMake<HVMatrix>(HVMakeRect(10, 10, 100, 200), HVMatrixMode::List, HVMake<HVCell>("x"), rows, 1);
    m->setCellSize({100, 20});
    m->setIntercellSpacing({0, 0});
    for (int r = 0; r < rows; ++r) m->cellAtRow(r, 0)->setStringValue("row " + std::to_string(r));
    m->setTarget(recorder.get());
    m->setAction("clicked:");
    m->setDoubleAction("doubleClicked:");
    window->contentView()->addSubview(m);
    return m;
  }
  // The middle of a row, in window coordinates: row 3 is (50, 70) in the matrix before the
  // conversion.
  HVPoint rowPoint(HVMatrix* m, int row) { return m->convertPointToView({50, row * 20 + 10.0}, nullptr); }
  // Collects rows in ascending order from column 0, so an expected list does not depend on the
  // order in which rows were selected.
  static std::vector<int> highlighted(HVMatrix* m) {
    std::vector<int> out;
    for (int r = 0; r < m->numberOfRows(); ++r)
      if (m->cellAtRow(r, 0)->isHighlighted()) out.push_back(r);
    return out;
  }
};

// Follows one selected cell through the changes. It starts at (1, 1), goes to (2, 1) with a row
// inserted above, to (2, 2) with a column inserted before it and back to (2, 1) when column 1
// goes; growing to four rows leaves it there. Removing its own row then clears the selection.
TEST_F(MatrixTest, ShapeChangesKeepCellsAndSelection) {
  auto proto = HVMake<HVButtonCell>("b");
  proto->setTag(5);
  auto m = HVMake<HVMatrix>(HVMakeRect(0, 0, 10, 10), HVMatrixMode::Radio, proto, 2, 2);
  // A plain pointer, good for comparing identity while the matrix holds the cell. It must not be
  // used after removeRow(2), which takes the cell out.
  HVCell* keep = m->cellAtRow(1, 1);
  EXPECT_NE(keep, proto.get());
  EXPECT_EQ(keep->tag(), 5);
  EXPECT_TRUE(dynamic_cast<HVButtonCell*>(keep));
  m->selectCellAtRow(1, 1);
  m->insertRow(0);
  EXPECT_EQ(m->numberOfRows(), 3);
  EXPECT_EQ(m->cellAtRow(2, 1), keep);
  EXPECT_EQ(m->selectedRow(), 2);
  m->insertColumn(0);
  EXPECT_EQ(m->cellAtRow(2, 2), keep);
  EXPECT_EQ(m->selectedColumn(), 2);
  m->removeColumn(1);
  EXPECT_EQ(m->cellAtRow(2, 1), keep);
  m->renewRows(4, 2);
  EXPECT_EQ(m->cellAtRow(2, 1), keep);
  EXPECT_TRUE(m->cellAtRow(3, 1));
  m->removeRow(2);
  EXPECT_EQ(m->selectedRow(), -1);
  EXPECT_EQ(m->numberOfRows(), 3);
  EXPECT_FALSE(m->cellAtRow(3, 0));
  EXPECT_FALSE(m->cellAtRow(-1, 0));
  // Cell class instead of a prototype.
  auto m2 = HVMake<HVMatrix>(HVMakeRect(0, 0, 10, 10), HVMatrixMode::Track, HVClass::named("HVButtonCell"), 1, 3);
  EXPECT_TRUE(dynamic_cast<HVButtonCell*>(m2->cellAtRow(0, 2)));
}

TEST_F(MatrixTest, GeometryAndHitTesting) {
  auto m = HVMake<HVMatrix>(HVMakeRect(0, 0, 10, 10), HVMatrixMode::Highlight, HVMake<HVCell>(), 3, 4);
  m->setCellSize({30, 10});
  m->setIntercellSpacing({2, 4});
  m->sizeToCells();
  // Spacing counts between cells, not around them: 126 wide and 38 high. The step from cell to
  // cell is 32 across and 14 down, so the cell at (2, 3) starts at (96, 28).
  EXPECT_EQ(m->frame().size, (HVSize{4 * 30 + 3 * 2, 3 * 10 + 2 * 4}));
  EXPECT_EQ(m->cellFrameAtRow(2, 3), HVMakeRect(96, 28, 30, 10));
  struct Case {
    HVPoint p;
    bool hit;
    int row, column;
  } cases[] = {
      {{0, 0}, true, 0, 0},      {{29.5, 9.5}, true, 0, 0}, {{31, 5}, false, 0, 0},  // in the spacing
      {{33, 15}, true, 1, 1},    {{100, 37}, true, 2, 3},   {{100, 39}, false, 0, 0},
      {{-1, 5}, false, 0, 0},
  };
  for (const auto& c : cases) {
    int r = -1, col = -1;
    EXPECT_EQ(m->getRowColumnForPoint(c.p, &r, &col), c.hit) << c.p.x << "," << c.p.y;
    if (c.hit) {
      // Packs row and column into one number, 23 for row 2 and column 3, which stays unambiguous
      // while there are fewer than ten columns.
      EXPECT_EQ(r * 10 + col, c.row * 10 + c.column) << c.p.x << "," << c.p.y;
    }
  }
}

TEST_F(MatrixTest, RadioModeKeepsOneCellOn) {
  auto m = HVMake<HVMatrix>(HVMakeRect(10, 10, 100, 60), HVMatrixMode::Radio, HVMake<HVButtonCell>("r"), 3, 1);
  m->setCellSize({100, 20});
  m->setIntercellSpacing({0, 0});
  // Tags 10 to 12 differ from the row numbers, so a tag cannot pass for a row in the checks below.
  for (int r = 0; r < 3; ++r) m->cellAtRow(r, 0)->setTag(r + 10);
  m->setTarget(recorder.get());
  m->setAction("clicked:");
  window->contentView()->addSubview(m);
  m->selectCellAtRow(0, 0);
  click(m->convertPointToView({50, 50}, nullptr));
  EXPECT_EQ(m->selectedRow(), 2);
  EXPECT_EQ(m->cellAtRow(0, 0)->state(), HVOffState);
  EXPECT_EQ(m->cellAtRow(2, 0)->state(), HVOnState);
  EXPECT_EQ(m->selectedTag(), 12);
  // One sender after a selection by code and a click: selectCellAtRow sends no action, the click
  // does.
  EXPECT_EQ(recorder->senders.size(), 1u);
  // No empty selection in radio mode unless allowed.
  m->deselectAllCells();
  EXPECT_EQ(m->selectedRow(), 2);
  EXPECT_TRUE(m->selectCellWithTag(11));
  EXPECT_EQ(m->selectedRow(), 1);
  EXPECT_FALSE(m->selectCellWithTag(99));
}

// A Shift click extends from row 1 to row 3, a Command click toggles its own row, and a plain drag
// replaces the whole selection with the rows it covers.
TEST_F(MatrixTest, ListSelectionByClickShiftCommandAndDrag) {
  auto m = listMatrix(6);
  click(rowPoint(m.get(), 1));
  EXPECT_EQ(highlighted(m.get()), (std::vector<int>{1}));
  click(rowPoint(m.get(), 3), HVShiftKeyMask);
  EXPECT_EQ(highlighted(m.get()), (std::vector<int>{1, 2, 3}));
  click(rowPoint(m.get(), 2), HVCommandKeyMask);
  EXPECT_EQ(highlighted(m.get()), (std::vector<int>{1, 3}));
  click(rowPoint(m.get(), 5), HVCommandKeyMask);
  EXPECT_EQ(highlighted(m.get()), (std::vector<int>{1, 3, 5}));
  drag(rowPoint(m.get(), 4), rowPoint(m.get(), 2));
  EXPECT_EQ(highlighted(m.get()), (std::vector<int>{2, 3, 4}));
  EXPECT_EQ(m->selectedRow(), 2);
  EXPECT_EQ(m->selectedCells().size(), 3u);
  // One action for each gesture: four clicks and one drag, however many rows the drag passed.
  EXPECT_EQ(recorder->actions.size(), 5u);
  // Single selection: modifiers and drags select one cell only.
  m->setAllowsMultipleSelection(false);
  click(rowPoint(m.get(), 0));
  click(rowPoint(m.get(), 3), HVShiftKeyMask);
  EXPECT_EQ(highlighted(m.get()), (std::vector<int>{3}));
  drag(rowPoint(m.get(), 1), rowPoint(m.get(), 4));
  EXPECT_EQ(highlighted(m.get()), (std::vector<int>{4}));
}

TEST_F(MatrixTest, DoubleClickSendsTheDoubleActionAndArrowsMove) {
  auto m = listMatrix(3);
  click(rowPoint(m.get(), 1), 0, 2);
  EXPECT_EQ(recorder->actions, (std::vector<std::string>{"clicked:", "doubleClicked:"}));
  // The click has made the matrix first responder, without which the arrow keys below would not
  // reach it.
  EXPECT_EQ(window->firstResponder(), m.get());
  server_->injectKeyDown(HVStringFromCharacter(HVDownArrowFunctionKey), HVFunctionKeyMask | HVNumericPadKeyMask);
  server_->injectKeyDown(HVStringFromCharacter(HVDownArrowFunctionKey), HVFunctionKeyMask | HVNumericPadKeyMask);
  app_->run();
  EXPECT_EQ(m->selectedRow(), 2);  // stops at the last row
  EXPECT_EQ(highlighted(m.get()), (std::vector<int>{2}));
  // Two arrow presses add one action between them, since the second finds the selection already on
  // the last row.
  EXPECT_EQ(recorder->actions.size(), 3u);
}
