// HVRunLoop: one event loop per thread. It fires timers and delayed performs,
// watches file descriptors, dispatches the window server's events and runs
// functions queued from other threads, in named modes. Modal panels, event
// tracking and waits for a reply run it in their own modes; tests drive it
// with an HVTestClock and runUntilIdle()/runUntil().
//
// Threads: a loop's sources are added, removed and run on the thread that
// runs it. perform(), stop() and wakeUp() may be called from any thread.
#pragma once

#include <sys/poll.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plinthar/HVClass.h"
#include "plinthar/HVClock.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVSelector.h"
#include "plinthar/HVTimer.h"
#include "plinthar/HVValue.h"

inline constexpr const char* HVDefaultRunLoopMode = "HVDefaultRunLoopMode";
inline constexpr const char* HVModalPanelRunLoopMode = "HVModalPanelRunLoopMode";
inline constexpr const char* HVEventTrackingRunLoopMode = "HVEventTrackingRunLoopMode";

// The modes a source belongs to. Any string names a mode; private modes
// (waiting for a reply) are strings of their owner's choosing.
using HVRunLoopModes = std::vector<std::string>;

// The three standard modes: what functions performed from other threads use
// unless told otherwise.
const HVRunLoopModes& HVRunLoopCommonModes();

// The window server's hook. The loop asks it each pass whether events are
// pending and dispatches them; it also polls its descriptor (when it has
// one) and dispatches when that is readable, and never blocks longer than
// maximumWait() (for servers that must be pumped).
class HVRunLoopEventSource {
 public:
  virtual ~HVRunLoopEventSource() = default;
  virtual bool hasPendingEvents() = 0;
  virtual void dispatchPendingEvents() = 0;
  virtual int fileDescriptor() const { return -1; }
  // Seconds; negative for no limit.
  virtual HVTimeInterval maximumWait() const { return -1; }
};

// Names a source for its removal. 0 is never a source.
using HVRunLoopSourceId = std::uint64_t;

class HVRunLoop : public HVObject {
  HV_CLASS(HVRunLoop, HVObject)
 public:
  enum FileEvents : unsigned { Readable = 1, Writable = 2 };
  // Called with the descriptor and what it is ready for (Readable, Writable;
  // an error or hang-up reads as both of what was asked).
  using FileCallback = std::function<void(int fd, unsigned events)>;
  // Activities of a pass that observers can follow (the notification queue does).
  enum Activity : unsigned { BeforeWaiting = 1, AfterPass = 2 };
  // Answers true when it did some work (the loop then does not block; it
  // does not count as input for runMode()).
  using Observer = std::function<bool(Activity)>;

  // A loop of its own, not attached to a thread (tests, private loops). The
  // thread that runs it owns it for that time.
  HVRunLoop();
  ~HVRunLoop() override;

  // The calling thread's loop, made on first use. When a thread other than
  // the main one ends, its loop lets go of everything it still held (calls
  // queued for it, timers, sources), as nothing will run them, and calls
  // performed on it later are dropped; the loop itself goes with the last
  // reference to it.
  static HVRunLoop* currentRunLoop();
  // The loop of the process's main thread.
  static HVRunLoop* mainRunLoop();

  // Clock: nullptr restores the system clock. Timers already added keep
  // their fire dates.
  void setClock(std::shared_ptr<HVClock> clock);
  HVClock& clock() const { return *clock_; }
  HVTimeInterval now() const { return clock_->now(); }

  // --- Running -------------------------------------------------------------
  // Runs the loop in `mode` until an input source (not a timer) was handled,
  // the limit date passed, stop() was called or the mode has no sources
  // left. Answers false at once when the mode has no sources at all. With a
  // test clock, a finite limit is reached at once when nothing is ready:
  // only waits without a limit (HVDistantFuture, runUntil) wait for input.
  bool runMode(const std::string& mode, HVTimeInterval limitDate);
  // Runs the default mode until stop().
  void run();
  // Makes the innermost runMode()/run()/runUntil() return; nothing when the
  // loop is not running.
  void stop();
  // The mode of the innermost run, or empty when the loop is not running.
  std::string currentMode() const;

  // For tests: handles everything that is ready now without blocking and
  // without advancing the clock, pass after pass, until a pass finds nothing
  // to do. Answers false if it was still busy after many passes.
  bool runUntilIdle(const std::string& mode = HVDefaultRunLoopMode);
  // Runs until condition() holds (true) or `timeout` real seconds passed
  // (false). With a test clock, time jumps to each due timer in turn.
  bool runUntil(const std::function<bool()>& condition, HVTimeInterval timeout,
                const std::string& mode = HVDefaultRunLoopMode);

