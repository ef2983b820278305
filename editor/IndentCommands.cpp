// The indentation edits: line, selection, shift, pasted block, brace pair.
#include "editor/IndentCommands.h"

#include <algorithm>
#include <exception>

#include "core/BWGlobals.h"
#include "plinthar/HVLog.h"

// Turns the columns found by IndentEngine into edits of the view's text. A command loads the
// view's selection into selStart_ and selEnd_, changes lines, and hands the two back to the view;
// transformPosition carries them across the replacements in between. Single lines are edited
// straight in the view, while indentSelection works on a spliced copy and writes one replacement.
// Line numbers stay valid while lines are re-indented, because that adds and removes no newline.
// replace and shiftNonblankLines leave the loading, the restoring and the undo batch to their
// caller.
long transformPosition(long position, long start, long end, long newLength, bool isSelectionStart) {
  if (position < start) return position;
  if (!isSelectionStart && position <= start && start != end) return position;
  // Replacing start 4, end 8 by 2 characters sends 6 to 4, 8 to 6 and 10 to 8. For an insertion
  // the range is empty, so a position at start moves right with the text.
  if (position < end) return start;
  return position + newLength - (end - start);
}

IndentCommands::IndentCommands(GenericText& view) : view_(view), params_(IndentParameters::fromDefaults()) {}

namespace {
bool isLeadingBlank(int c) { return c == ' ' || c == '\t'; }
}  // namespace

int IndentCommands::lineOf(long position) const { return ViewIndentText(view_).lineOf(position); }

void IndentCommands::lineRange(int* first, int* last) const {
  long s = view_.getSelectionStartPos(), e = view_.getSelectionEndPos();
  *first = lineOf(s);
  *last = lineOf(e);
  // A selection that ends just after a newline ends on the line before.
  if (e > s && *last > *first && view_.getCharacterAtPosition(e - 1) == '\n') *last = lineOf(e - 1);
}

// The tracked ends follow the edits in order, so start and end must be positions in the text as it
// stands at this call.
void IndentCommands::replace(long start, long end, const std::u16string& text) {
  long n = static_cast<long>(text.size());
  view_.replaceCharactersInRange(HVRange{static_cast<unsigned>(start), static_cast<unsigned>(end - start)}, text);
  selStart_ = transformPosition(selStart_, start, end, n, true);
  selEnd_ = transformPosition(selEnd_, start, end, n, false);
}

int IndentCommands::columnForPositionConvertingTabs(long position) const {
  long ls = view_.positionFromLine(lineOf(position));
  int tw = params_.tabWidth, col = 0;
  for (long i = ls; i < position; ++i) col = view_.getCharacterAtPosition(i) == '\t' ? (col / tw + 1) * tw : col + 1;
  return col;
}

// Gives a column with convertTabs and a character count without it: two spaces and a tab before x
// give 8 and 3 at width 8. A newline ends the count, so a blank line yields the width of its
// blanks.
int IndentCommands::firstNonblankForText(const std::u16string& text, bool convertTabs, int tabWidth) {
  if (tabWidth < 1) tabWidth = 8;
  int col = 0;
  for (char16_t c : text) {
    if (c == u'\t' && convertTabs)
      col = (col / tabWidth + 1) * tabWidth;
    else if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\v' || c == u'\f')
      ++col;
    else
      break;
  }
  return col;
}

int IndentCommands::firstNonblankForLineConvert(int line) const {
  return firstNonblankForText(view_.getTextForLine(line), true, params_.tabWidth);
}

int IndentCommands::firstNonblankForLine(int line) const {
  return firstNonblankForText(view_.getTextForLine(line), false, params_.tabWidth);
}

void IndentCommands::indentLine(int line, int column) {
  if (column == -1) return;
  column = std::max(column, 0);
  long length = static_cast<long>(view_.string().size());
  if (line > 1) {
    long ls = std::min<long>(view_.positionFromLine(line), length);
    long above = view_.positionFromLine(line - 1);
    long q = ls - 1, p = q;
    if (q >= 0 && view_.getCharacterAtPosition(q) == '\n') {
      while (p > above && view_.getCharacterAtPosition(p - 1) == ' ') --p;
      if (p < q) replace(p, q, u"");
    }
  }
  // The line's start again: the trim above moved it.
  long ls = std::min<long>(view_.positionFromLine(line), static_cast<long>(view_.string().size()));
  // n counts characters, for the range to replace, and col counts columns, for the comparison. A
  // tab and two spaces at width 8 give n 3 and col 10.
  long n = 0;
  bool tab = false;
  int col = 0, tw = params_.tabWidth;
  while (isLeadingBlank(view_.getCharacterAtPosition(ls + n))) {
    bool t = view_.getCharacterAtPosition(ls + n) == '\t';
    tab = tab || t;
    col = t ? (col / tw + 1) * tw : col + 1;
    ++n;
  }
  // A tab forces a rewrite even when the column is right, since indentation is written with
  // spaces. A correct line causes no edit.
  if (tab || col != column) replace(ls, ls + n, GenericText::generateBlanks(column));
}

