// HVApplication: the program's application object: the event loop and its
// queue, modal sessions, event-tracking loops, the windows and their order,
// key and main window, the main menu, the application icon and the
// delegate. One per process (sharedApplication), of the class the program
// chooses; HVApplicationMain makes it, loads the main interface file and runs it.
// Main thread only: other threads reach it through HVRunLoop::performOnMainThread.
#pragma once

#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dps/HVImage.h"
#include "panelor/HVEvent.h"
#include "panelor/HVResponder.h"
#include "plinthar/HVClock.h"
#include "plinthar/HVException.h"
#include "plinthar/HVRunLoop.h"

class HVApplication;
class HVMenu;
class HVWindow;
class HVWindowServer;

inline constexpr int HVRunStoppedResponse = -1000;
inline constexpr int HVRunAbortedResponse = -1001;
inline constexpr int HVRunContinuesResponse = -1002;

inline constexpr const char* HVApplicationWillFinishLaunchingNotification =
    "HVApplicationWillFinishLaunchingNotification";
inline constexpr const char* HVApplicationDidFinishLaunchingNotification = "HVApplicationDidFinishLaunchingNotification";
inline constexpr const char* HVApplicationDidBecomeActiveNotification = "HVApplicationDidBecomeActiveNotification";
inline constexpr const char* HVApplicationDidResignActiveNotification = "HVApplicationDidResignActiveNotification";
inline constexpr const char* HVApplicationWillTerminateNotification = "HVApplicationWillTerminateNotification";

// What the application tells its delegate; every member is optional. A
// delegate is an HVObject that also derives from this interface.
class HVApplicationDelegate {
 public:
  virtual ~HVApplicationDelegate() = default;
  virtual void applicationWillFinishLaunching(HVApplication* app) {}
  virtual void applicationDidFinishLaunching(HVApplication* app) {}
  // "application:openFile:"
  virtual bool applicationOpenFile(HVApplication* app, const std::string& path) { return false; }
  virtual bool applicationShouldTerminate(HVApplication* app) { return true; }
  virtual void applicationWillTerminate(HVApplication* app) {}
  virtual void applicationDidBecomeActive(HVApplication* app) {}
  virtual void applicationDidResignActive(HVApplication* app) {}
};

// One modal session: its window and, once stopped, the code.
struct HVModalSession {
  HVRef<HVWindow> window;
  int code = HVRunContinuesResponse;
  bool stopped = false;
  HVWeak<HVWindow> previousKey;
};

class HVApplication : public HVResponder {
  HV_CLASS(HVApplication, HVResponder)
 public:
  HVApplication();
  ~HVApplication() override;

  // The shared application, made as an HVApplication when there is none.
  static HVApplication* sharedApplication();
  static HVApplication* sharedApplicationIfAny();
  // Makes the shared application an instance of `cls` (HVApplication or a
  // subclass); when one exists already it is answered as it is.
  static HVApplication* sharedApplicationOfClass(const HVClass& cls);
  // Closes every window and drops the shared application (tests; the end of
  // HVApplicationMain).
  static void releaseSharedApplication();

  HVWindowServer& server() const;

  // --- Launching and running -------------------------------------------------------
  // Tells the delegate will/did finish launching, shows the main menu and
  // activates the application. Run calls it the first time.
  virtual void finishLaunching();
  bool isLaunched() const { return launched_; }
  // Gets and sends events until stop() or terminate(). On a window server
  // that does not wait for input (headless) it also returns once nothing is
  // left to do.
  virtual void run();
  bool isRunning() const { return running_; }
  void stop(HVObject* sender);
  // Asks the delegate (applicationShouldTerminate), tells it and observers
  // the application will terminate, then calls the terminate handler (which
  // exits the process unless replaced).
  virtual void terminate(HVObject* sender);
  using TerminateHandler = std::function<void()>;
  TerminateHandler setTerminateHandler(TerminateHandler handler);
  // Hands the file to the delegate ("application:openFile:"); false when it
  // has none or refuses.
  bool openFile(const std::string& path);

  bool isActive() const { return active_; }
  void activateIgnoringOtherApps(bool flag);
  // Panels that hide on deactivation go out until the next activation.
  void deactivate();

  // --- Events ------------------------------------------------------------------------
  HVEvent* currentEvent() const { return current_.get(); }
  // The first queued event matching `mask`, running the run loop in `mode`
  // until one arrives or `until` passes (null then). Tracking loops use it
  // with HVEventTrackingRunLoopMode.
  HVRef<HVEvent> nextEventMatchingMask(HVEventMask mask, HVTimeInterval until, const std::string& mode,
                                       bool dequeue);
  void discardEventsMatchingMask(HVEventMask mask, HVEvent* beforeEvent);
  void postEvent(HVRef<HVEvent> event, bool atStart);
  // Dispatches one event: key equivalents, then the key window; mouse
  // events to their window (held back from other windows while a modal
  // session runs).
  virtual void sendEvent(HVEvent* e);
  // Periodic events at `period` seconds, the first after `delay`.
  void startPeriodicEventsAfterDelay(HVTimeInterval delay, HVTimeInterval period);
  void stopPeriodicEvents();
  std::size_t queuedEventCount() const { return queue_.size(); }

