// The Launch panel's debugger client: the panel's registry of the client's
// resource managers, and gdb run through the panel on the sample project in
// the panel's console, with its tool bar, its Task Inspector and the marks
// of the project window.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "buildrun/Launcher.h"
#include "bwproject/BWProjectKeys.h"
#include "editor/CodeEditText.h"
#include "editor/TextDocument.h"
#include "panelor/HVEvent.h"
#include "plinthar/HVAlertPanel.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVString.h"
#include "projects/tests/ProjectTestSupport.h"
#include "testsupport/HVTestLog.h"
#include "testsupport/HVTestScoped.h"

namespace {

struct StateOnly : InferiorStateObserver {
  void inferiorStateDidChange(int) override {}
};
struct StackAndState : StackObserver, InferiorStateObserver {
  void stackDidChange(int) override {}
  void stackFrameNumbers(const HVArray&, const HVArray&, const HVArray&) override {}
  void stackFrameDidChange(int) override {}
  void inferiorStateDidChange(int) override {}
};

}  // namespace

// Every protocol finds the client's manager for it; an observer is
// registered only with a manager whose observer interface it implements.
TEST(LauncherRegistry, ManagersAreFoundByProtocolAndTakeOnlyTheirOwnObservers) {
  auto launcher = HVMake<Launcher>();
  DebuggerGui* gui = launcher->debugger();
  ASSERT_NE(gui, nullptr) << "the panel makes its debugger client";
  struct Row {
    const char* protocol;
    TaskResourceManagerBase* manager;
  } rows[] = {
      {"BreakpointsManagerQueryAndRequest", &gui->breakpointsManager()},
      {"InferiorPCQueryAndRequest", &gui->pcManager()},
      {"InferiorStateQuery", &gui->stateManager()},
      {"StackQueryAndRequest", &gui->stackManager()},
  };
  for (const Row& r : rows) {
    EXPECT_TRUE(launcher->validResourceManagerForProtocol(r.protocol)) << r.protocol;
    EXPECT_EQ(launcher->resourceManagerForProtocol(r.protocol, nullptr), r.manager) << r.protocol;
  }
  EXPECT_EQ(launcher->stateManager(), &gui->stateManager()) << "the panel follows the program's state";

  // Registered: it hears the state change, and no longer once unregistered.
  struct Heard : InferiorStateObserver {
    std::vector<int> states;
    void inferiorStateDidChange(int s) override { states.push_back(s); }
  } heard;
  TaskResourceManagerBase* state = launcher->resourceManagerForProtocol("InferiorStateQuery", &heard);
  ASSERT_EQ(state, &gui->stateManager());
  gui->stateManager().setInferiorState(InferiorStateRM::Stopped);
  launcher->unregisterObserver(&heard, state);
  gui->stateManager().setInferiorState(InferiorStateRM::Running);
  EXPECT_EQ(heard.states, std::vector<int>{InferiorStateRM::Stopped});

  // One object for two managers.
  StackAndState both;
  EXPECT_NE(launcher->resourceManagerForProtocol("StackQueryAndRequest", &both), nullptr);
  EXPECT_NE(launcher->resourceManagerForProtocol("InferiorStateQuery", &both), nullptr);
  launcher->unregisterObserver(&both, &gui->stackManager());
  launcher->unregisterObserver(&both, &gui->stateManager());

  HVTestLogCapture log;
  StateOnly wrong;
  EXPECT_EQ(launcher->resourceManagerForProtocol("StackQueryAndRequest", &wrong), nullptr);
  EXPECT_EQ(log.count("In Launcher.subproj: attempt to register an observer which does not implement the "
                      "StackObserver protocol for resource manager implementing StackQueryAndRequest protocol"),
            1)
      << log.text();
  EXPECT_FALSE(launcher->validResourceManagerForProtocol("NoSuchQuery"));
  EXPECT_EQ(launcher->resourceManagerForProtocol("NoSuchQuery", nullptr), nullptr);
  EXPECT_EQ(log.count("Launcher.subproj: returning nil for resourceManagerForProtocol:"), 1) << log.text();
}

