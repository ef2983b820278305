// HeaplensClient: the ten routines of the allocation library, as Heaplens
// calls them. Each builds its request, waits for the reply (300 s at most),
// checks the reply's id, size, flag, type
// words and descriptors, and hands back the values. Every failure goes to
// MsgError and answers non-zero. Used by the process window; blocks the
// calling thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "heaplens/HeaplensTransport.h"
#include "libheaplens/HeaplensProtocol.h"

// The interface's error routine: called with every failure code; does
// nothing (the callers see the failed call).
void MsgError(int code);

class HeaplensClient {
 public:
  static constexpr double DefaultTimeout = 300.0;

  explicit HeaplensClient(std::unique_ptr<HeaplensTransport> transport) : transport_(std::move(transport)) {}
  // The library of a process on this host; null when it has none.
  static std::unique_ptr<HeaplensClient> forProcess(pid_t pid);

  // Receive time-out of every routine, in seconds.
  void setTimeout(double seconds) { timeout_ = seconds; }
  double timeout() const { return timeout_; }
  HeaplensTransport& transport() { return *transport_; }

  int canProtectHeap(int* canProtect);
  // The node records of a data set (see HeaplensProtocol.h).
  int getMallocData(int which, std::vector<heaplens::NodeRecord>& nodes);
  int getUnreferencedData(std::vector<heaplens::NodeRecord>& nodes);
  int resetMalloc();
  int setMallocMarkNumber(std::uint64_t number);
  int getCurrentMallocNodeNumber(std::uint64_t* number);
  // The zone names in zone-index order; an empty name keeps its place.
  int getZoneNames(std::vector<std::string>& names);
  int protectHeap();
  int unprotectHeap();
  // For each id in order its program counters followed by a 0.
  int getStacks(const std::uint32_t* ids, std::size_t idsByteCount, std::size_t stackCount,
                std::vector<std::uint64_t>& stackData);

 private:
  // Sends the request of a routine and checks the reply up to its return
  // code; 0 with the reply in `reply`, else the failure (already reported).
  int call(std::uint32_t routine, const std::vector<std::uint8_t>& request, std::vector<std::uint8_t>& reply);
  int fail(int code);
  int simpleRoutine(std::uint32_t routine);

  std::unique_ptr<HeaplensTransport> transport_;
  double timeout_ = DefaultTimeout;
  std::uint32_t nextReplyPort_ = 1;
};
