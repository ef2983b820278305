/*
 * Checks windows and panels in the application and in the headless server side by side: ordering,
 * key and main status, closing, first responder, saved frames, flushing and title bar drags.
 * Helper classes log notices or can be told to refuse, so a test can look at both the order of
 * callbacks and the outcome of a refusal. Mouse events are injected into the server and take
 * effect when run() handles them. Window frames include the title bar, so a titled window made
 * with a content height of 150 is 172 high.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PanelorTestSupport.h"
#include "panelor/HVPanel.h"
#include "panelor/HVView.h"
#include "panelor/HVWindow.h"

namespace {

class KeyView : public HVView {
  HV_CLASS(KeyView, HVView)
 public:
  bool wantsKey = false;
  bool accepts = true;
  // Set to true, it blocks the window from moving first responder status away from this view.
  bool refuseToResign = false;
  bool acceptsFirstResponder() const override { return accepts; }
  bool resignFirstResponder() override { return !refuseToResign; }
  bool needsPanelToBecomeKey() const override { return wantsKey; }
  // The empty body takes the click, so it does not travel on up the responder chain.
  void mouseDown(HVEvent*) override {}
};

class NotingWindow : public HVWindow {
  HV_CLASS(NotingWindow, HVWindow)
 public:
  // Shared by the class because the window is made by a factory; a test has to set it to zero
  // before counting.
  static inline int resigned = 0;
  void resignKeyWindow() override {
    ++resigned;
    HVWindow::resignKeyWindow();
  }
};

class WindowDelegate : public HVObject, public HVWindowDelegate {
  HV_CLASS(WindowDelegate, HVObject)
 public:
  std::vector<std::string> log;
  bool allowClose = true;
  bool windowShouldClose(HVWindow*) override {
    log.push_back("should");
    // The question is logged before the answer is given, so a refused close leaves "should"
    // without "willClose".
    return allowClose;
  }
  void windowWillClose(HVWindow*) override { log.push_back("willClose"); }
  void windowDidBecomeKey(HVWindow*) override { log.push_back("key"); }
  void windowDidResignKey(HVWindow*) override { log.push_back("resignKey"); }
  void windowDidBecomeMain(HVWindow*) override { log.push_back("main"); }
  void windowDidResignMain(HVWindow*) override { log.push_back("resignMain"); }
};

}  // namespace

HV_CLASS_DEFINE(KeyView)
HV_CLASS_DEFINE(NotingWindow)
HV_CLASS_DEFINE(WindowDelegate)

class WindowTest : public PanelorTest {
 protected:
  // The size given is that of the content; with the titled style the frame comes out taller by the
  // title bar.
  HVRef<HVWindow> make(double x, double y, unsigned style = HVTitledWindowMask | HVClosableWindowMask) {
    return HVWindow::create(HVMakeRect(x, y, 200, 150), style);
  }
};

TEST_F(WindowTest, OrderingFollowsLevelsAndRequests) {
  auto a = make(0, 0), b = make(50, 50), c = make(100, 100);
  auto panel = HVPanel::create(HVMakeRect(10, 10, 80, 80), HVTitledWindowMask | HVUtilityWindowMask);
  // Floating puts the panel on a higher level than ordinary windows, and ordering requests move a
  // window only within its own level.
  panel->setFloatingPanel(true);
  a->orderFront();
  b->orderFront();
  panel->orderFront();
  c->orderFront();
  // The floating panel stays in front of windows ordered later.
  EXPECT_EQ(app_->orderedWindows(), (std::vector<HVWindow*>{panel.get(), c.get(), b.get(), a.get()}));
  a->orderFront();
  // Sent to the back, b ends up behind c, although c was not moved itself.
  b->orderBack();
  EXPECT_EQ(app_->orderedWindows(), (std::vector<HVWindow*>{panel.get(), a.get(), c.get(), b.get()}));
  // Ordering relative to another window goes by its number; c lands directly behind b.
  c->orderWindow(HVWindowOrderingMode::Below, b->windowNumber());
  EXPECT_EQ(app_->orderedWindows(), (std::vector<HVWindow*>{panel.get(), a.get(), b.get(), c.get()}));
  a->orderOut();
  EXPECT_FALSE(a->isVisible());
  EXPECT_FALSE(server_->isWindowVisible(a->windowNumber()));
  // The server's order agrees with the application's.
  std::vector<int> numbers;
  // The front to back list is turned into numbers, as the server knows windows by number only.
  for (HVWindow* w : app_->orderedWindows()) numbers.push_back(w->windowNumber());
  EXPECT_EQ(server_->orderedWindows(), numbers);
}

TEST_F(WindowTest, KeyAndMainMoveAndComeBackWhenAWindowCloses) {
  auto d = HVMake<WindowDelegate>();
  auto a = make(0, 0), b = make(50, 50);
  a->setDelegate(d.get());
  a->makeKeyAndOrderFront();
  b->makeKeyAndOrderFront();
  EXPECT_TRUE(b->isKeyWindow());
  EXPECT_TRUE(b->isMainWindow());
  EXPECT_FALSE(a->isKeyWindow());
  EXPECT_EQ(server_->keyWindowNumber(), b->windowNumber());

  // A panel becomes key but never main.
  auto panel = HVPanel::create(HVMakeRect(10, 10, 80, 80), HVTitledWindowMask);
  panel->makeKeyAndOrderFront();
  EXPECT_TRUE(panel->isKeyWindow());
  EXPECT_TRUE(b->isMainWindow());

  // A weak reference does not keep the window alive, so it shows whether anything else still holds
  // b once the test has let go of its own reference.
  HVWeak<HVWindow> weakB(b);
  b->close();
  b.reset();
  EXPECT_FALSE(weakB);  // released when closed
  // Closing b takes away main status only, because the panel is key. Main passes to a now, and key
  // follows when the panel closes.
  EXPECT_TRUE(panel->isKeyWindow());
  EXPECT_TRUE(a->isMainWindow());
  panel->close();
  EXPECT_TRUE(a->isKeyWindow());
  // Only a has this delegate. It gains key and main, loses both to b, gets main back when b closes
  // and key when the panel closes.
  EXPECT_EQ(d->log, (std::vector<std::string>{"key", "main", "resignKey", "resignMain", "main", "key"}));
}

TEST_F(WindowTest, PerformCloseAsksTheDelegate) {
  auto d = HVMake<WindowDelegate>();
  auto w = make(0, 0);
  w->setDelegate(d.get());
  w->orderFront();
  d->allowClose = false;
  // A refusal leaves the window open and is heard as a beep.
  w->performClose(nullptr);
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(server_->beepCount(), 1);
  d->allowClose = true;
  w->performClose(nullptr);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(d->log, (std::vector<std::string>{"should", "should", "willClose"}));
  // Without the closable style performClose leaves the window open; no delegate is needed to
  // prevent it.
  auto plain = make(0, 0, HVTitledWindowMask);
  plain->orderFront();
  plain->performClose(nullptr);
  EXPECT_TRUE(plain->isVisible());
}

TEST_F(WindowTest, PanelThatBecomesKeyOnlyIfNeeded) {
  auto main = make(300, 300);
  main->makeKeyAndOrderFront();
  auto panel = HVPanel::create(HVMakeRect(10, 10, 100, 100), HVTitledWindowMask);
  panel->setBecomesKeyOnlyIfNeeded(true);
  // Two views fill the panel side by side. Only the right one says it needs the panel to be key,
  // so the place of the click decides.
  auto plain = HVMake<KeyView>();
  plain->setFrame(HVMakeRect(0, 0, 50, 100));
  auto field = HVMake<KeyView>();
  field->setFrame(HVMakeRect(50, 0, 50, 100));
  field->wantsKey = true;
  panel->contentView()->addSubview(plain);
  panel->contentView()->addSubview(field);
  panel->orderFront();
  server_->injectMouse(panel->windowNumber(), HVEventType::LeftMouseDown, {10, 10});
  app_->run();
  EXPECT_TRUE(main->isKeyWindow());
  // x 60 falls in the field, which begins at 50. The same click makes the panel key and the field
  // its first responder.
  server_->injectMouse(panel->windowNumber(), HVEventType::LeftMouseDown, {60, 10});
  app_->run();
  EXPECT_TRUE(panel->isKeyWindow());
  EXPECT_EQ(panel->firstResponder(), field.get());
}

TEST_F(WindowTest, FirstResponderChangesOnlyWhenBothAgree) {
  auto w = make(0, 0);
  auto a = HVMake<KeyView>(), b = HVMake<KeyView>(), c = HVMake<KeyView>();
  c->accepts = false;
  for (auto& v : {a, b, c}) w->contentView()->addSubview(v);
  // With no view chosen the window itself is first responder, and it takes the role back whenever
  // a change is left halfway.
  EXPECT_EQ(w->firstResponder(), w.get());
  EXPECT_TRUE(w->makeFirstResponder(a.get()));
  // The old responder is asked to resign before the new one is asked to accept, so a refusal by c
  // comes too late for a to keep its place.
  EXPECT_FALSE(w->makeFirstResponder(c.get()));
  EXPECT_EQ(w->firstResponder(), w.get());  // a resigned, c refused
  EXPECT_TRUE(w->makeFirstResponder(b.get()));
  b->refuseToResign = true;
  // Here the refusal comes from the old responder, so nothing changes and b stays.
  EXPECT_FALSE(w->makeFirstResponder(a.get()));
  EXPECT_EQ(w->firstResponder(), b.get());
  b->refuseToResign = false;
  // A first responder taken out of the window is no longer first.
  b->removeFromSuperview();
  EXPECT_EQ(w->firstResponder(), w.get());
}

TEST_F(WindowTest, FrameAutosaveGoesThroughTheDefaults) {
  auto w = HVWindow::create(HVMakeRect(100, 200, 300, 150), HVTitledWindowMask | HVResizableWindowMask);
  ASSERT_TRUE(w->setFrameAutosaveName("Inspector"));
  auto other = make(0, 0);
  EXPECT_FALSE(other->setFrameAutosaveName("Inspector"));  // names are unique
  // With an autosave name set, a change of frame is written to the defaults at once, as origin and
  // size with spaces between.
  w->setFrame(HVMakeRect(120, 220, 320, 172));
  auto stored = HVUserDefaults::standardUserDefaults()->stringForKey("HVWindow Frame Inspector");
  ASSERT_TRUE(stored);
  EXPECT_EQ(*stored, "120 220 320 172");
  // Closing and releasing the window frees the name, so the next window can take it.
  w->close();
  w.reset();
  auto again = HVWindow::create(HVMakeRect(0, 0, 10, 10), HVTitledWindowMask | HVResizableWindowMask);
  // Taking a name that has a stored frame also applies it: the 10 by 10 window jumps to the saved
  // frame.
  ASSERT_TRUE(again->setFrameAutosaveName("Inspector"));
  EXPECT_EQ(again->frame(), HVMakeRect(120, 220, 320, 172));
  // Malformed stored frames are ignored.
  EXPECT_FALSE(again->setFrameFromString("12 banana"));
  EXPECT_FALSE(again->setFrameFromString("1 2 -5 10"));
  EXPECT_EQ(again->frame(), HVMakeRect(120, 220, 320, 172));
}

TEST_F(WindowTest, CascadeAndTitles) {
  auto w = make(0, 0);
  // The point is the window's top left corner, so the top edge is compared with 800. The returned
  // point lies one title bar height to the right and down, ready for the next window.
  HVPoint next = w->cascadeTopLeftFromPoint({100, 800});
  EXPECT_EQ(w->frame().origin.x, 100);
  EXPECT_EQ(HVMaxY(w->frame()), 800);
  EXPECT_EQ(next, HVMakePoint(100 + HVTitleBarHeight, 800 - HVTitleBarHeight));
  // Off the screen it starts again at the top-left.
  next = w->cascadeTopLeftFromPoint({1270, 800});
  EXPECT_EQ(w->frame().origin.x, HVTitleBarHeight);

  w->setTitleWithRepresentedFilename(home_ + "/src/main.c");
  // The bytes are a UTF-8 dash between the file's name and its directory, whose home part is
  // shortened to a tilde. The full path stays available as the represented filename.
  EXPECT_EQ(w->title(), "main.c  \xE2\x80\x94  ~/src");
  EXPECT_EQ(w->representedFilename(), home_ + "/src/main.c");
  EXPECT_EQ(w->miniwindowTitle(), w->title());
  // Until a title is set for the miniwindow it follows the window's own title.
  w->setMiniwindowTitle("main");
  EXPECT_EQ(w->miniwindowTitle(), "main");
  EXPECT_EQ(server_->windowTitle(w->windowNumber()), w->title());
}

TEST_F(WindowTest, WindowFactoryReplacesTheClassCreationUses) {
  auto old = HVWindow::setWindowFactory([] { return HVRef<HVWindow>(HVMake<NotingWindow>()); });
  auto w = HVWindow::create(HVMakeRect(0, 0, 50, 50), HVTitledWindowMask);
  // The earlier factory is put back before the checks, so a failed assertion cannot leave it in
  // place for other tests.
  HVWindow::setWindowFactory(old);
  ASSERT_NE(dynamic_cast<NotingWindow*>(w.get()), nullptr);
  NotingWindow::resigned = 0;
  w->makeKeyAndOrderFront();
  // Another window becoming key is what makes the first one resign, once.
  make(10, 10)->makeKeyAndOrderFront();
  EXPECT_EQ(NotingWindow::resigned, 1);
  EXPECT_EQ(dynamic_cast<NotingWindow*>(HVWindow::create(HVMakeRect(0, 0, 5, 5), 1).get()), nullptr);
}

TEST_F(WindowTest, FlushesWaitWhileDisabled) {
  auto w = make(0, 0);
  w->orderFront();
  int n = w->windowNumber();
  int before = server_->presentCount(n);
  w->disableFlushWindow();
  // Disabling nests: two calls need two enables, so the flush after the first enable still does
  // nothing.
  w->disableFlushWindow();
  w->display();
  w->contentView()->display();
  EXPECT_EQ(server_->presentCount(n), before);
  w->enableFlushWindow();
  w->flushWindowIfNeeded();
  EXPECT_EQ(server_->presentCount(n), before);
  w->enableFlushWindow();
  // Two displays were held back, yet they reach the server as one present.
  w->flushWindowIfNeeded();
  EXPECT_EQ(server_->presentCount(n), before + 1);
}

TEST_F(WindowTest, PanelsHideWhileTheApplicationIsInactive) {
  app_->finishLaunching();
  auto panel = HVPanel::create(HVMakeRect(10, 10, 80, 80), HVTitledWindowMask);
  auto w = make(0, 0);
  panel->orderFront();
  w->orderFront();
  // Only the panel goes out with the application; an ordinary window stays visible.
  app_->deactivate();
  EXPECT_FALSE(panel->isVisible());
  EXPECT_TRUE(w->isVisible());
  app_->activateIgnoringOtherApps(true);
  EXPECT_TRUE(panel->isVisible());
}

// A drag by the title bar moves the window with the pointer from where it
// was grabbed, also when the drag's events were made before the window
// moved (their locations are then relative to where it stood), and the
// title bar stays within reach on the screen.
TEST_F(WindowTest, TitleBarDragFollowsThePointerAndStaysOnScreen) {
  const HVRect screen = server_->screenFrame();
  struct Case {
    const char* what;
    // Points are relative to the frame's lower left corner. The grab at {50, 160} is in the title
    // bar, which spans 150 to 172.
    std::vector<HVPoint> drags;  // in the window as it stood at the grab
    HVPoint origin;
  } cases[] = {
      {"small steps", {{60, 160}, {70, 158}, {80, 150}}, {130, 90}},
      {"one large jump", {{80, 160}}, {130, 100}},
      {"jumps that pile up", {{80, 160}, {140, 130}, {240, 60}}, {290, 0}},
      {"far off to the right and top", {{5000, 5000}}, {HVMaxX(screen) - 40, HVMaxY(screen) - 172}},
      {"far off to the left and bottom", {{-5000, -5000}}, {40 - 200, -172 + HVTitleBarHeight}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto w = make(100, 100);
    w->makeKeyAndOrderFront();
    // The expected origins rest on this starting frame, so a different one stops the case here.
    ASSERT_EQ(w->frame(), HVMakeRect(100, 100, 200, 172));
    const int n = w->windowNumber();
    server_->injectMouse(n, HVEventType::LeftMouseDown, {50, 160});
    // The drags are queued together before run(), so their locations were fixed while the window
    // still stood at its first place.
    for (const HVPoint& p : c.drags) server_->injectMouse(n, HVEventType::LeftMouseDragged, p);
    server_->injectMouse(n, HVEventType::LeftMouseUp, c.drags.back());
    app_->run();
    EXPECT_EQ(w->frame().origin, c.origin);
    // The server has to agree with the window object on the final place.
    EXPECT_EQ(server_->windowFrame(n).origin, c.origin);
  }
}

// After Hide, a click on a window that stayed (the main menu) activates the
// application, and the panels that went out come back.
TEST_F(WindowTest, ClickAfterHideBringsThePanelsBack) {
  app_->finishLaunching();
  auto panel = HVPanel::create(HVMakeRect(10, 10, 80, 80), HVTitledWindowMask);
  auto w = make(300, 300);
  panel->orderFront();
  w->orderFront();
  app_->deactivate();
  ASSERT_FALSE(panel->isVisible());
  ASSERT_FALSE(app_->isActive());
  // An ordinary window stays out when the application is deactivated, so it can still take this
  // click.
  server_->injectMouse(w->windowNumber(), HVEventType::LeftMouseDown, {20, 20});
  server_->injectMouse(w->windowNumber(), HVEventType::LeftMouseUp, {20, 20});
  app_->run();
  EXPECT_TRUE(app_->isActive());
  EXPECT_TRUE(panel->isVisible());
}