void IndentCommands::indentLine(int line) {
  int column = -1;
  try {
    ViewIndentText text(view_);
    IndentEngine engine(text, params_);
    column = engine.getIndentForLine(line);
  } catch (const std::exception& e) {
    // The line stays as it was.
    HVLogLine(std::string("Indentation code got this exception; continuing.\n\tException name: exception, reason: ") +
              e.what());
    return;
  }
  indentLine(line, column);
}

namespace {
// The text while a run of lines is re-indented: the lines done so far come
// from a new buffer, the rest from the view's text, unchanged until the
// whole run is written back in one replacement.
class SplicedText : public IndentText {
 public:
  // Positions are those of the new text: the part before blockStart, then done_, then the original
  // from origCur_ on. original is held by reference, so it must outlive this object and keep its
  // text until the run is done.
  SplicedText(const IndentText& original, long blockStart, int top)
      : o_(original), blockStart_(blockStart), top_(top), line_(top), origCur_(blockStart) {}
  int getCharacterAtPosition(long p) const override {
    if (p < blockStart_) return o_.getCharacterAtPosition(p);
    long q = p - blockStart_, n = static_cast<long>(done_.size());
    // With blockStart 10, 6 characters done and origCur_ 14, position 17 is 1 past the done part
    // and reads original character 15.
    return q < n ? done_[static_cast<std::size_t>(q)] : o_.getCharacterAtPosition(origCur_ + q - n);
  }
  long length() const override { return o_.length() - (origCur_ - blockStart_) + static_cast<long>(done_.size()); }
  long lineStart(int line) const override {
    if (line < top_) return o_.lineStart(line);
    if (line < line_) return blockStart_ + starts_[static_cast<std::size_t>(line - top_)];
    return o_.lineStart(line) - origCur_ + blockStart_ + static_cast<long>(done_.size());
  }
  int lineOf(long p) const override {
    if (p < blockStart_) return o_.lineOf(p);
    long q = p - blockStart_, n = static_cast<long>(done_.size());
    if (q < n) return top_ + static_cast<int>(std::upper_bound(starts_.begin(), starts_.end(), q) - starts_.begin()) - 1;
    return o_.lineOf(origCur_ + q - n);
  }
  // The position where the current line begins now.
  long here() const { return blockStart_ + static_cast<long>(done_.size()); }
  // Takes the current line, rewritten, and moves to the next.
  void append(const std::u16string& text, long originalLength) {
    // originalLength must be the line's old length with its newline. Otherwise origCur_ no longer
    // stands on a line start and lookups behind the done part go astray.
    starts_.push_back(static_cast<long>(done_.size()));
    done_ += text;
    origCur_ += originalLength;
    ++line_;
  }
  std::u16string& done() { return done_; }

 private:
  const IndentText& o_;
  long blockStart_;
  int top_, line_;
  long origCur_;
  std::u16string done_;
  std::vector<long> starts_;
};
}  // namespace

