/*
 * Turns a file's flat list of symbol records into the rows of two browser columns and keeps the
 * selected rows in step with the caret. fillSymbolColumn lists top-level records beside a file, or
 * one symbol's direct members beside that symbol. selectSymbolAt takes a caret position, converts
 * it to a line and column in the file version the server read, selects the rows holding it and
 * stores their text in location_. A click goes the other way, from a record's extent to a text
 * selection. topLevel and nested each make one forward pass, so the records must be in file order.
 */
#include "projects/SymbolColumn.h"

#include <algorithm>

#include "core/BWDefaults.h"
#include "panelor/text/view/HVTextView.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVString.h"
#include "projects/BWFileCell.h"
#include "projects/Editor.h"
#include "projects/FileEditor.h"
#include "projects/ProjectBrowser.h"

namespace SymbolColumn {

namespace {
// Kinds are bit sets. Every kContainer bit is also in kEncloses, so a container opens a scope in
// both topLevel and nested, while a kind such as 0x0020 alone opens one only in nested.
constexpr std::uint32_t kContainer = 0x401E;
constexpr std::uint32_t kEncloses = 0x0400413E;
constexpr std::uint32_t kNeverTopLevel = 0x1000000;
}  // namespace

bool spanEq(const BWSymbolExtent& a, const BWSymbolExtent& b) {
  return a.startLine == b.startLine && a.startColumn == b.startColumn && a.endLine == b.endLine &&
         a.endColumn == b.endColumn;
}

bool spanIncludes(const BWSymbolExtent& a, const BWSymbolExtent& b) {
  return b.startLine < a.endLine || (b.startLine == a.endLine && b.endColumn <= a.endColumn);
}

int lineColumnCmp(unsigned line1, unsigned column1, unsigned line2, unsigned column2) {
  if (line1 != line2) return line1 < line2 ? -1 : 1;
  if (column1 != column2) return column1 < column2 ? -1 : 1;
  return 0;
}

// Both ends are inclusive, so a place exactly on the end column still belongs to the record.
bool symbolInfoContains(const BWSymbolRecord* r, unsigned line, unsigned column) {
  if (!r) return false;
  const BWSymbolExtent& e = r->fullExtent;
  return lineColumnCmp(e.startLine, e.startColumn, line, column) <= 0 &&
         lineColumnCmp(line, column, e.endLine, e.endColumn) <= 0;
}

// The low 16 bits must equal one case exactly. Flags above them are ignored, but a mix such as
// 0x0410 matches no case and sorts last.
int orderForType(std::uint32_t kind) {
  switch (kind & 0xFFFF) {
    case 0x0002: return 1;
    case 0x0008: return 2;
    case 0x0010: return 3;
    case 0x0400: return 4;
    case 0x0800: return 5;
    case 0x0001: return 6;
    case 0x0020: return 7;
    case 0x0040: return 8;
    case 0x0080: return 9;
    case 0x0100: return 10;
    case 0x0200: return 11;
    case 0x0004:
    case 0x3000:
    case 0x4000:
    case 0x8000: return 9999;
    default: return 99999;
  }
}

Records topLevel(const Records& records) {
  Records list;
  BWSymbolRecord* enclosing = nullptr;
  for (const auto& r : records) {
    BWSymbolRecord* keep = r.get();
    if (r->kind & kNeverTopLevel) {
      keep = nullptr;
    } else if (r->kind & kContainer) {
      if ((r->kind & 0x0001) && enclosing && (enclosing->kind & 0x0100) &&
          spanEq(enclosing->fullExtent, r->fullExtent) && !list.empty())
        list.pop_back();
      // A container inside the current one gets no row of its own here; one beyond it becomes the
      // scope that later records are tested against.
      if ((r->kind & kEncloses) && enclosing && spanIncludes(enclosing->fullExtent, r->fullExtent))
        keep = nullptr;
      else
        enclosing = r.get();
    } else if (enclosing) {
      const BWSymbolExtent& e = enclosing->fullExtent;
      if (r->fullExtent.startLine > e.endLine) enclosing = nullptr;
      else if (r->fullExtent.startLine < e.endLine) keep = nullptr;
      else if (r->fullExtent.endColumn <= e.endColumn) keep = nullptr;
      else enclosing = nullptr;
    }
    // A 0x0001 record with the same extent as the last row replaces that row, so one stretch of
    // source is not listed twice.
    if (r->kind & 0x0001) {
      if (!list.empty()) {
        if (!keep) continue;
        if (spanEq(list.back()->fullExtent, keep->fullExtent)) list.pop_back();
      }
    } else if (r->kind & 0x0040) {
      keep = nullptr;
    }
    if (keep) list.emplace_back(keep);
  }
  return list;
}

// Returns nothing when the parent is not in the records. The parent is matched by pointer, so it
// must come from this same list, not be an equal copy.
Records nested(const Records& records, const BWSymbolRecord* parent) {
  Records list;
  auto at = std::find_if(records.begin(), records.end(), [&](const auto& r) { return r.get() == parent; });
  if (at == records.end()) return list;
  std::vector<const BWSymbolRecord*> stack;
  for (auto cur = at; cur != records.end();) {
    if ((*cur)->kind & kEncloses) stack.push_back(cur->get());
    if (++cur == records.end()) break;
    const BWSymbolExtent& c = (*cur)->fullExtent;
    std::size_t j = stack.size();
    while (j > 0) {
      const BWSymbolExtent& t = stack[j - 1]->fullExtent;
      if (c.startLine > t.endLine || (c.startLine == t.endLine && c.endColumn > t.endColumn)) --j;
      else break;
    }
    // Inside the parent and in no later enclosing record.
    if (j == 1) list.push_back(*cur);
  }
  return list;
}

// The sorts are stable, so records that compare equal keep their file order.
void sort(Records& records, int order) {
  auto byName = [](const auto& a, const auto& b) { return HVCaseInsensitiveCompare(a->name, b->name) < 0; };
  if (order == 1) {
    std::stable_sort(records.begin(), records.end(), byName);
  } else if (order == 2) {
    std::stable_sort(records.begin(), records.end(), [&](const auto& a, const auto& b) {
      int oa = orderForType(a->kind), ob = orderForType(b->kind);
      return oa != ob ? oa < ob : byName(a, b);
    });
  }
}

Records infoArrayForLine(const Records& records, unsigned line) {
  Records out;
  for (const auto& r : records)
    if (r->fullExtent.startLine <= line && line <= r->fullExtent.endLine) out.push_back(r);
  return out;
}

namespace {
// The character offset of a line and column (both from 1) in the text, clamped to it.
std::size_t offsetOf(const std::u16string& text, unsigned line, unsigned column) {
  std::size_t at = 0;
  for (unsigned l = 1; l < line; ++l) {
    std::size_t nl = text.find(u'\n', at);
    if (nl == std::u16string::npos) return text.size();
    at = nl + 1;
  }
  // Column 0 counts as column 1. Only the text's end limits the result, so a column beyond its
  // line's end runs on into the next line.
  return std::min(text.size(), at + (column > 0 ? column - 1 : 0));
}
}  // namespace

// For "void Foo::bar" the span before the name is "void Foo::". The last colon is at 9, stepping
// over the doubled colon puts the end at 8, and the blank at 4 puts the start at 5, which gives
// "Foo".
std::string classNameFor(const BWSymbolRecord* r, const std::u16string& text) {
  if (!r) return "";
  std::size_t from = offsetOf(text, r->fullExtent.startLine, r->fullExtent.startColumn);
  std::size_t to = offsetOf(text, r->nameExtent.startLine, r->nameExtent.startColumn);
  if (to <= from) return "";
  std::u16string span = text.substr(from, to - from);
  std::size_t colon = span.rfind(u':');
  if (colon == std::u16string::npos) return "";
  // The word runs back to the previous colon, blank, newline or tab.
  std::size_t end = colon;
  while (end > 0 && (span[end - 1] == u':')) --end;
  std::size_t start = span.find_last_of(u": \n\t", end == 0 ? 0 : end - 1);
  start = start == std::u16string::npos || end == 0 ? 0 : start + 1;
  return HVUTF8FromUTF16(span.substr(start, end - start));
}

std::string locationText(const BWSymbolRecord* outer, const BWSymbolRecord* inner) {
  // Only these inner kinds are shown together with the outer name; for other kinds the inner
  // symbol stands alone and the outer one is left out.
  if (inner && (inner->kind & (0x0400 | 0x0800)))
    return HVFormat("%@%@ - %@", (inner->kind & 0x0400) ? "-" : "+", inner->name, outer ? outer->name : "");
  if (inner && (inner->kind & (0x1000 | 0x2000))) return HVFormat("%@ - %@", inner->name, outer ? outer->name : "");
  const BWSymbolRecord* r = inner ? inner : outer;
  if (!r) return "";
  if (r->kind & (0x0400 | 0x0800)) return HVFormat("%@%@", (r->kind & 0x0400) ? "-" : "+", r->name);
  if (r->kind & 0x0200) return "#" + r->name;
  if (r->kind & 0x0020) return r->name + "()";
  if (r->kind & (0x0002 | 0x0008)) return "@" + r->name;
  if (r->kind & 0x0010) return "<" + r->name + ">";
  return r->name;
}

}  // namespace SymbolColumn

