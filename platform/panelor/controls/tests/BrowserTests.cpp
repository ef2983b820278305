/*
 * Runs a browser over a small tree held in memory and compares its path, columns and cells after
 * paths are set, rows clicked and arrow keys pressed. The delegate finds a column's rows by asking
 * the browser for the path to that column, so the contents of a column depend on the selection in
 * the columns before it. Input goes through the window server and the application's event loop. A
 * column must therefore be loaded before a test can work out where to click in it.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "ControlsTestSupport.h"
#include "panelor/controls/HVBrowser.h"

namespace {
// A small tree: "/" has a, b, big; a has x, y (leaves) and z (a branch with
// one leaf); big has 500 leaves.
class TreeDelegate : public HVObject, public HVBrowserDelegate {
  HV_CLASS(TreeDelegate, HVObject)
 public:
  // A path with an entry is a branch, even when its list is empty: "/b" gets a column with no
  // rows, while "/a/x" has no entry and is a leaf.
  std::map<std::string, std::vector<std::string>> tree{
      {"/", {"a", "b", "big"}}, {"/a", {"x", "y", "z"}}, {"/a/z", {"deep"}}, {"/b", {}}};
  bool lazy = true;
  std::vector<std::pair<int, int>> displayed;  // (column, row) filled in
  int created = 0;

  TreeDelegate() {
    auto& big = tree["/big"];
    for (int i = 0; i < 500; ++i) big.push_back("f" + std::to_string(i));
  }
  std::vector<std::string> children(HVBrowser* b, int column) {
    // Looking up with find leaves the tree unchanged; indexing would insert an empty entry and so
    // turn a leaf into a branch.
    auto it = tree.find(b->pathToColumn(column));
    return it == tree.end() ? std::vector<std::string>{} : it->second;
  }
  bool isBranch(const std::string& path) { return tree.count(path) > 0; }

  // The two ways to supply rows: a count, with cells filled one by one in browserWillDisplayCell,
  // or -1, with browserCreateRowsForColumn adding the rows itself.
  int browserNumberOfRowsInColumn(HVBrowser* b, int column) override {
    return lazy ? static_cast<int>(children(b, column).size()) : -1;
  }
  void browserWillDisplayCell(HVBrowser* b, HVBrowserCell* cell, int row, int column) override {
    displayed.emplace_back(column, row);
    std::string name = children(b, column)[static_cast<std::size_t>(row)];
    cell->setStringValue(name);
    std::string base = b->pathToColumn(column);
    // The root's slash is dropped before joining, so "a" gives "/a" and not "//a", which the tree
    // would not find. Below the root, "/a" and "z" give "/a/z", which has an entry and so is no
    // leaf.
    cell->setLeaf(!isBranch((base == "/" ? "" : base) + "/" + name));
  }
  void browserCreateRowsForColumn(HVBrowser* b, int column, HVMatrix* m) override {
    ++created;
    std::string base = b->pathToColumn(column);
    for (const auto& name : children(b, column)) {
      m->addRow();
      // The new row is the last one, at the count less one.
      auto* cell = static_cast<HVBrowserCell*>(m->cellAtRow(m->numberOfRows() - 1, 0));
      cell->setStringValue(name);
      cell->setLeaf(!isBranch((base == "/" ? "" : base) + "/" + name));
    }
  }
};
}  // namespace

HV_CLASS_DEFINE(TreeDelegate)

class BrowserTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    tree = HVMake<TreeDelegate>();
    browser = HVMake<HVBrowser>(HVMakeRect(10, 10, 380, 200));
    browser->setDelegate(tree.get());
    browser->setTarget(recorder.get());
    browser->setAction("clicked:");
    browser->setDoubleAction("doubleClicked:");
    window->contentView()->addSubview(browser);
  }
  // Gives the middle of a row in window coordinates, which is what click() expects. The column
  // must be loaded and the row in view.
  HVPoint rowPoint(int column, int row) {
    HVMatrix* m = browser->matrixInColumn(column);
    HVRect f = m->cellFrameAtRow(row, 0);
    return m->convertPointToView({HVMidX(f), HVMidY(f)}, nullptr);
  }
  HVRef<TreeDelegate> tree;
  HVRef<HVBrowser> browser;
};

TEST_F(BrowserTest, PathsSelectAndLoadColumns) {
  struct Case {
    std::string path;
    bool ok;
    std::string result;
    int lastColumn;
  } cases[] = {
      {"/a", true, "/a", 1},          {"/a/z", true, "/a/z", 2},  {"/a/z/deep", true, "/a/z/deep", 2},
      {"/a/x", true, "/a/x", 1},      // a leaf: no column after it
      {"/a/nope", false, "/a", 1},    // the part found stays selected
      {"/a/x/more", false, "/a/x", 1}, {"/", true, "/", 0},    {"a//z/", true, "/a/z", 2},
  };
  for (bool lazy : {true, false}) {
    tree->lazy = lazy;
    // The cases share one browser and are not reset between, so each path is also set from the
    // selection the last one left.
    for (const auto& c : cases) {
      EXPECT_EQ(browser->setPath(c.path), c.ok) << c.path;
      EXPECT_EQ(browser->path(), c.result) << c.path;
      // Columns count from 0 and a selected branch opens one more: "/a/z" fills columns 0 and 1
      // and shows the contents of z in column 2. Adding "deep", a leaf in column 2, opens nothing
      // further.
      EXPECT_EQ(browser->lastColumn(), c.lastColumn) << c.path;
    }
  }
  browser->setPath("/a/z");
  EXPECT_EQ(browser->selectedColumn(), 1);
  EXPECT_EQ(browser->selectedCell()->stringValue(), "z");
  EXPECT_EQ(browser->titleOfColumn(2), "z");
  EXPECT_EQ(browser->pathToColumn(1), "/a");
  browser->setPathSeparator(":");
  EXPECT_EQ(browser->path(), ":a:z");
}

TEST_F(BrowserTest, LazyDelegateFillsOnlyTheCellsShownOrAskedFor) {
  browser->setPath("/big");
  // Setting the path may already have filled cells; clearing here leaves those filled by drawing.
  tree->displayed.clear();
  window->display();
  HVMatrix* m = browser->matrixInColumn(1);
  ASSERT_EQ(m->numberOfRows(), 500);
  std::set<int> rows;
  for (auto [col, row] : tree->displayed) {
    EXPECT_EQ(col, 1);
    rows.insert(row);
  }
  // About one screen of a 200-point column: far from all 500.
  EXPECT_FALSE(rows.empty());
  // Twenty rows would fit in 200 points only if they were 10 points high or less.
  EXPECT_LT(rows.size(), 20u);
  EXPECT_EQ(*rows.begin(), 0);
  // Asking for a cell fills it once.
  tree->displayed.clear();
  EXPECT_EQ(browser->loadedCellAtRow(400, 1)->stringValue(), "f400");
  EXPECT_EQ(browser->loadedCellAtRow(400, 1)->stringValue(), "f400");
  EXPECT_EQ(tree->displayed.size(), 1u);
  // Scrolling the column shows (and so fills) the rows now in view.
  m->scrollCellToVisible(300, 0);
  // Cleared after the scroll, so row 300 has to be filled by the drawing that follows.
  tree->displayed.clear();
  window->display();
  bool saw300 = false;
  for (auto [col, row] : tree->displayed) saw300 |= row == 300;
  EXPECT_TRUE(saw300);
}

TEST_F(BrowserTest, ClickingABranchAddsAColumnAndALeafEndsThere) {
  browser->loadColumnZero();
  window->display();
  click(rowPoint(0, 0));
  EXPECT_EQ(browser->lastColumn(), 1);
  EXPECT_EQ(browser->path(), "/a");
  // Row 2 of column 1 is z, a branch, so column 2 opens.
  click(rowPoint(1, 2));
  EXPECT_EQ(browser->path(), "/a/z");
  EXPECT_EQ(browser->lastColumn(), 2);
  click(rowPoint(0, 1));  // "/b": a branch with nothing in it
  EXPECT_EQ(browser->path(), "/b");
  // Selecting in column 0 replaces all that came after it, so the last column falls from 2 to 1.
  EXPECT_EQ(browser->lastColumn(), 1);
  EXPECT_EQ(browser->matrixInColumn(1)->numberOfRows(), 0);
  click(rowPoint(0, 0));
  window->display();
  click(rowPoint(1, 0), 0, 2);  // double-click a leaf
  EXPECT_EQ(browser->path(), "/a/x");
  EXPECT_EQ(browser->lastColumn(), 1);
  // The double click is injected as two presses with click counts 1 and 2, so an action for the
  // first may come earlier; the last one is what counts. The sender is the browser, not the matrix
  // that was clicked.
  EXPECT_EQ(recorder->actions.back(), "doubleClicked:");
  EXPECT_EQ(recorder->senders.back(), browser.get());
}

TEST_F(BrowserTest, ArrowKeysWalkTheTree) {
  browser->loadColumnZero();
  window->display();
  click(rowPoint(0, 0));  // /a, focus in column 0
  auto key = [&](char32_t k) {
    server_->injectKeyDown(HVStringFromCharacter(k), HVFunctionKeyMask | HVNumericPadKeyMask);
    // Running the loop after each key lets the next check see its effect.
    app_->run();
  };
  // Right moves into the next column and selects its first row, x.
  key(HVRightArrowFunctionKey);
  EXPECT_EQ(browser->path(), "/a/x");
  key(HVDownArrowFunctionKey);
  // From x the first press reaches y and the second z, whose column then opens.
  key(HVDownArrowFunctionKey);
  EXPECT_EQ(browser->path(), "/a/z");
  EXPECT_EQ(browser->lastColumn(), 2);
  key(HVRightArrowFunctionKey);
  EXPECT_EQ(browser->path(), "/a/z/deep");
  key(HVLeftArrowFunctionKey);
  EXPECT_EQ(browser->path(), "/a/z");
  key(HVLeftArrowFunctionKey);
  EXPECT_EQ(browser->path(), "/a");
  // The focus is back in column 0, so down goes from a to its neighbour b.
  key(HVDownArrowFunctionKey);
  EXPECT_EQ(browser->path(), "/b");
}

TEST_F(BrowserTest, VisibleColumnsScrollToTheLastOne) {
  browser->setMaxVisibleColumns(2);
  EXPECT_EQ(browser->numberOfVisibleColumns(), 2);
  // Two columns of 189 with 2 points between them make up the width of 380; the second therefore
  // starts at 191.
  EXPECT_EQ(browser->columnWidth(), 189);
  browser->setPath("/a/z/deep");
  EXPECT_EQ(browser->lastColumn(), 2);
  // With two of the three columns in view, the last one shows when column 1 comes first.
  EXPECT_EQ(browser->firstVisibleColumn(), 1);
  EXPECT_EQ(browser->frameOfColumn(2).origin.x, 191);
  browser->setMinColumnWidth(300);  // only one fits
  EXPECT_EQ(browser->numberOfVisibleColumns(), 1);
  browser->reloadColumn(1);
  EXPECT_EQ(browser->path(), "/a/z");  // the selection survives the reload
  // Column 1 keeps z selected, but the column after it is gone, and "deep" with it. Setting the
  // path "/a/z" would have left the last column at 2.
  EXPECT_EQ(browser->lastColumn(), 1);
}
