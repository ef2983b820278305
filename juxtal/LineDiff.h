// LineDiff: the differences between two sequences of lines, found in the
// process, the way GNU diff finds them by default: common ends set aside,
// lines of the one side that never occur in the other (and runs of lines
// that occur too often) kept out of the search, a shortest edit script by
// the forward and backward search for the middle snake, and runs of changes
// slid together afterwards. Word marks use it so that a hunk's words need no
// process of their own and still come out as diff would give them.
#pragma once

#include <string_view>
#include <vector>

namespace juxtal {

// One hunk: `count0` lines from `line0` in the first sequence became
// `count1` lines from `line1` in the second (lines count from 0).
struct LineHunk {
  int line0 = 0, count0 = 0, line1 = 0, count1 = 0;
  bool operator==(const LineHunk&) const = default;
};

// The hunks in ascending order.
std::vector<LineHunk> diffLines(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b);

// The lines of a text, each without its newline (a last line without one counts).
std::vector<std::string_view> splitIntoLines(std::string_view text);

}  // namespace juxtal