// --- The browser's symbol column -------------------------------------------------------

int ProjectBrowser::fillSymbolColumn(HVMatrix* m, FileEditor* file, BWSymbolRecord* parent) {
  if (!file) return 0;
  SymbolColumn::Records all = symbolsOfFile(file);
  SymbolColumn::Records rows = parent ? SymbolColumn::nested(all, parent) : SymbolColumn::topLevel(all);
  SymbolColumn::sort(rows, getDefaultIntValue("BrowserSort"));
  for (const auto& r : rows) {
    BWFileCell* cell = newRow(m);
    cell->setSymbol(r);
    // Only top-level rows may open a further column, so symbols are shown at most two levels deep.
    cell->canHaveChildren(parent == nullptr);
  }
  return m->numberOfRows();
}

// Searches leftwards from the column, so it finds the file from a symbol column as well as from
// the file's own.
FileEditor* ProjectBrowser::symbolColumnFile(int column) const {
  for (int c = column; c >= 0; --c)
    if (BWFileCell* s = selectedCellInColumn(c); s && s->isFileOrFileEditor()) return s->fileEditor();
  return nullptr;
}

void ProjectBrowser::selectExtent(const BWSymbolExtent& x, long time) {
  Editor* e = editor();
  HVTextView* view = e ? e->firstTextObject() : nullptr;
  FileEditor* file = view ? FileEditor::documentOfView(view) : nullptr;
  if (!file || x.file == "UNKNOWN") return;
  // Places are those of the file as the server read it: its modification time then.
  long t = time ? time : file->externalTime();
  // The start column is lowered by one but the end column is not, which makes the end exclusive: a
  // name in columns 5 to 7 is asked for as 4 and 7, three characters.
  long start = file->getPositionForLineColumn({static_cast<int>(x.startLine), static_cast<int>(x.startColumn) - 1}, t);
  long end = file->getPositionForLineColumn({static_cast<int>(x.endLine), static_cast<int>(x.endColumn)}, t);
  long length = static_cast<long>(view->string().size());
  // The view's text may be shorter than these places suggest. Clamping end from start upwards also
  // keeps the length from going negative before the unsigned cast.
  start = std::clamp(start, 0L, length);
  end = std::clamp(end, start, length);
  view->setSelectedRange({static_cast<unsigned>(start), static_cast<unsigned>(end - start)});
  view->scrollRangeToVisible(view->selectedRange());
}

