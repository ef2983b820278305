/*
 * Tests HVConditionLock, a lock that carries an integer condition, within one thread and between
 * two. Whoever holds it may set the condition on release, and a waiter gets in only when the lock
 * is free and the condition matches.
 */
#include <gtest/gtest.h>

#include <deque>
#include <thread>
#include <vector>

#include "plinthar/HVConditionLock.h"
#include "plinthar/HVException.h"

namespace {

enum { kEmpty = 0, kHasWork = 1 };

TEST(ConditionLock, ProducerAndConsumerHandOverThroughTheCondition) {
  // The shape of the save queue: the worker waits for "has work", the
  // producer adds under the lock and sets the condition.
  HVConditionLock lock(kEmpty);
  std::deque<int> queue;
  std::vector<int> done;
  std::thread worker([&] {
    for (;;) {
      lock.lockWhenCondition(kHasWork);
      // The producer sets kHasWork only after adding an item, and the worker keeps it only while
      // items remain, so the queue cannot be empty here.
      int item = queue.front();
      queue.pop_front();
      lock.unlockWithCondition(queue.empty() ? kEmpty : kHasWork);
      // A negative item ends the worker, after the lock has been released.
      if (item < 0) return;
      // No lock is needed: the main thread reads done only after join().
      done.push_back(item);
    }
  });
  for (int i = 0; i < 100; ++i) {
    lock.lock();
    queue.push_back(i);
    lock.unlockWithCondition(kHasWork);
  }
  lock.lock();
  queue.push_back(-1);
  lock.unlockWithCondition(kHasWork);
  worker.join();
  ASSERT_EQ(done.size(), 100u);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(done[i], i);
  EXPECT_EQ(lock.condition(), kEmpty);
}

TEST(ConditionLock, TryLockAndConditions) {
  HVConditionLock lock(3);
  EXPECT_FALSE(lock.tryLockWhenCondition(2));
  EXPECT_TRUE(lock.tryLockWhenCondition(3));
  // The lock is not recursive: even its holder is refused.
  EXPECT_FALSE(lock.tryLock());
  bool otherGot = true;
  std::thread([&] { otherGot = lock.tryLock(); }).join();
  EXPECT_FALSE(otherGot);
  lock.unlockWithCondition(7);
  EXPECT_TRUE(lock.tryLock());
  lock.unlock();
  EXPECT_EQ(lock.condition(), 7);
}

TEST(ConditionLock, LockBeforeAPastDateGivesUpWhenItWouldWait) {
  HVConditionLock lock(0);
  // A past deadline turns waiting into a single attempt.
  HVDate past{HVDate::now().seconds - 10};
  EXPECT_FALSE(lock.lockWhenCondition(1, past));
  EXPECT_TRUE(lock.lockWhenCondition(0, past));  // no waiting needed
  EXPECT_FALSE(lock.lockBeforeDate(past));
  lock.unlock();
}

TEST(ConditionLock, WaiterWithADeadlineGetsTheLockWhenTheConditionArrives) {
  HVConditionLock lock(0);
  lock.lock();
  bool got = false;
  std::thread waiter([&] {
    // The 60 seconds only bound a failing run; setting condition 5 ends the wait.
    got = lock.lockWhenCondition(5, HVDate{HVDate::now().seconds + 60});
    if (got) lock.unlock();
  });
  lock.unlockWithCondition(5);
  waiter.join();
  EXPECT_TRUE(got);
}

TEST(ConditionLock, UnlockingAFreeLockRaises) {
  HVConditionLock lock;
  EXPECT_THROW(lock.unlock(), HVException);
  EXPECT_THROW(lock.unlockWithCondition(1), HVException);
}

}  // namespace
