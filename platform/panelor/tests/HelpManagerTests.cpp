/*
 * Drives context help mode with injected keys, clicks and mouse moves, and checks what the mode
 * takes for itself and what still reaches the views. The window holds a box with a logging view
 * inside it, and a second logging view above the box that is first responder. An observer counts
 * how often the mode ends. The mode and the help panel belong to a shared manager and outlive a
 * single test, so TearDown switches the mode off and closes the panel before the application is
 * released.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PanelorTestSupport.h"
#include "panelor/HVEvent.h"
#include "panelor/HVHelpManager.h"
#include "panelor/HVPanel.h"
#include "panelor/HVView.h"
#include "panelor/HVWindow.h"
#include "plinthar/HVNotificationCenter.h"

namespace {

// Writes down the clicks, keys and crossings it gets.
class LoggingView : public HVView {
  HV_CLASS(LoggingView, HVView)
 public:
  std::vector<std::string> log;
  // Without this the window would not make the view first responder, and no keys would arrive.
  bool acceptsFirstResponder() const override { return true; }
  void mouseDown(HVEvent*) override { log.push_back("down"); }
  void keyDown(HVEvent* e) override { log.push_back("key " + e->characters()); }
  void mouseEntered(HVEvent*) override { log.push_back("in"); }
  void mouseExited(HVEvent*) override { log.push_back("out"); }
};

}  // namespace

HV_CLASS_DEFINE(LoggingView)

class HelpManagerTest : public PanelorTest {
 protected:
  void SetUp() override {
    PanelorTest::SetUp();
    // In window coordinates the box fills the lower half, y 0 to 100, and plain_ the upper, 100 to
    // 200. So a click at {20, 180} hits plain_, and one at {20, 20} hits inner_, which covers 10
    // to 110 across and 10 to 60 up.
    window_ = HVWindow::create(HVMakeRect(100, 100, 300, 200), HVTitledWindowMask);
    box_ = HVMake<HVView>(HVMakeRect(0, 0, 300, 100));
    inner_ = HVMake<LoggingView>();
    inner_->setFrame(HVMakeRect(10, 10, 100, 50));
    box_->addSubview(inner_);
    plain_ = HVMake<LoggingView>();
    plain_->setFrame(HVMakeRect(0, 100, 300, 100));
    window_->contentView()->addSubview(box_);
    window_->contentView()->addSubview(plain_);
    window_->makeKeyAndOrderFront(nullptr);
    window_->makeFirstResponder(plain_.get());
    // observer_ serves only as the key for removing the block again. The block captures the
    // fixture, so it must be gone before the fixture is.
    HVNotificationCenter::defaultCenter()->addObserver(
        observer_.get(), [this](const HVNotification&) { ++deactivations_; }, HVContextHelpModeDidDeactivateNotification);
  }
  void TearDown() override {
    // Removed first, so that switching the mode off below is no longer counted.
    HVNotificationCenter::defaultCenter()->removeObserver(observer_.get());
    HVHelpManager::setContextHelpModeActive(false);
    if (HVPanel* p = HVHelpManager::sharedHelpManager()->helpPanel()) p->close();
    PanelorTest::TearDown();
  }
  void click(const HVPoint& p) {
    server_->injectMouse(window_->windowNumber(), HVEventType::LeftMouseDown, p);
    server_->injectMouse(window_->windowNumber(), HVEventType::LeftMouseUp, p);
    app_->run();
  }

  HVRef<HVWindow> window_;
  HVRef<HVView> box_;
  HVRef<LoggingView> inner_, plain_;
  HVRef<HVObject> observer_ = HVMake<HVObject>();
  int deactivations_ = 0;
};

TEST_F(HelpManagerTest, EscapeEndsTheModeOnceAndOtherKeysGoOn) {
  HVHelpManager::setContextHelpModeActive(true);
  // Switching on twice does not nest: the single Escape below ends the mode, with one
  // notification.
  HVHelpManager::setContextHelpModeActive(true);
  ASSERT_TRUE(HVHelpManager::isContextHelpModeActive());
  server_->injectKey("a");
  app_->run();
  EXPECT_TRUE(HVHelpManager::isContextHelpModeActive());
  EXPECT_EQ(plain_->log, std::vector<std::string>{"key a"});
  server_->injectKey("\x1b");
  app_->run();
  EXPECT_FALSE(HVHelpManager::isContextHelpModeActive());
  EXPECT_EQ(deactivations_, 1);
  EXPECT_EQ(plain_->log, std::vector<std::string>{"key a"}) << "the Escape ends the mode and goes no further";
  HVHelpManager::setContextHelpModeActive(false);
  EXPECT_EQ(deactivations_, 1) << "leaving when not active tells nobody";
}

TEST_F(HelpManagerTest, AClickEndsTheModeAndShowsTheHelpOfTheViewOrOfOneHoldingIt) {
  HVHelpManager* help = HVHelpManager::sharedHelpManager();
  // The text is set on the box alone; inner_ has none and must find it through its superview.
  help->setContextHelp("The box of tools.\nClick one to use it.", box_.get());
  HVHelpManager::setContextHelpModeActive(true);
  click({20, 180});  // the plain view: no help text anywhere above it
  EXPECT_FALSE(HVHelpManager::isContextHelpModeActive());
  EXPECT_EQ(deactivations_, 1);
  EXPECT_TRUE(plain_->log.empty()) << "the click is taken by help mode";
  // The panel may not have been made yet, so both no panel and a hidden one count as nothing
  // shown.
  EXPECT_TRUE(!help->helpPanel() || !help->helpPanel()->isVisible());

  HVHelpManager::setContextHelpModeActive(true);
  click({20, 20});  // inside inner_, held by the box
  EXPECT_FALSE(HVHelpManager::isContextHelpModeActive());
  EXPECT_TRUE(inner_->log.empty());
  HVPanel* panel = help->helpPanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->title(), "Help");
  HVRect f = panel->frame();
  // The window stands at 100, 100 and the click at 20, 20 inside it, which gives 120, 120 on the
  // screen. Since y runs upward, the panel's top is its origin plus its height.
  EXPECT_DOUBLE_EQ(f.origin.x, 120);
  EXPECT_DOUBLE_EQ(f.origin.y + f.size.height, 120) << "its top left corner at the click";

  // Out of help mode clicks reach the views again.
  click({20, 20});
  // A single "down": the click taken by help mode is not delivered late.
  EXPECT_EQ(inner_->log, std::vector<std::string>{"down"});
  // A new help text takes the place of the old; a closed panel is let go.
  HVWeak<HVPanel> first(panel);
  ASSERT_TRUE(help->showContextHelpForObject(box_.get(), {300, 300}));
  EXPECT_EQ(first.get(), nullptr);
  ASSERT_NE(help->helpPanel(), nullptr);
  help->helpPanel()->performClose(nullptr);
  EXPECT_EQ(help->helpPanel(), nullptr);
}

TEST_F(HelpManagerTest, TrackingRectanglesWorkInTheModeAndTextsGoWithTheirObjects) {
  plain_->addTrackingRect(plain_->bounds(), plain_.get(), 0, false);
  HVHelpManager::setContextHelpModeActive(true);
  int n = window_->windowNumber();
  // This move is below plain_, so the pointer starts outside the rectangle. The second move enters
  // it and the third leaves, which gives exactly "in" and "out".
  server_->injectMouse(n, HVEventType::MouseMoved, {50, 10});
  server_->injectMouse(n, HVEventType::MouseMoved, {50, 150});
  server_->injectMouse(n, HVEventType::MouseMoved, {50, 10});
  app_->run();
  EXPECT_EQ(plain_->log, (std::vector<std::string>{"in", "out"}));
  EXPECT_TRUE(HVHelpManager::isContextHelpModeActive());

  HVHelpManager* help = HVHelpManager::sharedHelpManager();
  auto gone = HVMake<HVView>(HVMakeRect(0, 0, 1, 1));
  // A lookup needs only the object's address, and here the object is still alive. The view's one
  // reference goes two lines further down, and its text must go with it.
  HVObject* address = gone.get();
  help->setContextHelp("short-lived", gone.get());
  EXPECT_EQ(help->contextHelpForObject(address), "short-lived");
  gone = nullptr;
  help->setContextHelp("", plain_.get());  // sweeps what has gone
  // A new view of the same size may be given the address just freed. If the old entry were still
  // there, this view would answer with "short-lived".
  auto other = HVMake<HVView>(HVMakeRect(0, 0, 1, 1));
  EXPECT_EQ(help->contextHelpForObject(other.get()), std::nullopt);
  // With no text for the object or above it, the call returns false.
  EXPECT_FALSE(help->showContextHelpForObject(other.get(), {0, 0}));
}
