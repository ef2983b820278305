/*
 * Runs the application: it gathers events in one queue, sends them to windows and menus, and keeps
 * the key, main and modal state that decides where events and actions go. run and doModalLoop both
 * wait in nextEventMatchingMask, which draws the windows, moves the server's events into the queue
 * and runs the run loop while nothing matches. The loops end by flags, so stop and
 * stopModalWithCode also post an event to wake them. windows_ owns the windows, while order_ lists
 * those ordered in from front to back as bare pointers, so a window must leave order_ before it is
 * destroyed.
 */
#include "panelor/HVApplication.h"

#include <algorithm>
#include <cstdlib>

#include "dps/HVImage.h"
#include "panelor/HVAlertPanel.h"
#include "panelor/HVGxfLoader.h"
#include "panelor/HVHelpManager.h"
#include "panelor/HVMenu.h"
#include "panelor/HVWindow.h"
#include "panelor/HVWindowServer.h"
#include "plinthar/HVAutoreleasePool.h"
#include "plinthar/HVBundle.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVTimer.h"
#include "plinthar/HVUserDefaults.h"

HV_CLASS_DEFINE(HVApplication,
                {"stop:", HVMethodOf(&HVApplication::stop)},
                {"terminate:", HVMethodOf(&HVApplication::terminate)},
                {"stopModal", HVMethodOf(&HVApplication::stopModal)},
                {"stopModalWithCode:", HVMethodOf(&HVApplication::stopModalWithCode)},
                {"abortModal", HVMethodOf(&HVApplication::abortModal)},
                {"miniaturizeAll:", HVMethodOf(&HVApplication::miniaturizeAll)},
                {"setDelegate:", HVMethodOf(&HVApplication::setDelegate)},
                {"setMainMenu:", HVMethodOf(&HVApplication::setMainMenu)},
                {"isActive", HVMethodOf(&HVApplication::isActive)},
                {"isRunning", HVMethodOf(&HVApplication::isRunning)})

namespace {
// Process-wide: the one application object.
HVRef<HVApplication>& sharedSlot() {
  static HVRef<HVApplication> app;
  return app;
}

// The delegate may be any object; one that lacks this interface gives null, as no delegate does,
// and the callers then skip the call.
HVApplicationDelegate* appDelegate(HVObject* d) { return dynamic_cast<HVApplicationDelegate*>(d); }
}  // namespace

// The application's queue as a run-loop source: it reports the window
// server's events and those posted since the last look, so that a loop
// waiting in any mode returns when one arrives.
class HVApplication::EventSource : public HVRunLoopEventSource {
 public:
  // A plain pointer that the application's destructor sets to null, since the run loop may still
  // hold the source; the methods test it for that reason.
  explicit EventSource(HVApplication* app) : app_(app) {}
  bool hasPendingEvents() override { return app_ && (app_->fresh_ || app_->server().hasPendingEvents()); }
  void dispatchPendingEvents() override {
    if (!app_) return;
    app_->pullServerEvents();
    // Clears the signal only: the events stay in the queue until they are taken. Left set, the
    // source would go on reporting events and keep the loop from waiting.
    app_->fresh_ = false;
  }
  int fileDescriptor() const override { return app_ ? app_->server().fileDescriptor() : -1; }
  HVTimeInterval maximumWait() const override { return app_ ? app_->server().maximumWait() : -1; }
  HVApplication* app_;
};

HVApplication::HVApplication() {
  loop_ = HVRunLoop::currentRunLoop();
  source_ = std::make_shared<EventSource>(this);
  sourceId_ = loop_->addEventSource(source_, {HVDefaultRunLoopMode, HVModalPanelRunLoopMode, HVEventTrackingRunLoopMode});
  // What a timer or a message from another process changed is drawn before
  // the loop waits again, not only after the next event.
  displayObserverId_ = loop_->addObserver(
      HVRunLoop::BeforeWaiting,
      [this](HVRunLoop::Activity) {
        updateWindows();
        return false;
      },
      {HVDefaultRunLoopMode, HVModalPanelRunLoopMode, HVEventTrackingRunLoopMode});
  terminate_ = [] { std::exit(0); };
  // Only sets the handler. The shared slot is still empty while this constructor runs, so nothing
  // here may call sharedApplication, which would start to build another application.
  HVInstallAlertPanel();
}

