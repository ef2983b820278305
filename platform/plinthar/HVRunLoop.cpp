/*
 * Drives timers, queued functions, event sources, file descriptors and observers as passes of one
 * loop. Each run method pushes its mode and repeats runPass(), which first handles what is ready
 * and, when there was nothing, may block in poll() until a timer, a limit or a wake-up. Other
 * threads reach the loop through the mutex-guarded queue, the atomic stop and depth counters and
 * the eventfd; the other containers belong to the loop's thread. Callbacks may come back into the
 * loop, so passes work on snapshots and look again at each entry before using it.
 */
#include "plinthar/HVRunLoop.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>

#include "plinthar/HVAutoreleasePool.h"
#include "plinthar/HVException.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVThread.h"

HV_CLASS_DEFINE(HVRunLoop, {"stop", HVMethodOf(&HVRunLoop::stop)})

const HVRunLoopModes& HVRunLoopCommonModes() {
  static const HVRunLoopModes modes{HVDefaultRunLoopMode, HVModalPanelRunLoopMode, HVEventTrackingRunLoopMode};
  return modes;
}

namespace {
bool inModes(const HVRunLoopModes& modes, const std::string& mode) {
  return std::find(modes.begin(), modes.end(), mode) != modes.end();
}

std::shared_ptr<HVClock> systemClock() {
  // The deleter does nothing: the system clock can be held like a clock set by a caller, but is
  // never destroyed through this pointer.
  static const std::shared_ptr<HVClock> clock(&HVClock::system(), [](HVClock*) {});
  return clock;
}

// Passes runUntilIdle() makes before it gives up on a loop that never settles.
constexpr int kIdlePassLimit = 100000;
}  // namespace

struct HVRunLoop::TimerEntry {
  HVRef<HVTimer> timer;
  HVRunLoopModes modes;
  // Order of adding, which decides between timers with equal fire dates.
  std::uint64_t seq = 0;
  // Delayed performs remember their key for cancel-previous.
  bool isPerform = false;
  // Only compared, never dereferenced, as the target may be gone; the timer's function holds the
  // weak reference that is used for the call.
  const HVObject* target = nullptr;
  HVSelector sel;
  HVValue arg;
};

// Shared, so that the snapshot in pollOnce() keeps a callback alive while it runs, even when it
// removes its own source.
struct HVRunLoop::FdEntry {
  HVRunLoopSourceId id = 0;
  int fd = -1;
  unsigned events = 0;
  FileCallback callback;
  HVRunLoopModes modes;
  bool removed = false;
};

struct HVRunLoop::EventEntry {
  std::shared_ptr<HVRunLoopEventSource> source;
  HVRunLoopModes modes;
  bool removed = false;
};

struct HVRunLoop::ObserverEntry {
  unsigned activities = 0;
  Observer fn;
  HVRunLoopModes modes;
  bool removed = false;
};

HVRunLoop::HVRunLoop() : clock_(systemClock()) {
  // Non-blocking, so that neither wakeUp() on a full counter nor drainWakeUp() on an empty one can
  // hang.
  wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wakeFd_ < 0) throw HVException(HVGenericException, "cannot create the run loop's wake-up descriptor");
}

