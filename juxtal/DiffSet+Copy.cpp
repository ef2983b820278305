// The context diff of the hunks the user selected, for the pasteboard.
#include <ctime>

#include "juxtal/ComparisonUI.h"
#include "juxtal/ComparisonWindow.h"
#include "juxtal/DiffController.h"
#include "juxtal/DiffSet.h"
#include "juxtal/JuxtalText.h"
#include "plinthar/HVFormat.h"

namespace juxtal {

namespace {

constexpr int kContext = 3;

std::string dateText(const std::optional<HVDate>& date) {
  if (!date) return "";
  const auto t = static_cast<std::time_t>(date->seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y", &tm);
  return buf;
}

// One line of a side, without its newline; nothing when it does not exist.
std::optional<std::string> lineOf(ComparisonWindow& window, int side, int line) {
  // Lines count from 1. The emptiness of the answer is what stops the search for context at either
  // end of a file.
  if (line < 1) return std::nullopt;
  std::optional<std::u16string> text = window.textForView(side, line, line);
  if (!text) return std::nullopt;
  std::string s = utf8FromText(*text);
  // An empty line becomes "", which is still a line, unlike the missing value for one that does
  // not exist.
  if (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

struct SideSpan {
  int first = 0;  // first line of the hunk on this side
  int count = 0;  // its lines on this side
};

}  // namespace

// Places every hunk on both sides first, then writes one block for each group of neighbouring
// hunks that starts with a selected one. With nothing selected the result is just the two file
// header lines.
std::string DiffSet::contextDiffOfSelection(ComparisonWindow& window) const {
  const std::size_t n = count();
  std::vector<SideSpan> left(n), right(n);
  int delta = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const DiffItem& d = *diffList_[i];
    left[i] = {d.lineNumberTrue(), d.numLines()};
    // Hunks store left line numbers only, so delta adds up how far the earlier hunks have shifted
    // the right side. Unselected hunks count too, as the line numbers refer to the whole files.
    right[i] = {d.lineNumberTrue() + delta, d.numAddLines};
    delta += d.rightDelta();
  }

  std::string out;
  out += HVFormat("*** %@\t%@\n", displayFileNameA(), dateText(fileTimeA()));
  out += HVFormat("--- %@\t%@\n", displayFileNameB(), dateText(fileTimeB()));

  std::size_t i = 0;
  while (i < n) {
    if (!window.isSelected(static_cast<int>(i))) {
      ++i;
      continue;
    }
    // The block runs on over hunks whose context would touch the previous one's.
    std::size_t last = i;
    while (last + 1 < n && left[last + 1].first <= left[last].first + left[last].count + 2 * kContext) ++last;

    // Only selected hunks decide whether a side's text is printed; unselected ones taken into the
    // block appear as plain context.
    bool anyNotAdd = false, anyNotDelete = false;
    for (std::size_t k = i; k <= last; ++k) {
      if (!window.isSelected(static_cast<int>(k))) continue;
      if (diffList_[k]->operation != kDiffAdd) anyNotAdd = true;
      if (diffList_[k]->operation != kDiffDelete) anyNotDelete = true;
    }
    out += "***************\n";
    for (int side = 0; side < 2; ++side) {
      const std::vector<SideSpan>& spans = side == 0 ? left : right;
      const char mark = side == 0 ? '*' : '-';
      int first = spans[i].first;
      int end = spans[last].first + spans[last].count;  // one past the block's last line
      int before = 0, after = 0;
      while (before < kContext && lineOf(window, side, first - before - 1)) ++before;
      while (after < kContext && lineOf(window, side, end + after)) ++after;
      const int from = first - before, to = end + after - 1;
      if (from == to)
        out += HVFormat("%c%c%c %d %c%c%c%c\n", mark, mark, mark, from, mark, mark, mark, mark);
      else
        out += HVFormat("%c%c%c %d,%d %c%c%c%c\n", mark, mark, mark, from, to, mark, mark, mark, mark);
      // A side on which no selected hunk has lines gets its range header only, as the context
      // format allows; the other side shows the shared lines.
      if (side == 0 ? !anyNotAdd : !anyNotDelete) continue;
      auto emit = [&](char prefix, int line) {
        if (std::optional<std::string> text = lineOf(window, side, line)) out += HVFormat("%c %@\n", prefix, *text);
      };
      for (int l = from; l < first; ++l) emit(' ', l);
      for (std::size_t k = i; k <= last; ++k) {
        const DiffItem& d = *diffList_[k];
        const bool selected = window.isSelected(static_cast<int>(k));
        const char prefix = !selected ? ' ' : d.operation == kDiffChange ? '!' : side == 0 ? '-' : '+';
        for (int l = spans[k].first; l < spans[k].first + spans[k].count; ++l) emit(prefix, l);
        // Lines up to the next hunk of the block are common to both files. After the last hunk
        // gapEnd equals end, so this loop does nothing and the trailing context follows below.
        const int gapEnd = k < last ? spans[k + 1].first : end;
        for (int l = spans[k].first + spans[k].count; l < gapEnd; ++l) emit(' ', l);
      }
      for (int l = end; l <= to; ++l) emit(' ', l);
    }
    // Continues after the whole block, so a selected hunk already joined to it is not written
    // twice.
    i = last + 1;
  }
  return out;
}

void DiffSet::copy(ComparisonWindow& window) const {
  const std::string text = contextDiffOfSelection(window);
  ComparisonUI* ui = controller_ ? controller_->ui() : nullptr;
  // The beep tells the user that the pasteboard did not take the text; without a UI the call has
  // no effect.
  if (!ui || !ui->putStringOnPasteboard(text)) {
    if (ui) ui->beep();
  }
}

}  // namespace juxtal
