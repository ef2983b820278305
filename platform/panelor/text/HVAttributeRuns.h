// HVAttributeRuns: the attribute runs of an attributed string, kept as a
// sorted vector of (start, length, attributes) covering the text without
// gaps; neighbouring runs with equal attributes are merged. Used by
// HVAttributedString as its store; text storages that keep their own
// backing string never touch it directly.
#pragma once

#include <vector>

#include "HVTextAttributes.h"
#include "plinthar/HVGeometry.h"

class HVAttributeRuns {
 public:
  struct Run {
    unsigned start;
    unsigned length;
    HVTextAttributes attrs;
  };

  // Covers a text of `length` units with one run of attrs.
  void reset(unsigned length, HVTextAttributes attrs = {});
  unsigned length() const { return length_; }
  std::size_t runCount() const { return runs_.size(); }
  const Run& run(std::size_t i) const { return runs_[i]; }

  // The attributes at index (< length) and the run's range.
  const HVTextAttributes& attributesAt(unsigned index, HVRange* effectiveRange) const;
  // Replaces `range` by `newLength` units that take the attributes of the
  // first replaced unit, or of the unit before an insertion (after it at 0).
  void replace(const HVRange& range, unsigned newLength);
  // The same with given attributes for the new units.
  void replace(const HVRange& range, unsigned newLength, const HVTextAttributes& attrs);
  void set(const HVRange& range, const HVTextAttributes& attrs);

 private:
  std::size_t indexAt(unsigned pos) const;
  std::size_t split(unsigned pos);
  void mergeAround(std::size_t i);

  std::vector<Run> runs_;
  unsigned length_ = 0;
};