void ProjectBrowser::symbolClicked(BWFileCell* cell) {
  if (BWSymbolRecord* r = cell ? cell->symbol() : nullptr) selectExtent(r->nameExtent, r->fileTime);
}

// Returns true with a row holding the place selected in the column. Otherwise it clears the
// selection, makes this the last column and returns false.
bool ProjectBrowser::selectContaining(int column, unsigned line, unsigned col) {
  HVMatrix* m = browser_->matrixInColumn(column);
  if (!m) return false;
  BWFileCell* sel = selectedCellInColumn(column);
  // A selected row that still holds the place is kept, so moving the caret within a symbol does
  // not disturb the browser. forceReload_ skips this shortcut.
  if (!forceReload_ && sel && SymbolColumn::symbolInfoContains(sel->symbol(), line, col)) return true;
  // Scans from the bottom, so the lowest row wins where several extents hold the place.
  for (int r = m->numberOfRows() - 1; r >= 0; --r)
    if (BWFileCell* cell = cellAt(r, column); cell && SymbolColumn::symbolInfoContains(cell->symbol(), line, col)) {
      m->deselectAllCells();
      browser_->selectRowInColumn(r, column);
      m->scrollCellToVisible(r, 0);
      return true;
    }
  m->deselectAllCells();
  browser_->setLastColumn(column);
  m->setNeedsDisplay(true);
  return false;
}

