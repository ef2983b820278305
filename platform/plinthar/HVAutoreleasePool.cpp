/*
 * Keeps a per-thread chain of pools through currentPool; each pool puts back the one it displaced,
 * so pools must be destroyed in reverse order of creation.
 */
#include "plinthar/HVAutoreleasePool.h"

#include "plinthar/HVLog.h"

namespace {
thread_local HVAutoreleasePool* currentPool = nullptr;
thread_local std::vector<HVRef<HVObject>> keptWithoutPool;
}

HVAutoreleasePool::HVAutoreleasePool() : outer_(currentPool) { currentPool = this; }

HVAutoreleasePool::~HVAutoreleasePool() {
  // Still current here, so holds added by dying objects land in this pool.
  drain();
  currentPool = outer_;
}

void HVAutoreleasePool::drain() {
  // Releasing may autorelease further objects into this pool: keep going
  // until it stays empty.
  while (!held_.empty()) {
    std::vector<HVRef<HVObject>> batch;
    // Swapping first leaves held_ free to grow while the batch's destructors run.
    batch.swap(held_);
    batch.clear();
  }
}

void HVAutoreleasePool::addObject(const HVRef<HVObject>& obj) {
  if (!obj) return;
  if (currentPool) {
    currentPool->held_.push_back(obj);
    return;
  }
  if (keptWithoutPool.empty()) HVLog("autorelease with no pool in place: %@ is kept", obj);
  keptWithoutPool.push_back(obj);
}

HVAutoreleasePool* HVAutoreleasePool::current() { return currentPool; }
