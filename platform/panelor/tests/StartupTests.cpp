/*
 * Runs the whole start of an application against a bundle written to a temporary directory. The
 * Info.plist names the application class and the main interface file, and that file makes the
 * controller and the menu and connects them. The classes here write to a shared log, so the order
 * of the steps can be compared as one list. The application, the window server and the main bundle
 * path are global to the process, so they are set up before HVApplicationMain; the application and
 * the path are reset afterwards.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "panelor/HVApplication.h"
#include "panelor/HVMenu.h"
#include "panelor/HVWindowServer.h"
#include "panelor/backend/headless/HVHeadlessServer.h"
#include "plinthar/HVBundle.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVRunLoop.h"

namespace {

// The objects are made by class name from files, so the test has no pointer to give them; a
// function-local static, built on first use, is where they all meet.
std::vector<std::string>& startupLog() {
  static std::vector<std::string> log;
  return log;
}

class StartupController : public HVObject, public HVApplicationDelegate {
  HV_CLASS(StartupController, HVObject)
 public:
  StartupController() { startupLog().push_back("controller made"); }
  void applicationWillFinishLaunching(HVApplication* app) override {
    startupLog().push_back(app->isRunning() ? "will finish (running)" : "will finish");
  }
  void applicationDidFinishLaunching(HVApplication*) override { startupLog().push_back("did finish"); }
};

class StartupApplication : public HVApplication {
  HV_CLASS(StartupApplication, HVApplication)
 public:
  void run() override {
    // Logged before the base class runs, this shows whether the interface file was already loaded
    // and its delegate outlet connected.
    startupLog().push_back(delegate() ? "run with delegate" : "run without delegate");
    HVApplication::run();
  }
};

}  // namespace

HV_CLASS_DEFINE(StartupController)
HV_CLASS_DEFINE(StartupApplication)

TEST(ApplicationMain, MakesTheApplicationLoadsTheMainInterfaceAndRuns) {
  auto dir = HVFileManager::defaultManager().createTemporaryDirectory("panelor-main");
  ASSERT_TRUE(dir);
  HVFileManager& fm = HVFileManager::defaultManager();
  ASSERT_TRUE(fm.createDirectoryAtPath(*dir + "/Resources", true));
  ASSERT_TRUE(fm.writeAtomically(*dir + "/Resources/Info.plist",
                                 "{ HVPrincipalClass = StartupApplication; HVMainGxfFile = Main; }"));
  ASSERT_TRUE(fm.writeAtomically(*dir + "/Resources/Main.gxf", R"({
    objects = (
      { name = Controller; class = StartupController; },
      { name = Menu; class = HVMenu; title = Startup; items = (Quit); },
      { name = Quit; class = HVMenuItem; title = Quit; keyEquivalent = q; },
    );
    connections = (
      { outlet = delegate; source = Owner; destination = Controller; },
      { outlet = mainMenu; source = Owner; destination = Menu; },
      { action = "terminate:"; source = Quit; target = Application; },
    );
  })"));
  // An application left by an earlier test would otherwise stand in the way of the class named in
  // Info.plist.
  HVApplication::releaseSharedApplication();
  auto server = std::make_unique<HVHeadlessServer>();
  // The plain pointer is taken before ownership moves to the global server, as the checks at the
  // end still need it.
  HVHeadlessServer* s = server.get();
  HVSetWindowServer(std::move(server));
  HVBundle::setMainBundlePath(*dir);
  startupLog().clear();

  const char* argv[] = {"panelor_tests", nullptr};
  EXPECT_EQ(HVApplicationMain(1, argv), 0);

  HVApplication* app = HVApplication::sharedApplicationIfAny();
  ASSERT_NE(dynamic_cast<StartupApplication*>(app), nullptr);
  EXPECT_EQ(startupLog(), (std::vector<std::string>{"controller made", "run with delegate", "will finish (running)",
                                                     "did finish"}));
  // The controller made by the file lives on as the delegate.
  EXPECT_NE(dynamic_cast<StartupController*>(app->delegate()), nullptr);
  ASSERT_NE(app->mainMenu(), nullptr);
  EXPECT_TRUE(app->mainMenu()->isVisible());
  EXPECT_TRUE(s->isWindowVisible(app->mainMenu()->windowNumber()));
  // The file's target "Application" has to resolve to the running application object.
  EXPECT_EQ(app->mainMenu()->itemAtIndex(0)->target(), app);

  // The application goes first, while the bundle path and the directory it was loaded from still
  // exist.
  HVApplication::releaseSharedApplication();
  HVBundle::setMainBundlePath("");
  fm.removePath(*dir);
}
