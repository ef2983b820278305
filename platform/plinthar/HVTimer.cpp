/*
 * Builds timers and fires their callback or target. Every factory passes through the function form
 * of timer(), which settles the interval, and the scheduled ones then add the result to the
 * current thread's run loop. For a repeating timer fireFromLoop() moves the date on before fire()
 * runs the callback; valid_ turns false to end a timer.
 */
#include "plinthar/HVTimer.h"

#include <cmath>

#include "plinthar/HVRunLoop.h"

HV_CLASS_DEFINE(HVTimer, {"invalidate", HVMethodOf(&HVTimer::invalidate)}, {"fire", HVMethodOf(&HVTimer::fire)})

namespace {
// A repeating timer of no interval would keep a loop busy for ever.
constexpr HVTimeInterval kMinimumRepeat = 0.0001;
}  // namespace

HVTimer::HVTimer() = default;

HVRef<HVTimer> HVTimer::timer(HVTimeInterval interval, bool repeats, Callback fn) {
  auto t = HVMake<HVTimer>();
  t->interval_ = interval < 0 ? 0 : interval;
  if (repeats && t->interval_ < kMinimumRepeat) t->interval_ = kMinimumRepeat;
  t->repeats_ = repeats;
  t->fn_ = std::move(fn);
  return t;
}

HVRef<HVTimer> HVTimer::timer(HVTimeInterval interval, HVObject* target, const HVSelector& sel, HVValue userInfo,
                              bool repeats) {
  auto t = timer(interval, repeats, Callback());
  t->target_ = target;
  // Tells a target that has gone from a timer that never had one, which the weak reference alone
  // would not.
  t->hasTarget_ = true;
  t->sel_ = sel;
  t->userInfo_ = std::move(userInfo);
  return t;
}

HVRef<HVTimer> HVTimer::scheduledTimer(HVTimeInterval interval, bool repeats, Callback fn) {
  auto t = timer(interval, repeats, std::move(fn));
  HVRunLoop::currentRunLoop()->addTimer(t, HVDefaultRunLoopMode);
  return t;
}

HVRef<HVTimer> HVTimer::scheduledTimer(HVTimeInterval interval, HVObject* target, const HVSelector& sel,
                                       HVValue userInfo, bool repeats) {
  auto t = timer(interval, target, sel, std::move(userInfo), repeats);
  HVRunLoop::currentRunLoop()->addTimer(t, HVDefaultRunLoopMode);
  return t;
}

HVTimeInterval HVTimer::fireDate() const {
  return fireDate_ ? *fireDate_ : HVClock::system().now() + interval_;
}

void HVTimer::fire() {
  if (!valid_) return;
  HVRef<HVTimer> self(this);  // the callback may drop the last other reference
  if (hasTarget_) {
    HVRef<HVObject> target = target_.lock();
    if (!target) {
      valid_ = false;
      return;
    }
    // Cleared before the call, so that a fire() made from within the callback does nothing.
    if (!repeats_) valid_ = false;
    target->perform(sel_, HVValue(self));
  } else {
    if (!repeats_) valid_ = false;
    if (fn_) fn_(*this);
  }
}

void HVTimer::fireFromLoop(HVTimeInterval now) {
  if (repeats_) {
    // Keep the phase; firings missed while the loop was busy are skipped.
    HVTimeInterval next = *fireDate_ + interval_;
    // With interval 1, old date 10 and now 13.5, next is 11 and gains floor(2.5) + 1 = 3, giving
    // 14, the first date in phase after now.
    if (next <= now) next += interval_ * (std::floor((now - next) / interval_) + 1);
    fireDate_ = next;
  }
  fire();
}
