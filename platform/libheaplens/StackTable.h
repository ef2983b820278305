// StackTable: the distinct call stacks of the inspected program, each
// interned once and named by a small id (from 1; 0 means no stack). Blocks
// keep only the id; Heaplens fetches the program counters of the ids it
// has not seen. Zero-initialised storage is a valid empty table.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace heaplens {

class StackTable {
 public:
  static constexpr unsigned ShardCount = 16;
  static constexpr std::uint32_t MaxDepth = 64;

  // The id of the stack of n program counters, innermost first (made the
  // first time); 0 when no memory was left.
  std::uint32_t intern(const std::uint64_t* pcs, std::uint32_t n);
  // The stack of an id; false for an id never given out.
  bool lookup(std::uint32_t id, const std::uint64_t** pcs, std::uint32_t* n) const;
  std::uint32_t count() const { return nextId_.load(std::memory_order_acquire); }

  void lockAll();
  void unlockAll();

 private:
  struct Entry {
    std::uint64_t hash;
    const std::uint64_t* pcs;
    std::uint32_t id;  // 0: empty slot
    std::uint32_t length;
  };
  struct Shard {
    pthread_mutex_t lock;
    Entry* slots;
    std::size_t capacity;
    std::size_t used;
    std::uint64_t* arena;  // program counters are carved from here
    std::size_t arenaLeft;
  };
  struct Ref {
    const std::uint64_t* pcs;
    std::uint32_t length;
  };
  static constexpr std::uint32_t ChunkBits = 16;
  static constexpr std::uint32_t ChunkSize = 1u << ChunkBits;

  static bool grow(Shard& s);
  static std::uint64_t* carve(Shard& s, std::uint32_t n);
  bool publish(std::uint32_t id, const std::uint64_t* pcs, std::uint32_t n);

  Shard shards_[ShardCount];
  std::atomic<std::uint32_t> nextId_;
  pthread_mutex_t directoryLock_;
  // id -> stack, in chunks made as ids grow; read without a lock.
  std::atomic<Ref*> directory_[ChunkSize];
};

}  // namespace heaplens