HVRunLoop::~HVRunLoop() {
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

HVRunLoop* HVRunLoop::mainRunLoop() {
  // Process-wide and never destroyed: other threads may post to it while
  // static destructors run.
  static HVRunLoop* const loop = HVMake<HVRunLoop>().leak();
  return loop;
}

// A thread's own loop, given up when the thread ends.
struct HVRunLoop::ThreadLoop {
  HVRef<HVRunLoop> loop;
  // False on the main thread, whose loop must go on accepting calls from other threads and so is
  // never told that its thread ended.
  bool own = false;
  ~ThreadLoop() {
    if (own && loop) loop->threadDidEnd();
  }
};

HVRunLoop* HVRunLoop::currentRunLoop() {
  thread_local ThreadLoop current;
  if (!current.loop) {
    current.own = !HVThread::isMainThread();
    current.loop = current.own ? HVMake<HVRunLoop>() : HVRef<HVRunLoop>(mainRunLoop());
  }
  return current.loop.get();
}

void HVRunLoop::threadDidEnd() {
  std::deque<QueuedCall> queued;
  {
    // The flag and the swap share one lock, so a concurrent perform() either lands in the queue
    // taken here or is refused; nothing can be queued afterwards and left behind.
    std::lock_guard<std::mutex> lock(queueMutex_);
    threadEnded_ = true;
    queued.swap(queue_);
  }
  // Destroyed here, outside the lock: they may hold the last references to
  // objects that perform on this loop as they go.
  queued.clear();
  // Swapped into locals so that the members are already empty and valid when the entries'
  // destructors run and perhaps call removeSource() on this loop.
  decltype(timers_) timers;
  decltype(fds_) fds;
  decltype(events_) events;
  decltype(observers_) observers;
  timers.swap(timers_);
  fds.swap(fds_);
  events.swap(events_);
  observers.swap(observers_);
}

void HVRunLoop::setClock(std::shared_ptr<HVClock> clock) { clock_ = clock ? std::move(clock) : systemClock(); }

// An exception from a callback is caught here and handed to the thread's logging, so it does not
// unwind through the pass and the callbacks after it still get their turn.
template <class F>
void HVRunLoop::guarded(const char* where, F&& f) {
  try {
    f();
  } catch (...) {
    HVThread::logCaughtException(std::string("HVRunLoop: ") + where);
  }
}

// --- Running ------------------------------------------------------------------

namespace {
// Marks one run as active and undoes it on every way out, exceptions included. Runs nest: a modal
// run started inside run() makes the depth 2, and currentMode() answers the modal mode until that
// run returns. The depth is atomic because stop() reads it from other threads; the stack is not.
struct ModeScope {
  std::vector<std::string>& stack;
  std::atomic<int>& depth;
  ModeScope(std::vector<std::string>& s, std::atomic<int>& d, const std::string& mode) : stack(s), depth(d) {
    stack.push_back(mode);
    ++depth;
  }
  ~ModeScope() {
    --depth;
    stack.pop_back();
  }
};
}  // namespace

bool HVRunLoop::runMode(const std::string& mode, HVTimeInterval limitDate) {
  if (!hasSources(mode)) return false;
  ModeScope scope(modeStack_, runDepth_, mode);
  for (;;) {
    // The exchange uses up the request, so one stop() ends the innermost run and the outer ones go
    // on.
    if (stopRequests_.exchange(0) > 0) break;
    PassResult r = runPass(mode, limitDate, -1, true);
    // A fired timer sets only r.any and the run continues, while a handled descriptor sets r.input
    // and ends it. Sources are checked again because the pass may have fired the last one-shot
    // timer.
    if (r.input || clock_->now() >= limitDate || !hasSources(mode)) break;
  }
  return true;
}

// Unlike runMode(), this does not look at hasSources(): with nothing to watch it keeps waiting,
// since a function may still be queued from another thread.
void HVRunLoop::run() {
  ModeScope scope(modeStack_, runDepth_, HVDefaultRunLoopMode);
  while (stopRequests_.exchange(0) == 0) runPass(HVDefaultRunLoopMode, HVDistantFuture, -1, true);
}

void HVRunLoop::stop() {
  // A stop while nothing runs would end some later, unrelated run at once.
  if (runDepth_.load() == 0) return;
  // Stored rather than added, so several calls before the loop looks count as one. It must come
  // before wakeUp(), or the woken loop could find no request and block again.
  stopRequests_.store(1);
  wakeUp();
}

std::string HVRunLoop::currentMode() const { return modeStack_.empty() ? std::string() : modeStack_.back(); }

bool HVRunLoop::runUntilIdle(const std::string& mode) {
  ModeScope scope(modeStack_, runDepth_, mode);
  for (int i = 0; i < kIdlePassLimit; ++i) {
    // With blocking off, the limit date plays no part; only r.any counts. A repeating timer that
    // is always due, or an observer that always answers true, uses up the pass limit and gives
    // false.
    if (!runPass(mode, clock_->now(), 0, false).any) return true;
  }
  return false;
}

bool HVRunLoop::runUntil(const std::function<bool()>& condition, HVTimeInterval timeout, const std::string& mode) {
  using namespace std::chrono;
  // Measured on the steady clock and not on clock_, so a test clock that jumps or stands still
  // does not change the time-out.
  const auto end = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(timeout));
  ModeScope scope(modeStack_, runDepth_, mode);
  // Tested before the first pass, so a condition that already holds gives true even with a zero
  // time-out.
  while (!condition()) {
    if (stopRequests_.exchange(0) > 0) return false;
    auto left = duration_cast<milliseconds>(end - steady_clock::now()).count();
    if (left <= 0) return false;
    // The cap keeps the cast within int: 3,000,000 seconds left are 3,000,000,000 ms, which would
    // not fit, so this pass waits at most 1,000,000,000 ms and the loop then works out the rest
    // again.
    runPass(mode, HVDistantFuture, static_cast<int>(std::min<long long>(left, 1000000000)), true);
  }
  return true;
}