HVApplication::~HVApplication() {
  // Windows go first: each takes itself out of the ordered list, which
  // must still be there.
  windows_.clear();
  source_->app_ = nullptr;
  if (loop_) loop_->removeSource(sourceId_);
  if (loop_) loop_->removeSource(displayObserverId_);
  if (periodic_) periodic_->invalidate();
}

HVApplication* HVApplication::sharedApplication() {
  if (!sharedSlot()) sharedSlot() = HVMake<HVApplication>();
  return sharedSlot().get();
}

HVApplication* HVApplication::sharedApplicationIfAny() { return sharedSlot().get(); }

HVApplication* HVApplication::sharedApplicationOfClass(const HVClass& cls) {
  // The first application made stays: a class asked for later is ignored, so this has to be called
  // before anything calls sharedApplication.
  if (sharedSlot()) return sharedSlot().get();
  HVRef<HVObject> obj = cls.createInstance();
  HVRef<HVApplication> app = HVCast<HVApplication>(obj);
  if (!app) {
    HVLog("%@ is not an application class; using HVApplication", cls.name());
    app = HVMake<HVApplication>();
  }
  sharedSlot() = app;
  return app.get();
}

void HVApplication::releaseSharedApplication() {
  HVRef<HVApplication> app = sharedSlot();
  if (!app) return;
  // Sessions hold references to their windows, so they go before the windows do.
  app->sessions_.clear();
  app->mainMenu_.reset();
  // A copy, because a window told of its release may take itself out of windows_ during the loop.
  std::vector<HVRef<HVWindow>> windows = app->windows_;
  for (auto& w : windows) w->windowWillBeReleased();
  app->windows_.clear();
  app->order_.clear();
  // The last references held here go while the application is still in the shared slot, so windows
  // destroyed now can still reach it.
  windows.clear();
  sharedSlot().reset();
}

HVWindowServer& HVApplication::server() const { return HVCurrentWindowServer(); }

// --- Launching and running -------------------------------------------------------

void HVApplication::finishLaunching() {
  if (launched_) return;
  // Set before the callbacks: a delegate that runs a modal window while launching comes back
  // through runModalForWindow, which must not launch a second time.
  launched_ = true;
  HVNotificationCenter* nc = HVNotificationCenter::defaultCenter();
  if (auto* d = appDelegate(delegate())) d->applicationWillFinishLaunching(this);
  nc->post(HVApplicationWillFinishLaunchingNotification, HVValue(this));
  // setMainMenu leaves a menu given before launching off the screen; this is where it appears.
  if (mainMenu_) mainMenu_->orderFront(nullptr);
  activateIgnoringOtherApps(true);
  // The delegate is looked up anew for each call, since an earlier callback may have replaced it.
  if (auto* d = appDelegate(delegate())) d->applicationDidFinishLaunching(this);
  nc->post(HVApplicationDidFinishLaunchingNotification, HVValue(this));
}

void HVApplication::guardedSendEvent(HVEvent* e) {
  // An exception from one event's handler is logged and the run goes on with the next event. The
  // modal loop calls sendEvent directly instead, so there the exception reaches whoever runs the
  // session.
  try {
    sendEvent(e);
  } catch (const HVException& x) {
    reportException(x);
  } catch (const std::exception& x) {
    reportException(HVException(HVGenericException, x.what()));
  }
}

