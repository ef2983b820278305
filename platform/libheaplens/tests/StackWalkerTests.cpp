// The cached frame walk against glibc's backtrace(): the same return
// addresses through frames with and without frame pointers, and, once the
// rules are known, without the fallback.
#include <execinfo.h>

#include <gtest/gtest.h>

#include <vector>

#include "StackWalker.h"

using namespace heaplens;

namespace {

struct Both {
  std::vector<std::uint64_t> walked, traced, cached;
};

// Each level keeps a frame of its own (the call is not a jump).
__attribute__((noinline)) void leaf(Both& b, bool mayCompute) {
  std::uint64_t pcs[64];
  int n = captureStack(pcs, 64);
  b.walked.assign(pcs, pcs + n);
  n = captureStackCachedOnly(pcs, 64, mayCompute);
  if (n >= 0) b.cached.assign(pcs, pcs + n);
  void* frames[65];
  int m = backtrace(frames, 65);
  for (int i = 1; i < m; ++i) b.traced.push_back(reinterpret_cast<std::uintptr_t>(frames[i]));
  __asm__ volatile("" ::: "memory");
}

__attribute__((noinline, optimize("omit-frame-pointer"))) void withoutFramePointer(Both& b, int depth, bool mayCompute) {
  volatile char pad[40];
  pad[0] = 0;
  if (depth == 0)
    leaf(b, mayCompute);
  else
    withoutFramePointer(b, depth - 1, mayCompute);
  __asm__ volatile("" ::: "memory");
  (void)pad[0];
}

__attribute__((noinline, optimize("no-omit-frame-pointer"))) void withFramePointer(Both& b, int depth, bool mayCompute) {
  volatile char pad[24];
  pad[0] = 0;
  if (depth == 0)
    withoutFramePointer(b, 3, mayCompute);
  else
    withFramePointer(b, depth - 1, mayCompute);
  __asm__ volatile("" ::: "memory");
  (void)pad[0];
}

TEST(StackWalker, TheSameReturnAddressesAsTheUnwinder) {
  for (int round = 0; round < 2; ++round) {
    Both b;
    withFramePointer(b, 4, round == 0);
    ASSERT_GE(b.walked.size(), 10u);
    // The first entries are the call sites inside leaf; the callers agree.
    // (A sanitizer's backtrace() adds a frame of its own at the front.)
    std::vector<std::uint64_t> walked(b.walked.begin() + 1, b.walked.end());
    std::vector<std::uint64_t> traced = b.traced;
    if (traced.size() > walked.size()) traced.erase(traced.begin(), traced.end() - std::ptrdiff_t(walked.size()));
    EXPECT_EQ(walked, traced) << "round " << round;
    if (round == 1) {
      // The rules are known now: no frame needs the fallback.
      ASSERT_FALSE(b.cached.empty());
      EXPECT_EQ(std::vector<std::uint64_t>(b.cached.begin() + 1, b.cached.end()), traced);
    }
  }
}

TEST(StackWalker, StopsAtTheRoomGiven) {
  Both b;
  std::uint64_t pcs[3];
  EXPECT_EQ(captureStack(pcs, 3), 3);
  EXPECT_EQ(captureStack(pcs, 0), 0);
}

}  // namespace
