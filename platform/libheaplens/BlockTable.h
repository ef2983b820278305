// BlockTable: the live blocks of the inspected program (address, size,
// sequence number, stack id), sharded by address so that threads allocating
// at once rarely meet on a lock. Zero-initialised storage is a valid empty
// table, so the library's global one works before any constructor has run.
// A block takes a 24-byte slot (sizes and sequence numbers up to 2^48), and
// shards fill up to three quarters before they grow.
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
  static constexpr unsigned ShardCount = 16;

  // Records a block; an address already present is replaced (a block freed
  // where the table could not see it). False when no memory was left.
  bool insert(std::uint64_t address, std::uint64_t size, std::uint64_t sequence, std::uint32_t stackId);
  // Starts loading the slot where the address would go, so that the
  // insert after other work finds it in the cache. Reads without the lock:
  // a stale answer only loads the wrong line.
  void prefetch(std::uint64_t address) const {
    std::uint64_t h = mix(address);
    const Shard& s = shards_[shardIndex(address)];
    std::size_t capacity = __atomic_load_n(&s.capacity, __ATOMIC_RELAXED);
    const Slot* slots = __atomic_load_n(&s.slots, __ATOMIC_RELAXED);
    if (capacity && slots) __builtin_prefetch(slots + (std::size_t(h ^ (h >> 29)) & (capacity - 1)), 1);
  }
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
        if (s.slots[i].address) f(s.slots[i].entry());
      pthread_mutex_unlock(&s.lock);
    }
  }

  // The same while the caller holds every lock (lockAll).
  template <class F>
  void forEachLocked(F&& f) {
    for (auto& s : shards_)
      for (std::size_t i = 0; i < s.capacity; ++i)
        if (s.slots[i].address) f(s.slots[i].entry());
  }
  // Whether the table's own storage overlaps [begin, end) (with every lock held).
  bool ownsMemory(std::uint64_t begin, std::uint64_t end) const;

  // Around fork: every lock taken, then released in parent and child.
  void lockAll();
  void unlockAll();
  // Frees the slots (tests; the library's table lives for the process).
  void clear();

 private:
  static constexpr std::uint64_t Low48 = (std::uint64_t(1) << 48) - 1;
  struct Slot {
    std::uint64_t address;         // 0: empty
    std::uint64_t sizeAndStackHi;  // size in bits 0-47, stack id bits 16-31 above
    std::uint64_t seqAndStackLo;   // sequence in bits 0-47, stack id bits 0-15 above
    static Slot make(std::uint64_t address, std::uint64_t size, std::uint64_t sequence, std::uint32_t stackId) {
      return Slot{address, (size < Low48 ? size : Low48) | std::uint64_t(stackId >> 16) << 48,
                  (sequence & Low48) | std::uint64_t(stackId & 0xFFFF) << 48};
    }
    BlockEntry entry() const {
      return BlockEntry{address, sizeAndStackHi & Low48, seqAndStackLo & Low48,
                        std::uint32_t(sizeAndStackHi >> 48) << 16 | std::uint32_t(seqAndStackLo >> 48), 0};
    }
  };
  static_assert(sizeof(Slot) == 24, "a block takes 24 bytes");
  struct Shard {
    pthread_mutex_t lock;
    Slot* slots;
    std::size_t capacity;  // a power of two, or 0
    std::size_t used;
    char pad[64 - (sizeof(pthread_mutex_t) + 3 * sizeof(std::size_t)) % 64];
  };
  static std::uint64_t mix(std::uint64_t address) { return (address >> 4) * 0x9E3779B97F4A7C15ull; }
  // Four shards per 64 MiB region (by 64 KiB piece): glibc gives each thread
  // an arena of its own, so threads allocating at once mostly keep to shards
  // (and locks) of their own, while one large heap still spreads over all.
  static unsigned shardIndex(std::uint64_t address) {
    return unsigned((((address >> 26) * 0x9E3779B97F4A7C15ull) >> 60) + ((address >> 16) & 3)) & (ShardCount - 1);
  }
  static bool grow(Shard& s);
  static Slot* allocateSlots(std::size_t capacity);
  static void freeSlots(Slot* slots, std::size_t capacity);

  Shard shards_[ShardCount];
};

}  // namespace heaplens
