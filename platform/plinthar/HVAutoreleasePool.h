// HVAutoreleasePool: holds objects until the pool is emptied. Pools nest per
// thread; the run loop empties one around every pass. Code that hands out an
// object nobody else keeps yet (interned C strings, temporary results) puts
// one hold of it into the current pool.
#pragma once

#include <vector>

#include "plinthar/HVObject.h"

class HVAutoreleasePool {
 public:
  HVAutoreleasePool();  // becomes the current pool of this thread
  ~HVAutoreleasePool();  // empties itself and restores the outer pool
  HVAutoreleasePool(const HVAutoreleasePool&) = delete;
  HVAutoreleasePool& operator=(const HVAutoreleasePool&) = delete;

  // Releases every hold the pool has taken, in the order they were added.
  void drain();
  std::size_t count() const { return held_.size(); }

  // Adds one hold of obj to the current pool of this thread. Without a pool
  // the hold is kept for the life of the thread and a line is logged: a
  // pointer already handed out must not dangle.
  static void addObject(const HVRef<HVObject>& obj);
  // The innermost pool of this thread, or nullptr.
  static HVAutoreleasePool* current();

 private:
  std::vector<HVRef<HVObject>> held_;
  HVAutoreleasePool* outer_;
};

// Puts one hold of obj into the current pool and answers obj.
template <class T>
T* HVAutorelease(const HVRef<T>& obj) {
  HVAutoreleasePool::addObject(obj);
  return obj.get();
}