void HVApplication::run() {
  HVRef<HVApplication> hold(this);
  running_ = true;
  // Cleared before launching, not after, so that a stop from a launch callback is kept and ends
  // this run before its first event.
  stopRequested_ = false;
  // Launching is part of the first run: the delegate sees a running application.
  if (!launched_) finishLaunching();
  while (!stopRequested_) {
    // One pool for each turn, so what handling an event autoreleases does not pile up for the
    // whole run.
    HVAutoreleasePool pool;
    HVRef<HVEvent> e;
    try {
      e = nextEventMatchingMask(HVAnyEventMask, HVDistantFuture, HVDefaultRunLoopMode, true);
    } catch (const HVException& x) {
      reportException(x);
      continue;
    } catch (const std::exception& x) {
      reportException(HVException(HVGenericException, x.what()));
      continue;
    }
    if (!e) {
      // The wait had no time limit, so an empty result from a server that does not wait for input
      // means there is nothing more to come; going on would spin.
      if (!server().waitsForInput()) break;
      continue;
    }
    guardedSendEvent(e.get());
    updateWindows();
  }
  running_ = false;
  stopRequested_ = false;
}

void HVApplication::stop(HVObject*) {
  // During a modal session only the innermost session is stopped, and run itself goes on.
  if (!sessions_.empty()) {
    stopModal();
    return;
  }
  stopRequested_ = true;
  // Wakes a loop waiting for events.
  postEvent(HVEvent::otherEvent(HVEventType::ApplicationDefined, {}, 0, loop_->now(), 0, 0, 0, 0), false);
}

void HVApplication::terminate(HVObject*) {
  if (auto* d = appDelegate(delegate()))
    if (!d->applicationShouldTerminate(this)) return;
  if (auto* d = appDelegate(delegate())) d->applicationWillTerminate(this);
  HVNotificationCenter::defaultCenter()->post(HVApplicationWillTerminateNotification, HVValue(this));
  // Counts when the terminate handler is empty or returns: run then leaves its loop after the
  // current event instead of waiting again.
  stopRequested_ = true;
  // Window frames and other settings written during the session are not lost.
  HVUserDefaults::standardUserDefaults()->synchronize();
  if (terminate_) terminate_();
}

HVApplication::TerminateHandler HVApplication::setTerminateHandler(TerminateHandler handler) {
  // The swap hands the former handler back, so a caller can restore it later.
  std::swap(terminate_, handler);
  return handler;
}

bool HVApplication::openFile(const std::string& path) {
  auto* d = appDelegate(delegate());
  return d && d->applicationOpenFile(this, path);
}

void HVApplication::activateIgnoringOtherApps(bool) {
  if (active_) return;
  active_ = true;
  // The references are weak, so a window released while the application was inactive is passed
  // over.
  for (auto& w : hiddenOnDeactivate_)
    if (HVWindow* win = w.get()) win->orderFront(nullptr);
  hiddenOnDeactivate_.clear();
  if (auto* d = appDelegate(delegate())) d->applicationDidBecomeActive(this);
  HVNotificationCenter::defaultCenter()->post(HVApplicationDidBecomeActiveNotification, HVValue(this));
}

void HVApplication::deactivate() {
  if (!active_) return;
  active_ = false;
  for (HVWindow* w : orderedWindows()) {
    if (w->hidesOnDeactivate() && w->isVisible()) {
      // Only windows that were visible are remembered; one that was already out stays out at the
      // next activation.
      hiddenOnDeactivate_.push_back(w);
      w->orderOut(nullptr);
    }
  }
  if (auto* d = appDelegate(delegate())) d->applicationDidResignActive(this);
  HVNotificationCenter::defaultCenter()->post(HVApplicationDidResignActiveNotification, HVValue(this));
}

// --- Events --------------------------------------------------------------------------

void HVApplication::pullServerEvents() {
  std::vector<HVRef<HVEvent>> events;
  server().takePendingEvents(events);
  for (auto& e : events) queue_.push_back(std::move(e));
}

HVRef<HVEvent> HVApplication::takeMatching(HVEventMask mask, bool dequeue) {
  // The oldest matching event wins. Those that do not match keep their place for a later call with
  // another mask.
  for (auto it = queue_.begin(); it != queue_.end(); ++it) {
    if (!((*it)->mask() & mask)) continue;
    HVRef<HVEvent> e = *it;
    if (dequeue) {
      queue_.erase(it);
      // Looking without dequeuing leaves the current event as it was.
      current_ = e;
    }
    return e;
  }
  return {};
}

