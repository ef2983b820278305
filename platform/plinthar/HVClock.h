// HVClock: where a run loop reads the time and how it waits for it. The
// system clock blocks in poll(); HVTestClock keeps a virtual time that tests
// advance, so that a loop fires due timers without sleeping.
#pragma once

#include <atomic>
#include <limits>

// Seconds since 1970-01-01 00:00:00 UTC (the same origin as HVDate).
using HVTimeInterval = double;

// A date later than any timer: "wait for input only".
inline constexpr HVTimeInterval HVDistantFuture = std::numeric_limits<double>::infinity();

class HVClock {
 public:
  virtual ~HVClock() = default;
  virtual HVTimeInterval now() const = 0;
  // The loop has nothing to do before `deadline` (maybe HVDistantFuture).
  // Answers how many milliseconds poll() may block: -1 for no limit. A
  // virtual clock moves its time to a finite deadline and answers 0.
  virtual int waitMilliseconds(HVTimeInterval deadline) = 0;

  // The process-wide wall clock every loop starts with.
  static HVClock& system();
};

class HVSystemClock final : public HVClock {
 public:
  HVTimeInterval now() const override;
  int waitMilliseconds(HVTimeInterval deadline) override;
};

// Virtual time for tests: starts at `start` and moves only through advance(),
// set() or a loop waiting for its next timer. Thread-safe.
class HVTestClock final : public HVClock {
 public:
  explicit HVTestClock(HVTimeInterval start = 1000000.0) : now_(start) {}
  HVTimeInterval now() const override { return now_.load(); }
  int waitMilliseconds(HVTimeInterval deadline) override;
  void advance(HVTimeInterval seconds) { set(now() + seconds); }
  // Time never goes back: a date before now is ignored.
  void set(HVTimeInterval t);

 private:
  std::atomic<HVTimeInterval> now_;
};
