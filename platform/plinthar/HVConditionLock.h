// HVConditionLock: a lock with an integer condition. A thread can wait until
// the lock is free *and* the condition has a given value; unlocking sets the
// condition. The project-save queue and its worker thread meet through one.
#pragma once

#include <condition_variable>
#include <mutex>

#include "plinthar/HVValue.h"

class HVConditionLock {
 public:
  explicit HVConditionLock(int condition = 0) : condition_(condition) {}
  HVConditionLock(const HVConditionLock&) = delete;
  HVConditionLock& operator=(const HVConditionLock&) = delete;

  // Waits until the lock is free, whatever the condition.
  void lock();
  // Waits until the lock is free and the condition equals `condition`.
  void lockWhenCondition(int condition);
  // The same, giving up at `limit`: answers whether it holds the lock.
  bool lockBeforeDate(HVDate limit);
  bool lockWhenCondition(int condition, HVDate limit);
  // Takes the lock only if that needs no waiting.
  bool tryLock();
  bool tryLockWhenCondition(int condition);

  // Unlocking a lock that is not held raises HVException
  // "HVInvalidArgumentException": it is always a fault of the caller.
  void unlock();
  void unlockWithCondition(int condition);

  // The condition now (it may change as soon as it is read).
  int condition() const;

 private:
  template <class Pred>
  bool acquire(Pred ready, const HVDate* limit);

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool held_ = false;
  int condition_;
};
