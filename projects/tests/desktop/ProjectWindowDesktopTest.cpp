// End to end on an X server: the command `make run` starts (Brimwork with
// the sample project) shows the project window, its tool bar and the text
// of the project's first file; a new file made through its panel.
#include <gtest/gtest.h>

#include <string>

#include "plinthar/HVFileManager.h"
#include "testsupport/HVTestDesktop.h"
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

TEST(ProjectWindowDesktop, MakeRunOpensTheSampleProjectWindow) {
  std::string project = runProject();
  ASSERT_EQ(project, "examples/HelloC/BW.project");
  HVTestDesktop d("bw-projwin");
  ASSERT_FALSE(d.dir().empty());
  if (std::string why = d.start({"xwd"}); !why.empty()) GTEST_SKIP() << why;
  // A copy, so that nothing the window does can touch the sources.
  HVFileManager::defaultManager().copyPath(std::string(BW_SOURCE_DIR) + "/examples", d.dir() + "/examples");
  d.launch({std::string(BW_APP_DIR) + "/Brimwork", d.dir() + "/" + project});
  // The menu alone has few colours; the project window with its text many more.
  int colours = 0;
  HVTestWaitFor([&] { return d.appEnded() || (colours = d.shoot("project-window.png")) > 12; }, 15, 0.25);
  // One more shot once the window has settled.
  d.waitForStill();
  colours = d.shoot("project-window.png");
  bool ended = !d.stopApp();
  std::string log = d.log();
  EXPECT_FALSE(ended) << "Brimwork ended on its own: " << log;
  EXPECT_EQ(log.find("Projects cannot be opened yet"), std::string::npos) << log;
  EXPECT_EQ(log.find("Could not open the project"), std::string::npos) << log;
  EXPECT_GT(colours, 12) << log;
}

// The main road of a new file: Project ▸ New File in Project (its key
// equivalent) in the running application opens the panel; a click on
// "Other Sources", a typed name and Return make the file beside the project,
// list it and show it in the window.
TEST(ProjectWindowDesktop, ANewFileIsMadeThroughTheNewFilePanel) {
  HVTestDesktop d("bw-projwin");
  ASSERT_FALSE(d.dir().empty());
  if (std::string why = d.start({"xdotool"}); !why.empty()) GTEST_SKIP() << why;
  HVFileManager::defaultManager().copyPath(std::string(BW_SOURCE_DIR) + "/examples", d.dir() + "/examples");
  std::string project = d.dir() + "/examples/HelloC";
  d.launch({std::string(BW_APP_DIR) + "/Brimwork", project + "/BW.project"});
  ASSERT_FALSE(d.focusWindow("HelloC").empty()) << d.log();
  d.waitForStill();  // the first drawing of the window
  d.shoot("projwin-window.png");
  d.key("alt+j");
  std::string panel = d.focusWindow("New File In Project", 10);
  EXPECT_FALSE(panel.empty()) << "no new-file panel: " << d.log();
  if (!panel.empty()) {
    // The "Other Sources" column: the fourth of the key row, 60 points below
    // the content's top (the content is 190 high under the title bar).
    auto geometry = d.geometry(panel);
    int height = geometry ? geometry->height : 0;
    ASSERT_GT(height, 190) << d.output();
    d.andWait([&] { d.click(panel, 348, height - 190 + 60); });
    d.andWait([&] { d.type("shapes", 50); });
    d.shoot("projwin-newfile-panel.png");
    d.key("Return");
  }
  bool made =
      HVTestWaitFor([&] { return HVFileManager::defaultManager().fileExistsAtPath(project + "/shapes.c"); }, 8, 0.2);
  EXPECT_TRUE(made) << "no shapes.c: " << d.log();
  EXPECT_TRUE(HVTestWaitFor([&] { return d.windowsNamed("New File In Project", true).empty(); }, 5, 0.1))
      << "the panel went away";
  d.waitForStill();
  d.shoot("projwin-newfile-shown.png");
}