HVRef<HVEvent> HVApplication::nextEventMatchingMask(HVEventMask mask, HVTimeInterval until, const std::string& mode,
                                                    bool dequeue) {
  HVRef<HVApplication> hold(this);
  for (;;) {
    updateWindows();
    pullServerEvents();
    if (HVRef<HVEvent> e = takeMatching(mask, dequeue)) return e;
    // Tested after the queue, so a time limit of now still returns an event that is already
    // waiting. doModalLoop uses this to look without blocking.
    if (loop_->now() >= until) return {};
    if (!server().waitsForInput() && until == HVDistantFuture) {
      // Nothing comes from outside: what is ready now is all there will be.
      loop_->runUntilIdle(mode);
      pullServerEvents();
      // What ran above may have posted events, hence one more look; an empty result tells run and
      // doModalLoop that input has ended.
      return takeMatching(mask, dequeue);
    }
    // Returns for other reasons than a matching event, such as a timer, so the loop draws, looks
    // and checks the time again.
    loop_->runMode(mode, until);
  }
}

void HVApplication::discardEventsMatchingMask(HVEventMask mask, HVEvent* before) {
  // Events the server still holds count too, and would otherwise turn up after the discard.
  pullServerEvents();
  for (auto it = queue_.begin(); it != queue_.end();) {
    // The limit is found by identity and stays in the queue, as does what follows it. With null,
    // or an event that is not queued, the whole queue is searched.
    if (before && it->get() == before) break;
    if ((*it)->mask() & mask)
      it = queue_.erase(it);
    else
      ++it;
  }
}

void HVApplication::postEvent(HVRef<HVEvent> event, bool atStart) {
  if (!event) return;
  if (atStart)
    queue_.push_front(std::move(event));
  else
    queue_.push_back(std::move(event));
  // The server knows nothing of events posted here; the flag makes the event source report them,
  // and the wake-up ends a wait in progress.
  fresh_ = true;
  loop_->wakeUp();
}

bool HVApplication::acceptsEventWhileModal(HVEvent* e) const {
  if (sessions_.empty()) return true;
  HVWindow* w = e->window();
  // Events without a window must pass, among them the one stopModalWithCode posts.
  if (!w) return true;
  HVWindow* modal = modalWindow();
  // Menus stay usable during a modal session, as do windows that declare they work when modal.
  return w == modal || w->worksWhenModal() || dynamic_cast<HVMenu*>(w) != nullptr;
}

void HVApplication::sendEvent(HVEvent* e) {
  // Handlers may fetch further events, which replaces current_; this reference keeps the event
  // alive until they are done.
  HVRef<HVEvent> hold(e);
  current_ = hold;
  if (HVHelpManager::isContextHelpModeActive() && HVHelpManager::sharedHelpManager()->handleEvent(e)) return;
  switch (e->type()) {
    case HVEventType::KeyDown: {
      // Held because handling the key may close the window.
      HVRef<HVWindow> key(keyWindow());
      if (e->modifierFlags() & HVCommandKeyMask) {
        if (key && key->performKeyEquivalent(e)) return;
        // The key window is asked first, and during a modal session the main menu is not asked at
        // all, so its commands cannot be run by key then.
        if (sessions_.empty() && mainMenu_ && mainMenu_->performKeyEquivalent(e)) return;
      }
      // A Command key that nobody took also arrives here and is sent on as an ordinary key.
      if (key)
        key->sendEvent(e);
      else
        HVBeep();
      return;
    }
    case HVEventType::KeyUp:
    case HVEventType::FlagsChanged:
      if (HVRef<HVWindow> key{keyWindow()}) key->sendEvent(e);
      return;
    case HVEventType::Periodic:
    case HVEventType::ApplicationDefined:
    case HVEventType::AppKitDefined:
    case HVEventType::SystemDefined:
      // These have done their work once they are fetched: they wake a loop or are read by code
      // that asked for them, and go to no window.
      return;
    default:
      break;
  }
  HVRef<HVWindow> w(e->window());
  if (!w) return;
  // A click in any of its windows (the main menu, after Hide) activates the
  // application, which brings back the windows that went out with it.
  if (!active_ && (e->type() == HVEventType::LeftMouseDown || e->type() == HVEventType::RightMouseDown))
    activateIgnoringOtherApps(false);
  if (!acceptsEventWhileModal(e)) {
    // Only a press beeps; other mouse events kept out by the modal session are dropped silently.
    if (e->type() == HVEventType::LeftMouseDown || e->type() == HVEventType::RightMouseDown) HVBeep();
    return;
  }
  w->sendEvent(e);
}