namespace {

class LauncherDebuggerTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    if (::access("/bin/gdb", X_OK) != 0) GTEST_SKIP() << "no gdb at /bin/gdb";
    dir_ = sample("HelloC");
    if (run("cd '" + dir_ + "' && cc -g -O0 -o HelloC main.c greet.c") != 0) GTEST_SKIP() << "no C compiler";
    putDefaultValue("GdbBridgePath", std::string(BW_BIN_DIR) + "/gdb-bridge");
    old_ = HVSetAlertHandler([this](const HVAlertRequest& r) {
      alerts_.push_back(r.message);
      return HVAlertDefaultReturn;
    });
  }
  void TearDown() override {
    if (launcher_ && launcher_->debuggerClient()) {
      launcher_->stopDebugger(nullptr);
      waitFor([&] { return !launcher_->debuggerClient()->hasTask(); });
    }
    launcher_ = nullptr;
    if (old_) HVSetAlertHandler(old_);
    ProjectTest::TearDown();
  }
  bool waitFor(const std::function<bool()>& condition) {
    return HVRunLoop::currentRunLoop()->runUntil(condition, 60);
  }
  std::string console() const { return HVUTF8FromUTF16(launcher_->console()->string()); }
  Launcher* openLauncher() {
    Editor* e = openProject(dir_);
    if (!e) return nullptr;
    editor_ = e;
    launcher_ = HVRef<Launcher>(dynamic_cast<Launcher*>(e->projectEditor()->showToolByName("launcher")));
    return launcher_.get();
  }
  // Keys on the console, as the keyboard gives them ("\r" for Return).
  void type(const std::string& keys) {
    for (char c : keys) {
      std::string k(1, c);
      launcher_->console()->keyDown(
          HVEvent::keyEvent(HVEventType::KeyDown, {0, 0}, 0, 0, 0, k, k, false, 0).get());
    }
  }
  int state() const { return launcher_->stateManager() ? launcher_->stateManager()->inferiorState() : -1; }

  std::string dir_;
  Editor* editor_ = nullptr;
  HVRef<Launcher> launcher_;
  std::vector<std::string> alerts_;
  HVAlertHandler old_;
};

}  // namespace

