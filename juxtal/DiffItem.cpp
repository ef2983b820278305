/*
 * Turns the output of "diff -e" and diff3 into hunks and works out what each puts into the merged
 * file. Each parser call consumes one shown hunk from the reader, so a caller loops on the same
 * reader until it gets null. Ed hunks arrive in script order, last in the file first, while diff3
 * hunks arrive from the top. The parsers record positions and counts only: leftStream and
 * riteStream must be filled in before mergeStream has text to answer.
 */
#include "juxtal/DiffItem.h"

#include <cctype>

#include "juxtal/DiffLineReader.h"
#include "juxtal/JuxtalErrors.h"
#include "plinthar/HVFormat.h"

namespace juxtal {

const char* operationName(int operation) {
  switch (operation) {
    case kDiffChange: return "change";
    case kDiffDelete: return "delete";
    case kDiffAdd: return "add";
    default: return "unknown-op";
  }
}

const char* mergeStateName(int state) {
  switch (state) {
    case kMergeLeft: return "left";
    case kMergeRight: return "right";
    case kMergeBothLeftFirst: return "bothLeftFirst";
    case kMergeBothRightFirst: return "bothRightFirst";
    case kMergeNeither: return "neither";
    default: return "unknown-merge-state";
  }
}

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads the digits at *pos; answers their value.
int readNumber(std::string_view line, std::size_t& pos) {
  long v = 0;
  while (pos < line.size() && isDigit(line[pos])) {
    // Further digits are passed over but no longer added, so the value stays at or below 999999999
    // and fits an int.
    if (v < 100000000) v = v * 10 + (line[pos] - '0');
    ++pos;
  }
  return static_cast<int>(v);
}

std::string_view chomp(std::string_view line) {
  if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
  return line;
}

}  // namespace

// How many lines longer the right side becomes through this hunk: a change of 3 lines into 5 gives
// 2. An add is a case of its own because its header count is 1 although it has no left lines.
int DiffItem::rightDelta() const {
  switch (operation) {
    case kDiffDelete: return -numLinesHeader;
    case kDiffAdd: return numAddLines;
    default: return numAddLines - numLinesHeader;
  }
}

int DiffItem::numMergeLines() const {
  switch (mergeState) {
    // numLines() and not the header count, so that choosing the left side of an add gives 0 lines.
    case kMergeLeft: return numLines();
    case kMergeRight: return numAddLines;
    case kMergeBothLeftFirst:
    case kMergeBothRightFirst: return numLines() + numAddLines;
    default: return 0;
  }
}

std::unique_ptr<DiffItem> DiffItem::initFromDiffStream(DiffLineReader& in, DiffParseError* error) {
  std::string_view line;
  for (;;) {
    if (!in.next(line)) return nullptr;
    if (line.empty() || !isDigit(line[0])) {
      // Null is also the answer at the end of the output, so the error text is what tells the two
      // apart.
      if (error) error->text = std::string(chomp(line));
      return nullptr;
    }
    auto item = std::make_unique<DiffItem>();
    std::size_t pos = 0;
    item->lineNumber = readNumber(line, pos);
    // A header with a single number covers one line; "3,5c" has a range and gives 5 - 3 + 1 = 3.
    item->numLinesHeader = 1;
    if (pos < line.size() && line[pos] == ',') {
      ++pos;
      const int last = readNumber(line, pos);
      item->numLinesHeader = last - item->lineNumber + 1;
    }
    const char op = pos < line.size() ? line[pos] : '\0';
    if (op == 'a') {
      item->operation = kDiffAdd;
    } else if (op == 'd') {
      item->operation = kDiffDelete;
    } else if (op == 'c') {
      item->operation = kDiffChange;
    } else {
      continue;  // not a hunk command: read on
    }
    item->mergeState = item->initialMergeState = kMergeRight;
    // A delete has no text block. Reading on would count the following hunks as added lines.
    if (item->operation == kDiffDelete) return item;

    // The text block ends at a line that is exactly ".". A right line that
    // is itself "." comes as "..", then ".", "s/.//" and, when more lines
    // follow, "a" and the rest of the block: all one hunk.
    for (;;) {
      // For the right lines "x", "." and "y" the script has "x", "..", ".", "s/.//", "a", "y",
      // ".". The first pass counts 2, the second 1, and the hunk has its 3 lines.
      bool ended = false;
      while (in.next(line)) {
        if (line == ".\n" || line == ".") {
          ended = true;
          break;
        }
        ++item->numAddLines;
      }
      if (!ended) break;
      std::string_view follow;
      if (!in.next(follow)) break;
      if (chomp(follow) != "s/.//") {
        // This line is the header of the next hunk, so it goes back for the next call. Only one
        // line is ever held beyond the block.
        in.unread(follow);
        break;
      }
      if (!in.next(follow)) break;
      if (chomp(follow) != "a") {
        in.unread(follow);
        break;
      }
    }
    return item;
  }
}

