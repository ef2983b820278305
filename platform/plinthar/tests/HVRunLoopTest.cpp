/*
 * Drives a run loop through timers, delayed performs, descriptors, event sources and calls from
 * other threads, and checks what runs, in which mode and in what order. The fixture gives its loop
 * a virtual clock: a test moves time with advance() and lets due work run with runUntilIdle(), or
 * calls runMode() and lets the loop move the clock itself. Callbacks mostly record into locals
 * captured by reference, so those locals must outlive the loop's use of them. The tests outside
 * the fixture use the loops that belong to threads and check when those loops come and go.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "plinthar/HVAutoreleasePool.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVTimer.h"

namespace {

// Target for calls made by selector; it records each call in order, so tests can compare whole
// sequences.
class RLTarget : public HVObject {
  HV_CLASS(RLTarget, HVObject)
 public:
  std::vector<std::string> calls;
  void ping(const HVValue& arg) { calls.push_back("ping:" + arg.stringValue()); }
  // A null timer gets a text of its own, so a test can tell that the timer was really passed and
  // not just that the method ran.
  void tick(HVTimer* timer) { calls.push_back(timer ? "tick" : "tick-no-timer"); }
};

}  // namespace

// Ties the selector strings to the methods; the tests name the methods only through these strings.
HV_CLASS_DEFINE(RLTarget, {"ping:", HVMethodOf(&RLTarget::ping)}, {"tick:", HVMethodOf(&RLTarget::tick)})

namespace {

// Each test gets a new loop and clock, so no source or time carries over from one test to the
// next.
struct RunLoopTest : ::testing::Test {
  // Shared with the loop, so advancing it here changes what the loop takes as now. Time starts at
  // 5000, and a timer of 1.0 is first due at 5001.
  std::shared_ptr<HVTestClock> clock = std::make_shared<HVTestClock>(5000.0);
  HVRef<HVRunLoop> loop = HVMake<HVRunLoop>();
  void SetUp() override { loop->setClock(clock); }
};

TEST_F(RunLoopTest, TimersFireInDateOrderOnlyWhenDue) {
  std::vector<std::string> fired;
  // The later timer is added first, so the order a, b can come only from the fire dates.
  loop->addTimer(HVTimer::timer(2.0, false, [&](HVTimer&) { fired.push_back("b"); }), HVDefaultRunLoopMode);
  loop->addTimer(HVTimer::timer(1.0, false, [&](HVTimer&) { fired.push_back("a"); }), HVDefaultRunLoopMode);
  // True although nothing was due: the result tells that the mode had something to wait for, not
  // that a callback ran.
  EXPECT_TRUE(loop->runUntilIdle());
  EXPECT_TRUE(fired.empty());
  clock->advance(1.0);
  loop->runUntilIdle();
  EXPECT_EQ(fired, (std::vector<std::string>{"a"}));
  clock->advance(5.0);
  loop->runUntilIdle();
  EXPECT_EQ(fired, (std::vector<std::string>{"a", "b"}));
  // One-shot timers have left the loop: nothing more to run in the mode.
  EXPECT_FALSE(loop->runMode(HVDefaultRunLoopMode, clock->now() + 10));
}

TEST_F(RunLoopTest, RunModeAdvancesVirtualTimeThroughTimersToTheLimit) {
  std::vector<double> at;
  auto t = HVTimer::timer(1.5, true, [&](HVTimer&) { at.push_back(clock->now() - 5000.0); });
  loop->addTimer(t, HVDefaultRunLoopMode);
  // The loop moves the clock to each fire date and finally to the limit: 5001.5, 5003, 5004.5,
  // then 5005. The next firing, at 5006, lies beyond the limit and stays scheduled.
  EXPECT_TRUE(loop->runMode(HVDefaultRunLoopMode, clock->now() + 5.0));
  EXPECT_EQ(at, (std::vector<double>{1.5, 3.0, 4.5}));
  EXPECT_DOUBLE_EQ(clock->now(), 5005.0);
  EXPECT_DOUBLE_EQ(t->fireDate(), 5006.0);
  t->invalidate();
  // The invalidated timer was the only source, so the mode is empty and the run is refused.
  EXPECT_FALSE(loop->runMode(HVDefaultRunLoopMode, clock->now() + 10));
}

TEST_F(RunLoopTest, RepeatingTimerSkipsMissedFiringsAndKeepsPhase) {
  int count = 0;
  auto t = HVTimer::timer(1.0, true, [&](HVTimer&) { ++count; });
  loop->addTimer(t, HVDefaultRunLoopMode);
  // Passes the dates 5001, 5002 and 5003 at once. They are made up for by a single call, and the
  // next date is 5004, on the old grid, not 5004.5, one interval after the late call.
  clock->advance(3.5);
  loop->runUntilIdle();
  EXPECT_EQ(count, 1);
  EXPECT_DOUBLE_EQ(t->fireDate(), 5004.0);
}

TEST_F(RunLoopTest, TimerInvalidatedByAnEarlierCallbackDoesNotFire) {
  // Declared ahead of the first timer because that callback captures it by reference; it is filled
  // in before the loop runs.
  HVRef<HVTimer> second;
  bool secondFired = false;
  loop->addTimer(HVTimer::timer(1.0, false, [&](HVTimer&) { second->invalidate(); }), HVDefaultRunLoopMode);
  second = HVTimer::timer(1.0, false, [&](HVTimer&) { secondFired = true; });
  loop->addTimer(second, HVDefaultRunLoopMode);
  // Makes both timers due in the same pass. The loop must look at a timer's validity just before
  // firing it, not only when it collects those that are due.
  clock->advance(1.0);
  loop->runUntilIdle();
  EXPECT_FALSE(secondFired);
}

TEST_F(RunLoopTest, TargetTimerPerformsWithTheTimerAndStopsWhenTargetGoes) {
  auto target = HVMake<RLTarget>();
  auto t = HVTimer::timer(1.0, target.get(), "tick:", HVValue("info"), true);
  loop->addTimer(t, HVDefaultRunLoopMode);
  clock->advance(1.0);
  loop->runUntilIdle();
  EXPECT_EQ(target->calls, (std::vector<std::string>{"tick"}));
  EXPECT_EQ(t->userInfo().stringValue(), "info");
  // Drops the last reference, which shows that the timer does not keep its target alive. When next
  // due, it finds the target gone and ends itself instead of repeating.
  target.reset();
  clock->advance(1.0);
  loop->runUntilIdle();
  EXPECT_FALSE(t->isValid());
}

TEST_F(RunLoopTest, ExceptionInACallbackIsContained) {
  bool after = false;
  // An interval of 0 is due at once, so this test need not advance the clock.
  loop->addTimer(HVTimer::timer(0, false, [](HVTimer&) { throw std::runtime_error("boom"); }), HVDefaultRunLoopMode);
  loop->addTimer(HVTimer::timer(0, false, [&](HVTimer&) { after = true; }), HVDefaultRunLoopMode);
  std::string err;
  // Collects the log for the duration of the run; the former sink goes back in before the checks,
  // so a failed check cannot leave it replaced.
  HVLogSink old = HVSetLogSink([&](const std::string& line) { err += line; });
  loop->runUntilIdle();
  HVSetLogSink(old);
  EXPECT_TRUE(after);
  EXPECT_NE(err.find("boom"), std::string::npos);
}

TEST_F(RunLoopTest, EachPassEmptiesAnAutoreleasePool) {
  HVWeak<RLTarget> temp;
  loop->perform([&] {
    auto obj = HVMake<RLTarget>();
    temp = obj;
    // Once the callback returns, only the pool holds the object. The weak reference can have
    // expired after the run only if the pool was emptied during it.
    HVAutorelease(obj);
  });
  loop->runUntilIdle();
  EXPECT_TRUE(temp.expired());
}

TEST_F(RunLoopTest, DelayedPerformCancelPreviousIsKeyedByTargetSelectorAndArgument) {
  auto target = HVMake<RLTarget>();
  auto other = HVMake<RLTarget>();
  loop->performSelector(target.get(), "ping:", HVValue("a"), 1.0);
  loop->performSelector(target.get(), "ping:", HVValue("b"), 1.0);
  loop->performSelector(other.get(), "ping:", HVValue("a"), 1.0);
  // Same key as the first: cancelled. Other argument and other target stay.
  loop->cancelPreviousPerformRequests(target.get(), "ping:", HVValue("a"));
  // Target and argument match the second request but the selector does not, so nothing is
  // cancelled.
  loop->cancelPreviousPerformRequests(target.get(), "tick:", HVValue("b"));
  EXPECT_EQ(loop->pendingPerformCount(target.get()), 1u);
  clock->advance(1.0);
  loop->runUntilIdle();
  EXPECT_EQ(target->calls, (std::vector<std::string>{"ping:b"}));
  EXPECT_EQ(other->calls, (std::vector<std::string>{"ping:a"}));
}

TEST_F(RunLoopTest, CancelPreviousThenRescheduleRestartsTheDelay) {
  // The pattern of "perform after delay, cancelling the previous one".
  auto target = HVMake<RLTarget>();
  // Cancelling first keeps at most one request pending however often this is called.
  auto schedule = [&] {
    loop->cancelPreviousPerformRequests(target.get(), "ping:", HVValue());
    loop->performSelector(target.get(), "ping:", HVValue(), 2.0);
  };
  schedule();
  clock->advance(1.5);
  loop->runUntilIdle();
  // The first request was due at 5002. This call, at 5001.5, replaces it with one due at 5003.5,
  // so nothing has run by 5003 and exactly one call has by 5003.5.
  schedule();
  clock->advance(1.5);
  loop->runUntilIdle();
  EXPECT_TRUE(target->calls.empty());
  clock->advance(0.5);
  loop->runUntilIdle();
  EXPECT_EQ(target->calls.size(), 1u);
}

TEST_F(RunLoopTest, CancelAllForTargetAndArgumentsCompareObjectsByIdentity) {
  auto target = HVMake<RLTarget>();
  auto argA = HVMake<RLTarget>();
  auto argB = HVMake<RLTarget>();
  // Both arguments are new objects of the same class with equal content, so only a comparison by
  // identity can tell the requests apart.
  loop->performSelector(target.get(), "ping:", HVValue(argA), 1.0);
  loop->performSelector(target.get(), "ping:", HVValue(argB), 1.0);
  loop->cancelPreviousPerformRequests(target.get(), "ping:", HVValue(argA));
  EXPECT_EQ(loop->pendingPerformCount(target.get()), 1u);
  loop->performSelector(target.get(), "tick:", HVValue(), 1.0);
  // Without selector and argument, every request for the target goes, here the ping with argB and
  // the tick.
  loop->cancelPreviousPerformRequests(target.get());
  EXPECT_EQ(loop->pendingPerformCount(target.get()), 0u);
}

// Cancels its pending performs when it goes.
struct CancelsOnDestruction : HVObject {
  // A plain pointer, so the loop must outlive this object; its destructor still calls into it.
  HVRunLoop* loop;
  explicit CancelsOnDestruction(HVRunLoop* l) : loop(l) {}
  ~CancelsOnDestruction() override { loop->cancelPreviousPerformRequests(this); }
};

TEST_F(RunLoopTest, TimerWhoseLastReleaseCancelsPerformsOfThisLoop) {
  auto target = HVMake<RLTarget>();
  {
    auto owner = HVMake<CancelsOnDestruction>(loop.get());
    // The request does not keep its target alive, so after this block the timer's callback holds
    // the only reference to the owner.
    loop->performSelector(owner.get(), "ping:", HVValue(), 5.0);
    loop->addTimer(HVTimer::timer(1.0, false, [owner](HVTimer&) {}), HVDefaultRunLoopMode);
  }
  // Must survive the clean-up. At 5001 the loop lets go of the fired timer, which destroys the
  // owner, whose destructor removes requests from the same loop while it is still at work. This
  // request is due at 5002 and belongs to another target.
  loop->performSelector(target.get(), "ping:", HVValue("kept"), 2.0);
  clock->advance(1.0);
  loop->runUntilIdle();  // the timer goes, and with it the owner
  clock->advance(1.0);
  loop->runUntilIdle();
  EXPECT_EQ(target->calls, (std::vector<std::string>{"ping:kept"}));
}

TEST_F(RunLoopTest, DelayedPerformOnATargetThatHasGoneIsDropped) {
  auto target = HVMake<RLTarget>();
  loop->performSelector(target.get(), "ping:", HVValue("x"), 1.0);
  target.reset();
  clock->advance(1.0);
  // The request still counts as something in the mode, but running it is a no-op without its
  // target.
  EXPECT_TRUE(loop->runUntilIdle());
}

TEST_F(RunLoopTest, SourcesRunOnlyInTheirModes) {
  auto target = HVMake<RLTarget>();
  loop->performSelector(target.get(), "ping:", HVValue("default"), 0);
  loop->performSelector(target.get(), "ping:", HVValue("modal"), 0, {HVModalPanelRunLoopMode});
  // Waits in two modes but is a single request: whichever mode runs first uses it up.
  loop->performSelector(target.get(), "ping:", HVValue("both"), 0, {HVDefaultRunLoopMode, "PrivateReplyMode"});
  loop->runUntilIdle("PrivateReplyMode");
  EXPECT_EQ(target->calls, (std::vector<std::string>{"ping:both"}));
  loop->runUntilIdle(HVModalPanelRunLoopMode);
  EXPECT_EQ(target->calls, (std::vector<std::string>{"ping:both", "ping:modal"}));
  // The modal request has run and was the only source of that mode, so there is nothing to wait
  // for.
  EXPECT_FALSE(loop->runMode(HVModalPanelRunLoopMode, clock->now() + 1));
  loop->runUntilIdle();
  // The default request was queued ahead of the one for both modes, so if that one had stayed
  // behind in this mode it would be last here.
  EXPECT_EQ(target->calls.back(), "ping:default");
}

TEST_F(RunLoopTest, TimerAddedToASecondModeRunsInBoth) {
  int count = 0;
  auto t = HVTimer::timer(1.0, true, [&](HVTimer&) { ++count; });
  loop->addTimer(t, HVDefaultRunLoopMode);
  // The timer has a single fire date for both modes. It fires at 5001 in the tracking mode and at
  // 5002 in the default mode; at 5003 it is due again, but the modal mode doesn't know it.
  loop->addTimer(t, HVEventTrackingRunLoopMode);
  clock->advance(1.0);
  loop->runUntilIdle(HVEventTrackingRunLoopMode);
  clock->advance(1.0);
  loop->runUntilIdle(HVDefaultRunLoopMode);
  clock->advance(1.0);
  loop->runUntilIdle(HVModalPanelRunLoopMode);
  EXPECT_EQ(count, 2);
  t->invalidate();
}

TEST_F(RunLoopTest, FileDescriptorSourceReportsReadableAndCanRemoveItself) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  std::string got;
  // Declared before the call that sets it, because the callback needs the id to remove its own
  // source.
  HVRunLoopSourceId id = 0;
  id = loop->addFileDescriptor(p[0], HVRunLoop::Readable, [&](int fd, unsigned events) {
    EXPECT_EQ(events, HVRunLoop::Readable);
    char buf[16];
    ssize_t n = read(fd, buf, sizeof buf);
    // A read of 0 means that the write end is closed and the pipe drained. Such a descriptor stays
    // readable, so keeping the source would make the loop call back again and again.
    if (n <= 0) {
      loop->removeSource(id);
      return;
    }
    got.append(buf, static_cast<std::size_t>(n));
  });
  EXPECT_TRUE(loop->runUntilIdle());
  EXPECT_EQ(got, "");
  ASSERT_EQ(write(p[1], "hi", 2), 2);
  loop->runUntilIdle();
  EXPECT_EQ(got, "hi");
  // Not in this mode: the data waits.
  ASSERT_EQ(write(p[1], "!", 1), 1);
  loop->runUntilIdle(HVModalPanelRunLoopMode);
  EXPECT_EQ(got, "hi");
  // The byte still in the pipe is delivered first, and only then does a read return 0 and the
  // callback remove its source.
  close(p[1]);
  loop->runUntilIdle();
  EXPECT_EQ(got, "hi!");
  EXPECT_FALSE(loop->runMode(HVDefaultRunLoopMode, clock->now() + 1));
  close(p[0]);
}

TEST_F(RunLoopTest, DescriptorClosedWhileWatchedLosesItsSource) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  int calls = 0;
  loop->addFileDescriptor(p[0], HVRunLoop::Readable, [&](int, unsigned) { ++calls; });
  // Closed behind the loop's back, without removeSource(). The loop has to notice the dead
  // descriptor itself, drop the source and log it, without calling back.
  close(p[0]);
  close(p[1]);
  std::string log;
  HVLogSink old = HVSetLogSink([&](const std::string& line) { log += line; });
  EXPECT_TRUE(loop->runUntilIdle());
  HVSetLogSink(old);
  EXPECT_EQ(calls, 0);
  EXPECT_NE(log.find("closed while watched"), std::string::npos);
  EXPECT_FALSE(loop->runMode(HVDefaultRunLoopMode, HVDistantFuture));
}

TEST_F(RunLoopTest, WritableDescriptor) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  unsigned seen = 0;
  auto id = loop->addFileDescriptor(p[1], HVRunLoop::Writable, [&](int, unsigned events) { seen |= events; });
  // A new pipe has room, so its write end is ready at once. The run returns after handling the
  // descriptor, even though the limit is never reached.
  loop->runMode(HVDefaultRunLoopMode, HVDistantFuture);
  EXPECT_EQ(seen, unsigned(HVRunLoop::Writable));
  loop->removeSource(id);
  close(p[0]);
  close(p[1]);
}

TEST_F(RunLoopTest, PerformsFromOtherThreadsRunOnTheLoopThreadInOrder) {
  const auto loopThread = std::this_thread::get_id();
  // Needs no lock as long as the callbacks run on the loop's thread, which is the very thing
  // tested. The flag below is atomic because it would be set from a wrong thread.
  std::vector<int> seen;
  std::atomic<bool> wrongThread{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i)
        loop->perform([&, t, i] {
          if (std::this_thread::get_id() != loopThread) wrongThread = true;
          // Packs thread and sequence number into one value: 2007 is call 7 of thread 2.
          seen.push_back(t * 1000 + i);
        });
    });
  // Waits for all 4 times 50 calls while the workers are still adding them, so queueing and
  // running overlap.
  EXPECT_TRUE(loop->runUntil([&] { return seen.size() == 200; }, 30));
  for (auto& th : threads) th.join();
  EXPECT_FALSE(wrongThread);
  // Each thread's performs keep their order.
  for (int t = 0; t < 4; ++t) {
    int last = -1;
    // Calls of different threads may interleave freely, so each thread's values are picked out and
    // must rise among themselves.
    for (int v : seen)
      if (v / 1000 == t) {
        EXPECT_GT(v % 1000, last);
        last = v % 1000;
      }
  }
}

TEST_F(RunLoopTest, PerformWakesABlockedRunModeAndRespectsModes) {
  std::atomic<int> ran{0};
  std::thread other([&] {
    // Queued before the default-mode call, yet it must neither run in the default mode nor hold up
    // the call behind it. That is why the sum is 1 first and 11 only after a run in its own mode.
    loop->perform([&] { ran += 10; }, {"PrivateReplyMode"});
    loop->perform([&] { ran += 1; }, {HVDefaultRunLoopMode});
  });
  // Blocks until the perform arrives: no timers, no limit.
  EXPECT_TRUE(loop->runUntil([&] { return ran.load() > 0; }, 30));
  other.join();
  EXPECT_EQ(ran.load(), 1);
  loop->runUntilIdle("PrivateReplyMode");
  EXPECT_EQ(ran.load(), 11);
}

TEST_F(RunLoopTest, StopFromAnotherThreadEndsRun) {
  std::atomic<bool> started{false};
  // Runs only once the loop does. The other thread waits for it, because a stop() that came before
  // run() would have no effect and run() would then not return.
  loop->perform([&] { started = true; });
  std::thread other([&] {
    while (!started) std::this_thread::yield();
    loop->stop();
  });
  loop->run();
  other.join();
  EXPECT_TRUE(started);
}

TEST_F(RunLoopTest, StopWhileNotRunningDoesNotEndALaterRun) {
  loop->stop();
  int n = 0;
  loop->addTimer(HVTimer::timer(1.0, false, [&](HVTimer&) { ++n; }), HVDefaultRunLoopMode);
  loop->addTimer(HVTimer::timer(2.0, false, [&](HVTimer&) { ++n; }), HVDefaultRunLoopMode);
  // Both timers fire before the limit of 5003. A stop request remembered from the idle loop would
  // have cut this run short.
  loop->runMode(HVDefaultRunLoopMode, clock->now() + 3);
  EXPECT_EQ(n, 2);
}

TEST_F(RunLoopTest, NestedRunInAPrivateModeFromACallback) {
  // A wait for a reply runs the loop again in its own mode from inside a
  // callback; sources of the outer mode wait.
  auto target = HVMake<RLTarget>();
  std::string innerMode;
  bool replied = false;
  loop->perform([&] {
    // Queued for the private mode alone, so it can run only inside the nested run below.
    loop->perform(
        [&] {
          replied = true;
          innerMode = loop->currentMode();
        },
        {"PrivateReplyMode"});
    // Due at once but in the default mode, so it waits through the nested run and is picked up
    // after this callback returns.
    loop->performSelector(target.get(), "ping:", HVValue("outer"), 0);
    EXPECT_TRUE(loop->runUntil([&] { return replied; }, 30, "PrivateReplyMode"));
    EXPECT_TRUE(target->calls.empty());
  });
  loop->runUntilIdle();
  EXPECT_EQ(innerMode, "PrivateReplyMode");
  EXPECT_EQ(target->calls, (std::vector<std::string>{"ping:outer"}));
  // Outside a run there is no current mode; the nested run also had to put the outer mode back on
  // its way out.
  EXPECT_EQ(loop->currentMode(), "");
}

// Stands in for a window system's queue: a test sets pending and sees in dispatched what the loop
// handed out.
struct FakeEvents : HVRunLoopEventSource {
  int pending = 0;
  int dispatched = 0;
  bool hasPendingEvents() override { return pending > 0; }
  void dispatchPendingEvents() override {
    dispatched += pending;
    // Without this reset the loop would keep finding pending events and never become idle.
    pending = 0;
  }
};

TEST_F(RunLoopTest, EventSourceIsDispatchedInItsModes) {
  auto events = std::make_shared<FakeEvents>();
  auto id = loop->addEventSource(events, {HVDefaultRunLoopMode, HVEventTrackingRunLoopMode});
  events->pending = 2;
  loop->runUntilIdle("PrivateReplyMode");
  EXPECT_EQ(events->dispatched, 0);
  // Pending events end the wait, so the call returns without reaching its distant limit.
  EXPECT_TRUE(loop->runMode(HVEventTrackingRunLoopMode, HVDistantFuture));
  EXPECT_EQ(events->dispatched, 2);
  loop->removeSource(id);
  events->pending = 1;
  loop->runUntilIdle();
  EXPECT_EQ(events->dispatched, 2);
}

TEST(RunLoopThreads, EachThreadHasItsOwnLoopAndMainIsShared) {
  HVRunLoop* mine = HVRunLoop::currentRunLoop();
  EXPECT_EQ(mine, HVRunLoop::currentRunLoop());
  EXPECT_EQ(mine, HVRunLoop::mainRunLoop());  // tests run on the main thread
  HVRunLoop* theirs = nullptr;
  // Joined before the pointer is read. That thread's loop may be gone by then, so the pointer is
  // only compared and not followed.
  std::thread([&] { theirs = HVRunLoop::currentRunLoop(); }).join();
  EXPECT_NE(theirs, nullptr);
  EXPECT_NE(theirs, mine);
}

TEST(RunLoopThreads, PerformOnMainThreadFromAWorker) {
  bool ran = false;
  // The worker has ended before the main loop runs, so the call must sit in the main loop's queue
  // and not depend on the calling thread.
  std::thread([&] { HVRunLoop::performOnMainThread([&] { ran = true; }); }).join();
  EXPECT_TRUE(HVRunLoop::mainRunLoop()->runUntil([&] { return ran; }, 30));
}

TEST(RunLoopThreads, ScheduledTimerUsesTheCurrentLoopOnAWorkerThread) {
  // A worker thread with a loop of its own, run until its timer fires.
  bool fired = false;
  std::thread([&] {
    // With virtual time the interval of 60 passes without a real wait.
    auto clock = std::make_shared<HVTestClock>();
    HVRunLoop::currentRunLoop()->setClock(clock);
    HVTimer::scheduledTimer(60.0, false, [&](HVTimer&) { fired = true; });
    // Returns once the one-shot timer has fired and the mode is empty, which lets the thread end.
    HVRunLoop::currentRunLoop()->runMode(HVDefaultRunLoopMode, HVDistantFuture);
  }).join();
  EXPECT_TRUE(fired);
}

TEST(RunLoopThreads, AThreadsLoopGoesWithTheThreadAndDropsWhatItCanNoLongerRun) {
  // A call queued on the loop that holds the loop itself (as a connection's
  // last words do) must not keep it alive once its thread has ended.
  HVWeak<HVRunLoop> gone;
  HVRef<HVRunLoop> kept;
  std::thread([&] {
    HVRef<HVRunLoop> loop(HVRunLoop::currentRunLoop());
    gone = HVWeak<HVRunLoop>(loop.get());
    // Makes a cycle: the loop owns the queued call, and the call owns the loop. Only dropping the
    // queue at the end of the thread breaks it.
    loop->perform([loop] { ADD_FAILURE() << "ran after its thread ended"; });
  }).join();
  EXPECT_FALSE(gone.lock());

  // A loop kept beyond its thread drops calls performed on it later.
  std::thread([&] { kept = HVRef<HVRunLoop>(HVRunLoop::currentRunLoop()); }).join();
  ASSERT_TRUE(kept);
  auto witness = std::make_shared<int>(0);
  kept->perform([witness] { ADD_FAILURE() << "ran on a loop without a thread"; });
  // The capture added a second owner. A count of 1 right after perform() shows that the call was
  // destroyed at once and not queued.
  EXPECT_EQ(witness.use_count(), 1);
}

}  // namespace