// Debug on the panel's tool bar runs gdb in the panel's console: gdb's
// output shows there, a typed command reaches gdb and is kept in the
// history, Debug is the stop sign while gdb runs, the Task Inspector offers
// the debugger's inspectors; the stop sign gives everything back.
TEST_F(LauncherDebuggerTest, DebugRunsGdbInThePanelsConsoleUntilTheStopSign) {
  ASSERT_NE(openLauncher(), nullptr);
  launcher_->updateButtons();
  ASSERT_NE(launcher_->debugButton(), nullptr);
  EXPECT_FALSE(launcher_->console()->isEditable()) << "no client is active";
  launcher_->debugButton()->performClick(nullptr);
  ASSERT_TRUE(launcher_->debugger()->isActive()) << (alerts_.empty() ? "" : alerts_[0]);
  EXPECT_EQ(launcher_->toolImageName(launcher_->debugButton()), "stopSign");
  EXPECT_NE(launcher_->toolButtonNamed("run"), nullptr);
  EXPECT_FALSE(launcher_->toolButtonNamed("run")->isEnabled()) << "no run beside the debugger";
  EXPECT_TRUE(launcher_->console()->isEditable());
  EXPECT_TRUE(editor_->debuggerRunning()) << "the project window shows its margins";
  ASSERT_TRUE(waitFor([&] { return state() == InferiorStateRM::Loaded; })) << console();
  EXPECT_NE(console().find("HelloC"), std::string::npos) << "gdb's own output: " << console();
  EXPECT_EQ(launcher_->statusField()->stringValue(), "Inferior process loaded.");

  // Typed at the console: the line reaches gdb, which answers there.
  type("info break\r");
  ASSERT_TRUE(waitFor([&] { return console().find("No breakpoints") != std::string::npos; })) << console();
  ASSERT_FALSE(launcher_->history().entries().empty());
  EXPECT_EQ(launcher_->history().entries().back(), "info break");

  launcher_->showInspectorsPanel(nullptr);
  ASSERT_NE(launcher_->inspectorModePopup(), nullptr);
  EXPECT_EQ(launcher_->inspectorModePopup()->itemTitles(), (std::vector<std::string>{"Stack", "Breakpoints"}));
  EXPECT_NE(launcher_->inspectorModePopup()->superview(), nullptr);
  EXPECT_EQ(launcher_->inspectorsWindow()->title(), "Task Inspector - 'HelloC'");
  EXPECT_NE(dynamic_cast<StackInspector*>(launcher_->currentInspector()), nullptr);
  EXPECT_EQ(launcher_->currentInspector()->view()->window(), launcher_->inspectorsWindow());

  // Stopped at a breakpoint in main: the stack inspector lists main.
  launcher_->requestNewBreakpointInFile(dir_ + "/main.c", 7);
  ASSERT_TRUE(waitFor([&] {
    return launcher_->breakpointBookmarksViewer() && launcher_->breakpointBookmarksViewer()->findBreakpointMarkNumber(1);
  })) << console();
  launcher_->toolButtonNamed("runDebug")->performClick(nullptr);
  ASSERT_TRUE(waitFor([&] { return state() == InferiorStateRM::Stopped; })) << console();
  auto* stack = dynamic_cast<StackInspector*>(launcher_->currentInspector());
  ASSERT_NE(stack, nullptr);
  ASSERT_TRUE(waitFor([&] {
    return stack->numberOfRowsInTableView(stack->table()) == 1 &&
           stack->tableViewObjectValue(stack->table(), stack->table()->tableColumnWithIdentifier("functions"), 0)
                   .stringValue() == "main";
  })) << console();
  ASSERT_NE(launcher_->pcBookmarksViewer(), nullptr);
  ASSERT_NE(launcher_->pcBookmarksViewer()->pcMark(), nullptr);
  EXPECT_EQ(launcher_->pcBookmarksViewer()->pcMark()->lineNumber(), 7);
  // Typed while the program is stopped: gdb answers at once.
  type("print 6*7\r");
  EXPECT_TRUE(waitFor([&] { return console().find("= 42") != std::string::npos; })) << console();
  // The up key walks back through the lines typed to gdb, the commands
  // the tool bar showed as typed ("run") among them.
  for (const char16_t* line : {u"print 6*7", u"run", u"info break"}) {
    launcher_->console()->moveUp(nullptr);
    EXPECT_EQ(launcher_->console()->pendingInput(), line);
  }
  launcher_->console()->setInputText(u"");

  // The stop sign asks while the program is stopped in it.
  alerts_.clear();
  launcher_->debugButton()->performClick(nullptr);
  EXPECT_EQ(alerts_, (std::vector<std::string>{"The inferior is still running.  Quit anyway (and kill it) ?"}));
  EXPECT_FALSE(launcher_->debugger()->isActive());
  EXPECT_EQ(launcher_->toolImageName(launcher_->debugButton()), "debug") << "the stop sign is Debug again";
  // Until gdb has gone the console is still its: nothing else starts.
  ASSERT_TRUE(launcher_->debugger()->hasTask());
  EXPECT_FALSE(launcher_->runButton()->isEnabled());
  launcher_->runAction(nullptr);
  EXPECT_FALSE(launcher_->runner()->isActive());
  ASSERT_TRUE(waitFor([&] { return !launcher_->debugger()->hasTask(); })) << console();
  EXPECT_TRUE(launcher_->runButton()->isEnabled());
  EXPECT_NE(console().find("--gdb finished--"), std::string::npos) << console();
  EXPECT_EQ(console().find("Exception"), std::string::npos) << "gdb quits, it is not killed: " << console();
  EXPECT_FALSE(launcher_->console()->isEditable());
  EXPECT_FALSE(editor_->debuggerRunning());
  EXPECT_TRUE(launcher_->breakpointBookmarksViewer()->breakMarks().empty()) << "the marks go with gdb";
  EXPECT_EQ(launcher_->inspectorMessageField()->stringValue(), "No Active Task");
  EXPECT_EQ(launcher_->inspectorsWindow()->title(), "Task Inspector");
  EXPECT_TRUE(launcher_->debugButton()->isEnabled()) << "and it debugs again";
}

// gdb ending by itself (told to quit at the console) stops the client
// without a question and gives the panel back.
TEST_F(LauncherDebuggerTest, GdbEndingByItselfStopsTheClientWithoutQuestions) {
  ASSERT_NE(openLauncher(), nullptr);
  launcher_->debugAction(nullptr);
  ASSERT_TRUE(waitFor([&] { return state() == InferiorStateRM::Loaded; })) << console();
  alerts_.clear();
  type("quit\r");
  ASSERT_TRUE(waitFor([&] { return !launcher_->debugger()->hasTask(); })) << console();
  EXPECT_TRUE(alerts_.empty());
  EXPECT_FALSE(launcher_->debugger()->isActive());
  EXPECT_EQ(state(), InferiorStateRM::NoDebugger);
  EXPECT_EQ(launcher_->toolImageName(launcher_->debugButton()), "debug");
  EXPECT_NE(console().find("--gdb finished--"), std::string::npos) << console();
  EXPECT_FALSE(launcher_->console()->isEditable());
  EXPECT_FALSE(editor_->debuggerRunning());
}

