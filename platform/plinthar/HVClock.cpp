/*
 * Tells a run loop the time and turns its next deadline into a poll() timeout; the test clock
 * jumps to the deadline instead.
 */
#include "plinthar/HVClock.h"

#include <chrono>
#include <cmath>

HVClock& HVClock::system() {
  static HVSystemClock clock;
  return clock;
}

HVTimeInterval HVSystemClock::now() const {
  using namespace std::chrono;
  return duration<double>(system_clock::now().time_since_epoch()).count();
}

int HVSystemClock::waitMilliseconds(HVTimeInterval deadline) {
  if (std::isinf(deadline)) return -1;
  // Rounded up: 0.2 ms left gives 1, so the loop does not spin on zero timeouts.
  double ms = std::ceil((deadline - now()) * 1000.0);
  if (ms <= 0) return 0;
  // poll() takes an int; a loop that waits that long wakes up and waits again.
  return ms > 1e9 ? 1000000000 : static_cast<int>(ms);
}

int HVTestClock::waitMilliseconds(HVTimeInterval deadline) {
  if (std::isinf(deadline)) return -1;
  set(deadline);
  return 0;
}

void HVTestClock::set(HVTimeInterval t) {
  HVTimeInterval cur = now_.load();
  // A failed exchange reloads cur, so a later time set elsewhere ends the loop.
  while (t > cur && !now_.compare_exchange_weak(cur, t)) {
  }
}