HVRunLoop::PassResult HVRunLoop::runPass(const std::string& mode, HVTimeInterval limitDate, int realCapMs,
                                         bool mayBlock) {
  // Temporary objects handed out during the pass live until its end.
  HVAutoreleasePool pool;
  PassResult r;
  if (fireTimers(mode)) r.any = true;
  if (runQueued(mode)) r.any = r.input = true;
  if (dispatchEvents(mode)) r.any = r.input = true;
  if (pollOnce(mode, 0)) r.any = r.input = true;
  // Observers hear BeforeWaiting only when nothing else happened; one that did work keeps the pass
  // from blocking, as it may have produced something new to handle.
  if (!r.any && notifyObservers(BeforeWaiting, mode)) r.any = true;
  // The stop flag is read again because the poll above may have drained the wake-up of a stop()
  // that arrived after the run method looked. A stop() that comes later still leaves the eventfd
  // readable and ends the wait.
  if (!r.any && mayBlock && stopRequests_.load() == 0) {
    int timeout = clock_->waitMilliseconds(std::min(nextTimerDate(mode), limitDate));
    // A negative value means no limit on either side. With a cap of 300, a timeout of -1 becomes
    // 300 and one of 50 stays 50.
    if (realCapMs >= 0 && (timeout < 0 || timeout > realCapMs)) timeout = realCapMs;
    for (const auto& [id, e] : events_) {
      if (e->removed || !inModes(e->modes, mode)) continue;
      // Called while events_ is being walked, so a source must not add or remove event sources
      // from maximumWait().
      HVTimeInterval cap = e->source->maximumWait();
      if (cap < 0) continue;
      // Rounded up: 0.0004 seconds gives 1 ms, where rounding down would give 0, skip the wait and
      // make the loop spin.
      int ms = static_cast<int>(std::ceil(cap * 1000.0));
      if (timeout < 0 || ms < timeout) timeout = ms;
    }
    // A timeout of 0 needs no second poll, as the descriptors were just looked at without waiting.
    if (timeout != 0 && pollOnce(mode, timeout)) r.any = r.input = true;
    // Timers that came due during the wait fire in this same pass, so runMode() can still serve
    // one before it returns at its limit date.
    if (fireTimers(mode)) r.any = true;
  }
  if (notifyObservers(AfterPass, mode)) r.any = true;
  return r;
}

// Observers are not counted: alone they do not keep runMode() going. Functions waiting in the
// queue are.
bool HVRunLoop::hasSources(const std::string& mode) {
  for (const auto& t : timers_)
    if (t->timer->isValid() && inModes(t->modes, mode)) return true;
  for (const auto& [id, e] : fds_)
    if (!e->removed && inModes(e->modes, mode)) return true;
  for (const auto& [id, e] : events_)
    if (!e->removed && inModes(e->modes, mode)) return true;
  std::lock_guard<std::mutex> lock(queueMutex_);
  for (const auto& q : queue_)
    if (inModes(q.modes, mode)) return true;
  return false;
}

// --- Timers and delayed performs -------------------------------------------------

void HVRunLoop::addTimer(const HVRef<HVTimer>& timer, const std::string& mode) {
  addTimer(timer, HVRunLoopModes{mode});
}

