// Difference regions behind the panes' text, word marks, the selection of
// differences, stepping between them, line ranges and find.
#include <algorithm>
#include <cstdio>

#include "dps/HVGraphicsContext.h"
#include "juxtal/FileSet.h"
#include "juxtal/ui/DiffAppController.h"
#include "juxtal/ui/FileDiffController.h"
#include "juxtal/ui/GlueView.h"
#include "juxtal/ui/MyText.h"
#include "panelor/HVApplication.h"
#include "panelor/text/HVTextAttributes.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVString.h"

namespace juxtal::ui {

namespace {
constexpr double kShadingGray = 0.833;
}

// Binary search that relies on the regions' bottoms growing with their index. It stops when lo and
// hi are adjacent, then steps back one, so the caller may get a region lying wholly above rect but
// does not miss a visible one. With 8 differences of which 0 to 4 end above rect, m goes 4, 6, 5,
// 4 and the result is 3.
int FileDiffController::firstDiffToConsider(const HVRect& rect, int side) const {
  const int count = diffCount();
  if (count < 2) return 0;
  int lo = 0, hi = count, m = count / 2;
  while (lo != m) {
    const HVRect r = diffAt(m).rectForSide(side);
    if (HVMaxY(r) < rect.origin.y)
      lo = m;
    else
      hi = m;
    m = (lo + hi) / 2;
  }
  return m < 1 ? 0 : m - 1;
}

void FileDiffController::highlight(const HVRect& rect, MyText& text) {
  const int side = sideFromTxt(&text);
  if (side < 0 || !diffSet_) return;
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  for (int i = firstDiffToConsider(rect, side); i < diffCount(); ++i) {
    const DiffItem& d = diffAt(i);
    const HVRect r = d.rectForSide(side);
    // Regions are in vertical order, so the first one starting below the dirty rect ends the scan.
    if (r.origin.y > HVMaxY(rect)) break;
    HVRect I = HVIntersectionRect(r, rect);
    // Drops the regions above rect that the search may hand over, and empty ones, before the
    // widening below could give them a visible width.
    if (I.size.width <= 0 || I.size.height <= 0) continue;
    I.origin.x -= 2.0;
    I.size.width += 10.0;
    ctx.setFillColor(HVColor::colorWithCalibratedWhite(kShadingGray));
    ctx.rectFill(I);
    if (showOutlineForDiff(i)) {
      ctx.setFillColor(d.conflictInMergeChoice() ? HVColor::colorWithCalibratedRed(1, 0, 0) : HVColor::blackColor());
      // An edge line is drawn only where the clipped rect still ends at the region's own edge.
      // Otherwise a partial redraw would leave lines across the middle of a tall region.
      if (r.origin.y == I.origin.y) ctx.rectFill({{I.origin.x, I.origin.y}, {I.size.width, 1}});
      if (HVMaxY(r) == HVMaxY(I)) ctx.rectFill({{I.origin.x, HVMaxY(I) - 1}, {I.size.width, 1}});
    }
  }
}

// The mark is a foreground colour, not a bold face. end is cut to the text length, and a range
// that is empty after that is ignored, so callers may pass positions past the end of the text.
void FileDiffController::setBoldForText(int side, std::size_t start, std::size_t end) {
  MyTextStorage& s = *storages_[static_cast<std::size_t>(side)];
  end = std::min<std::size_t>(end, s.length());
  if (start >= end) return;
  const HVColor c = app_ ? app_->preferredColorForHighlighting() : HVColor::blueColor();
  s.addAttribute(HVForegroundColorAttributeName, c,
                 {static_cast<unsigned>(start), static_cast<unsigned>(end - start)});
}

// Marks the changed words in the left, right and merge panes. With the preference off it returns
// without touching the text, so marks made earlier stay.
void FileDiffController::computeBolds() {
  if (!diffSet_ || !app_ || !app_->showMiniDiffs()) return;
  // Switched on after the comparison was made: find the words now.
  if (!diffSet_->miniDiffsComputed() && !hasKey(diffSet_->fileSet(), keys::kNoMiniDiffs))
    diffSet_->initMiniDiff(diffSet_->initFileNameA(), diffSet_->initFileNameB());
  // The three storages stay in editing mode until the endEditing loop after the differences, so a
  // return added in between would leave them open.
  for (auto& s : storages_) s->beginEditing();
  auto mark = [&](int side, std::size_t base, std::size_t end, const DiffItem& d, bool left) {
    const std::vector<int>& list = left ? d.boldList1 : d.boldList2;
    // Without known word positions the whole range is marked.
    if (!d.boldsKnown) {
      setBoldForText(side, base, end);
      return;
    }
    // The list holds start and end offsets in pairs, relative to base: {3, 7, 10, 12} with base
    // 100 marks 103 to 107 and 110 to 112. An unpaired last entry is skipped.
    for (std::size_t k = 0; k + 1 < list.size(); k += 2)
      setBoldForText(side, base + static_cast<std::size_t>(list[k]), base + static_cast<std::size_t>(list[k + 1]));
  };
  int dR = 0;
  for (int i = 0; i < diffCount(); ++i) {
    DiffItem& d = diffAt(i);
    const int line = d.lineNumberTrue();
    const std::size_t l0 = storages_[0]->characterPositionFromLine(line);
    const std::size_t l1 = storages_[0]->characterPositionFromLine(line + d.numLines());
    const std::size_t r0 = storages_[1]->characterPositionFromLine(line + dR);
    const std::size_t r1 = storages_[1]->characterPositionFromLine(line + dR + d.numAddLines);
    if (d.numLines() > 0) mark(0, l0, l1, d, true);
    if (d.numAddLines > 0) mark(1, r0, r1, d, false);
    // The merge pane holds the chosen side's lines: both sides' marks where
    // each of them stands within the region.
    const int mline = diffSet_->computeMergeLineNumberFor(d);
    const std::size_t m0 = storages_[2]->characterPositionFromLine(mline);
    const std::size_t m1 = storages_[2]->characterPositionFromLine(mline + d.numMergeLines() + d.mergeEndDelta);
    const std::size_t lenL = l1 - l0, lenR = r1 - r0;
    switch (d.mergeState) {
      case kMergeLeft: if (lenL) mark(2, m0, std::min(m1, m0 + lenL), d, true); break;
      case kMergeRight: if (lenR) mark(2, m0, std::min(m1, m0 + lenR), d, false); break;
      // The second side's text starts where the first side's ends. With m0 at 200, 40 characters
      // from the left and 25 from the right, the left marks count from 200 and the right ones from
      // 240.
      case kMergeBothLeftFirst:
        if (lenL) mark(2, m0, m0 + lenL, d, true);
        if (lenR) mark(2, m0 + lenL, std::min(m1, m0 + lenL + lenR), d, false);
        break;
      case kMergeBothRightFirst:
        if (lenR) mark(2, m0, m0 + lenR, d, false);
        if (lenL) mark(2, m0 + lenR, std::min(m1, m0 + lenR + lenL), d, true);
        break;
      default: break;
    }
    dR += d.rightDelta();
  }
  for (auto& s : storages_) s->endEditing();
  // This moves the keyboard focus, on which jumpToSelection, findText and the other pane commands
  // depend to choose their pane.
  if (diffWindow_) diffWindow_->makeFirstResponder(myDiffResponder_.get());
}

void FileDiffController::computeBoldsDisplay() {
  computeBolds();
  notifyScrollAction(globalScroller_.get());
  for (auto& t : texts_) t->setNeedsDisplay(true);
}

// With extend the call toggles n; without it the list is emptied first, so n is always added.
// Removing the current difference makes the lowest one left current: from 2, 5 and 7 with 5
// current, toggling 5 leaves 2 and 7 with 2 current. Removing the last one sets the current number
// to -1.
void FileDiffController::notifySelectDiffNumber(int n, bool extend, bool scroll) {
  if (!extend) selectedDiffs_.clear();
  auto it = std::find(selectedDiffs_.begin(), selectedDiffs_.end(), n);
  if (it == selectedDiffs_.end()) {
    selectedDiffs_.push_back(n);
    moveToDiffPosition(n, scroll);
    return;
  }
  selectedDiffs_.erase(it);
  if (selectedDiffs_.empty())
    currentDiffNumber_ = -1;
  else if (n == currentDiffNumber_)
    currentDiffNumber_ = *std::min_element(selectedDiffs_.begin(), selectedDiffs_.end());
  moveToDiffPosition(currentDiffNumber_, scroll);
}

// A call with scroll set repositions even when n is already current, which scrollToCurrentDiff
// relies on. The redraw below is unconditional because the selected set can change while the
// current number does not.
void FileDiffController::moveToDiffPosition(int n, bool scroll) {
  if (n != currentDiffNumber_ || scroll) {
    currentDiffNumber_ = n;
    if (scroll && n >= 0 && n < diffCount()) {
      const double room = totalScrollSize_ - viewHeight_;
      // Aims to put the start of the difference a third of the way down the view, as a fraction of
      // the scrollable distance. With a total of 1300, a view height of 300 and a target of 600
      // this is (600 - 100) / 1000 = 0.5. Content that fits the view gives 0.
      double v = room > 0 ? (getTargetPositionFromLeft(diffAt(n).startCoordinate(0)) - viewHeight_ / 3) / room : 0;
      v = std::clamp(v, 0.0, 1.0);
      globalScroller_->setDoubleValue(v);
      notifyScroll(v);
    }
  }
  for (auto& t : texts_) t->setNeedsDisplay(true);
  updateGlueView();
  glueView_->setNeedsDisplay(true);
}

// Searches after the current difference without wrapping round. The mask is tested against
// initialMergeState, so a later change to mergeState does not alter which differences are found; c
// also accepts conflicts. With nothing selected, -1 makes the search start at 0.
void FileDiffController::nextState(unsigned mask, bool c) {
  for (int i = currentDiffNumber_ + 1; i < diffCount(); ++i) {
    const DiffItem& d = diffAt(i);
    if ((static_cast<unsigned>(d.initialMergeState) & mask) || (c && d.conflictInMergeChoice())) {
      notifySelectDiffNumber(i, false, true);
      return;
    }
  }
  HVBeep();
}

void FileDiffController::prevState(unsigned mask, bool c) {
  for (int i = currentDiffNumber_ - 1; i >= 0 && currentDiffNumber_ >= 0; --i) {
    const DiffItem& d = diffAt(i);
    if ((static_cast<unsigned>(d.initialMergeState) & mask) || (c && d.conflictInMergeChoice())) {
      notifySelectDiffNumber(i, false, true);
      return;
    }
  }
  HVBeep();
}

void FileDiffController::selectAll(HVObject*) {
  selectedDiffs_.clear();
  // Filled directly, as notifySelectDiffNumber would toggle and move the current difference for
  // each entry.
  for (int i = 0; i < diffCount(); ++i) selectedDiffs_.push_back(i);
  moveToDiffPosition(diffCount() > 0 ? 0 : -1, false);
}

void FileDiffController::scrollToCurrentDiff() {
  if (currentDiffNumber_ < 0) {
    HVBeep();
    return;
  }
  moveToDiffPosition(currentDiffNumber_, true);
}

namespace {
// Null when the focus is outside the three panes; some callers then beep, others fall back to the
// left pane.
MyText* firstResponderPane(HVWindow* w, const std::array<HVRef<MyText>, 3>& texts) {
  if (!w) return nullptr;
  for (const auto& t : texts)
    if (w->firstResponder() == t.get()) return t.get();
  return nullptr;
}
}  // namespace

void FileDiffController::jumpToSelection(HVObject*) {
  MyText* t = firstResponderPane(diffWindow_.get(), texts_);
  if (!t) {
    HVBeep();
    return;
  }
  t->scrollRangeToVisible(t->selectedRange());
  positionBasedOnText(t);
}

std::string FileDiffController::enterFindSelection() {
  MyText* t = firstResponderPane(diffWindow_.get(), texts_);
  if (!t) t = texts_[0].get();
  const HVRange r = t->selectedRange();
  if (r.length == 0) {
    HVBeep();
    return "";
  }
  // The selection counts UTF-16 units, so the text is cut before it is converted to UTF-8.
  return HVUTF8FromUTF16(t->string().substr(r.location, r.length));
}

bool FileDiffController::findText(const std::string& text, bool ignoreCase, bool wrap, bool backwards) {
  MyText* t = firstResponderPane(diffWindow_.get(), texts_);
  if (!t) t = texts_[0].get();
  if (!t->findText(HVUTF16FromUTF8(text), ignoreCase, backwards, wrap)) return false;
  positionBasedOnText(t);
  return true;
}

std::string FileDiffController::computeLineRange() const {
  MyText* t = firstResponderPane(diffWindow_.get(), texts_);
  if (!t) return HVFormat("%d", storages_[0]->lineFromCharacterPosition(0));
  MyTextStorage& s = *storages_[static_cast<std::size_t>(sideFromTxt(t))];
  const HVRange r = t->selectedRange();
  if (r.location == HVNotFound) return "0:0";
  const int a = s.lineFromCharacterPosition(r.location);
  const int b = s.lineFromCharacterPosition(r.length ? HVMaxRange(r) - 1 : r.location);
  return a == b ? HVFormat("%d", a) : HVFormat("%d:%d", a, b);
}

bool FileDiffController::selectRange(bool lines, const std::string& text) {
  try {
    int first = 0, second = 0;
    std::string cleaned = text;
    // Lets sscanf read the "3:7" form that computeLineRange produces.
    for (char& c : cleaned)
      if (c == ':' || c == '\n') c = ' ';
    const int got = std::sscanf(cleaned.c_str(), "%d %d", &first, &second);
    if (got < 1) return false;
    if (got < 2) second = first;
    if (second < first) return false;
    if (!lines) {
      // Differences are numbered from 1 here and from 0 inside. "2:4" selects 1, 2 and 3; each
      // extending call makes its own difference current, hence the move back to 1 afterwards.
      if (first < 1 || second > diffCount()) return false;
      notifySelectDiffNumber(first - 1, false, true);
      for (int i = first; i < second; ++i) notifySelectDiffNumber(i, true, false);
      // The first of the range is the current one.
      moveToDiffPosition(first - 1, false);
      return true;
    }
    MyText* t = firstResponderPane(diffWindow_.get(), texts_);
    if (!t) t = texts_[0].get();
    MyTextStorage& s = *storages_[static_cast<std::size_t>(sideFromTxt(t))];
    const std::size_t from = s.characterPositionFromLine(first), to = s.characterPositionFromLine(second + 1);
    const HVRange r{static_cast<unsigned>(from), static_cast<unsigned>(to > from ? to - from : 0)};
    t->setSelectedRange(r);
    t->scrollRangeToVisible(r);
    if (diffWindow_) diffWindow_->makeFirstResponder(t);
    positionBasedOnText(t);
    return true;
  } catch (...) {
    return false;
  }
}

// --- Centre strip ---------------------------------------------------------------

bool FileDiffController::arrowsShown() const { return !app_ || app_->arrowDiffsPreference(); }
bool FileDiffController::numbersShown() const { return !app_ || app_->numberDiffsPreference(); }

void FileDiffController::updateGlueView() {
  if (!glueView_) return;
  glueView_->clear();
  const double topL = paneTop(0), topR = paneTop(1);
  for (int i = 0; i < diffCount(); ++i) {
    const DiffItem& d = diffAt(i);
    DiffRange r = rangeForDiffItem(d);
    // Each side is shifted by its own pane's top, turning text positions into positions within the
    // strip.
    r.start1 -= topL;
    r.end1 -= topL;
    r.start2 -= topR;
    r.end2 -= topR;
    // Past the strip's bottom on both sides: so is every later difference.
    if (r.start1 > glueView_->bounds().size.height && r.start2 > glueView_->bounds().size.height) break;
    glueView_->drawAt(r.start1, r.end1, r.start2, r.end2, i, d.mergeState, d.conflict);
  }
  glueView_->updateCursors();
  glueView_->setNeedsDisplay(true);
}

// The strip may go left by as much as the right pane's text is wider than its visible part. With
// the left pane at 0 and 400 wide, and right text of 700 showing 500, the limit is 200. At least
// one unit of the left pane remains.
double FileDiffController::getMinimumPositionForMarkView() const {
  const HVRect l = scrollViews_[0]->frame();
  double slack = texts_[1]->frame().size.width - scrollViews_[1]->contentSize().width;
  if (slack < 0) slack = 0;
  return std::max(l.origin.x + l.size.width - slack, l.origin.x + 1);
}

double FileDiffController::getMaximumPositionForMarkView() const {
  const HVRect l = scrollViews_[0]->frame(), r = scrollViews_[1]->frame();
  double slack = texts_[0]->frame().size.width - scrollViews_[0]->contentSize().width;
  if (slack < 0) slack = 0;
  return std::min(r.origin.x + r.size.width, l.origin.x + l.size.width + glueView_->frame().size.width + slack);
}

// For dx = 20 the left pane grows by 20, the strip shifts by 20, and the right pane shifts by 20
// and narrows by 20, which keeps its right edge in place.
void FileDiffController::notifyMarkViewMoved(double dx) {
  auto grow = [](HVView* v, double x, double w) {
    HVRect f = v->frame();
    v->setFrame({{f.origin.x + x, f.origin.y}, {f.size.width + w, f.size.height}});
  };
  grow(scrollViews_[0].get(), 0, dx);
  grow(fileNameA_.get(), 0, dx);
  grow(scrollViews_[1].get(), dx, -dx);
  grow(fileNameB_.get(), dx, -dx);
  grow(glueView_.get(), dx, 0);
  // Wrapped lines break differently at the new widths, so the difference rects and scroll size are
  // renewed before the strip is rebuilt from them.
  if (!noWrap()) {
    computeDiffRects();
    computeTotalScrollSize();
    positionBasedOn(0);
  }
  updateGlueView();
  diffWindow_->display();
}

}  // namespace juxtal::ui
