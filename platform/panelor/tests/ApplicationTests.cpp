/*
 * Drives the application object against a headless window server and a test clock: input is
 * injected into the server, an event request, a run or a modal session takes it, and the test
 * reads what the views, the delegate or the log recorded. Waits end here when their date is
 * reached, and a modal session without input is aborted, so what must happen inside a session is
 * injected or scheduled before it starts. The guard test needs its own application class and
 * therefore sets up server, clock and application itself.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "PanelorTestSupport.h"
#include "panelor/HVApplication.h"
#include "panelor/HVEvent.h"
#include "panelor/HVPanel.h"
#include "panelor/HVView.h"
#include "panelor/HVWindow.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVTimer.h"
#include "testsupport/HVTestLog.h"

namespace {

// Follows the mouse from a mouse-down until it goes up, as controls do.
class TrackingView : public HVView {
  // Runs its own event loop inside mouseDown, so the sendEvent that delivers the click returns
  // only after the mouse goes up or no event comes.
  HV_CLASS(TrackingView, HVView)
 public:
  std::vector<HVPoint> drags;
  HVPoint upAt;
  bool sawUp = false;
  std::size_t keysLeftQueued = 0;
  void mouseDown(HVEvent*) override {
    HVApplication* app = HVApplication::sharedApplication();
    for (;;) {
      HVRef<HVEvent> e = app->nextEventMatchingMask(HVLeftMouseDraggedMask | HVLeftMouseUpMask, HVDistantFuture,
                                                    HVEventTrackingRunLoopMode, true);
      if (!e) return;
      HVPoint p = convertPointFromView(e->locationInWindow(), nullptr);
      if (e->type() == HVEventType::LeftMouseUp) {
        upAt = p;
        sawUp = true;
        keysLeftQueued = app->queuedEventCount();
        return;
      }
      drags.push_back(p);
    }
  }
};

// An application that counts its modal loops and stops one an exception
// escapes from, as programs guard theirs.
class GuardedApplication : public HVApplication {
  HV_CLASS(GuardedApplication, HVApplication)
 public:
  int modalDepth = 0;
  int maxDepth = 0;
  // Depth goes up on entry and down on exit, on the exception path too, because the catch swallows
  // the exception instead of passing it on. The caller of the modal session then sees
  // HVRunStoppedResponse, the value code still holds when the inner call throws.
  int doModalLoop(HVModalSession* session, bool peek) override {
    ++modalDepth;
    maxDepth = std::max(maxDepth, modalDepth);
    int code = HVRunStoppedResponse;
    try {
      code = HVApplication::doModalLoop(session, peek);
    } catch (...) {
      HVLog("caught exception, stopping modal!");
      stopModal();
    }
    --modalDepth;
    return code;
  }
};

class ThrowingView : public HVView {
  HV_CLASS(ThrowingView, HVView)
 public:
  void mouseDown(HVEvent*) override { throw HVException(HVGenericException, "boom"); }
};

// Counts its drawings.
class CountingView : public HVView {
  HV_CLASS(CountingView, HVView)
 public:
  int draws = 0;
  void drawRect(const HVRect&) override { ++draws; }
};

// Logs its calls in one list, so that a test can check their order as well as their number;
// allowTerminate is its answer to a termination request.
class LaunchDelegate : public HVObject, public HVApplicationDelegate {
  HV_CLASS(LaunchDelegate, HVObject)
 public:
  std::vector<std::string> log;
  bool allowTerminate = true;
  void applicationWillFinishLaunching(HVApplication*) override { log.push_back("will"); }
  void applicationDidFinishLaunching(HVApplication*) override { log.push_back("did"); }
  void applicationDidBecomeActive(HVApplication*) override { log.push_back("active"); }
  void applicationDidResignActive(HVApplication*) override { log.push_back("inactive"); }
  bool applicationShouldTerminate(HVApplication*) override {
    log.push_back("should");
    return allowTerminate;
  }
  void applicationWillTerminate(HVApplication*) override { log.push_back("willTerminate"); }
  bool applicationOpenFile(HVApplication*, const std::string& path) override {
    log.push_back("open " + path);
    return true;
  }
};

}  // namespace

HV_CLASS_DEFINE(TrackingView)
HV_CLASS_DEFINE(CountingView)
HV_CLASS_DEFINE(GuardedApplication)
HV_CLASS_DEFINE(ThrowingView)
HV_CLASS_DEFINE(LaunchDelegate)

class ApplicationTest : public PanelorTest {
 protected:
  // A key window at (50, 50) whose content is view, 200 by 200.
  static HVRef<HVWindow> windowWith(const HVRef<HVView>& view) {
    // The view fills the window's content, so a point injected for the window is the same point in
    // the view.
    auto w = HVWindow::create(HVMakeRect(50, 50, 200, 200), HVTitledWindowMask);
    view->setFrame(HVMakeRect(0, 0, 200, 200));
    w->setContentView(view);
    w->makeKeyAndOrderFront();
    return w;
  }
};

TEST_F(ApplicationTest, TrackingLoopTakesOnlyTheEventsItAsksFor) {
  auto view = HVMake<TrackingView>();
  auto w = windowWith(view);
  int n = w->windowNumber();
  server_->injectMouse(n, HVEventType::LeftMouseDown, {10, 10});
  server_->injectMouse(n, HVEventType::LeftMouseDragged, {20, 15});
  server_->injectKeyDown("k");  // not the loop's: stays queued
  server_->injectMouse(n, HVEventType::LeftMouseDragged, {30, 25});
  server_->injectMouse(n, HVEventType::LeftMouseUp, {40, 35});
  // Just hand the events to the application, then let the view track them.
  HVRef<HVEvent> down = app_->nextEventMatchingMask(HVAnyEventMask, HVDistantFuture, HVDefaultRunLoopMode, true);
  ASSERT_TRUE(down);
  // Sending the mouse-down enters the view's loop, which uses up the two drags and the mouse-up
  // queued above; when this returns, tracking is over.
  app_->sendEvent(down.get());
  ASSERT_EQ(view->drags.size(), 2u);
  EXPECT_EQ(view->drags[1], HVMakePoint(30, 25));
  EXPECT_TRUE(view->sawUp);
  EXPECT_EQ(view->upAt, HVMakePoint(40, 35));
  EXPECT_EQ(view->keysLeftQueued, 1u);
  HVRef<HVEvent> key = app_->nextEventMatchingMask(HVAnyEventMask, HVDistantFuture, HVDefaultRunLoopMode, true);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->type(), HVEventType::KeyDown);
}

TEST_F(ApplicationTest, NextEventWaitsUntilItsDateWithTheTestClock) {
  HVTimeInterval start = clock_->now();
  HVRef<HVEvent> e = app_->nextEventMatchingMask(HVAnyEventMask, start + 5, HVEventTrackingRunLoopMode, true);
  EXPECT_FALSE(e);
  EXPECT_GE(clock_->now(), start + 5);
}

// What a timer marks for display (as a message from another process may)
// is drawn before the loop waits again, with no event to follow it; here
// the waiting ends only when the date is reached.
TEST_F(ApplicationTest, WhatATimerChangesIsDrawnWithoutAnEvent) {
  auto view = HVMake<CountingView>();
  auto w = windowWith(view);
  // Draws the window's first appearance now, so that it does not count as the redraw expected from
  // the timer.
  app_->updateWindows();
  const int before = view->draws;
  HVTimer::scheduledTimer(0.5, false, [&](HVTimer&) { view->setNeedsDisplay(true); });
  int drawsSeen = -1;
  // Fires half a second after the view was marked and reads the count at that point; a redraw put
  // off until the wait ends at 2 seconds would come too late for it.
  HVTimer::scheduledTimer(1.0, false, [&](HVTimer&) { drawsSeen = view->draws; });
  const HVTimeInterval start = clock_->now();
  EXPECT_FALSE(app_->nextEventMatchingMask(HVAnyEventMask, start + 2, HVDefaultRunLoopMode, true));
  EXPECT_EQ(drawsSeen, before + 1) << "drawn between the two timers";
}

TEST_F(ApplicationTest, PeriodicEventsArriveDuringTracking) {
  // The first event comes after 0.5 seconds and the next ones 0.25 apart: 0.5, 0.75 and 1.0, hence
  // the 1.0 expected after three.
  app_->startPeriodicEventsAfterDelay(0.5, 0.25);
  HVTimeInterval start = clock_->now();
  int periodic = 0;
  while (periodic < 3) {
    HVRef<HVEvent> e = app_->nextEventMatchingMask(HVPeriodicMask, start + 10, HVEventTrackingRunLoopMode, true);
    ASSERT_TRUE(e);
    ++periodic;
  }
  EXPECT_NEAR(clock_->now() - start, 1.0, 1e-6);
  app_->stopPeriodicEvents();
  EXPECT_FALSE(app_->nextEventMatchingMask(HVPeriodicMask, start + 12, HVEventTrackingRunLoopMode, true));
}

TEST_F(ApplicationTest, ModalSessionEndsWithTheCodeGiven) {
  auto main = HVWindow::create(HVMakeRect(0, 0, 300, 300), HVTitledWindowMask);
  main->makeKeyAndOrderFront();
  auto panel = HVPanel::create(HVMakeRect(50, 50, 100, 100), HVTitledWindowMask);
  // Waits for the modal panel mode, which the loop enters within runModalForWindow, so the stop
  // reaches a session that is already running.
  HVRunLoop::currentRunLoop()->performSelector(app_, "stopModalWithCode:", 7, 0, {HVModalPanelRunLoopMode});
  EXPECT_EQ(app_->runModalForWindow(panel.get()), 7);
  EXPECT_EQ(app_->modalSessionCount(), 0u);
  EXPECT_EQ(app_->keyWindow(), main.get());  // key status comes back
}

TEST_F(ApplicationTest, ModalSessionWithoutInputIsAbortedNotHung) {
  auto panel = HVPanel::create(HVMakeRect(50, 50, 100, 100), HVTitledWindowMask);
  // With nothing queued or scheduled, no event could end the session, so the application aborts
  // it.
  EXPECT_EQ(app_->runModalForWindow(panel.get()), HVRunAbortedResponse);
  EXPECT_EQ(app_->modalSessionCount(), 0u);
}

TEST_F(ApplicationTest, ClicksOutsideTheModalWindowAreRefused) {
  auto other = HVWindow::create(HVMakeRect(400, 400, 100, 100), HVTitledWindowMask);
  auto hits = HVMake<TrackingView>();
  hits->setFrame(HVMakeRect(0, 0, 100, 100));
  other->setContentView(hits);
  other->orderFront();
  auto panel = HVPanel::create(HVMakeRect(50, 50, 100, 100), HVTitledWindowMask);
  server_->injectMouse(other->windowNumber(), HVEventType::LeftMouseDown, {10, 10});
  server_->injectMouse(other->windowNumber(), HVEventType::LeftMouseUp, {10, 10});
  // The refused click does not end the session, so a scheduled abort does.
  HVRunLoop::currentRunLoop()->performSelector(app_, "abortModal", HVValue(), 0, {HVModalPanelRunLoopMode});
  EXPECT_EQ(app_->runModalForWindow(panel.get()), HVRunAbortedResponse);
  EXPECT_FALSE(hits->sawUp);
  EXPECT_EQ(server_->beepCount(), 1);
}

TEST(ApplicationGuard, ModalDepthStaysBalancedAfterAnException) {
  // A fixture of its own: the shared application must be the guarded class.
  auto server = std::make_unique<HVHeadlessServer>();
  // Kept because the next line gives the ownership of the server away, while the test still has to
  // inject through it.
  HVHeadlessServer* s = server.get();
  HVSetWindowServer(std::move(server));
  auto clock = std::make_shared<HVTestClock>();
  HVRunLoop::currentRunLoop()->setClock(clock);
  // An application that already exists would keep its class, so it is released before the guarded
  // one is asked for.
  HVApplication::releaseSharedApplication();
  auto* app = dynamic_cast<GuardedApplication*>(HVApplication::sharedApplicationOfClass(GuardedApplication::staticClass()));
  ASSERT_NE(app, nullptr);
  HVTestLogCapture capture;
  const std::vector<std::string>& logged = capture.lines;

  auto panel = HVPanel::create(HVMakeRect(50, 50, 100, 100), HVTitledWindowMask);
  auto bomb = HVMake<ThrowingView>();
  bomb->setFrame(HVMakeRect(0, 0, 100, 100));
  panel->setContentView(bomb);
  s->injectMouse(panel->windowNumber(), HVEventType::LeftMouseDown, {10, 10});
  // The queued click reaches the bomb inside the modal loop; its exception ends in the guard's
  // catch, which stops the session.
  EXPECT_EQ(app->runModalForWindow(panel.get()), HVRunStoppedResponse);
  EXPECT_EQ(app->modalDepth, 0);
  EXPECT_EQ(app->maxDepth, 1);
  EXPECT_EQ(app->modalSessionCount(), 0u);
  EXPECT_TRUE(std::any_of(logged.begin(), logged.end(), [](const std::string& l) {
    return l.find("caught exception, stopping modal!") != std::string::npos;
  }));

  // Nested sessions count up and back down.
  auto inner = HVPanel::create(HVMakeRect(80, 80, 50, 50), HVTitledWindowMask);
  app->maxDepth = 0;
  auto* loop = HVRunLoop::currentRunLoop();
  // Runs inside the outer session. The stop with 2 is scheduled first, because runModalForWindow
  // blocks until the inner session ends; after that the outer one is stopped with 1. The two loops
  // are nested in the meantime, so maxDepth reaches 2.
  loop->perform([&] {
    loop->performSelector(app, "stopModalWithCode:", 2, 0, {HVModalPanelRunLoopMode});
    app->runModalForWindow(inner.get());
    app->stopModalWithCode(1);
  }, {HVModalPanelRunLoopMode});
  EXPECT_EQ(app->runModalForWindow(panel.get()), 1);
  EXPECT_EQ(app->maxDepth, 2);
  EXPECT_EQ(app->modalDepth, 0);

  // The application and the run loop's clock are shared state that would otherwise outlast this
  // test.
  HVApplication::releaseSharedApplication();
  HVRunLoop::currentRunLoop()->setClock(nullptr);
}

TEST_F(ApplicationTest, DelegateHearsLaunchingActivationTerminationAndOpenFile) {
  auto d = HVMake<LaunchDelegate>();
  app_->setDelegate(d.get());
  int terminated = 0;
  // Counts the terminations that go through; a refused one does not get here.
  app_->setTerminateHandler([&] { ++terminated; });
  app_->run();
  EXPECT_TRUE(app_->isLaunched());
  EXPECT_TRUE(app_->openFile("/tmp/x.c"));
  app_->deactivate();
  d->allowTerminate = false;
  app_->terminate(nullptr);
  EXPECT_EQ(terminated, 0);
  d->allowTerminate = true;
  app_->terminate(nullptr);
  EXPECT_EQ(terminated, 1);
  // The first "should" is the refused request, with no "willTerminate" behind it; the second is
  // followed by one.
  EXPECT_EQ(d->log, (std::vector<std::string>{"will", "active", "did", "open /tmp/x.c", "inactive", "should",
                                               "should", "willTerminate"}));
}

TEST_F(ApplicationTest, ExceptionInAnEventIsReportedAndTheLoopGoesOn) {
  auto w = HVWindow::create(HVMakeRect(50, 50, 100, 100), HVTitledWindowMask);
  auto bomb = HVMake<ThrowingView>();
  bomb->setFrame(HVMakeRect(0, 0, 100, 100));
  w->setContentView(bomb);
  w->makeKeyAndOrderFront();
  auto tracker = HVMake<TrackingView>();
  HVTestLogCapture capture;
  const std::vector<std::string>& logged = capture.lines;
  // Both events are queued before run starts, so the key is handled only if the loop survives the
  // exception from the click.
  server_->injectMouse(w->windowNumber(), HVEventType::LeftMouseDown, {10, 10});
  server_->injectKeyDown("q");
  app_->run();
  capture.stop();
  EXPECT_EQ(app_->queuedEventCount(), 0u);  // the key after it was handled too
  ASSERT_FALSE(logged.empty());
  EXPECT_NE(logged[0].find("boom"), std::string::npos);
}