// With the DebuggerSimple setting on, the panel's client is gdb as a plain
// program of the console: no inspectors, no debugger buttons; its startup
// commands are typed to gdb as if by the user, the program's arguments
// among them.
TEST_F(LauncherDebuggerTest, ThePlainSessionTypesItsStartupCommandsToGdb) {
  putDefaultValue("DebuggerSimple", "YES");
  putDefaultValue("Debugger", "${BW_TEST_GDB}");
  HVTestScopedEnv gdbPath("BW_TEST_GDB", "/bin/gdb");
  ASSERT_NE(openLauncher(), nullptr);
  putDefaultValue("DebuggerSimple", "NO");
  ASSERT_NE(launcher_->debuggerClient(), nullptr);
  EXPECT_EQ(launcher_->debugger(), nullptr) << "not the graphical session";
  launcher_->argumentsField()->setStringValue("Ada");
  launcher_->argumentsChanged(nullptr);
  launcher_->debugAction(nullptr);
  Debugger* gdb = launcher_->debuggerClient();
  ASSERT_TRUE(gdb->isActive()) << (alerts_.empty() ? "" : alerts_[0]);
  EXPECT_EQ(launcher_->statusField()->stringValue(), "Debugger Started.");
  EXPECT_EQ(launcher_->toolImageName(launcher_->debugButton()), "stopSign");
  launcher_->updateButtons();
  for (const char* name : {"runDebug", "continue", "stepOver", "print"})
    EXPECT_FALSE(launcher_->toolButtonNamed(name)->isEnabled()) << name;
  launcher_->showInspectorsPanel(nullptr);
  EXPECT_EQ(launcher_->inspectorMessageField()->stringValue(), "No Available Inspector");
  EXPECT_FALSE(editor_->debuggerRunning()) << "no marks, no margins";

  auto typed = [&](const std::string& line) {
    const auto& h = gdb->history().entries();
    return std::find(h.begin(), h.end(), line) != h.end();
  };
  ASSERT_TRUE(waitFor([&] { return typed("set args 'Ada'"); })) << console();
  EXPECT_TRUE(typed("set env HVUnbufferedIO YES")) << console();
  type("run\r");
  ASSERT_TRUE(waitFor([&] { return console().find("Hello, Ada!") != std::string::npos; })) << console();
  launcher_->console()->interrupt(nullptr);
  EXPECT_NE(console().find("Interrupt not yet supported"), std::string::npos);

  alerts_.clear();
  launcher_->debugButton()->performClick(nullptr);
  EXPECT_TRUE(alerts_.empty()) << "no program state to ask about";
  ASSERT_TRUE(waitFor([&] { return !gdb->hasTask(); })) << console();
  EXPECT_NE(console().find("--gdb finished--"), std::string::npos) << console();
  EXPECT_EQ(launcher_->statusField()->stringValue(), "");
  EXPECT_EQ(launcher_->toolImageName(launcher_->debugButton()), "debug");
}

