// End to end on an X server: the command `make run` starts (Brimwork with
// the sample project) shows the project window, its tool bar and the text
// of the project's first file; a new file made through its panel.
#include <gtest/gtest.h>

#include <string>

#include "plinthar/HVFileManager.h"
#include "testsupport/HVTestDesktopTest.h"
#include "testsupport/HVTestFiles.h"

namespace {

// The project `make run` opens, as the Makefile names it.
std::string runProject() {
  std::string makefile = HVTestReadFile(std::string(BW_SOURCE_DIR) + "/Makefile");
  std::string key = "RUN_PROJECT ?= ";
  auto at = makefile.find(key);
  if (at == std::string::npos) return "";
  auto end = makefile.find('\n', at);
  return makefile.substr(at + key.size(), end - at - key.size());
}

}  // namespace

using ProjectWindowDesktop = HVTestDesktopTest;

TEST_F(ProjectWindowDesktop, MakeRunOpensTheSampleProjectWindow) {
  std::string project = runProject();
  ASSERT_EQ(project, "examples/HelloC/BW.project");
  // A copy, so that nothing the window does can touch the sources.
  HVFileManager::defaultManager().copyPath(std::string(BW_SOURCE_DIR) + "/examples", desktop.dir() + "/examples");
  desktop.launch({std::string(BW_APP_DIR) + "/Brimwork", desktop.dir() + "/" + project});
  // The menu alone has few colours; the project window with its text many more.
  int colours = 0;
  HVTestWaitFor([&] { return desktop.appEnded() || (colours = desktop.shoot("project-window.png")) > 12; }, 15, 0.25);
  // One more shot once the window has settled.
  desktop.waitForStill();
  colours = desktop.shoot("project-window.png");
  bool ended = !desktop.stopApp();
  std::string log = desktop.log();
  EXPECT_FALSE(ended) << "Brimwork ended on its own: " << log;
  EXPECT_EQ(log.find("Projects cannot be opened yet"), std::string::npos) << log;
  EXPECT_EQ(log.find("Could not open the project"), std::string::npos) << log;
  EXPECT_GT(colours, 12) << log;
}

// The main road of a new file: Project ▸ New File in Project (its key
// equivalent) in the running application opens the panel; a click on
// "Other Sources", a typed name and Return make the file beside the project,
// list it and show it in the window.
TEST_F(ProjectWindowDesktop, ANewFileIsMadeThroughTheNewFilePanel) {
  HVFileManager::defaultManager().copyPath(std::string(BW_SOURCE_DIR) + "/examples", desktop.dir() + "/examples");
  std::string project = desktop.dir() + "/examples/HelloC";
  desktop.launch({std::string(BW_APP_DIR) + "/Brimwork", project + "/BW.project"});
  ASSERT_FALSE(desktop.focusWindow("HelloC").empty()) << desktop.log();
  desktop.waitForStill();  // the first drawing of the window
  desktop.shoot("projwin-window.png");
  desktop.key("alt+j");
  std::string panel = desktop.focusWindow("New File In Project", 10);
  EXPECT_FALSE(panel.empty()) << "no new-file panel: " << desktop.log();
  if (!panel.empty()) {
    // The "Other Sources" column: the fourth of the key row, 60 points below
    // the content's top (the content is 190 high under the title bar).
    auto geometry = desktop.geometry(panel);
    int height = geometry ? geometry->height : 0;
    ASSERT_GT(height, 190) << desktop.output();
    desktop.andWait([&] { desktop.click(panel, 348, height - 190 + 60); });
    desktop.andWait([&] { desktop.type("shapes", 50); });
    desktop.shoot("projwin-newfile-panel.png");
    desktop.key("Return");
  }
  bool made =
      HVTestWaitFor([&] { return HVFileManager::defaultManager().fileExistsAtPath(project + "/shapes.c"); }, 8, 0.2);
  EXPECT_TRUE(made) << "no shapes.c: " << desktop.log();
  EXPECT_TRUE(HVTestWaitFor([&] { return desktop.windowsNamed("New File In Project", true).empty(); }, 5, 0.1))
      << "the panel went away";
  desktop.waitForStill();
  desktop.shoot("projwin-newfile-shown.png");
}
