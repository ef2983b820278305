// UnreferencedScan: the live blocks that nothing reaches, found by a
// conservative scan inside the inspected program. Every other thread is
// stopped by a signal and gives its registers and stack pointer; the roots
// are those registers, each thread's stack from its stack pointer to the end
// of its stack mapping, the writable segments of the executable and its
// libraries (this library's own left out), and anonymous writable mappings
// that hold no recorded block (memory the program manages itself). From the
// roots, any aligned word that points into a live block (its first byte up
// to its last) reaches that block, whose words are then read in turn. What
// is left unreached is reported.
//
// The marking works on plain arrays from mmap: while other threads are
// stopped one of them may hold glibc's allocator lock, so nothing here may
// allocate through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "BlockTable.h"
#include "HeaplensProtocol.h"

namespace heaplens {

struct ScanRange {
  std::uint64_t begin;
  std::uint64_t end;
};

// The tracing alone, over memory the caller guarantees is readable: the
// blocks (address, size), sorted by address, and the root ranges.
// Answers per block whether it was reached; false when memory ran out.
class Reachability {
 public:
  Reachability() = default;
  ~Reachability();
  Reachability(const Reachability&) = delete;
  Reachability& operator=(const Reachability&) = delete;

  // Room for n blocks; false without memory.
  bool reserve(std::size_t n);
  void addBlock(std::uint64_t address, std::uint64_t size);  // in address order
  std::size_t blockCount() const { return count_; }
  void scanRange(std::uint64_t begin, std::uint64_t end);
  // Follows every reached block's words until nothing new is reached.
  void trace();
  bool reached(std::size_t i) const { return marks_[i] != 0; }
  std::uint64_t addressAt(std::size_t i) const { return blocks_[i].address; }
  // The index of the block holding the address, or -1.
  long blockHolding(std::uint64_t value) const;
  bool ownsMemory(std::uint64_t begin, std::uint64_t end) const {
    auto at = reinterpret_cast<std::uint64_t>(mapping_);
    return mapping_ && at < end && at + mappedBytes_ > begin;
  }

 private:
  struct Block {
    std::uint64_t address;
    std::uint64_t size;
  };
  Block* blocks_ = nullptr;
  std::uint8_t* marks_ = nullptr;
  std::uint32_t* work_ = nullptr;
  std::size_t capacity_ = 0, count_ = 0, workCount_ = 0;
  std::size_t mappedBytes_ = 0;
  void* mapping_ = nullptr;
  std::uint64_t low_ = ~0ull, high_ = 0;
};

// Runs the whole scan in this process (from the library's server thread).
// Answers 0 with the unreached blocks' records, or HeaplensCodeNotAvailable
// when some thread could not be stopped and its stack read.
int findUnreferencedBlocks(BlockTable& blocks, std::vector<NodeRecord>& out);

}  // namespace heaplens
