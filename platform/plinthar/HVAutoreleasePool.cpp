#include "plinthar/HVAutoreleasePool.h"

namespace {
thread_local HVAutoreleasePool* currentPool = nullptr;
}

HVAutoreleasePool::HVAutoreleasePool() : outer_(currentPool) { currentPool = this; }

HVAutoreleasePool::~HVAutoreleasePool() {
  drain();
  currentPool = outer_;
}

void HVAutoreleasePool::drain() {
  // Releasing may autorelease further objects into this pool: keep going
  // until it stays empty.
  while (!held_.empty()) {
    std::vector<HVRef<HVObject>> batch;
    batch.swap(held_);
    batch.clear();
  }
}

void HVAutoreleasePool::addObject(const HVRef<HVObject>& obj) {
  if (obj && currentPool) currentPool->held_.push_back(obj);
}

HVAutoreleasePool* HVAutoreleasePool::current() { return currentPool; }
