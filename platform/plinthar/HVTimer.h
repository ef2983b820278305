// HVTimer: a one-shot or repeating timer that a run loop fires, calling a
// function or performing a selector on a (weakly held) target with the timer
// as argument. Autosave, blinking carets, polling of the save queue use it.
#pragma once

#include <functional>
#include <optional>

#include "plinthar/HVClass.h"
#include "plinthar/HVClock.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVSelector.h"
#include "plinthar/HVValue.h"

class HVRunLoop;

class HVTimer : public HVObject {
  HV_CLASS(HVTimer, HVObject)
 public:
  using Callback = std::function<void(HVTimer&)>;

  // A timer not yet in any loop. Its first fire date is `interval` after the
  // moment it is added to a loop (read from that loop's clock), unless
  // setFireDate() gave one. A repeating interval below 0.1 ms is 0.1 ms.
  static HVRef<HVTimer> timer(HVTimeInterval interval, bool repeats, Callback fn);
  // Performs `sel` on the target with the timer as argument. A timer whose
  // target has gone invalidates itself instead of firing.
  static HVRef<HVTimer> timer(HVTimeInterval interval, HVObject* target, const HVSelector& sel,
                              HVValue userInfo, bool repeats);
  // The same, added to the current thread's run loop in the default mode.
  static HVRef<HVTimer> scheduledTimer(HVTimeInterval interval, bool repeats, Callback fn);
  static HVRef<HVTimer> scheduledTimer(HVTimeInterval interval, HVObject* target, const HVSelector& sel,
                                       HVValue userInfo, bool repeats);

  HVTimer();
  // Fires now (outside its loop). A one-shot timer is invalidated by it; a
  // repeating one keeps its schedule.
  void fire();
  // Removes it from its loop for good; a timer can invalidate itself in its callback.
  void invalidate() { valid_ = false; }
  bool isValid() const { return valid_; }

  // The next date it fires, in its loop's clock; before it is in a loop, the
  // date it would fire if added now to a loop on the system clock.
  HVTimeInterval fireDate() const;
  void setFireDate(HVTimeInterval date) { fireDate_ = date; }
  HVTimeInterval timeInterval() const { return interval_; }
  bool repeats() const { return repeats_; }
  const HVValue& userInfo() const { return userInfo_; }

 private:
  friend class HVRunLoop;
  void fireFromLoop(HVTimeInterval now);

  HVTimeInterval interval_ = 0;
  std::optional<HVTimeInterval> fireDate_;
  bool repeats_ = false;
  bool valid_ = true;
  Callback fn_;
  HVWeak<HVObject> target_;
  bool hasTarget_ = false;
  HVSelector sel_;
  HVValue userInfo_;
};