  // --- Actions ---------------------------------------------------------------------
  // Sends `action` to `target`, or when null to the first object that
  // answers it among: the key window's responder chain and delegate, the
  // main window's, the application and its delegate. False when none does.
  bool sendAction(const HVSelector& action, HVObject* target, HVObject* sender);
  HVObject* targetForAction(const HVSelector& action);
  bool tryToPerform(const HVSelector& action, const HVValue& arg) override;

  // --- Modal sessions --------------------------------------------------------------
  // Runs a modal loop for the window (its events only, plus panels that
  // work when modal) until stopModal/stopModalWithCode/abortModal; answers
  // the code. On a server that does not wait for input, a session left
  // without anything to do is aborted (logged).
  int runModalForWindow(HVWindow* window);
  HVModalSession* beginModalSessionForWindow(HVWindow* window);
  // One pass over what is pending: the code, or HVRunContinuesResponse.
  int runModalSession(HVModalSession* session);
  void endModalSession(HVModalSession* session);
  void stopModal();
  void stopModalWithCode(int code);
  void abortModal();
  HVWindow* modalWindow() const;
  std::size_t modalSessionCount() const { return sessions_.size(); }
  // The modal loop: events until the session is stopped (or, with peek,
  // until nothing is pending). Subclasses guard it.
  virtual int doModalLoop(HVModalSession* session, bool peek);

  // --- Windows ---------------------------------------------------------------------
  HVWindow* keyWindow() const { return key_.get(); }
  HVWindow* mainWindow() const { return main_.get(); }
  // Every window the application holds, in creation order.
  std::vector<HVWindow*> windows() const;
  // Visible windows, front to back.
  std::vector<HVWindow*> orderedWindows() const { return order_; }
  HVWindow* windowWithWindowNumber(int number) const;
  // Displays the windows that need it, after validating the main menu's
  // items when the menu is new or the key or main window has changed.
  void updateWindows();
  void makeWindowsPerform(const HVSelector& sel, bool inOrder);
  void miniaturizeAll(HVObject* sender);

  // --- Menus, icon, beep -------------------------------------------------------------
  HVMenu* mainMenu() const { return mainMenu_.get(); }
  void setMainMenu(HVRef<HVMenu> menu);
  HVRef<HVImage> applicationIconImage() const;
  void setApplicationIconImage(HVRef<HVImage> image);

  HVObject* delegate() const { return delegate_.get(); }
  void setDelegate(HVObject* delegate) { delegate_ = delegate; }

  // The report of an exception that reached the event loop: logged; the
  // program goes on.
  virtual void reportException(const HVException& e);

  // --- For windows -----------------------------------------------------------------
  void windowCreated(HVWindow* w);
  void windowReleased(HVWindow* w);
  void windowDestroyed(HVWindow* w);
  void windowOrdered(HVWindow* w, int mode, int relativeTo);
  void setKeyWindow(HVWindow* w);
  void setMainWindow(HVWindow* w);
  // After a window left the screen: the next key and main windows.
  void chooseNewKeyAndMain(HVWindow* leaving);

 private:
  class EventSource;
  void pullServerEvents();
  HVRef<HVEvent> takeMatching(HVEventMask mask, bool dequeue);
  bool acceptsEventWhileModal(HVEvent* e) const;
  void guardedSendEvent(HVEvent* e);

  std::shared_ptr<EventSource> source_;
  HVRunLoopSourceId sourceId_ = 0;
  HVRunLoopSourceId displayObserverId_ = 0;
  HVRunLoop* loop_ = nullptr;
  std::deque<HVRef<HVEvent>> queue_;
  bool fresh_ = false;
  HVRef<HVEvent> current_;
  bool launched_ = false;
  bool running_ = false;
  bool stopRequested_ = false;
  bool active_ = false;
  TerminateHandler terminate_;
  std::vector<std::unique_ptr<HVModalSession>> sessions_;
  std::vector<HVRef<HVWindow>> windows_;
  std::vector<HVWindow*> order_;
  std::vector<HVWeak<HVWindow>> hiddenOnDeactivate_;
  HVWeak<HVWindow> key_;
  HVWeak<HVWindow> main_;
  HVRef<HVMenu> mainMenu_;
  bool menuNeedsUpdate_ = false;
  HVRef<HVImage> icon_;
  HVWeak<HVObject> delegate_;
  HVRef<HVTimer> periodic_;
};

// The shared application's beep (through the window server).
void HVBeep();

// Sets the process arguments, makes the shared application of the main
// bundle's principal class (info key "HVPrincipalClass", else
// HVApplication), loads the main interface file (info key "HVMainGxfFile")
// with the application as owner, runs it and answers 0.
int HVApplicationMain(int argc, const char* argv[]);