void HVRunLoop::addTimer(const HVRef<HVTimer>& timer, const HVRunLoopModes& modes) {
  if (!timer || !timer->isValid()) return;
  for (auto& t : timers_) {
    if (t->timer == timer) {
      for (const auto& m : modes)
        if (!inModes(t->modes, m)) t->modes.push_back(m);
      return;
    }
  }
  // A date that is already set is kept; otherwise the interval counts from the moment of adding,
  // so 5 seconds added at 100 fires at 105. From here on the date is set, which nextTimerDate()
  // and fireTimers() rely on when they dereference it.
  if (!timer->fireDate_) timer->fireDate_ = clock_->now() + timer->interval_;
  auto e = std::make_unique<TimerEntry>();
  e->timer = timer;
  e->modes = modes;
  e->seq = nextId_++;
  timers_.push_back(std::move(e));
}

HVTimeInterval HVRunLoop::nextTimerDate(const std::string& mode) const {
  HVTimeInterval next = HVDistantFuture;
  for (const auto& t : timers_)
    if (t->timer->isValid() && inModes(t->modes, mode)) next = std::min(next, *t->timer->fireDate_);
  return next;
}

bool HVRunLoop::fireTimers(const std::string& mode) {
  const HVTimeInterval now = clock_->now();
  struct Due {
    HVTimeInterval date;
    std::uint64_t seq;
    HVRef<HVTimer> timer;
  };
  // A snapshot with its own references: callbacks may add or remove timers freely. One added by a
  // callback waits for a later call even with no delay, so a timer that keeps adding another
  // cannot hold up the pass.
  std::vector<Due> due;
  for (const auto& t : timers_)
    if (t->timer->isValid() && inModes(t->modes, mode) && *t->timer->fireDate_ <= now)
      due.push_back({*t->timer->fireDate_, t->seq, t->timer});
  // Earliest date first, then order of adding: dates 10, 10 and 8 with seq 1, 2 and 3 fire as 3,
  // 1, 2.
  std::sort(due.begin(), due.end(), [](const Due& a, const Due& b) {
    return a.date != b.date ? a.date < b.date : a.seq < b.seq;
  });
  for (auto& d : due) {
    // An earlier callback may have invalidated it or moved its date.
    if (!d.timer->isValid() || *d.timer->fireDate_ > now) continue;
    guarded("timer", [&] { d.timer->fireFromLoop(now); });
  }
  sweepTimers();
  return !due.empty();
}

void HVRunLoop::sweepTimers() {
  // Entries die after the vector is consistent again: a timer's last release
  // can run destructors that come back to this loop.
  std::vector<std::unique_ptr<TimerEntry>> dead;
  for (auto& t : timers_)
    if (!t->timer->isValid()) dead.push_back(std::move(t));
  if (dead.empty()) return;
  // Moving the dead entries out left null pointers in their slots, which are dropped here before
  // `dead` goes out of scope.
  std::erase(timers_, nullptr);
}

void HVRunLoop::performSelector(HVObject* target, const HVSelector& sel, const HVValue& arg, HVTimeInterval delay,
                                const HVRunLoopModes& modes) {
  if (!target) return;
  HVWeak<HVObject> weak(target);
  auto timer = HVTimer::timer(delay, false, [weak, sel, arg](HVTimer&) {
    // The strong reference lasts for the whole call, so the target cannot be destroyed inside its
    // own method.
    if (HVRef<HVObject> obj = weak.lock()) obj->perform(sel, arg);
  });
  addTimer(timer, modes);
  // The timer is new, so addTimer() cannot have merged it into an older entry; its entry is the
  // last one.
  TimerEntry& e = *timers_.back();
  e.isPerform = true;
  e.target = target;
  e.sel = sel;
  e.arg = arg;
}

// Entries are only invalidated during the walk and removed by the sweep after it. A perform that a
// running fireTimers() has already collected is cancelled too, because validity is checked before
// each one fires.
void HVRunLoop::cancelPreviousPerformRequests(HVObject* target, const HVSelector& sel, const HVValue& arg) {
  for (auto& t : timers_)
    if (t->isPerform && t->target == target && t->sel == sel && t->arg == arg) t->timer->invalidate();
  sweepTimers();
}

void HVRunLoop::cancelPreviousPerformRequests(HVObject* target) {
  for (auto& t : timers_)
    if (t->isPerform && t->target == target) t->timer->invalidate();
  sweepTimers();
}

std::size_t HVRunLoop::pendingPerformCount(HVObject* target) const {
  return static_cast<std::size_t>(std::count_if(timers_.begin(), timers_.end(), [&](const auto& t) {
    return t->isPerform && t->target == target && t->timer->isValid();
  }));
}

