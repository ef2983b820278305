// Walking and searching a column browser for the process window: descend
// along the first row (or while a column has one row), and the deep find
// that looks for a text in the selected column, then in every column under
// it, then in the rows after the selection in the columns before. A miss
// that opened columns on its way puts the browser back on its path.
//
// Backward finds start at the row before the selected one (the last row
// when none is selected) and, in the columns they descend into, at the last
// row; rows are matched toward row 0 without wrapping.
#pragma once

#include <string>

class HVBrowser;

bool descendMax(HVBrowser* browser, int column);
bool descendUnique(HVBrowser* browser, int column);
void descendMaxChild(HVBrowser* browser);
void descendUniqueChild(HVBrowser* browser);
// The title of the cell at the row of the column contains the text, case ignored.
bool inMatrix(HVBrowser* browser, int column, int row, const std::string& text);
bool deepFind(HVBrowser* browser, bool forward, const std::string& text);
