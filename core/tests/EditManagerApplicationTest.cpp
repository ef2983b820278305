/*
 * Starts the application under a test fixture and checks what is ready at which point: first the
 * whole launch, seen from a notification sent just before it finishes, then single parts of it,
 * then modal loops that meet an exception. Names, tab width and debugger access are decided from
 * arguments, environment and user defaults, so these must be set before the application or
 * controller is made. The tab width is a global that outlives a test, so tests that check it first
 * give it an impossible value.
 */
#include <gtest/gtest.h>

#include "BrimworkTestSupport.h"
#include "core/BWGlobals.h"
#include "core/BWStartup.h"
#include "core/MyWindow.h"
#include "panelor/HVMenu.h"
#include "panelor/HVMenuItem.h"
#include "plinthar/HVAlertPanel.h"
#include "plinthar/HVConnection.h"
#include "plinthar/HVDistantObject.h"
#include "plinthar/HVException.h"
#include "plinthar/HVNotificationCenter.h"

namespace {

// What was in place when the application told it would finish launching.
struct LaunchSnapshot {
  // Stays false if the notification never comes; the other fields then hold only their defaults
  // and say nothing about the launch.
  bool seen = false;
  bool delegateIsController = false;
  bool controllerReady = false;
  bool factoryDefaults = false;
  int tabWidth = 0;
  bool resourceBindings = false;
  bool debugging = false;
  std::string gdbName;
};

// Takes the list by value so that it can add the closing null pointer argv needs, which isn't
// counted: {"Brimwork", "-debug"} becomes three entries and a count of 2.
int startBrimwork(std::vector<const char*> args) {
  args.push_back(nullptr);
  return HVApplicationMain(static_cast<int>(args.size()) - 1, args.data());
}

// A field whose key handling fails, recording how deep in modal loops it ran.
class ThrowingField : public HVView {
  HV_CLASS(ThrowingField, HVView)
 public:
  // Without this the panel would not take the field as first responder, and the key would never
  // reach keyDown.
  bool acceptsFirstResponder() const override { return true; }
  void keyDown(HVEvent*) override {
    auto* app = EditManagerApplication::shared();
    // Noted before the throw, since nothing after it runs. The depth must be read here because it
    // is back to 0 by the time the modal call returns.
    depthInside = app ? app->modalDepth() : -1;
    throw HVException(HVGenericException, "boom");
  }
  int depthInside = -1;
};

}  // namespace

HV_CLASS_DEFINE(ThrowingField)

TEST(BrimworkStartup, EverythingBeforeTheEventLoopInItsOrder) {
  BrimworkFixture fixture;
  // No valid width, so a value of at least 1 in the snapshot proves that startup set it before the
  // notification.
  ZRTabWidth = -1;
  LaunchSnapshot snap;
  auto token = HVMake<HVObject>();
  HVNotificationCenter::defaultCenter()->addObserver(
      token.get(),
      [&](const HVNotification&) {
        auto* app = EditManagerApplication::shared();
        snap.seen = true;
        // Each later step depends on the one before, so a missing application or controller gives
        // false in the snapshot and not a crash inside the observer.
        snap.delegateIsController = app && app->editManager();
        snap.controllerReady = snap.delegateIsController && app->editManager()->isInitialized() &&
                               app->editManager()->preferences();
        snap.factoryDefaults = !HVUserDefaults::standardUserDefaults()->objectForKey("AutosaveDelay").isNone();
        snap.tabWidth = ZRTabWidth;
        snap.resourceBindings = HVKeyBindingManager::sharedManager().dictionary().count("^l") == 1;
        snap.debugging = app && app->debugging();
        snap.gdbName = app ? app->debuggerViewName() : "";
      },
      HVApplicationWillFinishLaunchingNotification);

  EXPECT_EQ(startBrimwork({"Brimwork"}), 0);
  // The observer holds a reference to the local snapshot, so it must not stay registered after the
  // test.
  HVNotificationCenter::defaultCenter()->removeObserver(token.get());

  // Asserted first, because the checks below mean nothing if the observer never ran.
  ASSERT_TRUE(snap.seen);
  EXPECT_TRUE(snap.delegateIsController);
  EXPECT_TRUE(snap.controllerReady);
  EXPECT_TRUE(snap.factoryDefaults);
  EXPECT_GE(snap.tabWidth, 1);
  EXPECT_TRUE(snap.resourceBindings);
  EXPECT_FALSE(snap.debugging);
  EXPECT_EQ(snap.gdbName, "Brimwork:ViewForGdb");

  auto* app = EditManagerApplication::shared();
  ASSERT_NE(app, nullptr);
  // Windows are made as Brimwork's class from the start.
  EXPECT_NE(dynamic_cast<MyWindow*>(HVWindow::create({{10, 10}, {50, 50}}, HVTitledWindowMask).get()), nullptr);
  HVMenu* menu = app->mainMenu();
  ASSERT_NE(menu, nullptr);
  std::vector<std::string> titles;
  for (const auto& item : menu->items()) titles.push_back(item->title());
  EXPECT_EQ(titles, (std::vector<std::string>{"Info", "File", "Edit", "Project", "Find", "Build", "Tools", "Windows",
                                              "Print...", "Services", "Hide", "Quit"}));
  EXPECT_TRUE(menu->isVisible());
  // At the top-left corner of the screen, all of it on the screen.
  HVRect screen = fixture.server()->screenFrame();
  EXPECT_EQ(menu->frame().origin.x, screen.origin.x) << menu->frame().size.height;
  // The y axis runs upwards, so the top edges are compared and not the origins, which are at the
  // bottom.
  EXPECT_EQ(HVMaxY(menu->frame()), HVMaxY(screen)) << menu->frame().origin.y;
  // More than two title bars high, so the menu shows its items and not only its title.
  EXPECT_GT(menu->frame().size.height, HVTitleBarHeight * 2);
  EXPECT_EQ(app->modalDepth(), 0);
}