// The engine is asked about one line after the other on the spliced text, so a column rests on the
// new indentation of the lines above, as if they had been edited singly.
void IndentCommands::reindentLines(int first, int last) {
  ViewIndentText original(view_);
  int top = first > 1 ? first - 1 : first;  // the line above gets trimmed
  long blockStart = original.lineStart(top);
  long blockEnd = std::min(original.lineStart(last + 1), original.length());
  if (blockEnd < blockStart) return;
  SplicedText text(original, blockStart, top);
  int tw = params_.tabWidth;
  for (int line = top; line <= last; ++line) {
    long a = original.lineStart(line);
    long b = line == last ? blockEnd : std::min(original.lineStart(line + 1), blockEnd);
    std::u16string l;
    l.reserve(static_cast<std::size_t>(b - a));
    for (long i = a; i < b; ++i) l.push_back(static_cast<char16_t>(original.getCharacterAtPosition(i)));
    int column = -1;
    if (line >= first) {
      try {
        IndentEngine engine(text, params_);
        column = engine.getIndentForLine(line);
      } catch (const std::exception& e) {
        // The line stays as it was.
        HVLogLine(std::string("Indentation code got this exception; continuing.\n\tException name: exception, reason: ") +
                  e.what());
      }
    }
    if (column != -1) {
      column = std::max(column, 0);
      // Trim the spaces before the newline of the line above.
      std::u16string& done = text.done();
      if (!done.empty() && done.back() == u'\n') {
        std::size_t q = done.size() - 1, p = q;
        while (p > 0 && done[p - 1] == u' ') --p;
        if (p < q) {
          // here() is behind the newline, so the spaces begin q - p + 1 before it: ab, two spaces
          // and a newline at blockStart 0 give here() 5 and at 2. The tracked ends already include
          // the changes of earlier lines.
          long at = text.here() - static_cast<long>(q - p) - 1;
          selStart_ = transformPosition(selStart_, at, at + static_cast<long>(q - p), 0, true);
          selEnd_ = transformPosition(selEnd_, at, at + static_cast<long>(q - p), 0, false);
          done.erase(p, q - p);
        }
      }
      std::size_t n = 0;
      bool tab = false;
      int col = 0;
      while (n < l.size() && (l[n] == u' ' || l[n] == u'\t')) {
        tab = tab || l[n] == u'\t';
        col = l[n] == u'\t' ? (col / tw + 1) * tw : col + 1;
        ++n;
      }
      if (tab || col != column) {
        long at = text.here();
        selStart_ = transformPosition(selStart_, at, at + static_cast<long>(n), column, true);
        selEnd_ = transformPosition(selEnd_, at, at + static_cast<long>(n), column, false);
        l = GenericText::generateBlanks(column) + l.substr(n);
      }
    }
    text.append(l, b - a);
  }
  // One replacement of the part that changed.
  const std::u16string& now = text.done();
  long oldLength = blockEnd - blockStart, newLength = static_cast<long>(now.size());
  // The common start and end stay out of the replacement. Going from two to four spaces before x,
  // head is 2, tail is 2 with the newline, and two spaces are inserted. The tail stops at head so
  // that the parts cannot overlap.
  long head = 0;
  while (head < oldLength && head < newLength &&
         original.getCharacterAtPosition(blockStart + head) == now[static_cast<std::size_t>(head)])
    ++head;
  long tail = 0;
  while (tail < oldLength - head && tail < newLength - head &&
         original.getCharacterAtPosition(blockEnd - 1 - tail) == now[static_cast<std::size_t>(newLength - 1 - tail)])
    ++tail;
  if (head == oldLength && head == newLength) return;
  view_.replaceCharactersInRange(
      HVRange{static_cast<unsigned>(blockStart + head), static_cast<unsigned>(oldLength - head - tail)},
      now.substr(static_cast<std::size_t>(head), static_cast<std::size_t>(newLength - head - tail)));
}

void IndentCommands::indentSelection() {
  int first, last;
  lineRange(&first, &last);
  bool announce = last - first + 1 > kAnnounceLines;
  if (announce) {
    view_.showMessage("Indenting selection...");
    view_.flushWindows();
  }
  view_.batchUndos();
  selStart_ = view_.getSelectionStartPos();
  selEnd_ = view_.getSelectionEndPos();
  reindentLines(first, last);
  view_.setSelStartEnd(selStart_, selEnd_);
  // A caret left within the new blanks goes to the first character after them; one further right
  // stays with its text.
  if (selStart_ == selEnd_) {
    long ls = view_.positionFromLine(last);
    long first = ls + firstNonblankForLine(last);
    if (selStart_ < first && selStart_ >= ls) view_.setSel(first);
  }
  view_.unbatchUndos();
  view_.displayCaret();
  if (announce) view_.showMessage("Done indenting.");
}

bool IndentCommands::indentAtBeginningOfLine() {
  long s = view_.getSelectionStartPos();
  int line = lineOf(s);
  long ls = view_.positionFromLine(line);
  if (s - ls > firstNonblankForLine(line)) return false;
  indentSelection();
  return true;
}

void IndentCommands::shiftSelection(bool right) {
  bool caret = view_.getSelectionStartPos() == view_.getSelectionEndPos();
  int s = params_.spacesPerLevel;
  if (s < 1) {
    view_.beep("Spaces to indent must be greater than zero.");
    return;
  }
  int first, last;
  lineRange(&first, &last);
  view_.batchUndos();
  selStart_ = view_.getSelectionStartPos();
  selEnd_ = view_.getSelectionEndPos();
  int column = 0;
  for (int line = first; line <= last; ++line) {
    int i = firstNonblankForLineConvert(line);
    // Goes to the next multiple of s on the chosen side: with s at 4, column 6 goes to 8 or 4, and
    // column 8 to 12 or 4.
    if (right)
      column = i % s == 0 ? i + s : (i / s + 1) * s;
    else
      column = i % s == 0 ? i - s : (i / s) * s;
    column = std::max(column, 0);
    indentLine(line, column);
  }
  view_.setSelStartEnd(selStart_, selEnd_);
  view_.unbatchUndos();
  if (caret) {
    long ls = view_.positionFromLine(last);
    if (view_.getSelectionStartPos() - ls < column) view_.setSel(ls + column);
  }
}