void HVApplication::startPeriodicEventsAfterDelay(HVTimeInterval delay, HVTimeInterval period) {
  stopPeriodicEvents();
  // The application holds the timer and the timer holds this function, so a strong reference would
  // keep the application alive.
  HVWeak<HVApplication> self(this);
  periodic_ = HVTimer::timer(period, true, [self](HVTimer&) {
    HVApplication* app = self.get();
    if (!app) return;
    // One periodic event at a time in the queue.
    for (auto& q : app->queue_)
      if (q->type() == HVEventType::Periodic) return;
    // With a period of 0.05 s and a handler that takes 0.5 s, one event waits afterwards, not ten.
    app->postEvent(HVEvent::otherEvent(HVEventType::Periodic, {}, 0, app->loop_->now(), 0, 0, 0, 0), false);
  });
  periodic_->setFireDate(loop_->now() + delay);
  loop_->addTimer(periodic_, HVRunLoopModes{HVDefaultRunLoopMode, HVModalPanelRunLoopMode, HVEventTrackingRunLoopMode});
}

void HVApplication::stopPeriodicEvents() {
  if (periodic_) periodic_->invalidate();
  periodic_.reset();
  // Events already queued go too, so none is delivered after the stop.
  queue_.erase(std::remove_if(queue_.begin(), queue_.end(),
                              [](const HVRef<HVEvent>& e) { return e->type() == HVEventType::Periodic; }),
               queue_.end());
}

// --- Actions ----------------------------------------------------------------------

namespace {
HVObject* chainTarget(HVResponder* start, const HVSelector& action) {
  for (HVResponder* r = start; r; r = r->nextResponder())
    if (r->respondsToSelector(action)) return r;
  return nullptr;
}
}  // namespace

// Searches the key window's responder chain and delegate, then the main window's if that is
// another window, then the application and its delegate. With a panel as key window, an action the
// panel does not know can so reach the main window.
HVObject* HVApplication::targetForAction(const HVSelector& action) {
  auto windowTarget = [&](HVWindow* w) -> HVObject* {
    if (!w) return nullptr;
    if (HVObject* t = chainTarget(w->firstResponder(), action)) return t;
    if (HVObject* d = w->delegate(); d && d->respondsToSelector(action)) return d;
    return nullptr;
  };
  if (HVObject* t = windowTarget(keyWindow())) return t;
  if (mainWindow() != keyWindow())
    if (HVObject* t = windowTarget(mainWindow())) return t;
  if (respondsToSelector(action)) return this;
  if (HVObject* d = delegate(); d && d->respondsToSelector(action)) return d;
  return nullptr;
}

bool HVApplication::sendAction(const HVSelector& action, HVObject* target, HVObject* sender) {
  if (action.empty()) return false;
  HVValue arg = sender ? HVValue(sender) : HVValue();
  if (target) {
    // A target named by the caller is the only candidate: if it does not respond, the action fails
    // and no search follows.
    if (!target->respondsToSelector(action)) return false;
    HVRef<HVObject> hold(target);
    target->perform(action, arg);
    return true;
  }
  HVObject* t = targetForAction(action);
  if (!t) return false;
  // The action may release its own target, which has to last until perform returns.
  HVRef<HVObject> hold(t);
  t->perform(action, arg);
  return true;
}

bool HVApplication::tryToPerform(const HVSelector& action, const HVValue& arg) {
  if (HVResponder::tryToPerform(action, arg)) return true;
  HVObject* d = delegate();
  if (d && d->respondsToSelector(action)) {
    HVRef<HVObject> hold(d);
    d->perform(action, arg);
    return true;
  }
  return false;
}

