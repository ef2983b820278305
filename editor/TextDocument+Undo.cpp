// Undo, redo, region undo and the mapping of positions through the changes.
#include <algorithm>
#include <climits>

#include "core/BWAlerts.h"
#include "editor/GenericText.h"
#include "editor/TextDocument.h"
#include "plinthar/HVException.h"

// Takes the newest entry off the history, runs it on the storage and keeps the inverse it returns
// for redo. While undoing_ is set, the replacements still enter the change log, so positions stay
// mappable, but make no undo records; finishUndo clears the flag.
void TextDocument::undo(GenericText* view) {
  if (history_.count() == 0) {
    if (view) view->beep("Nothing more to undo.");
    return;
  }
  // When the newest entry is the saved one, the text stands at the save and this undo would step
  // behind it. Cancel returns before anything has changed.
  if (!savedAtEmpty_ && history_.lastObject() == savedEntry_) {
    int answer = BWRunAlertPanel(nullptr, "You are attempting to undo past the last point at which this file was saved.",
                                 "OK", "Cancel", nullptr);
    if (answer != HVAlertDefaultReturn) return;
  }
  closeTopUndo();
  std::unique_ptr<UndoEntry> entry = history_.removeLastObject();
  bool wasSaved = entry.get() == savedEntry_ && !savedAtEmpty_;
  undoing_ = true;
  HVRange selection{0, 0};
  std::unique_ptr<UndoEntry> inverse;
  storage_->beginEditing();
  try {
    inverse = entry->undo(*storage_, selection);
  } catch (...) {
    // The edit is closed and the flag dropped before the exception goes on; otherwise the storage
    // would stay in its edit and later changes would go unrecorded.
    storage_->endEditing();
    undoing_ = false;
    throw;
  }
  storage_->endEditing();
  // The entry dies when this method returns, so the saved mark moves to the inverse: redoing that
  // is now the way back to the saved text.
  if (wasSaved) {
    savedEntry_ = nullptr;
    savedOnRedo_ = inverse.get();
  }
  redoList_.push_back(std::move(inverse));
  finishUndo(view, selection);
}

void TextDocument::redo(GenericText* view) {
  if (redoList_.empty()) {
    if (view) view->beep("Nothing more to redo.");
    edited_ = !isAtSavedState();
    return;
  }
  closeTopUndo();
  std::unique_ptr<UndoEntry> entry = std::move(redoList_.back());
  redoList_.pop_back();
  undoing_ = true;
  HVRange selection{0, 0};
  std::unique_ptr<UndoEntry> inverse;
  storage_->beginEditing();
  try {
    inverse = entry->undo(*storage_, selection);
  } catch (...) {
    storage_->endEditing();
    undoing_ = false;
    throw;
  }
  storage_->endEditing();
  if (entry.get() == savedOnRedo_) {
    savedEntry_ = inverse.get();
    savedAtEmpty_ = false;
    savedOnRedo_ = nullptr;
  }
  // Added directly, as newUndo() records nothing while undoing_ is set and would otherwise empty
  // the redo list.
  history_.addObject(std::move(inverse));
  trimHistory();
  finishUndo(view, selection);
}