  // --- Timers --------------------------------------------------------------
  // The loop keeps the timer until it is invalidated (or a one-shot fired).
  // Adding it again with other modes adds those modes.
  void addTimer(const HVRef<HVTimer>& timer, const std::string& mode);
  void addTimer(const HVRef<HVTimer>& timer, const HVRunLoopModes& modes);

  // --- Delayed performs ----------------------------------------------------
  // Performs sel on target with arg after `delay` seconds while the loop
  // runs in one of `modes`. The target is held weakly: when it has gone by
  // then, nothing happens.
  void performSelector(HVObject* target, const HVSelector& sel, const HVValue& arg, HVTimeInterval delay,
                       const HVRunLoopModes& modes = {HVDefaultRunLoopMode});
  // Cancels the pending performs of this loop with that target, selector
  // and an equal argument (objects compare by identity).
  void cancelPreviousPerformRequests(HVObject* target, const HVSelector& sel, const HVValue& arg);
  // Cancels every pending perform of this loop for target.
  void cancelPreviousPerformRequests(HVObject* target);
  // Pending delayed performs for target (all selectors).
  std::size_t pendingPerformCount(HVObject* target) const;

  // --- Functions from any thread -------------------------------------------
  // Runs fn on this loop's thread at its next pass in one of `modes`, in
  // the order queued. Thread-safe.
  void perform(std::function<void()> fn, const HVRunLoopModes& modes = HVRunLoopCommonModes());
  // The same on the main thread's loop.
  static void performOnMainThread(std::function<void()> fn, const HVRunLoopModes& modes = HVRunLoopCommonModes());
  // Interrupts a blocking wait. Thread-safe.
  void wakeUp();

  // --- File descriptors ----------------------------------------------------
  // Watches fd for the events asked (Readable | Writable). The caller keeps
  // owning fd and removes the source before closing it (a descriptor found
  // closed while watched loses its source, with a line in the log).
  HVRunLoopSourceId addFileDescriptor(int fd, unsigned events, FileCallback callback,
                                      const HVRunLoopModes& modes = {HVDefaultRunLoopMode});
  void removeSource(HVRunLoopSourceId id);

  // --- Window server and observers -----------------------------------------
  HVRunLoopSourceId addEventSource(std::shared_ptr<HVRunLoopEventSource> source,
                                   const HVRunLoopModes& modes = HVRunLoopCommonModes());
  HVRunLoopSourceId addObserver(unsigned activities, Observer observer, const HVRunLoopModes& modes);
  // removeSource() removes event sources and observers too.

 private:
  struct TimerEntry;
  struct FdEntry;
  struct EventEntry;
  struct ObserverEntry;
  struct QueuedCall {
    std::function<void()> fn;
    HVRunLoopModes modes;
  };
  struct PassResult {
    bool input = false;  // a source other than a timer was handled
    bool any = false;    // anything at all happened
  };

  PassResult runPass(const std::string& mode, HVTimeInterval limitDate, int realCapMs, bool mayBlock);
  bool fireTimers(const std::string& mode);
  bool runQueued(const std::string& mode);
  bool dispatchEvents(const std::string& mode);
  bool pollOnce(const std::string& mode, int timeoutMs);
  bool notifyObservers(Activity activity, const std::string& mode);
  bool hasSources(const std::string& mode);
  HVTimeInterval nextTimerDate(const std::string& mode) const;
  void drainWakeUp();
  void sweepTimers();
  template <class F>
  void guarded(const char* where, F&& f);

  std::shared_ptr<HVClock> clock_;
  int wakeFd_ = -1;

  std::uint64_t nextId_ = 1;
  std::vector<std::unique_ptr<TimerEntry>> timers_;
  std::map<HVRunLoopSourceId, std::shared_ptr<FdEntry>> fds_;
  std::map<HVRunLoopSourceId, std::shared_ptr<EventEntry>> events_;
  std::map<HVRunLoopSourceId, std::shared_ptr<ObserverEntry>> observers_;

  mutable std::mutex queueMutex_;
  std::deque<QueuedCall> queue_;
  bool threadEnded_ = false;  // under queueMutex_
  struct ThreadLoop;
  void threadDidEnd();

  std::vector<std::string> modeStack_;
  std::atomic<int> stopRequests_{0};
  std::atomic<int> runDepth_{0};
};