// --- Modal sessions ----------------------------------------------------------------

HVModalSession* HVApplication::beginModalSessionForWindow(HVWindow* window) {
  auto s = std::make_unique<HVModalSession>();
  s->window = HVRef<HVWindow>(window);
  // Noted before the new window becomes key below, so that endModalSession can give the key state
  // back.
  s->previousKey = keyWindow();
  HVModalSession* raw = s.get();
  // On the stack before the window is shown, so modalWindow already names it in any callback. The
  // session is allocated on its own, and the pointer returned stays valid when the stack grows.
  sessions_.push_back(std::move(s));
  if (window) {
    if (window->level() < HVModalPanelWindowLevel) window->setLevel(HVModalPanelWindowLevel);
    window->makeKeyAndOrderFront(nullptr);
  }
  return raw;
}

void HVApplication::endModalSession(HVModalSession* session) {
  // Only addresses are compared, so a session that has already ended is ignored without being
  // read.
  auto it = std::find_if(sessions_.begin(), sessions_.end(), [&](const auto& s) { return s.get() == session; });
  if (it == sessions_.end()) return;
  // Copied out first, since erasing destroys the session.
  HVWeak<HVWindow> previous = (*it)->previousKey;
  sessions_.erase(it);
  if (HVWindow* p = previous.get(); p && p->isVisible()) p->makeKeyWindow();
}

HVWindow* HVApplication::modalWindow() const { return sessions_.empty() ? nullptr : sessions_.back()->window.get(); }

void HVApplication::stopModal() { stopModalWithCode(HVRunStoppedResponse); }

void HVApplication::stopModalWithCode(int code) {
  if (sessions_.empty()) return;
  // Sessions nest, and only the innermost is stopped; those below go on when it has ended.
  HVModalSession* s = sessions_.back().get();
  s->code = code;
  s->stopped = true;
  postEvent(HVEvent::otherEvent(HVEventType::ApplicationDefined, {}, 0, loop_->now(), 0, 0, 0, 0), false);
}

void HVApplication::abortModal() { stopModalWithCode(HVRunAbortedResponse); }

// Handles events until the session stops. With peek it returns HVRunContinuesResponse as soon as
// none is waiting; without it, it blocks for the next one.
int HVApplication::doModalLoop(HVModalSession* session, bool peek) {
  HVRef<HVApplication> hold(this);
  while (!session->stopped) {
    HVAutoreleasePool pool;
    HVTimeInterval until = peek ? loop_->now() : HVDistantFuture;
    HVRef<HVEvent> e = nextEventMatchingMask(HVAnyEventMask, until, HVModalPanelRunLoopMode, true);
    // A timer or other callback may have stopped the session during the wait, so the flag is
    // tested again before anything is sent.
    if (session->stopped) break;
    if (!e) {
      if (peek) return HVRunContinuesResponse;
      if (!server().waitsForInput()) {
        HVLog("Modal session for %@ has no more input: aborted",
              session->window ? session->window->title() : std::string("no window"));
        // Nobody is left to answer, so the session is aborted; waiting on would hang the caller.
        session->code = HVRunAbortedResponse;
        session->stopped = true;
        break;
      }
      continue;
    }
    sendEvent(e.get());
    updateWindows();
  }
  return session->code;
}

int HVApplication::runModalSession(HVModalSession* session) {
  if (!session) return HVRunAbortedResponse;
  // A session that has been stopped keeps its answer, and no more events are taken for it.
  if (session->stopped) return session->code;
  int code = doModalLoop(session, true);
  return session->stopped ? session->code : code;
}

int HVApplication::runModalForWindow(HVWindow* window) {
  HVRef<HVApplication> hold(this);
  if (!launched_) finishLaunching();
  HVModalSession* session = beginModalSessionForWindow(window);
  // The session ends however the loop ends, an exception included.
  struct End {
    HVApplication* app;
    HVModalSession* s;
    ~End() { app->endModalSession(s); }
  } end{this, session};
  int code = HVRunContinuesResponse;
  while (!session->stopped) {
    code = doModalLoop(session, false);
    if (code != HVRunContinuesResponse) break;
  }
  // The result is read while the session exists; the guard destroys it after the return value has
  // been made.
  return session->stopped ? session->code : code;
}