// Puts the selected region back to its saved text. The walk from newest to oldest reverts a copy
// of the text and moves s and e along with it; mapping that old region forward again through the
// same entries shows what it covers today. If that is the selection, it is replaced; if not, the
// selection becomes the mapped region and the round repeats.
void TextDocument::regionUndo(GenericText* view) {
  if (!view) return;
  // A region that keeps moving as it is restored gives up after a few rounds.
  for (int round = 0; round < 16; ++round) {
    long s = view->getSelectionStartPos(), e = view->getSelectionEndPos();
    std::u16string text = storage_->string();
    std::vector<const UndoEntry*> walked;
    for (auto it = history_.realList.rbegin(); it != history_.realList.rend(); ++it) {
      // The saved entry's own change belongs to the saved text, so the walk stops before reverting
      // it.
      if (!savedAtEmpty_ && it->get() == savedEntry_) break;
      (*it)->revertCopy(text, s, e);
      walked.push_back(it->get());
    }
    if (e < s) throw HVException("HVInternalInconsistencyException", "failure(1) in regionUndo:");
    long s2 = s, e2 = e;
    for (auto it = walked.rbegin(); it != walked.rend(); ++it) (*it)->mapForward(s2, e2);
    if (s2 == view->getSelectionStartPos() && e2 == view->getSelectionEndPos()) {
      std::u16string was = text.substr(static_cast<std::size_t>(s), static_cast<std::size_t>(e - s));
      view->setSelectionStart(s2, e2);
      // undoing_ is not set here, so the replacement is recorded and can itself be undone.
      if (view->replaceCharactersInRange(HVRange{static_cast<unsigned>(s2), static_cast<unsigned>(e2 - s2)}, was))
        view->setSelectionStart(s2, s2 + static_cast<long>(was.size()));
      return;
    }
    view->setSelectionStart(s2, e2);
  }
  view->beep("");
}

long TextDocument::transformPositionFromTime(long position, int time, bool isSelectionStart) const {
  // The log is in time order, so this finds the first change later than `time`; a change stamped
  // exactly `time` is already in the position.
  auto it = std::upper_bound(changes_.begin(), changes_.end(), time,
                             [](int t, const Change& c) { return t < c.time; });
  for (; it != changes_.end(); ++it)
    position = transformPositionThrough(position, it->start, it->start + it->oldLength, it->newLength, isSelectionStart);
  return position;
}

void TextDocument::transformPositionsFromTime(std::vector<long>& positions, int time, bool isSelectionStart) const {
  auto first = std::upper_bound(changes_.begin(), changes_.end(), time,
                                [](int t, const Change& c) { return t < c.time; });
  std::size_t count = static_cast<std::size_t>(changes_.end() - first);
  if (positions.size() < 64 || count < 16) {
    for (long& p : positions) p = transformPositionFromTime(p, time, isSelectionStart);
    return;
  }
  // The composed mapping, piece by piece over the old positions: from
  // `from` on, a position moves by `value`, or (collapsed) goes to `value`.
  // Images grow with the pieces, so each change finds the pieces it cuts
  // by a search, rewrites those few and moves the ones after it.
  struct Piece {
    long from;
    bool collapsed;
    long value;
  };
  std::vector<Piece> pieces{{LONG_MIN / 2, false, 0}};
  auto image = [&](std::size_t i) { return pieces[i].collapsed ? pieces[i].value : pieces[i].from + pieces[i].value; };
  std::vector<Piece> middle;
  for (auto it = first; it != changes_.end(); ++it) {
    // Replacing 5 characters at 10 by 2 splits the first piece in three: below 10 unmoved, 10 to
    // 14 collapsed to 10, from 15 on moved by -3. So 12 goes to 10 and 20 to 17.
    long s = it->start, e = it->start + it->oldLength, delta = it->newLength - it->oldLength;
    std::size_t n = pieces.size();
    // First piece whose image starts at or after s, and at or after e.
    std::size_t lo = 1, hi = n;
    while (lo < hi) {
      std::size_t mid = (lo + hi) / 2;
      if (image(mid) < s) lo = mid + 1;
      else hi = mid;
    }
    std::size_t i0 = lo, j = i0;
    while (j < n && image(j) < e) ++j;
    // Pieces i0-1 .. j-1 meet [s, e) or cross s; rewrite them.
    middle.clear();
    auto push = [&](Piece p) {
      if (!middle.empty() && middle.back().from == p.from) middle.pop_back();
      if (!middle.empty() && middle.back().collapsed == p.collapsed && middle.back().value == p.value) return;
      middle.push_back(p);
    };
    for (std::size_t k = i0 - 1; k < j; ++k) {
      const Piece& p = pieces[k];
      long to = k + 1 < n ? pieces[k + 1].from : LONG_MAX / 2;
      if (p.collapsed) {
        long c = p.value;
        push({p.from, true, c < s ? c : (c < e ? s : c + delta)});
        continue;
      }
      // The cuts are in current positions; taking off the piece's shift turns them into old ones:
      // with a shift of -3, a cut at 20 falls at old position 23.
      long d = p.value, cutS = s - d, cutE = e - d;
      if (p.from < std::min(to, cutS)) push({p.from, false, d});
      long m1 = std::max(p.from, cutS), m2 = std::min(to, cutE);
      if (m1 < m2) push({m1, true, s});
      long m3 = std::max(p.from, cutE);
      if (m3 < to) push({m3, false, d + delta});
    }
    for (std::size_t k = j; k < n; ++k) pieces[k].value += delta;
    pieces.erase(pieces.begin() + static_cast<long>(i0 - 1), pieces.begin() + static_cast<long>(j));
    pieces.insert(pieces.begin() + static_cast<long>(i0 - 1), middle.begin(), middle.end());
  }
  for (long& pos : positions) {
    auto it = std::upper_bound(pieces.begin(), pieces.end(), pos, [](long v, const Piece& p) { return v < p.from; });
    const Piece& p = *(it - 1);
    pos = p.collapsed ? p.value : pos + p.value;
  }
}

