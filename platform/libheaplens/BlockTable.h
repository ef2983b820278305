// BlockTable: the live blocks of the inspected program (address, size,
// sequence number, stack id), sharded by address so that threads allocating
// at once rarely meet on a lock. Zero-initialised storage is a valid empty
// table, so the library's global one works before any constructor has run.
#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

namespace heaplens {

struct BlockEntry {
  std::uint64_t address;  // 0: empty slot
  std::uint64_t size;
  std::uint64_t sequence;
  std::uint32_t stackId;
  std::uint32_t unused;
};

class BlockTable {
 public:
  static constexpr unsigned ShardCount = 64;

  // Records a block; an address already present is replaced (a block freed
  // where the table could not see it). False when no memory was left.
  bool insert(std::uint64_t address, std::uint64_t size, std::uint64_t sequence, std::uint32_t stackId);
  // Forgets a block; false when it was not recorded.
  bool remove(std::uint64_t address, BlockEntry* removed = nullptr);
  bool find(std::uint64_t address, BlockEntry* found);
  std::size_t count();

  // Calls f(const BlockEntry&) for every block, one shard locked at a time.
  // f must not allocate through the interposed functions of another thread's
  // view: it runs under a shard lock.
  template <class F>
  void forEach(F&& f) {
    for (auto& s : shards_) {
      pthread_mutex_lock(&s.lock);
      for (std::size_t i = 0; i < s.capacity; ++i)
        if (s.slots[i].address) f(s.slots[i]);
      pthread_mutex_unlock(&s.lock);
    }
  }

  // The same while the caller holds every lock (lockAll).
  template <class F>
  void forEachLocked(F&& f) {
    for (auto& s : shards_)
      for (std::size_t i = 0; i < s.capacity; ++i)
        if (s.slots[i].address) f(s.slots[i]);
  }
  // Whether the table's own storage overlaps [begin, end) (with every lock held).
  bool ownsMemory(std::uint64_t begin, std::uint64_t end) const;

  // Around fork: every lock taken, then released in parent and child.
  void lockAll();
  void unlockAll();
  // Frees the slots (tests; the library's table lives for the process).
  void clear();

 private:
  struct Shard {
    pthread_mutex_t lock;
    BlockEntry* slots;
    std::size_t capacity;  // a power of two, or 0
    std::size_t used;
    char pad[64 - (sizeof(pthread_mutex_t) + 3 * sizeof(std::size_t)) % 64];
  };
  static std::uint64_t mix(std::uint64_t address) { return (address >> 4) * 0x9E3779B97F4A7C15ull; }
  static Shard& shardFor(Shard* shards, std::uint64_t h) { return shards[h >> 58]; }
  static bool grow(Shard& s);

  Shard shards_[ShardCount];
};

}  // namespace heaplens