// A breakpoint set from the panel shows as a mark in the project window's
// document of its file, follows two lines typed above it, and gdb moves it
// only once a build of the panel's project has succeeded.
TEST_F(LauncherDebuggerTest, GdbMovesABreakpointShiftedByEditingOnlyAfterABuildSucceeded) {
  ASSERT_NE(openLauncher(), nullptr);
  launcher_->debugAction(nullptr);
  ASSERT_TRUE(waitFor([&] { return state() == InferiorStateRM::Loaded; })) << console();
  DebuggerGui* gdb = launcher_->debugger();
  auto gdbLine = [&](int number) {
    const Breakpoint* b = gdb->breakpointsManager().breakpointForNumber(number);
    return b ? b->lineNumber() : -1;
  };
  const std::string file = dir_ + "/main.c";
  launcher_->requestNewBreakpointInFile(file, 7);
  BreakpointBookmarksViewer* viewer = launcher_->breakpointBookmarksViewer();
  ASSERT_NE(viewer, nullptr);
  ASSERT_TRUE(waitFor([&] { return viewer->findBreakpointMarkNumber(1) != nullptr; })) << console();
  BreakpointMark* mark = viewer->findBreakpointMarkNumber(1);
  EXPECT_EQ(mark->lineNumber(), 7);
  ASSERT_NE(mark->document(), nullptr);
  EXPECT_EQ(mark->document(), launcher_->openDocumentForFile(file)) << "the project window's document";

  mark->document()->textStorage()->replaceCharactersInRange({0, 0}, u"// one\n// two\n");
  viewer->syncMarks();
  EXPECT_EQ(mark->lineNumber(), 9);
  // Nothing goes to gdb while the program is not rebuilt.
  HVRunLoop::currentRunLoop()->runUntil([] { return false; }, 0.5);
  EXPECT_EQ(gdbLine(1), 7);
  // Another project's build changes nothing either.
  auto other = HVMake<HVObject>();
  HVNotificationCenter::defaultCenter()->post(BWProjectBuildDidSucceedNotification, HVValue(HVRef<HVObject>(other)));
  HVRunLoop::currentRunLoop()->runUntil([] { return false; }, 0.5);
  EXPECT_EQ(gdbLine(1), 7);

  // Saved and built (as a build saves first): gdb's lines are those of the
  // text now.
  writeFile(file, HVUTF8FromUTF16(mark->document()->textStorage()->string()));
  mark->document()->noteFileSaved(mark->document()->externalTime() + 1);
  HVNotificationCenter::defaultCenter()->post(BWProjectBuildDidSucceedNotification,
                                              HVValue(HVRef<HVObject>(editor_->projectEditor()->rootProject())));
  // gdb makes a new breakpoint at the new line and deletes the old one.
  ASSERT_TRUE(waitFor([&] { return gdbLine(2) == 9 && gdbLine(1) == -1; })) << gdbLine(1) << " " << gdbLine(2);
  ASSERT_NE(viewer->findBreakpointMarkNumber(2), nullptr);
  EXPECT_EQ(viewer->findBreakpointMarkNumber(2)->lineNumber(), 9);
  EXPECT_EQ(viewer->breakMarks().size(), 1u);
}

// The application prepares every debugging run: it is handed the chosen
// program with its directory, arguments and environment; a program that
// cannot run reaches it not at all. A launcher that is not there is an
// alert, and the client stays off.
TEST(LauncherDebugging, TheApplicationPreparesEachRunWithTheChosenProgram) {
  char tmpl[] = "/tmp/launchdebug-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  ::setenv("XDG_RUNTIME_DIR", tmpl, 1);
  std::vector<DebuggerLaunch> prepared;
  BWSetDebuggerLaunchPreparer([&](DebuggerLaunch& launch, std::string& launcherPath, const std::string&) {
    prepared.push_back(launch);
    launch.environment.emplace_back("PREPARED", "yes");
    launcherPath = "/no/such/launcher";
  });
  std::vector<std::string> alerts;
  HVAlertHandler old = HVSetAlertHandler([&](const HVAlertRequest& r) {
    alerts.push_back(r.message);
    return HVAlertDefaultReturn;
  });
  auto launcher = HVMake<Launcher>();
  launcher->settings().executablePath = "/no/such/program";
  launcher->debugAction(nullptr);
  EXPECT_TRUE(prepared.empty());

  launcher->settings().executablePath = std::string(BW_BIN_DIR) + "/buildrun_echo";
  launcher->settings().workingDirectory = "/tmp";
  launcher->settings().args = {{"one two"}};
  launcher->settings().env = {{"3", "TICKS"}};
  launcher->debugAction(nullptr);
  BWSetDebuggerLaunchPreparer(nullptr);
  HVSetAlertHandler(old);
  ASSERT_EQ(prepared.size(), 1u);
  EXPECT_EQ(prepared[0].program, std::string(BW_BIN_DIR) + "/buildrun_echo");
  EXPECT_EQ(prepared[0].directory, "/tmp");
  EXPECT_EQ(prepared[0].arguments.value_or(""), "'one two'");
  EXPECT_NE(std::find(prepared[0].environment.begin(), prepared[0].environment.end(),
                      std::pair<std::string, std::string>("TICKS", "3")),
            prepared[0].environment.end());
  // gdb is started with the launch as the application prepared it.
  EXPECT_EQ(launcher->debugger()->launch().program, prepared[0].program);
  const auto& env = launcher->debugger()->launch().environment;
  EXPECT_NE(std::find(env.begin(), env.end(), std::pair<std::string, std::string>("PREPARED", "yes")), env.end());
  EXPECT_EQ(alerts, (std::vector<std::string>{"Invalid path to debugger: /no/such/launcher"}));
  EXPECT_FALSE(launcher->debugger()->isActive());
  EXPECT_FALSE(launcher->debugger()->hasTask());
  std::filesystem::remove_all(tmpl);
}
