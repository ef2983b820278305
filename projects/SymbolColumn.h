// The symbol column of the project browser: which of a file's symbol
// records are listed at top level and inside a symbol, their order by the
// default BrowserSort, which symbols enclose a line and column, and the
// location text a text view's divider shows for them.
#pragma once

#include <string>
#include <vector>

#include "projects/BWSymbolRecord.h"

namespace SymbolColumn {

using Records = std::vector<HVRef<BWSymbolRecord>>;

// The four line and column numbers are equal (the file is not compared).
bool spanEq(const BWSymbolExtent& a, const BWSymbolExtent& b);
// B (which starts after A) ends inside A.
bool spanIncludes(const BWSymbolExtent& a, const BWSymbolExtent& b);
int lineColumnCmp(unsigned line1, unsigned column1, unsigned line2, unsigned column2);
// The record's full extent holds the line and column.
bool symbolInfoContains(const BWSymbolRecord* record, unsigned line, unsigned column);
int orderForType(std::uint32_t kind);

// The records listed when the file is selected, in file order.
Records topLevel(const Records& records);
// The records whose nearest enclosing record is `parent`.
Records nested(const Records& records, const BWSymbolRecord* parent);
// 1: by name ignoring case; 2: by kind, then name; anything else: as given.
void sort(Records& records, int order);
// The records whose full extent's lines include the line.
Records infoArrayForLine(const Records& records, unsigned line);
// The word before the last colon between the start of the record's full
// extent and the start of its name in the text ("" without a colon).
std::string classNameFor(const BWSymbolRecord* record, const std::u16string& text);
// "-m - C", "f()", "#M", "<P>", ... for the outer and inner symbol at the caret.
std::string locationText(const BWSymbolRecord* outer, const BWSymbolRecord* inner);

}  // namespace SymbolColumn