// --- Windows -------------------------------------------------------------------------

std::vector<HVWindow*> HVApplication::windows() const {
  std::vector<HVWindow*> out;
  for (auto& w : windows_) out.push_back(w.get());
  return out;
}

HVWindow* HVApplication::windowWithWindowNumber(int number) const {
  for (auto& w : windows_)
    if (w->windowNumber() == number) return w.get();
  return nullptr;
}

void HVApplication::updateWindows() {
  // Another key or main window answers other actions: the menu's items are
  // enabled afresh before anything is drawn, so the menu shows them right
  // without waiting to be used.
  if (menuNeedsUpdate_ && mainMenu_) {
    // Cleared before the update, so a change made during it asks for another one.
    menuNeedsUpdate_ = false;
    HVRef<HVMenu> menu = mainMenu_;
    menu->update();
  }
  // Drawing may create or release windows; the copy keeps the list steady and the windows alive.
  std::vector<HVRef<HVWindow>> ws = windows_;
  for (auto& w : ws)
    if (w->isVisible() && w->isAutodisplay()) w->displayIfNeeded();
}

void HVApplication::makeWindowsPerform(const HVSelector& sel, bool inOrder) {
  std::vector<HVRef<HVWindow>> ws;
  if (inOrder)
    for (HVWindow* w : order_) ws.emplace_back(w);
  else
    ws = windows_;
  for (auto& w : ws)
    if (w->respondsToSelector(sel)) w->perform(sel);
}

void HVApplication::miniaturizeAll(HVObject* sender) {
  for (HVWindow* w : orderedWindows())
    if (w->styleMask() & HVMiniaturizableWindowMask) w->miniaturize(sender);
}

void HVApplication::windowCreated(HVWindow* w) {
  if (std::none_of(windows_.begin(), windows_.end(), [&](const auto& x) { return x.get() == w; }))
    windows_.emplace_back(w);
}

void HVApplication::windowReleased(HVWindow* w) {
  // windows_ may hold the last reference, and the window must not be destroyed in the middle of
  // the erase.
  HVRef<HVWindow> hold(w);
  windowDestroyed(w);
  windows_.erase(std::remove_if(windows_.begin(), windows_.end(), [&](const auto& x) { return x.get() == w; }),
                 windows_.end());
}

void HVApplication::windowDestroyed(HVWindow* w) {
  order_.erase(std::remove(order_.begin(), order_.end(), w), order_.end());
  // Compared before the two resets below, which would hide that the key or main window is going.
  if (key_.get() == w || main_.get() == w) menuNeedsUpdate_ = true;
  if (key_.get() == w) key_.reset();
  if (main_.get() == w) main_.reset();
}

void HVApplication::windowOrdered(HVWindow* w, int mode, int relativeTo) {
  // Removed first, so a window is listed once at most and is not found as its own neighbour.
  order_.erase(std::remove(order_.begin(), order_.end(), w), order_.end());
  if (mode == static_cast<int>(HVWindowOrderingMode::Out)) return;
  int level = w->level();
  auto pos = order_.end();
  auto rel = std::find_if(order_.begin(), order_.end(), [&](HVWindow* x) { return x->windowNumber() == relativeTo; });
  bool above = mode == static_cast<int>(HVWindowOrderingMode::Above);
  // Levels do not rise from front to back. A neighbour counts only on the same level; otherwise
  // the window goes to the front or back of its level. With levels 8, 3, 0, 0, a window of level 3
  // goes to index 1 when ordered above and to index 2 when ordered below.
  if (relativeTo != 0 && rel != order_.end() && (*rel)->level() == level)
    pos = above ? rel : rel + 1;
  else if (above)
    pos = std::find_if(order_.begin(), order_.end(), [&](HVWindow* x) { return x->level() <= level; });
  else
    pos = std::find_if(order_.begin(), order_.end(), [&](HVWindow* x) { return x->level() < level; });
  order_.insert(pos, w);
}

