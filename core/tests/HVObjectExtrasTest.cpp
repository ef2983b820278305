/*
 * Queues delayed performs on the current run loop under a test clock and counts how often the
 * receiver is called, with and without dropping earlier equal requests.
 */
#include <gtest/gtest.h>

#include "core/HVObject+Extras.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVClock.h"
#include "plinthar/HVRunLoop.h"

namespace {
class Redisplayer : public HVObject {
  HV_CLASS(Redisplayer, HVObject)
 public:
  int redisplays = 0;
  void redisplay(const HVValue&) { ++redisplays; }
};
}  // namespace

HV_CLASS_DEFINE(Redisplayer, {"redisplay:", HVMethodOf(&Redisplayer::redisplay)})

TEST(HVObjectExtras, CancelPreviousCollapsesABurstIntoOnePerform) {
  HVRunLoop& loop = *HVRunLoop::currentRunLoop();
  auto clock = std::make_shared<HVTestClock>(100.0);
  loop.setClock(clock);
  HVRef<Redisplayer> r = HVMake<Redisplayer>();
  for (int i = 0; i < 5; ++i) performSelectorAfterDelay(r.get(), "redisplay:", "view", 0.0, true);
  performSelectorAfterDelay(r.get(), "redisplay:", "other view", 0.0, true);  // another argument stays
  EXPECT_TRUE(loop.runUntilIdle());
  EXPECT_EQ(r->redisplays, 2);
  // With false nothing is dropped, so all three arrive and raise the count from 2 to 5, though
  // receiver, selector, argument and delay are the same.
  for (int i = 0; i < 3; ++i) performSelectorAfterDelay(r.get(), "redisplay:", "view", 0.5, false);
  loop.runUntil([&] { return r->redisplays == 5; }, 5.0);
  EXPECT_EQ(r->redisplays, 5);
  loop.setClock(nullptr);
}
