// DiffItem: one hunk of a comparison: where it stands in the left file, how
// many lines each side has, the merge choice and the word marks. Made by the
// ed-script and diff3 parsers; kept in order by DiffSet.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "plinthar/HVGeometry.h"

namespace juxtal {

class DiffLineReader;

enum DiffOperation : int { kDiffChange = 0, kDiffDelete = 1, kDiffAdd = 2 };
enum MergeState : int {
  kMergeLeft = 1,
  kMergeRight = 2,
  kMergeBothLeftFirst = 4,
  kMergeBothRightFirst = 6,
  kMergeNeither = 8,
};

const char* operationName(int operation);
const char* mergeStateName(int state);

// What a parser met that is not a hunk: the offending line.
struct DiffParseError {
  std::string text;
};

class DiffItem {
 public:
  int lineNumber = 0;
  int numLinesHeader = 0;  // the header's count of left lines
  int numAddLines = 0;
  int operation = kDiffChange;
  int mergeState = kMergeRight;
  int initialMergeState = kMergeRight;
  bool conflict = false;
  HVRect displayRectLeft, displayRectRight, displayRectMerge;
  int mergeStartDelta = 0;
  int mergeEndDelta = 0;
  std::vector<int> boldList1, boldList2;
  // The word lists were found; otherwise the hunk is marked as a whole.
  bool boldsKnown = false;
  std::optional<std::u16string> leftStream, riteStream;

  // The next hunk of an ed script ("diff -e"), or nothing at the end. A line
  // that is not an ed command is reported in *error (nothing answered).
  static std::unique_ptr<DiffItem> initFromDiffStream(DiffLineReader& in, DiffParseError* error);
  // The next shown hunk of diff3's normal output (files: ancestor, left,
  // right), or nothing at the end. Raises an internal-consistency exception
  // on output it cannot read.
  static std::unique_ptr<DiffItem> initFromDiff3Stream(DiffLineReader& in);

  int lineNumberTrue() const { return operation == kDiffAdd ? lineNumber + 1 : lineNumber; }
  int numLines() const { return operation == kDiffAdd ? 0 : numLinesHeader; }
  int rightDelta() const;
  int leftDelta() const { return -rightDelta(); }
  int numMergeLines() const;
  int maxLines() const { return numLinesHeader > numAddLines ? numLinesHeader : numAddLines; }

  void setMergeState(int state) { mergeState = state; }
  // The choice differs from the one made when the hunk was read.
  bool conflictInMergeChoice() const { return mergeState != initialMergeState; }
  // The text the hunk puts into the merged file for its current choice.
  std::u16string mergeStream() const;

  HVRect rectForSide(int side) const;
  double startCoordinate(int side) const { return rectForSide(side).origin.y; }
  double endCoordinate(int side) const { return HVMaxY(rectForSide(side)); }
  double verticalSpan(int side) const { return rectForSide(side).size.height; }

  // Word marks between the hunk's left and right text: both are cut into
  // one token a line and the token lines compared as diff compares lines.
  void initMiniDiff(const std::u16string& left, const std::u16string& right);
  // The same through a diff program run on two token files (what the word
  // marks are checked against).
  void initMiniDiff(const std::u16string& left, const std::u16string& right, const std::string& diffProgram,
                    class ProgramRunner& runner, const std::string& temporaryDirectory);

  std::string description() const;
};

}  // namespace juxtal
