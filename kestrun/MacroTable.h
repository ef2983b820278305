// The engine's macro records by name handle. Looked up for every word the
// engine reads, so it is an open-addressing index over a record list:
// one probe in the common case, no node per record, and records are never
// removed. Most words name no macro: a bit per string-table byte (handles
// are offsets there) answers those without touching the index. Iteration
// gives the records in the order their names were first entered.
#pragma once

#include "kestrun/Macro.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace kestrun {

class MacroTable {
 public:
  using Entry = std::pair<const uint32_t, std::unique_ptr<Macro>>;

  MacroTable() : index_(1024) {}

  // The slot of a name's record, or nullptr when the name was never entered.
  std::unique_ptr<Macro>* find(uint32_t name) {
    if ((name >> 6) >= named_.size() || !(named_[name >> 6] >> (name & 63) & 1)) return nullptr;
    const size_t mask = index_.size() - 1;
    for (size_t i = slotOf(name, mask);; i = (i + 1) & mask) {
      const Slot& s = index_[i];
      if (s.entry == 0) return nullptr;
      if (s.name == name) return &entries_[s.entry - 1].second;
    }
  }
  Macro* findRecord(uint32_t name) {
    std::unique_ptr<Macro>* slot = find(name);
    return slot ? slot->get() : nullptr;
  }
  // Enters a name that find() does not know.
  std::unique_ptr<Macro>& add(uint32_t name, std::unique_ptr<Macro> m) {
    if ((entries_.size() + 1) * 2 > index_.size()) grow();
    entries_.emplace_back(name, std::move(m));
    place(name, uint32_t(entries_.size()));
    if ((name >> 6) >= named_.size()) named_.resize(std::max<size_t>((name >> 6) + 1, named_.size() * 2), 0);
    named_[name >> 6] |= uint64_t(1) << (name & 63);
    return entries_.back().second;
  }

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  std::vector<Entry>::const_iterator begin() const { return entries_.begin(); }
  std::vector<Entry>::const_iterator end() const { return entries_.end(); }

 private:
  // The top bits of a Fibonacci product: handles are offsets that differ
  // mostly in their low bits, which the product spreads over the top ones.
  size_t slotOf(uint32_t name, size_t mask) const {
    return size_t((uint64_t(name) * 0x9E3779B97F4A7C15ull) >> shift_) & mask;
  }
  struct Slot {
    uint32_t name = 0;
    uint32_t entry = 0;  // entry number + 1; 0 is an empty slot
  };
  void place(uint32_t name, uint32_t entry) {
    const size_t mask = index_.size() - 1;
    size_t i = slotOf(name, mask);
    while (index_[i].entry != 0) i = (i + 1) & mask;
    index_[i] = {name, entry};
  }
  void grow() {
    index_.assign(index_.size() * 2, Slot{});
    --shift_;
    for (size_t e = 0; e < entries_.size(); ++e) place(entries_[e].first, uint32_t(e + 1));
  }

  std::vector<Entry> entries_;
  std::vector<Slot> index_;
  unsigned shift_ = 64 - 10;     // 64 less the log2 of the index size
  std::vector<uint64_t> named_;  // bit h: a record for handle h exists
};

}  // namespace kestrun