long TextDocument::transformPositionToTime(long position, int time, bool isSelectionStart) const {
  // Newest change first, with old and new lengths swapped, so each step takes one change back.
  for (auto it = changes_.rbegin(); it != changes_.rend() && it->time > time; ++it)
    position = transformPositionThrough(position, it->start, it->start + it->newLength, it->oldLength, isSelectionStart);
  return position;
}

const FileSaveInfo& TextDocument::fileSaveInfoForExternalTime(long externalTime) const {
  const FileSaveInfo* answer = &current_;
  if (externalTime == 0) return *answer;
  int looked = 0;
  // Goes back through at most four snapshots while they are no older than asked: with 100, 200 and
  // 300 recorded, 200 and 150 both give 200, 250 gives 300, and a time past 300 gives the current
  // one.
  for (auto it = prior_.rbegin(); it != prior_.rend() && looked < 4; ++it, ++looked) {
    if (it->externalTime < externalTime) break;
    answer = &*it;
  }
  return *answer;
}

long TextDocument::positionFromLineColumn(const LineColumn& lc, const FileSaveInfo& info) {
  if (info.lineStarts.empty()) return 0;
  long line = std::clamp<long>(lc.line, 1, static_cast<long>(info.lineStarts.size()));
  return info.lineStarts[static_cast<std::size_t>(line - 1)];
}

LineColumn TextDocument::lineColumnForPosition(long position, const FileSaveInfo& info) {
  if (info.lineStarts.empty() || position <= 0) return {1, 0};
  auto it = std::upper_bound(info.lineStarts.begin(), info.lineStarts.end(), static_cast<unsigned>(position));
  long k = static_cast<long>(it - info.lineStarts.begin());
  return {static_cast<int>(k), static_cast<int>(position - info.lineStarts[static_cast<std::size_t>(k - 1)])};
}

long TextDocument::getPositionForLineColumn(const LineColumn& lc, long externalTime) const {
  const FileSaveInfo& info = fileSaveInfoForExternalTime(externalTime);
  // A snapshot without an index has nothing to map from, so the storage's current lines answer
  // directly.
  if (!info.hasIndex()) return storage_->characterPositionFromLine(lc.line) + lc.column;
  long p = positionFromLineColumn(lc, info) + lc.column;
  return transformPositionFromTime(p, info.internalTime, true);
}

LineColumn TextDocument::getLineColumnForPosition(long position, long externalTime) const {
  if (externalTime == 0) externalTime = current_.externalTime;
  const FileSaveInfo& info = fileSaveInfoForExternalTime(externalTime);
  if (!info.hasIndex()) {
    int line = storage_->lineFromCharacterPosition(position);
    return {line, static_cast<int>(position - storage_->characterPositionFromLine(line))};
  }
  return lineColumnForPosition(transformPositionToTime(position, info.internalTime, true), info);
}
