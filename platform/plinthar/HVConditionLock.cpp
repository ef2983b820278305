/*
 * Builds a lock that can be held for long out of a mutex held only briefly: mutex_ guards held_
 * and condition_, and held_ is the lock itself. The waiting calls go through acquire(), the try
 * calls test once, and both unlock calls clear held_ and wake the waiters.
 */
#include "plinthar/HVConditionLock.h"

#include <chrono>

#include "plinthar/HVException.h"

template <class Pred>
bool HVConditionLock::acquire(Pred ready, const HVDate* limit) {
  std::unique_lock<std::mutex> lock(mutex_);
  auto canTake = [&] { return !held_ && ready(); };
  if (limit) {
    using namespace std::chrono;
    auto until = system_clock::time_point(duration_cast<system_clock::duration>(duration<double>(limit->seconds)));
    // The predicate is tested once more at the limit, so a date in the past still takes a lock
    // that is free.
    if (!changed_.wait_until(lock, until, canTake)) return false;
  } else {
    changed_.wait(lock, canTake);
  }
  held_ = true;
  return true;
}

void HVConditionLock::lock() { acquire([] { return true; }, nullptr); }

void HVConditionLock::lockWhenCondition(int condition) {
  acquire([&] { return condition_ == condition; }, nullptr);
}

bool HVConditionLock::lockBeforeDate(HVDate limit) { return acquire([] { return true; }, &limit); }

bool HVConditionLock::lockWhenCondition(int condition, HVDate limit) {
  return acquire([&] { return condition_ == condition; }, &limit);
}

bool HVConditionLock::tryLock() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (held_) return false;
  held_ = true;
  return true;
}

bool HVConditionLock::tryLockWhenCondition(int condition) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (held_ || condition_ != condition) return false;
  held_ = true;
  return true;
}

// No owner is recorded: one thread may unlock what another has locked.
void HVConditionLock::unlock() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!held_) throw HVException(HVInvalidArgumentException, "unlock of a condition lock that is not locked");
  held_ = false;
  // Waiters wait for different conditions: wake them all to look.
  changed_.notify_all();
}

void HVConditionLock::unlockWithCondition(int condition) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!held_) throw HVException(HVInvalidArgumentException, "unlock of a condition lock that is not locked");
  held_ = false;
  // Set under the same mutex as held_, so no waiter sees the lock free with the old condition.
  condition_ = condition;
  changed_.notify_all();
}

int HVConditionLock::condition() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return condition_;
}