void IndentCommands::shiftNonblankLines(int first, int last, int delta) {
  for (int line = first; line <= last; ++line) {
    long ls = view_.positionFromLine(line);
    int c = view_.getCharacterAtPosition(ls);
    // An empty line or the end of the text gets no blanks. A line of blanks is moved like text,
    // and its spaces go when the line below it is set.
    int column = c == '\n' || c < 0 ? 0 : std::max(firstNonblankForLineConvert(line) + delta, 0);
    indentLine(line, column);
  }
}

// Counts the newlines from the selection's start to the first selected line holding something
// other than spaces, or gives -1. Two newlines and foo give 2. A tab counts as text.
int IndentCommands::referenceLineNumberForReindentation() const {
  std::u16string sel = view_.getSelection();
  long s = view_.getSelectionStartPos();
  long ls = view_.positionFromLine(lineOf(s));
  int k = 0;
  std::size_t from = 0;
  bool midLine = false;
  for (long i = ls; i < s; ++i)
    if (view_.getCharacterAtPosition(i) != ' ') midLine = true;
  if (midLine) {
    std::size_t nl = sel.find(u'\n');
    if (nl != std::u16string::npos) {
      from = nl + 1;
      k = 1;
    }
  }
  for (std::size_t i = from; i < sel.size(); ++i) {
    if (sel[i] == u'\n')
      ++k;
    else if (sel[i] != u' ')
      return k;
  }
  return -1;
}

void IndentCommands::reindentSelectionRelativeToFirstLine() {
  int k = referenceLineNumberForReindentation();
  if (k < 0) return;
  int first, last;
  lineRange(&first, &last);
  int r = lineOf(view_.getSelectionStartPos()) + k;
  long ls = view_.positionFromLine(r);
  int tabs = 0, blanks = 0;
  while (isLeadingBlank(view_.getCharacterAtPosition(ls + blanks))) {
    if (view_.getCharacterAtPosition(ls + blanks) == '\t') ++tabs;
    ++blanks;
  }
  int x = firstNonblankForLineConvert(r);
  // What counting each tab at full width gives beyond the real column: two spaces and a tab at
  // width 8 count 10 against column 8, so 2.
  int tabExcess = tabs * params_.tabWidth + (blanks - tabs) - x;
  int want;
  {
    ViewIndentText text(view_);
    IndentEngine engine(text, params_);
    // An exception from the engine leaves here before the undo batch opens and before an edit is
    // made.
    want = engine.getIndentForLine(r);
  }
  int d = want == -1 ? 0 : want - x;
  // The blanks in front of the pasted block belong to its first line alone, so the later lines
  // need them added. Pasted at column 4, with the second line at 2 and want 8, d and p are both 4:
  // the first line goes to 8, the second to 10.
  int p = k == 0 ? static_cast<int>(view_.getSelectionStartPos() - ls) - tabExcess : 0;
  view_.batchUndos();
  selStart_ = view_.getSelectionStartPos();
  selEnd_ = view_.getSelectionEndPos();
  shiftNonblankLines(r, r, d);
  shiftNonblankLines(r + 1, last, d + p);
  view_.setSelStartEnd(selStart_, selEnd_);
  view_.displayCaret();
  view_.unbatchUndos();
}

void IndentCommands::autoTemplateInsert(char16_t c) {
  if (c != u'{') {
    view_.displayCaret();
    return;
  }
  view_.batchUndos();
  int line = lineOf(view_.getSelectionStartPos());
  std::u16string t = view_.getTextForLineSansNL(line);
  std::size_t nb = t.find_first_not_of(u" \t");
  // A brace that begins its line is placed first, because the two new lines take their columns
  // from it.
  if (nb != std::u16string::npos && t[nb] == u'{') {
    indentLine(line);
    view_.setSel(view_.positionFromLine(line) + static_cast<long>(view_.getTextForLineSansNL(line).size()));
  }
  long q = view_.getSelectionStartPos();
  line = lineOf(q);
  view_.replaceCharactersInRange(HVRange{static_cast<unsigned>(q), 0}, u"\n\n}");
  long caret = view_.getSelectionStartPos();
  // With the caret at q + 3, behind the new brace, this selects from the start of the empty line
  // to the brace, so both new lines are indented.
  view_.setSelStartEnd(caret - 2, caret);
  indentSelection();
  // Indenting the brace line trimmed the spaces of the empty line above it, so that line is
  // indented again and the caret put behind its blanks.
  view_.setSel(view_.positionFromLine(line + 1));
  indentSelection();
  view_.setSel(view_.positionFromLine(line + 1) + static_cast<long>(view_.getTextForLineSansNL(line + 1).size()));
  view_.unbatchUndos();
  view_.displayCaret();
}
