// Word marks of a hunk: both sides are cut into tokens, one token a line,
// and diff tells which tokens changed.
#include <algorithm>
#include <cstring>
#include <unistd.h>

#include "juxtal/DiffItem.h"
#include "juxtal/DiffLineReader.h"
#include "juxtal/JuxtalText.h"
#include "juxtal/LineDiff.h"
#include "juxtal/ProgramRunner.h"
#include "juxtal/TemporaryFiles.h"

namespace juxtal {

namespace {

// A line holding only a period would end an ed-script block.
constexpr const char* kPeriodMarker = "___Juxtal___.";

bool isPunctuation(char c) {
  // strchr also finds the terminating zero of its list, so a zero character has to be ruled out
  // first.
  return c != '\0' && std::strchr(":.,(){}*/+-[]!@#$%^&\"';", c) != nullptr;
}

// The token file of a text in its 8-bit form, one token a line.
std::string tokenFile(const std::string& text) {
  std::string out;
  out.reserve(text.size() * 2);
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t') {
      const std::size_t start = i;
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
      // A run of blanks is one token and keeps its exact text, so a change in spacing counts as a
      // difference.
      out.append(text, start, i - start);
    } else if (c == '\n') {
      // Nothing is appended for a newline, so the shared push_back below leaves an empty line as
      // its token.
      ++i;
    } else if (isPunctuation(c)) {
      if (c == '.')
        out += kPeriodMarker;
      else
        out.push_back(c);
      ++i;
    } else {
      const std::size_t start = i;
      while (i < text.size() && text[i] != ' ' && text[i] != '\t' && text[i] != '\n' && !isPunctuation(text[i])) ++i;
      out.append(text, start, i - start);
    }
    out.push_back('\n');
  }
  return out;
}

// Character positions in the hunk's text of the start of each token line.
std::vector<int> tokenPositions(const std::string& tokens) {
  // Holds one entry more than there are tokens, the last being the end of the text. "a b." gives
  // the tokens "a", " ", "b" and the period marker, and the positions 0, 1, 2, 3, 4.
  std::vector<int> starts;
  starts.push_back(0);
  int pos = 0;
  std::size_t i = 0;
  while (i < tokens.size()) {
    const std::size_t nl = tokens.find('\n', i);
    const std::size_t end = nl == std::string::npos ? tokens.size() : nl;
    const std::string_view line(tokens.data() + i, end - i);
    // An empty line stands for a newline and the marker for a period, each one character in the
    // text. Other text cannot produce the marker, because a period is always cut off as a token of
    // its own.
    pos += line.empty() || line == kPeriodMarker ? 1 : static_cast<int>(line.size());
    starts.push_back(pos);
    i = end + 1;
  }
  return starts;
}

// Lines count from 1. A line past the last token answers the end of the text, which closes a mark
// that reaches the last token.
int positionOfLine(const std::vector<int>& starts, int line) {
  if (line < 1) return 0;
  const auto index = static_cast<std::size_t>(line - 1);
  return index < starts.size() ? starts[index] : starts.back();
}

}  // namespace

void DiffItem::initMiniDiff(const std::u16string& left, const std::u16string& right) {
  boldList1.clear();
  boldList2.clear();
  // Stays false on the early returns below, which tells an uncomputed result from a computed one
  // with no marks.
  boldsKnown = false;
  if (left.empty() || right.empty()) return;
  std::string left8, right8;
  if (!eightBitForm(left, left8) || !eightBitForm(right, right8)) return;
  const std::string leftTokens = tokenFile(left8), rightTokens = tokenFile(right8);
  const std::vector<int> lpos = tokenPositions(leftTokens), rpos = tokenPositions(rightTokens);
  for (const LineHunk& h : diffLines(splitIntoLines(leftTokens), splitIntoLines(rightTokens))) {
    if (h.count0 > 0) {
      boldList1.push_back(positionOfLine(lpos, h.line0 + 1));
      boldList1.push_back(positionOfLine(lpos, h.line0 + 1 + h.count0));
    }
    if (h.count1 > 0) {
      boldList2.push_back(positionOfLine(rpos, h.line1 + 1));
      boldList2.push_back(positionOfLine(rpos, h.line1 + 1 + h.count1));
    }
  }
  boldsKnown = true;
}

void DiffItem::initMiniDiff(const std::u16string& left, const std::u16string& right, const std::string& diffProgram,
                            ProgramRunner& runner, const std::string& temporaryDirectory) {
  boldList1.clear();
  boldList2.clear();
  boldsKnown = false;
  if (left.empty() || right.empty()) return;
  std::string left8, right8;
  if (!eightBitForm(left, left8) || !eightBitForm(right, right8)) return;
  const std::string leftTokens = tokenFile(left8), rightTokens = tokenFile(right8);

  if (temporaryDirectory.empty()) return;
  const std::optional<std::string> leftFile = writeTemporaryFile("Juxtal", leftTokens);
  const std::optional<std::string> rightFile = writeTemporaryFile("Juxtal", rightTokens);
  if (leftFile && rightFile) {
    const ProgramResult run = runner.run({diffProgram, "-e", *leftFile, *rightFile}, ProgramOptions{true, {"LC_ALL=C"}});
    std::vector<std::unique_ptr<DiffItem>> hunks;
    DiffParseError error;
    // diff exits with 0 for no differences and 1 for some; a higher status means trouble.
    if (run.launched && run.status >= 0 && run.status <= 1) {
      DiffLineReader in(run.output);
      while (auto h = initFromDiffStream(in, &error)) hunks.push_back(std::move(h));
    }
    // A line the parser rejected discards the hunks read before it too, so a partial list is never
    // shown as complete.
    if (run.launched && run.status >= 0 && run.status <= 1 && error.text.empty()) {
      boldsKnown = true;
      // An ed script runs from the last hunk to the first, but the shift s below needs them in
      // ascending order.
      std::reverse(hunks.begin(), hunks.end());
      const std::vector<int> lpos = tokenPositions(leftTokens), rpos = tokenPositions(rightTokens);
      int s = 0;
      for (const auto& h : hunks) {
        const int line = h->lineNumberTrue();
        if (h->operation != kDiffAdd) {
          boldList1.push_back(positionOfLine(lpos, line));
          boldList1.push_back(positionOfLine(lpos, line + h->numLines()));
        }
        if (h->operation != kDiffDelete) {
          boldList2.push_back(positionOfLine(rpos, line + s));
          boldList2.push_back(positionOfLine(rpos, line + h->numAddLines + s));
        }
        s += h->rightDelta();
      }
    }
  }
  // Each file that was created is removed, also when the other could not be written or the run
  // failed.
  if (leftFile) ::unlink(leftFile->c_str());
  if (rightFile) ::unlink(rightFile->c_str());
}

}  // namespace juxtal
