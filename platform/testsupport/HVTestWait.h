// HVTestWaitFor: waits for a condition that another process or thread makes
// true, looking again every few milliseconds, for at most a given time.
// Tests wait on what they expect, never for a fixed time.
#pragma once

#include <chrono>
#include <thread>

// True as soon as condition() is; false when it is still false after
// `seconds` (it is asked one last time then).
template <typename Condition>
bool HVTestWaitFor(Condition&& condition, double seconds, double stepSeconds = 0.01) {
  using Clock = std::chrono::steady_clock;
  const auto end = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  const auto step = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(stepSeconds));
  for (;;) {
    if (condition()) return true;
    if (Clock::now() >= end) return condition();
    std::this_thread::sleep_for(step);
  }
}