void HVApplication::setKeyWindow(HVWindow* w) {
  if (key_.get() != w) menuNeedsUpdate_ = true;
  key_ = w;
  server().setKeyWindow(w ? w->windowNumber() : 0);
}

void HVApplication::setMainWindow(HVWindow* w) {
  if (main_.get() != w) menuNeedsUpdate_ = true;
  main_ = w;
}

void HVApplication::chooseNewKeyAndMain(HVWindow* leaving) {
  if (keyWindow() == leaving) {
    leaving->resignKeyWindow();
    setKeyWindow(nullptr);
    HVWindow* next = nullptr;
    // The main window is preferred as the next key window; failing that, the frontmost window that
    // can be key and is not a menu.
    if (HVWindow* m = mainWindow(); m && m != leaving && m->isVisible() && m->canBecomeKeyWindow()) next = m;
    for (HVWindow* w : order_)
      if (!next && w != leaving && w->canBecomeKeyWindow() && !dynamic_cast<HVMenu*>(w)) next = w;
    // Done after the loop, since becoming key may reorder order_ while it is being walked.
    if (next) next->makeKeyWindow();
  }
  if (mainWindow() == leaving) {
    leaving->resignMainWindow();
    setMainWindow(nullptr);
    for (HVWindow* w : order_)
      if (w != leaving && w->canBecomeMainWindow()) {
        w->makeMainWindow();
        // Leaves at once for the same reason: order_ may have changed.
        break;
      }
  }
}

// --- Menus, icon, beep ------------------------------------------------------------------

void HVApplication::setMainMenu(HVRef<HVMenu> menu) {
  if (mainMenu_ == menu) return;
  if (mainMenu_) mainMenu_->orderOut(nullptr);
  mainMenu_ = std::move(menu);
  if (!mainMenu_) return;
  menuNeedsUpdate_ = true;
  mainMenu_->setLevel(HVMainMenuWindowLevel);
  // Sized before it is placed, because the top left corner is what has to stay at the corner of
  // the screen.
  mainMenu_->sizeToFit();
  HVRect screen = server().screenFrame();
  mainMenu_->setFrameTopLeftPoint({screen.origin.x, HVMaxY(screen)});
  if (launched_) mainMenu_->orderFront(nullptr);
}

HVRef<HVImage> HVApplication::applicationIconImage() const {
  // An icon that was set wins over the image named appicon; setting null brings that one back.
  if (icon_) return icon_;
  return HVImage::imageNamed("appicon");
}

void HVApplication::setApplicationIconImage(HVRef<HVImage> image) { icon_ = std::move(image); }

void HVApplication::reportException(const HVException& e) {
  HVLog("Uncaught exception %@: %@", e.name(), e.reason());
}

void HVBeep() { HVCurrentWindowServer().beep(); }

int HVApplicationMain(int argc, const char* argv[]) {
  HVProcessInfo::setArguments(argc, argv);
  HVRef<HVBundle> bundle = HVBundle::mainBundle();
  HVDictionary info = bundle ? bundle->infoDictionary() : HVDictionary();
  const HVClass* cls = nullptr;
  if (auto it = info.find("HVPrincipalClass"); it != info.end() && it->second.isString()) {
    cls = HVClass::named(it->second.string());
    if (!cls) HVLog("Principal class %@ not found; using HVApplication", it->second.string());
  }
  // An unknown class falls back here, and one that is not an application class falls back inside
  // the call.
  HVApplication* app = HVApplication::sharedApplicationOfClass(cls ? *cls : HVApplication::staticClass());
  if (auto it = info.find("HVMainGxfFile"); it != info.end() && it->second.isString()) {
    // Loaded before run, so a main menu or delegate that the file sets is in place when launching
    // begins. A failure is logged and the application still runs.
    if (!HVLoadGxfNamed(it->second.string(), app, bundle.get()))
      HVLog("Could not load the main interface file %@", it->second.string());
  }
  app->run();
  return 0;
}
