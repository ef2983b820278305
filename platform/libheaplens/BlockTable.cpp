/*
 * Keeps the live blocks in sharded hash tables with open addressing. The address picks a shard
 * and, through a second hash, a home slot, from which insert, remove and find probe linearly under
 * that shard's lock. A zero address marks an empty slot and ends a probe, so grow places entries
 * anew and remove closes the gap it leaves.
 */
#include "BlockTable.h"

#include <cstring>

#include "LibcAlloc.h"

namespace heaplens {

static_assert(BlockTable::ShardCount == 16, "the shard is taken from the top four bits of a hash");

namespace {
// Folds high bits of the hash into the low ones the mask keeps; prefetch repeats this formula and
// must agree with it.
inline std::size_t home(std::uint64_t h, std::size_t mask) { return std::size_t(h ^ (h >> 29)) & mask; }
}  // namespace

BlockTable::Slot* BlockTable::allocateSlots(std::size_t capacity) {
  // Zeroed memory makes every new slot read as empty.
  return static_cast<Slot*>(__libc_calloc(capacity, sizeof(Slot)));
}

void BlockTable::freeSlots(Slot* slots, std::size_t) { __libc_free(slots); }

// Called with the shard's lock held. The old slots stay until the new array exists, so a failed
// allocation loses no entry.
bool BlockTable::grow(Shard& s) {
  std::size_t capacity = s.capacity ? s.capacity * 2 : 256;
  Slot* slots = allocateSlots(capacity);
  if (!slots) return false;
  std::size_t mask = capacity - 1;
  for (std::size_t i = 0; i < s.capacity; ++i) {
    const Slot& e = s.slots[i];
    if (!e.address) continue;
    // The home depends on the mask, so an old index means nothing in the larger array.
    std::size_t j = home(mix(e.address), mask);
    while (slots[j].address) j = (j + 1) & mask;
    slots[j] = e;
  }
  freeSlots(s.slots, s.capacity);
  s.slots = slots;
  s.capacity = capacity;
  return true;
}

bool BlockTable::insert(std::uint64_t address, std::uint64_t size, std::uint64_t sequence, std::uint32_t stackId) {
  if (!address) return false;
  std::uint64_t h = mix(address);
  Shard& s = shards_[shardIndex(address)];
  pthread_mutex_lock(&s.lock);
  // Capacity 0 grows on the first insert. With 256 slots and 192 used, the next insert doubles the
  // shard, as 193 * 4 = 772 exceeds 768. The empty slots left over let every probe end.
  if ((s.used + 1) * 4 > s.capacity * 3 && !grow(s)) {
    pthread_mutex_unlock(&s.lock);
    return false;
  }
  std::size_t mask = s.capacity - 1;
  std::size_t j = home(h, mask);
  while (s.slots[j].address && s.slots[j].address != address) j = (j + 1) & mask;
  if (!s.slots[j].address) ++s.used;
  s.slots[j] = Slot::make(address, size, sequence, stackId);
  pthread_mutex_unlock(&s.lock);
  return true;
}

bool BlockTable::remove(std::uint64_t address, BlockEntry* removed) {
  std::uint64_t h = mix(address);
  Shard& s = shards_[shardIndex(address)];
  pthread_mutex_lock(&s.lock);
  // Without slots the pointer is null and the mask would be all ones.
  if (!s.capacity) {
    pthread_mutex_unlock(&s.lock);
    return false;
  }
  std::size_t mask = s.capacity - 1;
  std::size_t i = home(h, mask);
  while (s.slots[i].address != address) {
    if (!s.slots[i].address) {
      pthread_mutex_unlock(&s.lock);
      return false;
    }
    i = (i + 1) & mask;
  }
  if (removed) *removed = s.slots[i].entry();
  // Backward-shift deletion keeps every probe chain unbroken without
  // tombstones, so a table of long-lived programs never silts up.
  std::size_t j = i;
  for (;;) {
    j = (j + 1) & mask;
    if (!s.slots[j].address) break;
    std::size_t k = home(mix(s.slots[j].address), mask);
    // An entry stays only if its home k lies after the gap i and up to j, going round the end.
    // With i = 254 and j = 1, k = 255 stays, while k = 254 moves into the gap.
    bool stays = i <= j ? (i < k && k <= j) : (i < k || k <= j);
    if (stays) continue;
    s.slots[i] = s.slots[j];
    i = j;
  }
  s.slots[i].address = 0;
  --s.used;
  pthread_mutex_unlock(&s.lock);
  return true;
}

bool BlockTable::find(std::uint64_t address, BlockEntry* found) {
  std::uint64_t h = mix(address);
  Shard& s = shards_[shardIndex(address)];
  bool ok = false;
  pthread_mutex_lock(&s.lock);
  if (s.capacity) {
    std::size_t mask = s.capacity - 1;
    for (std::size_t i = home(h, mask); s.slots[i].address; i = (i + 1) & mask) {
      if (s.slots[i].address == address) {
        if (found) *found = s.slots[i].entry();
        ok = true;
        break;
      }
    }
  }
  pthread_mutex_unlock(&s.lock);
  return ok;
}

std::size_t BlockTable::count() {
  std::size_t n = 0;
  // Shards are locked in turn, so the sum may match no single moment while other threads allocate.
  for (auto& s : shards_) {
    pthread_mutex_lock(&s.lock);
    n += s.used;
    pthread_mutex_unlock(&s.lock);
  }
  return n;
}

bool BlockTable::ownsMemory(std::uint64_t begin, std::uint64_t end) const {
  for (const auto& s : shards_) {
    auto at = reinterpret_cast<std::uint64_t>(s.slots);
    // Both ranges are half-open: storage that merely touches begin or end does not overlap.
    if (s.slots && at < end && at + s.capacity * sizeof(Slot) > begin) return true;
  }
  return false;
}

void BlockTable::lockAll() {
  // Takes the locks in index order; the methods above hold one at a time, so they cannot deadlock
  // with this.
  for (auto& s : shards_) pthread_mutex_lock(&s.lock);
}

void BlockTable::unlockAll() {
  for (auto& s : shards_) pthread_mutex_unlock(&s.lock);
}

void BlockTable::clear() {
  for (auto& s : shards_) {
    pthread_mutex_lock(&s.lock);
    freeSlots(s.slots, s.capacity);
    s.slots = nullptr;
    // Zero capacity restores the initial state, and the next insert allocates 256 slots again.
    s.capacity = s.used = 0;
    pthread_mutex_unlock(&s.lock);
  }
}

}  // namespace heaplens