TEST(BrimworkStartup, DebugModeNamesIconAndMenu) {
  BrimworkFixture fixture;
  EXPECT_EQ(startBrimwork({"Brimwork", "-debug"}), 0);
  auto* app = EditManagerApplication::shared();
  ASSERT_NE(app, nullptr);
  EXPECT_TRUE(app->debugging());
  // The debug argument changes the process name itself, and the name for the debugger begins with
  // it.
  EXPECT_EQ(HVProcessInfo::processInfo().processName(), "Brimwork-Debug");
  EXPECT_EQ(app->debuggerViewName(), "Brimwork-Debug:ViewForGdb");
  ASSERT_NE(app->mainMenu(), nullptr);
  EXPECT_EQ(app->mainMenu()->title(), "BW Debug");
  ASSERT_NE(app->applicationIconImage(), nullptr);
}

TEST(BrimworkStartup, DebuggerViewNameTable) {
  struct Case {
    bool debug;
    const char* session;
    const char* testSession;
    const char* name;
  };
  // The session name is added after a colon, and HVSESSIONNAME wins when both variables are set:
  // "s2" and "t2" give ":s2". Debug mode changes only the part in front.
  const Case cases[] = {
      {false, nullptr, nullptr, "Brimwork:ViewForGdb"},
      {false, "s1", nullptr, "Brimwork:ViewForGdb:s1"},
      {false, nullptr, "t1", "Brimwork:ViewForGdb:t1"},
      {false, "s2", "t2", "Brimwork:ViewForGdb:s2"},
      {true, nullptr, nullptr, "Brimwork-Debug:ViewForGdb"},
      {true, "s3", nullptr, "Brimwork-Debug:ViewForGdb:s3"},
      {true, nullptr, "t3", "Brimwork-Debug:ViewForGdb:t3"},
      {true, "s4", "t4", "Brimwork-Debug:ViewForGdb:s4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BrimworkFixture fixture;
    ScopedEnv session("HVSESSIONNAME", c.session), testSession("TEST_HVSESSIONNAME", c.testSession);
    // Without debug the second entry is already the closing null pointer, which fits the count of
    // 1 given below.
    const char* argv[] = {"Brimwork", c.debug ? "-debug" : nullptr, nullptr};
    HVProcessInfo::setArguments(c.debug ? 2 : 1, argv);
    EditManagerApplication* app = fixture.makeApplication();
    app->run();
    EXPECT_EQ(app->debuggerViewName(), c.name);
    ASSERT_NE(app->debuggerViewConnection(), nullptr);
    // The name the application reports must also be the one registered, or a debugger that looks
    // it up would find nothing.
    EXPECT_EQ(app->debuggerViewConnection()->registeredName(), c.name);
  }
}

TEST(BrimworkStartup, DisableGdbConnectionRegistersNoName) {
  for (const char* value : {"yes", "YES", "1"}) {
    SCOPED_TRACE(value);
    BrimworkFixture fixture;
    // Set before the application is made and run, since the connection is opened during launch.
    HVUserDefaults::standardUserDefaults()->setObject(HVValue(value), "disableGdbConnection");
    EditManagerApplication* app = fixture.makeApplication();
    app->run();
    EXPECT_EQ(app->debuggerViewConnection(), nullptr);
    EXPECT_EQ(app->debuggerViewName(), "");
  }
}

// The debugger reaches only the view-display calls, not the controller's
// other methods.
TEST(BrimworkStartup, DebuggerViewVendsOnlyItsProtocol) {
  BrimworkFixture fixture;
  // The process id makes the registered name this process's own, so the proxy below can't reach
  // another running Brimwork.
  ScopedEnv session("HVSESSIONNAME", std::to_string(getpid()).c_str());
  EditManagerApplication* app = fixture.makeApplication();
  app->run();
  ASSERT_FALSE(app->debuggerViewName().empty());
  HVRef<HVDistantObject> proxy = HVConnection::rootProxyForConnectionWithRegisteredName(app->debuggerViewName());
  ASSERT_NE(proxy, nullptr);
  // The debugger's state reports are part of the protocol and change
  // nothing: each is answered with no value, whatever the state.
  int before = app->editManager()->currentTime();
  for (int state : {0, 1, 2, -1}) {
    // Starts with a value, so that finding none afterwards shows the call really gave an answer.
    HVValue answer(7);
    ASSERT_NO_THROW(answer = proxy->perform(HVSelector("inferiorStateChanged:"), HVValue(state))) << state;
    EXPECT_TRUE(answer.isNone()) << state;
  }
  EXPECT_EQ(app->editManager()->currentTime(), before);
  // The controller's other methods stay out of reach.
  EXPECT_THROW(proxy->perform(HVSelector("nextTime")), HVException);
  // nextTime would have moved the counter on by one. That it stands still shows the call was
  // refused before the method ran, not after.
  EXPECT_EQ(app->editManager()->currentTime(), before);
  proxy->connectionForProxy()->invalidate();
}

TEST(BrimworkStartup, TabWidthFromTabStopChars) {
  struct Case {
    const char* value;
    int width;
  };
  // A missing key, 0 and a negative number all fall back to 8. Positive values are taken as they
  // are, read from text.
  for (const Case& c : {Case{nullptr, 8}, Case{"0", 8}, Case{"-2", 8}, Case{"3", 3}, Case{"12", 12}}) {
    SCOPED_TRACE(c.value ? c.value : "missing");
    BrimworkFixture fixture;
    // The fixture's fresh defaults hold no factory values yet: a missing key is missing.
    if (c.value) HVUserDefaults::standardUserDefaults()->setObject(HVValue(c.value), "tabStopChars");
    ZRTabWidth = -1;
    auto controller = HVMake<EditManager>();
    controller->init();
    EXPECT_EQ(ZRTabWidth, c.width);
    // init opens a connection under a fixed name, so it is closed before the next row makes
    // another controller.
    controller->closeConnections();
  }
}

TEST(BrimworkStartup, ControllerStartsWithEmptyTablesAndItsKillRing) {
  BrimworkFixture fixture;
  auto controller = HVMake<EditManager>();
  controller->init();
  EXPECT_TRUE(controller->fileEditorTable().empty());
  EXPECT_TRUE(controller->editorList().empty());
  EXPECT_TRUE(controller->killRing().empty());
  // The top starts at the last of the 30 places, index 29, while the ring itself is still empty.
  EXPECT_EQ(controller->killRingTop(), 29);
  EXPECT_EQ(controller->killRingMax(), 30);
  EXPECT_EQ(controller->currentTime(), 0);
  // nextTime moves the counter on and returns the new value, while currentTime only reads it.
  EXPECT_EQ(controller->nextTime(), 1);
  ASSERT_NE(controller->servicesConnection(), nullptr);
  EXPECT_EQ(controller->servicesConnection()->registeredName(), "BrimworkDOServices");
  controller->closeConnections();
}

TEST(BrimworkModal, DepthBalancedAfterAnExceptionInTheLoop) {
  BrimworkFixture fixture;
  EditManagerApplication* app = fixture.makeApplication();
  auto panel = HVPanel::create({{100, 100}, {200, 100}}, HVTitledWindowMask);
  auto field = HVMake<ThrowingField>();
  panel->contentView()->addSubview(field);
  ASSERT_TRUE(panel->makeFirstResponder(field.get()));
  int& depthInside = field->depthInside;
  panel->makeKeyAndOrderFront(nullptr);
  // Queued before the loop starts, so the loop finds it waiting. The panel was made key above so
  // that the event goes to it and on to the field.
  fixture.server()->injectKey("x");
  HVTestLogCapture log;
  int code = app->runModalForWindow(panel.get());
  // One loop deep while the key was handled. The field starts at -1, so this also proves that
  // keyDown ran.
  EXPECT_EQ(depthInside, 1);
  EXPECT_EQ(app->modalDepth(), 0);
  EXPECT_TRUE(log.saw("caught exception, stopping modal!"));
  // The caller gets the same code as for a loop that was stopped, so the code alone doesn't tell
  // that an exception ended it.
  EXPECT_EQ(code, HVRunStoppedResponse);
  // The session must be gone as well as the depth, so that the next modal loop starts from a clear
  // state.
  EXPECT_EQ(app->modalSessionCount(), 0u);
}

TEST(BrimworkModal, ExceptionReportNamesProcessAndGoesOn) {
  BrimworkFixture fixture;
  EditManagerApplication* app = fixture.makeApplication();
  std::vector<HVAlertRequest> asked;
  HVAlertHandler old = HVSetAlertHandler([&](const HVAlertRequest& r) {
    asked.push_back(r);
    return HVAlertDefaultReturn;
  });
  HVTestLogCapture log;
  app->reportException(HVException("Oops", "it broke"));
  // Put back before the checks, because a failing ASSERT leaves the test at once and the handler
  // refers to a local list.
  HVSetAlertHandler(old);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].title, HVProcessInfo::processInfo().processName());
  // The spelling "occured" is part of the text compared, so it has to stay the same here and in
  // the application.
  EXPECT_NE(asked[0].message.find("An unexpected error has occured which may cause Brimwork to malfunction."),
            std::string::npos);
  EXPECT_NE(asked[0].message.find("it broke"), std::string::npos);
  // The reason goes to the log as well as into the alert.
  EXPECT_TRUE(log.saw("it broke"));
}