namespace {

struct Diff3Section {
  int digit = 0;
  int start = 0;
  int count = 0;
  bool add = false;
  int newlines = 0;
};

// Reads one section of a diff3 hunk: skips to a header of file 2 or 3 (the
// ancestor's section is passed over), then its lines.
Diff3Section readSection(DiffLineReader& in) {
  std::string_view line;
  for (;;) {
    if (!in.next(line)) throw internalInconsistency("couldn't find character");
    // The next hunk has begun before the section was found. Stopping here keeps its sections from
    // being taken for this one's.
    if (line.rfind("====", 0) == 0) throw internalInconsistency("couldn't find character");
    if (line.size() >= 2 && (line[0] == '2' || line[0] == '3') && line[1] == ':') break;
  }
  Diff3Section s;
  s.digit = line[0] - '0';
  std::size_t pos = 2;
  s.start = readNumber(line, pos);
  s.count = 1;
  if (pos < line.size() && line[pos] == ',') {
    ++pos;
    s.count = readNumber(line, pos) - s.start + 1;
  }
  const char op = pos < line.size() ? line[pos] : '\0';
  s.add = op == 'a';
  // An add header such as "2:5a" is followed by no text, since this file has nothing at that
  // place.
  if (s.add) return s;
  // The header's count decides how many lines to read, and each must carry the two-space indent
  // diff3 puts before file text.
  for (int k = 0; k < s.count; ++k) {
    if (!in.next(line)) throw internalInconsistency("got a line that didn't start with '  '");
    if (line.size() < 2 || line[0] != ' ' || line[1] != ' ') throw internalInconsistency("got a line that didn't start with '  '");
    for (char c : line.substr(2))
      if (c == '\n') ++s.newlines;
  }
  return s;
}

}  // namespace

std::unique_ptr<DiffItem> DiffItem::initFromDiff3Stream(DiffLineReader& in) {
  std::string_view line;
  for (;;) {
    bool found = false;
    while (in.next(line)) {
      // File text is indented, so a text line that itself begins with "====" is not mistaken for a
      // hunk.
      if (line.rfind("====", 0) == 0) {
        found = true;
        break;
      }
    }
    if (!found) return nullptr;
    auto item = std::make_unique<DiffItem>();
    const char which = line.size() > 4 ? line[4] : '\n';
    if (which == '1') continue;  // both sides made the same change
    // The digit names the one file that differs from the other two: 2 means only the left changed,
    // 3 only the right, and that side's change is taken. Without a digit all three differ; the
    // right side is preselected and the hunk flagged as a conflict.
    if (which == '2') {
      item->mergeState = kMergeLeft;
    } else if (which == '3') {
      item->mergeState = kMergeRight;
    } else {
      item->mergeState = kMergeRight;
      item->conflict = true;
    }
    item->initialMergeState = item->mergeState;

    // GNU prints the sections in an order of its own ("====2" as 1, 3, 2):
    // each is known by its digit.
    Diff3Section first = readSection(in);
    Diff3Section second = readSection(in);
    if (first.digit == second.digit) throw internalInconsistency("couldn't find character");
    // From here on the order of reading no longer matters. The digits are known to be one 2 and
    // one 3, because readSection accepts no others and equal ones were refused above.
    const Diff3Section& left = first.digit == 2 ? first : second;
    const Diff3Section& right = first.digit == 3 ? first : second;
    if (left.add && right.add) throw internalInconsistency("didn't know what to do with add/add");
    item->lineNumber = left.start;
    if (!left.add && !right.add) {
      item->operation = kDiffChange;
      item->numLinesHeader = left.count;
      item->numAddLines = right.newlines;
    } else if (!left.add) {
      item->operation = kDiffDelete;
      item->numLinesHeader = left.count;
      item->numAddLines = 0;
    } else {
      item->operation = kDiffAdd;
      // The same header count an added hunk gets from the ed parser; numLines() still answers 0
      // for it.
      item->numLinesHeader = 1;
      item->numAddLines = right.newlines;
    }
    return item;
  }
}

std::u16string DiffItem::mergeStream() const {
  // A side whose text has not been set counts as empty.
  const std::u16string l = leftStream.value_or(u""), r = riteStream.value_or(u"");
  switch (mergeState) {
    case kMergeLeft: return l;
    case kMergeRight: return r;
    case kMergeBothLeftFirst: return l + r;
    case kMergeBothRightFirst: return r + l;
    default: return u"";
  }
}

HVRect DiffItem::rectForSide(int side) const {
  switch (side) {
    case 0: return displayRectLeft;
    case 1: return displayRectRight;
    case 2: return displayRectMerge;
    default: return HVRect();
  }
}

std::string DiffItem::description() const {
  return HVFormat("line: %d, delta: %d, numAddLines: %d, op: %@, state: %@ (editStartDelta=%d, editEndDelta=%d)",
                  lineNumber, numLines(), numAddLines, operationName(operation), mergeStateName(mergeState),
                  mergeStartDelta, mergeEndDelta);
}

}  // namespace juxtal
