// End to end on an X server: in the window of the sample project, clicking
// through the project browser opens a file in the text pane; what is typed
// then goes into that file, which the Save key writes.
#include <gtest/gtest.h>

#include <string>

#include "plinthar/HVFileManager.h"
#include "testsupport/HVTestDesktopTest.h"
#include "testsupport/HVTestFiles.h"

namespace {

// Where the browser's rows are, in points from the window's top left: the
// title bar and the tool bar above them, columns of about 183 points.
constexpr int kFirstRowY = 62, kRowHeight = 18, kColumn0X = 60, kColumn1X = 240;

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

using ProjectBrowserDesktop = HVTestDesktopTest;

TEST_F(ProjectBrowserDesktop, ClickingThroughTheBrowserOpensTheFile) {
  HVFileManager::defaultManager().copyPath(std::string(BW_SOURCE_DIR) + "/examples", desktop.dir() + "/examples");
  std::string project = desktop.dir() + "/examples/HelloC";
  desktop.launch({std::string(BW_APP_DIR) + "/Brimwork", project + "/BW.project"});
  std::string window = desktop.focusWindow("HelloC");
  ASSERT_FALSE(window.empty()) << desktop.log();
  desktop.waitForStill();
  // The next event comes once this one has been handled (and drawn).
  auto clickRow = [&](int x, int row) {
    desktop.andWait([&] { desktop.click(window, x, kFirstRowY + row * kRowHeight); });
  };
  auto typeAndSave = [&](const std::string& text) {
    desktop.andWait([&] { desktop.type(text, 80); });
    desktop.xdo({"keydown", "alt"});
    desktop.key("s");
    desktop.xdo({"keyup", "alt"});
  };
  // Waits until the file on disk starts with the text.
  auto written = [&](const std::string& file, const std::string& prefix) {
    return HVTestWaitFor([&] { return startsWith(HVTestReadFile(project + "/" + file), prefix); }, 5, 0.1);
  };
  // Other Sources (the third key), then greet.c (its second file): typing goes there.
  clickRow(kColumn0X, 2);
  clickRow(kColumn1X, 1);
  typeAndSave("g");
  EXPECT_TRUE(written("greet.c", "g#include")) << HVTestReadFile(project + "/greet.c");
  // Back to main.c, the first file of the key.
  clickRow(kColumn1X, 0);
  typeAndSave("m");
  EXPECT_TRUE(written("main.c", "m#include")) << HVTestReadFile(project + "/main.c");
  EXPECT_TRUE(startsWith(HVTestReadFile(project + "/greet.c"), "g#include")) << "typed once into each";
  desktop.shoot("project-browser.png");
  bool ended = !desktop.stopApp();
  EXPECT_FALSE(ended) << "Brimwork ended on its own: " << desktop.log();
}
