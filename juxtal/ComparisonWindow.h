// ComparisonWindow: what a DiffSet asks of the file comparison window that
// shows it: where lines lie in its views, the text of lines, which hunks the
// user selected. The window passes itself in; tests pass a fake.
#pragma once

#include <optional>
#include <string>

namespace juxtal {

class ComparisonWindow {
 public:
  struct Span {
    double top = 0;
    double bottom = 0;
  };
  virtual ~ComparisonWindow() = default;
  // The top and bottom coordinates of two line spans: one in the left view
  // and one in the right view.
  virtual void rangeForLine(int line, int delta, int otherLine, int otherDelta, Span& first, Span& second) = 0;
  // The same in the merge view, with fudges; only the first span is asked for.
  virtual void rangeForLineInMergeView(int line, int delta, int otherLine, int otherDelta, double upFudge,
                                       double downFudge, Span& first) = 0;
  // The text of lines [firstLine, lastLine] of side 0 (left) or 1 (right);
  // nothing when firstLine is after lastLine or outside the text.
  virtual std::optional<std::u16string> textForView(int side, int firstLine, int lastLine) = 0;
  virtual bool isSelected(int hunkIndex) = 0;
};

}  // namespace juxtal
