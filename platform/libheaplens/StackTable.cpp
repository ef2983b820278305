/*
 * Stores each distinct stack once and maps it to an id. intern picks a shard by hash and searches
 * its open-addressed slots under the shard's lock; on a miss it copies the stack into the arena,
 * takes the next id and publishes it in the directory, which lookup reads without a lock. Nothing
 * here frees a copy, so pointers from lookup stay valid.
 */
#include "StackTable.h"

#include <sys/mman.h>

#include <cstring>

#include "LibcAlloc.h"

namespace heaplens {

namespace {
// 1 MiB, or 131072 words; a stack of MaxDepth words fits a new arena with ease.
constexpr std::size_t ArenaWords = (1u << 20) / sizeof(std::uint64_t);

std::uint64_t hashStack(const std::uint64_t* pcs, std::uint32_t n) {
  std::uint64_t h = 0xcbf29ce484222325ull ^ n;
  for (std::uint32_t i = 0; i < n; ++i) {
    h ^= pcs[i];
    h *= 0x100000001b3ull;
    h ^= h >> 31;
  }
  return h | 1;  // never 0, so it cannot look like an empty slot's hash
}

void* mapZeroed(std::size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : p;
}
}  // namespace

// Called with the shard's lock held. Doubling from 1024 keeps the capacity a power of two, which
// the masks rely on. On failure the old slots stay in use.
bool StackTable::grow(Shard& s) {
  std::size_t capacity = s.capacity ? s.capacity * 2 : 1024;
  auto* slots = static_cast<Entry*>(__libc_calloc(capacity, sizeof(Entry)));
  if (!slots) return false;
  std::size_t mask = capacity - 1;
  for (std::size_t i = 0; i < s.capacity; ++i) {
    const Entry& e = s.slots[i];
    if (!e.id) continue;
    std::size_t j = e.hash & mask;
    while (slots[j].id) j = (j + 1) & mask;
    slots[j] = e;
  }
  __libc_free(s.slots);
  s.slots = slots;
  s.capacity = capacity;
  return true;
}

std::uint64_t* StackTable::carve(Shard& s, std::uint32_t n) {
  if (n == 0) n = 1;  // an empty stack still needs an address of its own
  // The rest of the old arena is given up: with 10 words left, a stack of 20 starts a new one.
  if (s.arenaLeft < n) {
    auto* arena = static_cast<std::uint64_t*>(mapZeroed(ArenaWords * sizeof(std::uint64_t)));
    if (!arena) return nullptr;
    s.arena = arena;
    s.arenaLeft = ArenaWords;
  }
  std::uint64_t* p = s.arena;
  s.arena += n;
  s.arenaLeft -= n;
  return p;
}

// The id's upper bits choose the chunk, the lower 16 the place in it: 65537 is chunk 1, place 1.
bool StackTable::publish(std::uint32_t id, const std::uint64_t* pcs, std::uint32_t n) {
  std::uint32_t chunk = id >> ChunkBits;
  if (chunk >= ChunkSize) return false;
  Ref* refs = directory_[chunk].load(std::memory_order_acquire);
  if (!refs) {
    pthread_mutex_lock(&directoryLock_);
    // Looked up again under the lock: a thread in another shard may have made the chunk meanwhile,
    // and replacing it would lose its entries.
    refs = directory_[chunk].load(std::memory_order_acquire);
    if (!refs) {
      refs = static_cast<Ref*>(mapZeroed(ChunkSize * sizeof(Ref)));
      if (refs) directory_[chunk].store(refs, std::memory_order_release);
    }
    pthread_mutex_unlock(&directoryLock_);
    if (!refs) return false;
  }
  refs[id & (ChunkSize - 1)] = Ref{pcs, n};
  return true;
}

std::uint32_t StackTable::intern(const std::uint64_t* pcs, std::uint32_t n) {
  // Stacks that differ only beyond the innermost 64 counters share an id.
  if (n > MaxDepth) n = MaxDepth;
  std::uint64_t h = hashStack(pcs, n);
  Shard& s = shards_[h % ShardCount];
  pthread_mutex_lock(&s.lock);
  // Keeps the slots at most half full, so the probe below meets an empty one and ends: 1024 slots
  // hold 512 stacks, the next one grows them. A shard of capacity 0 grows on first use.
  if ((s.used + 1) * 2 > s.capacity && !grow(s)) {
    pthread_mutex_unlock(&s.lock);
    return 0;
  }
  std::size_t mask = s.capacity - 1;
  std::size_t j = h & mask;
  for (; s.slots[j].id; j = (j + 1) & mask) {
    const Entry& e = s.slots[j];
    if (e.hash == h && e.length == n && (n == 0 || std::memcmp(e.pcs, pcs, n * sizeof(std::uint64_t)) == 0)) {
      std::uint32_t id = e.id;
      pthread_mutex_unlock(&s.lock);
      return id;
    }
  }
  std::uint64_t* copy = carve(s, n);
  std::uint32_t id = copy ? nextId_.fetch_add(1, std::memory_order_acq_rel) + 1 : 0;
  if (id) {
    if (n) std::memcpy(copy, pcs, n * sizeof(std::uint64_t));
    // The id is visible to a reader only after its stack is in place: the
    // reader learns it from a block recorded after this returns.
    if (!publish(id, copy, n)) {
      id = 0;
    } else {
      // The lock is still held, so j is still the empty slot where the search stopped. After a
      // failed publish nothing is entered and a later call tries again.
      s.slots[j] = Entry{h, copy, id, n};
      ++s.used;
    }
  }
  pthread_mutex_unlock(&s.lock);
  return id;
}

bool StackTable::lookup(std::uint32_t id, const std::uint64_t** pcs, std::uint32_t* n) const {
  // An id is counted before it is published, hence the null checks that follow.
  if (id == 0 || id > count()) return false;
  std::uint32_t chunk = id >> ChunkBits;
  if (chunk >= ChunkSize) return false;
  Ref* refs = directory_[chunk].load(std::memory_order_acquire);
  if (!refs) return false;
  const Ref& r = refs[id & (ChunkSize - 1)];
  if (!r.pcs) return false;
  *pcs = r.pcs;
  *n = r.length;
  return true;
}

// Same order as intern (a shard, then the directory), so that a fork never
// waits on a thread that waits on it.
void StackTable::lockAll() {
  for (auto& s : shards_) pthread_mutex_lock(&s.lock);
  pthread_mutex_lock(&directoryLock_);
}

void StackTable::unlockAll() {
  pthread_mutex_unlock(&directoryLock_);
  for (auto& s : shards_) pthread_mutex_unlock(&s.lock);
}

}  // namespace heaplens