// location_ is emptied first, so each early return leaves no stale text. The symbol column must
// already be loaded, since this only selects in it.
void ProjectBrowser::selectSymbolAt(long position) {
  int fileColumn = columnForSelectedFile();
  Editor* e = editor();
  FileEditor* file = selectedFileEditor();
  location_.clear();
  if (fileColumn < 0 || !e || !file || browser_->lastColumn() < fileColumn + 1) return;
  int column = fileColumn + 1;
  // The caller's position is one past the caret; it never goes past the text.
  long length = static_cast<long>(file->getFileAsString().size());
  position = std::clamp(position, 0L, length);
  // The place in the version of the file the server read.
  long t = 0;
  // Takes the time from the first row whose symbol has one; it stays 0 if none does.
  for (int r = 0; HVMatrix* m = browser_->matrixInColumn(column); ++r) {
    BWFileCell* cell = r < m->numberOfRows() ? cellAt(r, column) : nullptr;
    if (!cell) break;
    if (cell->symbol() && cell->symbol()->fileTime) {
      t = cell->symbol()->fileTime;
      break;
    }
  }
  LineColumn lc = file->getLineColumnForPosition(position, t);
  unsigned line = static_cast<unsigned>(lc.line), col = static_cast<unsigned>(lc.column);
  BWSymbolRecord* outer = nullptr;
  BWSymbolRecord* inner = nullptr;
  if (selectContaining(column, line, col)) {
    BWFileCell* o = selectedCellInColumn(column);
    outer = o->symbol();
    // A leaf has no member column, so columns to its right are closed. Otherwise the same search
    // runs one column further for the inner symbol.
    if (o->isLeaf()) {
      browser_->setLastColumn(column);
    } else if (selectContaining(column + 1, line, col)) {
      inner = selectedCellInColumn(column + 1)->symbol();
    }
  }
  location_ = SymbolColumn::locationText(outer, inner);
}

// Converts the position with the first record's file time, so that its line is comparable with the
// extents' lines.
std::vector<HVRef<BWSymbolRecord>> ProjectBrowser::infoArrayForPosition(long position, FileEditor* file) const {
  if (!file) return {};
  long length = static_cast<long>(file->getFileAsString().size());
  auto records = symbolsOfFile(file);
  long t = records.empty() ? 0 : records.front()->fileTime;
  LineColumn lc = file->getLineColumnForPosition(std::clamp(position, 0L, length), t);
  return SymbolColumn::infoArrayForLine(records, static_cast<unsigned>(lc.line));
}

void ProjectBrowser::resortSymbols() {
  FileEditor* file = selectedFileEditor();
  Editor* e = editor();
  if (!file || !e || !isFileIndexed(file)) return;
  HVTextView* v = e->firstTextObject();
  long p = v ? static_cast<long>(v->selectedRange().location) : 0;
  std::u16string text = v ? v->string() : std::u16string();
  // Makes the one-past-the-caret position selectSymbolAt expects, except when the caret is before
  // a newline, where stepping on would reach the next line. In "ab\n" caret 0 becomes 1 and caret
  // 2 stays 2.
  if (p >= static_cast<long>(text.size()) || text[static_cast<std::size_t>(p)] != u'\n') ++p;
  int fileColumn = columnForSelectedFile();
  if (fileColumn >= 0 && browser_->lastColumn() > fileColumn) browser_->reloadColumn(fileColumn + 1);
  // Set only around this call: the column was just refilled in a new order, so the row must be
  // searched for again, not taken from the old selection.
  forceReload_ = true;
  selectSymbolAt(p);
  forceReload_ = false;
}