// --- Functions from other threads -------------------------------------------------

void HVRunLoop::perform(std::function<void()> fn, const HVRunLoopModes& modes) {
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    if (!threadEnded_) {
      queue_.push_back({std::move(fn), modes});
      // A moved-from std::function may still test as true, so it is cleared explicitly; the check
      // below then tells a queued call from a refused one.
      fn = nullptr;
    }
  }
  if (fn) return;  // the loop's thread is gone: dropped (outside the lock)
  wakeUp();
}

void HVRunLoop::performOnMainThread(std::function<void()> fn, const HVRunLoopModes& modes) {
  mainRunLoop()->perform(std::move(fn), modes);
}

void HVRunLoop::wakeUp() {
  std::uint64_t one = 1;
  // A full counter already means "wake up"; nothing to do on EAGAIN.
  [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

// One read resets the eventfd's counter to zero, so three wake-ups before it cost a single turn of
// the loop.
void HVRunLoop::drainWakeUp() {
  std::uint64_t count;
  [[maybe_unused]] ssize_t n = ::read(wakeFd_, &count, sizeof count);
}

bool HVRunLoop::runQueued(const std::string& mode) {
  std::vector<std::function<void()>> calls;
  {
    std::lock_guard<std::mutex> lock(queueMutex_);
    // Matching calls are taken out in order and run after the lock is released, so they may call
    // perform() themselves; what they queue waits for the next round. A nested run started by one
    // of them does not see the others, which have already left the queue.
    for (auto it = queue_.begin(); it != queue_.end();) {
      if (inModes(it->modes, mode)) {
        calls.push_back(std::move(it->fn));
        it = queue_.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (auto& fn : calls) guarded("performed function", fn);
  return !calls.empty();
}

// --- File descriptors, events, observers --------------------------------------------

HVRunLoopSourceId HVRunLoop::addFileDescriptor(int fd, unsigned events, FileCallback callback,
                                               const HVRunLoopModes& modes) {
  auto e = std::make_shared<FdEntry>();
  // Descriptors, event sources and observers draw from the same counter, so an id is in one map at
  // most and removeSource() needs no kind. It starts at 1, which leaves 0 free.
  HVRunLoopSourceId id = nextId_++;
  e->id = id;
  e->fd = fd;
  e->events = events;
  e->callback = std::move(callback);
  e->modes = modes;
  fds_[id] = std::move(e);
  return id;
}

HVRunLoopSourceId HVRunLoop::addEventSource(std::shared_ptr<HVRunLoopEventSource> source,
                                            const HVRunLoopModes& modes) {
  auto e = std::make_shared<EventEntry>();
  e->source = std::move(source);
  e->modes = modes;
  HVRunLoopSourceId id = nextId_++;
  events_[id] = std::move(e);
  return id;
}

HVRunLoopSourceId HVRunLoop::addObserver(unsigned activities, Observer observer, const HVRunLoopModes& modes) {
  auto e = std::make_shared<ObserverEntry>();
  e->activities = activities;
  e->fn = std::move(observer);
  e->modes = modes;
  HVRunLoopSourceId id = nextId_++;
  observers_[id] = std::move(e);
  return id;
}

// An id that is unknown or already removed matches no map and nothing happens.
void HVRunLoop::removeSource(HVRunLoopSourceId id) {
  // Entries are marked as well as erased: a pass may hold them in a snapshot.
  // Each is kept until the map is consistent again, because its callback's
  // captures may run destructors that remove other sources.
  if (auto it = fds_.find(id); it != fds_.end()) {
    std::shared_ptr<FdEntry> keep = std::move(it->second);
    keep->removed = true;
    fds_.erase(it);
  } else if (auto ev = events_.find(id); ev != events_.end()) {
    std::shared_ptr<EventEntry> keep = std::move(ev->second);
    keep->removed = true;
    events_.erase(ev);
  } else if (auto ob = observers_.find(id); ob != observers_.end()) {
    std::shared_ptr<ObserverEntry> keep = std::move(ob->second);
    keep->removed = true;
    observers_.erase(ob);
  }
}

bool HVRunLoop::dispatchEvents(const std::string& mode) {
  std::vector<std::shared_ptr<EventEntry>> ready;
  for (const auto& [id, e] : events_)
    if (!e->removed && inModes(e->modes, mode)) ready.push_back(e);
  bool did = false;
  for (auto& e : ready) {
    // A source dispatched earlier in this round may have removed this one.
    if (e->removed) continue;
    guarded("event source", [&] {
      if (e->source->hasPendingEvents()) {
        // Set before dispatching, so a source that throws halfway still counts as handled input.
        did = true;
        e->source->dispatchPendingEvents();
      }
    });
  }
  return did;
}

bool HVRunLoop::notifyObservers(Activity activity, const std::string& mode) {
  std::vector<std::shared_ptr<ObserverEntry>> list;
  for (const auto& [id, e] : observers_)
    if (!e->removed && (e->activities & activity) && inModes(e->modes, mode)) list.push_back(e);
  bool did = false;
  for (auto& e : list) {
    if (e->removed) continue;
    // The observer is called before `did` is looked at; the other way round, the first true answer
    // would keep the remaining observers from being told.
    guarded("observer", [&] { did = e->fn(activity) || did; });
  }
  return did;
}

bool HVRunLoop::pollOnce(const std::string& mode, int timeoutMs) {
  std::vector<pollfd> pfds;
  std::vector<std::shared_ptr<FdEntry>> fdFor;       // parallel to pfds (null for others)
  std::vector<std::shared_ptr<EventEntry>> eventFor;  // likewise
  // The wake-up descriptor is at index 0. With one watched descriptor and one event source the
  // arrays read {wake, fd, source}, {null, fd, null} and {null, null, source}, so one index finds
  // the owner of each result.
  pfds.push_back({wakeFd_, POLLIN, 0});
  fdFor.emplace_back();
  eventFor.emplace_back();
  for (const auto& [id, e] : fds_) {
    if (e->removed || !inModes(e->modes, mode)) continue;
    short ev = 0;
    if (e->events & Readable) ev |= POLLIN;
    if (e->events & Writable) ev |= POLLOUT;
    pfds.push_back({e->fd, ev, 0});
    fdFor.push_back(e);
    eventFor.emplace_back();
  }
  for (const auto& [id, e] : events_) {
    // Sources without a descriptor are left out here; dispatchEvents() asks them on each pass.
    if (e->removed || !inModes(e->modes, mode) || e->source->fileDescriptor() < 0) continue;
    pfds.push_back({e->source->fileDescriptor(), POLLIN, 0});
    fdFor.emplace_back();
    eventFor.push_back(e);
  }
  int n = ::poll(pfds.data(), pfds.size(), timeoutMs);
  if (n <= 0) return false;  // time-out, or EINTR: the next pass looks again

  bool did = false;
  if (pfds[0].revents) {
    // Drained before the queue is read: a function queued in between writes the counter again and
    // is noticed by the next poll. In the other order its wake-up could be lost. A bare wake-up
    // runs nothing and is not reported as input.
    drainWakeUp();
    if (runQueued(mode)) did = true;
  }
  for (std::size_t i = 1; i < pfds.size(); ++i) {
    short rev = pfds[i].revents;
    if (!rev) continue;
    if (auto& e = fdFor[i]) {
      // An earlier callback of this same poll may have removed the source and closed its
      // descriptor.
      if (e->removed) continue;
      if (rev & POLLNVAL) {
        // Closed while watched: it would be reported on every pass for ever.
        HVLog("HVRunLoop: descriptor %d was closed while watched; its source is removed", e->fd);
        removeSource(e->id);
        continue;
      }
      unsigned events = 0;
      if (rev & POLLIN) events |= Readable;
      if (rev & POLLOUT) events |= Writable;
      // poll() reports errors and hang-ups without being asked. For a source that asked only for
      // Readable, a lone POLLHUP becomes Readable, so its callback runs and can find the end by
      // reading. A source that asked for nothing ends up with 0 and is skipped.
      if (rev & (POLLERR | POLLHUP)) events |= e->events;
      events &= e->events;
      if (!events) continue;
      did = true;
      guarded("file descriptor callback", [&] { e->callback(e->fd, events); });
    } else if (auto& ev = eventFor[i]) {
      if (ev->removed) continue;
      // A readable descriptor means events even before the source parsed them.
      did = true;
      guarded("event source", [&] { ev->source->dispatchPendingEvents(); });
    }
  }
  return did;
}
