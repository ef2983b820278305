// HeaplensService: the library's side of the ten routines. It reads one
// request message, answers it from the block and stack tables and writes the
// reply message (out-of-line bytes appended). No sockets here, so the
// answers can be checked in-process; HeaplensServer carries them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "BlockTable.h"
#include "HeaplensProtocol.h"
#include "StackTable.h"

namespace heaplens {

class HeaplensService {
 public:
  HeaplensService(BlockTable& blocks, StackTable& stacks, std::atomic<std::uint64_t>& sequence)
      : blocks_(blocks), stacks_(stacks), sequence_(sequence) {}

  // The reply to one request; false when the request is too short to
  // answer (no header), and the connection should be dropped.
  bool handle(const std::uint8_t* request, std::size_t length, std::vector<std::uint8_t>& reply);

  std::uint64_t mark() const { return mark_.load(std::memory_order_relaxed); }

  // The node records of a data set (DataSet values), in no set order.
  bool collectNodes(std::int32_t which, std::vector<NodeRecord>& nodes);

  // What answers getUnreferencedData: 0 and the records, or a code. Without
  // one the routine answers HeaplensCodeNotAvailable.
  using UnreferencedFinder = int (*)(BlockTable& blocks, std::vector<NodeRecord>& nodes);
  void setUnreferencedFinder(UnreferencedFinder f) { finder_ = f; }

 private:
  BlockTable& blocks_;
  StackTable& stacks_;
  std::atomic<std::uint64_t>& sequence_;
  std::atomic<std::uint64_t> mark_{0};
  UnreferencedFinder finder_ = nullptr;
};

}  // namespace heaplens
