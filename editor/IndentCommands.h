// IndentCommands: the edits that apply the indentation engine's columns to
// a text view: set one line's indentation, indent the selected lines, shift
// lines by a level, re-indent a pasted block relative to its first line and
// expand a typed "{" into a brace pair. Indentation is written with spaces;
// columns are tab-expanded. Every command that changes several lines is one
// undo step and keeps the selection on the same text.
#pragma once

#include <string>

#include "editor/GenericText.h"
#include "editor/IndentEngine.h"

// Where a position goes when the characters start..end-1 are replaced by
// newLength characters (a selection end at the start of a replaced range
// stays there; inside the range it collapses to its start).
long transformPosition(long position, long start, long end, long newLength, bool isSelectionStart);

class IndentCommands {
 public:
  explicit IndentCommands(GenericText& view);

  // Re-read the parameters from the user defaults.
  void setIndentParameters() { params_ = IndentParameters::fromDefaults(); }
  void setParameters(const IndentParameters& p) { params_ = p; }
  const IndentParameters& parameters() const { return params_; }

  int columnForPositionConvertingTabs(long position) const;
  static int firstNonblankForText(const std::u16string& text, bool convertTabs, int tabWidth);
  int firstNonblankForLineConvert(int line) const;
  int firstNonblankForLine(int line) const;

  // Sets the line's leading blanks to column spaces (-1: nothing); trims
  // the spaces at the end of the line above first.
  void indentLine(int line, int column);
  // The engine's column for the line; a failure leaves the line alone.
  void indentLine(int line);
  void indentSelection();
  // Indents the selection when the caret lies within its line's leading
  // blanks; false (and nothing changed) otherwise.
  bool indentAtBeginningOfLine();
  void shiftSelection(bool right);
  void shiftNonblankLines(int first, int last, int delta);
  int referenceLineNumberForReindentation() const;
  void reindentSelectionRelativeToFirstLine();
  // Called just after c was typed; expands "{" into a brace pair.
  void autoTemplateInsert(char16_t c);

  // The line count above which indenting the selection says so.
  static constexpr int kAnnounceLines = 200;

 private:
  void replace(long start, long end, const std::u16string& text);
  // Re-indents the lines, written back as one replacement.
  void reindentLines(int first, int last);
  // Lines of positions; the end of a text ending in a newline is on the
  // empty line after it.
  int lineOf(long position) const;
  void lineRange(int* first, int* last) const;

  GenericText& view_;
  IndentParameters params_;
  // The selection, moved through every replacement made here.
  long selStart_ = 0, selEnd_ = 0;
};
