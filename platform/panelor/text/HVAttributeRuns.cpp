/*
 * Keeps text attributes as sorted, gapless runs and edits them by position. An edit first splits
 * runs so that both ends of its range fall on run boundaries, then changes whole runs, and last
 * merges equal neighbours around the place it touched. Ranges are not checked here; callers must
 * pass ones that lie inside the text.
 */
#include "HVAttributeRuns.h"

#include <algorithm>

void HVAttributeRuns::reset(unsigned length, HVTextAttributes attrs) {
  runs_.clear();
  length_ = length;
  // An empty text has no runs at all, so no run ever has length zero.
  if (length) runs_.push_back({0, length, std::move(attrs)});
}

// Finds the first run that starts after pos and steps back one. With runs starting at 0 and 5, pos
// 7 finds the end and gives run 1. There must be at least one run, or the step back wraps around.
std::size_t HVAttributeRuns::indexAt(unsigned pos) const {
  auto it = std::upper_bound(runs_.begin(), runs_.end(), pos, [](unsigned p, const Run& r) { return p < r.start; });
  return static_cast<std::size_t>(it - runs_.begin()) - 1;
}

const HVTextAttributes& HVAttributeRuns::attributesAt(unsigned index, HVRange* effectiveRange) const {
  const Run& r = runs_[indexAt(index)];
  if (effectiveRange) *effectiveRange = {r.start, r.length};
  return r.attrs;
}

// Makes a run start at pos; answers the index of that run (runs_.size()
// when pos is the end).
std::size_t HVAttributeRuns::split(unsigned pos) {
  if (pos >= length_) return runs_.size();
  std::size_t i = indexAt(pos);
  Run& r = runs_[i];
  if (r.start == pos) return i;
  // The tail copies the attributes and takes its length before the run is shortened. Splitting {5,
  // 5} at 7 leaves {5, 2} and adds {7, 3}. The insertion may move the vector's storage, so r is
  // not used after it.
  Run tail{pos, r.start + r.length - pos, r.attrs};
  r.length = pos - r.start;
  runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(tail));
  return i + 1;
}

// The successor goes first because erasing it leaves i valid; merging into the predecessor removes
// run i itself.
void HVAttributeRuns::mergeAround(std::size_t i) {
  // Merge run i with its successor, then its predecessor with it.
  if (i + 1 < runs_.size() && runs_[i].attrs == runs_[i + 1].attrs) {
    runs_[i].length += runs_[i + 1].length;
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
  }
  if (i > 0 && i < runs_.size() && runs_[i - 1].attrs == runs_[i].attrs) {
    runs_[i - 1].length += runs_[i].length;
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

void HVAttributeRuns::replace(const HVRange& range, unsigned newLength) {
  HVTextAttributes attrs;
  if (length_ > 0) {
    unsigned from = range.length > 0 ? range.location : (range.location > 0 ? range.location - 1 : 0);
    // Copied into a local, since the call below erases and moves runs. A text of length 0 has
    // nothing to inherit, so attrs stays empty.
    attrs = attributesAt(std::min(from, length_ - 1), nullptr);
  }
  replace(range, newLength, attrs);
}

void HVAttributeRuns::replace(const HVRange& range, unsigned newLength, const HVTextAttributes& attrs) {
  std::size_t first = split(range.location);
  // This second split lies at or after the first, so it can only insert behind first and leaves
  // that index valid.
  std::size_t last = split(HVMaxRange(range));
  runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(first), runs_.begin() + static_cast<std::ptrdiff_t>(last));
  // Signed, because the text may shrink: replacing 5 units by 2 moves the later runs by -3.
  long delta = static_cast<long>(newLength) - static_cast<long>(range.length);
  std::size_t after = first;
  if (newLength) {
    runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(first), Run{range.location, newLength, attrs});
    after = first + 1;
  }
  for (std::size_t i = after; i < runs_.size(); ++i) runs_[i].start = static_cast<unsigned>(runs_[i].start + delta);
  length_ = static_cast<unsigned>(length_ + delta);
  if (newLength) {
    mergeAround(first);
  } else if (first < runs_.size()) {
    // After a deletion, the run now at first may equal the one before it. Once "b" is removed from
    // plain "a", bold "b", plain "c", one plain run remains.
    mergeAround(first);
  } else if (first > 0) {
    mergeAround(first - 1);
  }
}

void HVAttributeRuns::set(const HVRange& range, const HVTextAttributes& attrs) {
  // With an empty range both splits give the same index, and the erase below would get a start
  // beyond its end.
  if (range.length == 0) return;
  std::size_t first = split(range.location);
  std::size_t last = split(HVMaxRange(range));
  runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(first) + 1, runs_.begin() + static_cast<std::ptrdiff_t>(last));
  // The first run is stretched over the whole range in place of those erased. The text length does
  // not change, so later starts stay as they are.
  runs_[first].length = range.length;
  runs_[first].attrs = attrs;
  mergeAround(first);
}
