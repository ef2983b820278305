/*
 * Moves through a column browser by simulated clicks, because clicking a row is what brings up the
 * column after it. deepFind runs a depth-first Search: deep covers the starting column and what
 * lies under it, then continueFrom works leftward through the earlier columns. The first match
 * ends the search and stays selected.
 */
#include "heaplens/app/BrowserFunctions.h"

#include <algorithm>
#include <cctype>

#include "panelor/controls/HVBrowser.h"

namespace {

int rowsIn(HVBrowser* b, int column) {
  HVMatrix* m = b->matrixInColumn(column);
  return m ? m->numberOfRows() : 0;
}

// A row without a loaded cell counts as a leaf, so no walk goes deeper from it.
bool isLeaf(HVBrowser* b, int row, int column) {
  HVBrowserCell* c = b->loadedCellAtRow(row, column);
  return !c || c->isLeaf();
}

// As for a user's click: the row selected, the next column shown, the action sent.
void clickRow(HVBrowser* b, int row, int column) {
  b->selectRowInColumn(row, column);
  b->sendAction(b->action(), b->target());
}

struct Search {
  HVBrowser* browser;
  bool forward;
  const std::string& text;
  bool descended = false;

  // The start may lie outside the column: searching backward from row 0 passes -1, no row is
  // tested, and deep goes on to the subtrees.
  bool findInRows(int start, int column) {
    int n = rowsIn(browser, column);
    auto hit = [&](int r) {
      if (!inMatrix(browser, column, r, text)) return false;
      browser->selectRowInColumn(r, column);
      if (HVMatrix* m = browser->matrixInColumn(column)) m->scrollCellToVisible(r, 0);
      browser->scrollColumnToVisible(column);
      clickRow(browser, r, column);
      return true;
    };
    if (forward) {
      for (int r = std::max(start, 0); r < n; ++r)
        if (hit(r)) return true;
    } else {
      for (int r = std::min(start, n - 1); r >= 0; --r)
        if (hit(r)) return true;
    }
    return false;
  }

  bool descendFrom(int row, int column) {
    if (isLeaf(browser, row, column)) return false;
    // The click has to precede rowsIn for the next column, which it opens.
    clickRow(browser, row, column);
    descended = true;
    return deep(forward ? 0 : rowsIn(browser, column + 1) - 1, column + 1);
  }

  bool deep(int start, int column) {
    if (findInRows(start, column)) return true;
    // Subtrees are taken from row 0 upward in both directions; only the matching of rows within a
    // column runs backward.
    for (int r = 0; r < rowsIn(browser, column); ++r)
      if (descendFrom(r, column)) return true;
    return false;
  }

  bool continueFrom(int column) {
    for (; column >= 0; --column) {
      // Read before the loop, since descendFrom moves this column's selection. Columns further
      // left still hold theirs, as earlier clicks went no further left than this column.
      int selected = browser->selectedRowInColumn(column);
      for (int r = selected + 1; r < rowsIn(browser, column); ++r)
        if (descendFrom(r, column)) return true;
    }
    return false;
  }
};

}  // namespace

bool inMatrix(HVBrowser* browser, int column, int row, const std::string& text) {
  HVBrowserCell* c = browser->loadedCellAtRow(row, column);
  if (!c) return false;
  std::string title = c->stringValue();
  auto lower = [](std::string s) {
    for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  };
  return lower(title).find(lower(text)) != std::string::npos;
}

bool descendMax(HVBrowser* browser, int column) {
  if (rowsIn(browser, column) == 0) return false;
  clickRow(browser, 0, column);
  // A leaf row is clicked too; false only ends the walk.
  return !isLeaf(browser, 0, column);
}

bool descendUnique(HVBrowser* browser, int column) {
  if (rowsIn(browser, column) != 1) return false;
  return descendMax(browser, column);
}

void descendMaxChild(HVBrowser* browser) {
  for (int column = browser->selectedColumn() + 1; descendMax(browser, column);) ++column;
}

void descendUniqueChild(HVBrowser* browser) {
  for (int column = browser->selectedColumn() + 1; descendUnique(browser, column);) ++column;
}

bool deepFind(HVBrowser* browser, bool forward, const std::string& text) {
  if (!browser->isLoaded() || text.empty()) return false;
  int column = std::max(browser->selectedColumn(), 0);
  int selected = browser->selectedRowInColumn(column);
  // With five rows and row 2 selected, forward starts at 3 and backward at 1; with none selected,
  // at 0 and 4.
  int start = forward ? selected + 1 : (selected < 0 ? rowsIn(browser, column) - 1 : selected - 1);
  std::string path = browser->path();
  Search s{browser, forward, text};
  bool hit = s.deep(start, column) || s.continueFrom(column - 1);
  // Without a descent a miss has clicked nothing, so the path still stands. After one, the action
  // is sent again so that the target follows the restored selection.
  if (!hit && s.descended) {
    browser->setPath(path);
    browser->sendAction(browser->action(), browser->target());
  }
  return hit;
}
