/*
 * Checks that a pool keeps objects alive until it is drained or goes out of scope, and that a log
 * sink gets whole formatted lines.
 */
#include <gtest/gtest.h>

#include "plinthar/HVAutoreleasePool.h"
#include "plinthar/HVLog.h"

namespace {
struct Tracked : HVObject {
  static inline int alive = 0;
  Tracked() { ++alive; }
  ~Tracked() override { --alive; }
};
}  // namespace

TEST(HVAutoreleasePool, HoldsUntilDrainedAndNests) {
  HVAutoreleasePool outer;
  HVWeak<Tracked> weak;
  {
    HVAutoreleasePool inner;
    Tracked* raw = HVAutorelease(HVMake<Tracked>());
    weak = raw;
    EXPECT_EQ(raw->retainCount(), 1);
    EXPECT_EQ(HVAutoreleasePool::current(), &inner);
  }
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(HVAutoreleasePool::current(), &outer);
  // The inner pool is gone, so this object belongs to outer.
  HVAutorelease(HVMake<Tracked>());
  EXPECT_EQ(Tracked::alive, 1);
  outer.drain();
  EXPECT_EQ(Tracked::alive, 0);
}

TEST(HVLog, LinesGoToTheSink) {
  std::string got;
  // The sink refers to the local got, so the old sink must return before got dies.
  HVLogSink old = HVSetLogSink([&](const std::string& l) { got += l; });
  HVLog("file %@ is %d%% done", std::string("100%done.c"), 5);
  HVSetLogSink(old);
  EXPECT_EQ(got, "file 100%done.c is 5% done\n");
}
