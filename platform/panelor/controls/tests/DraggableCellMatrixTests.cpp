/*
 * Presses and drags a one-column matrix with injected mouse events and checks when a press
 * reorders the rows and when it stays an ordinary list click. One delegate supplies the row
 * titles, answers each drag and records what it was asked and told, while the fixture's recorder
 * collects the actions sent. Events are injected first and handled when the application runs, so
 * the checks come after a whole press. The second test puts the same matrix class into a browser,
 * where the delegate fills the cells lazily.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ControlsTestSupport.h"
#include "panelor/controls/HVBrowser.h"
#include "panelor/controls/HVDraggableCellMatrix.h"

namespace {
// Answers drags as told and records the drops; also a browser delegate
// with one lazy column of the rows' titles.
class Reorderer : public HVObject, public HVDraggableCellMatrixDelegate, public HVBrowserDelegate {
  HV_CLASS(Reorderer, HVObject)
 public:
  bool allow = true;
  int maxIndex = -1;  // -1: leave the limit alone
  std::vector<std::string> rows{"a", "b", "c", "d"};
  std::vector<std::string> asked, dropped;

  bool matrixShouldDragCell(HVMatrix*, HVCell* cell, int from, int*, int* max) override {
    asked.push_back(cell->stringValue() + "@" + std::to_string(from));
    // A limit of 1 stops row 0, dragged to row 3, at row 1, so "abcd" becomes "bacd".
    if (maxIndex >= 0) *max = maxIndex;
    return allow;
  }
  void matrixDidDragCell(HVMatrix*, HVCell* cell, int from, int to) override {
    dropped.push_back(cell->stringValue() + ":" + std::to_string(from) + "->" + std::to_string(to));
  }
  int browserNumberOfRowsInColumn(HVBrowser*, int) override { return static_cast<int>(rows.size()); }
  void browserWillDisplayCell(HVBrowser*, HVBrowserCell* cell, int row, int) override {
    cell->setStringValue(rows[static_cast<std::size_t>(row)]);
    cell->setLeaf(true);
  }
};
}  // namespace

HV_CLASS_DEFINE(Reorderer)

class DraggableCellMatrixTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    matrix = HVMake<HVDraggableCellMatrix>(HVMakeRect(10, 10, 100, 80), HVMatrixMode::List, HVMake<HVCell>("x"), 4, 1);
    matrix->setCellSize({100, 20});
    // With no spacing, row r starts at exactly r * 20, which at() relies on, and the four rows
    // fill the 80 high frame.
    matrix->setIntercellSpacing({0, 0});
    for (int r = 0; r < 4; ++r) matrix->cellAtRow(r, 0)->setStringValue(delegate->rows[static_cast<std::size_t>(r)]);
    matrix->setTarget(recorder.get());
    matrix->setAction("clicked:");
    matrix->setDoubleAction("doubleClicked:");
    matrix->setDelegate(delegate.get());
    window->contentView()->addSubview(matrix);
  }
  // The point lies 10 past the row's start: row 2 with cells 20 high gives 2 * 20 + 10 = 50, the
  // middle of the row. Fractions work too, as 0.2 gives 14, still in row 0.
  HVPoint at(HVMatrix* m, double row, double dx = 0) {
    return m->convertPointToView({50 + dx, row * m->cellSize().height + 10}, nullptr);
  }
  // Down on a row, drags through the given rows, up on the last.
  void press(HVMatrix* m, double row, const std::vector<HVPoint>& through, int clicks = 1) {
    int n = window->windowNumber();
    server_->injectMouse(n, HVEventType::LeftMouseDown, at(m, row), 0, clicks);
    for (const auto& p : through) server_->injectMouse(n, HVEventType::LeftMouseDragged, p);
    server_->injectMouse(n, HVEventType::LeftMouseUp, through.empty() ? at(m, row) : through.back(), 0, clicks);
    app_->run();
  }
  static std::string order(HVMatrix* m) {
    std::string out;
    for (int r = 0; r < m->numberOfRows(); ++r) out += m->cellAtRow(r, 0)->stringValue();
    return out;
  }
  HVRef<Reorderer> delegate = HVMake<Reorderer>();
  HVRef<HVDraggableCellMatrix> matrix;
};

TEST_F(DraggableCellMatrixTest, PressesThatMoveLittleAreClicksAndLongerOnesMoveTheRow) {
  struct Case {
    const char* name;
    double row;
    std::vector<double> through;  // rows dragged over, each 1.5 across: alone not past the threshold
    bool allow;
    int maxIndex;
    // asked and dropped hold the first record of each kind, and empty means there was none. A drag
    // back to its own row asks but records no drop.
    std::string order, asked, dropped;
    int selected;
  } cases[] = {
      {"click", 1, {}, true, -1, "abcd", "", "", 1},
      {"within the threshold", 1, {1}, true, -1, "abcd", "", "", 1},
      {"down two rows", 0, {1, 2}, true, -1, "bcad", "a@0", "a:0->2", 2},
      {"up to the top", 3, {2, 0.2}, true, -1, "dabc", "d@3", "d:3->0", 0},
      {"back where it started", 1, {2, 1}, true, -1, "abcd", "b@1", "", 1},
      {"past the last row", 1, {9}, true, -1, "acdb", "b@1", "b:1->3", 3},
      {"limited by the delegate", 0, {3}, true, 1, "bacd", "a@0", "a:0->1", 1},
      {"refused", 0, {2}, false, -1, "abcd", "a@0", "", 2},  // the ordinary list drag instead
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one matrix and the drags reorder its cells, so titles and selection start
    // afresh each time.
    for (int r = 0; r < 4; ++r) matrix->cellAtRow(r, 0)->setStringValue(delegate->rows[static_cast<std::size_t>(r)]);
    matrix->deselectAllCells();
    delegate->allow = c.allow;
    delegate->maxIndex = c.maxIndex;
    delegate->asked.clear();
    delegate->dropped.clear();
    recorder->actions.clear();
    std::vector<HVPoint> through;
    for (double r : c.through) through.push_back(at(matrix.get(), r, 1.5));
    press(matrix.get(), c.row, through);
    EXPECT_EQ(order(matrix.get()), c.order);
    EXPECT_EQ(delegate->asked.empty() ? "" : delegate->asked[0], c.asked);
    EXPECT_EQ(delegate->dropped.empty() ? "" : delegate->dropped[0], c.dropped);
    // Only the first drop is compared above, so this catches a second one.
    EXPECT_LE(delegate->dropped.size(), 1u);
    EXPECT_EQ(matrix->selectedRow(), c.selected);
    // One action goes out per press, whether the row moved, stayed or was refused.
    EXPECT_EQ(recorder->actions, std::vector<std::string>{"clicked:"});
  }
  // The second click of a double click is the double action, not a drag.
  recorder->actions.clear();
  press(matrix.get(), 2, {});
  press(matrix.get(), 2, {}, 2);
  EXPECT_EQ(recorder->actions, (std::vector<std::string>{"clicked:", "doubleClicked:"}));
}

TEST_F(DraggableCellMatrixTest, BrowserColumnsOfTheClassAskTheBrowsersDelegate) {
  matrix->removeFromSuperview();
  auto browser = HVMake<HVBrowser>(HVMakeRect(10, 10, 300, 200));
  browser->perform("setMatrixClass:", HVValue("HVDraggableCellMatrix"));  // as an interface file sets it
  browser->setDelegate(delegate.get());
  window->contentView()->addSubview(browser);
  browser->loadColumnZero();
  window->display();
  auto* column = dynamic_cast<HVDraggableCellMatrix*>(browser->matrixInColumn(0));
  ASSERT_TRUE(column);
  // Nothing here sets a delegate on the column's matrix; the browser hands on its own.
  EXPECT_EQ(column->delegate(), delegate.get());
  EXPECT_EQ(order(column), "abcd");  // the lazy cells were filled in as they were drawn
  press(column, 0, {at(column, 1, 1.5), at(column, 2, 1.5)});
  EXPECT_EQ(order(column), "bcad");
  EXPECT_EQ(delegate->dropped, std::vector<std::string>{"a:0->2"});
  // The selection travels with the moved row, so the path still names "a", now at row 2.
  EXPECT_EQ(browser->path(), "/a");
}
