// End to end on an X server, the road a user takes: Brimwork opens a project
// checked out of a cvs repository, with the cvs plug-in listed in its
// defaults and no cvs path set (the program on PATH is used). The user
// selects two file names in the project window's first pane, updates them
// from the File menu's CVS submenu (a change committed elsewhere arrives on
// disk), then asks their status, which an alert reports.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "plinthar/HVFileManager.h"
#include "testsupport/HVTestDesktopTest.h"
#include "testsupport/HVTestFiles.h"
#include "testsupport/HVTestScreenshot.h"

namespace {

std::uint32_t pixelAt(const std::string& png, int x, int y) { return HVTestPicture(png).rgb(x, y); }

void append(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::app) << text; }

using CVSDesktop = HVTestDesktopTest;

TEST_F(CVSDesktop, TheCvsMenuActsOnTheFilesSelectedInTheProjectWindow) {
  std::string cvs = xdesktop::findProgram("cvs");
  if (cvs.empty()) GTEST_SKIP() << "cvs is not installed";
  const std::string dir = desktop.dir(), repo = dir + "/repo";
  auto inDir = [&](const std::string& where, const std::vector<std::string>& args) {
    std::vector<std::string> sh = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", where};
    sh.insert(sh.end(), args.begin(), args.end());
    return xdesktop::waitFor(xdesktop::spawn(sh, {"HOME=" + dir}, dir + "/cvs.log"));
  };
  ASSERT_EQ(inDir(dir, {cvs, "-Q", "-d", repo, "init"}), 0) << HVTestReadFile(dir + "/cvs.log");
  HVFileManager::defaultManager().copyPath(std::string(BW_SOURCE_DIR) + "/examples/HelloC", dir + "/import");
  ASSERT_EQ(inDir(dir + "/import", {cvs, "-Q", "-d", repo, "import", "-m", "start", "HelloC", "vendor", "start"}), 0)
      << HVTestReadFile(dir + "/cvs.log");
  for (const char* area : {"mine", "theirs"})
    ASSERT_EQ(inDir(dir, {cvs, "-Q", "-d", repo, "checkout", "-d", area, "HelloC"}), 0)
        << HVTestReadFile(dir + "/cvs.log");
  append(dir + "/theirs/greet.c", "/* from elsewhere */\n");
  ASSERT_EQ(inDir(dir + "/theirs", {cvs, "-Q", "commit", "-m", "theirs", "greet.c"}), 0)
      << HVTestReadFile(dir + "/cvs.log");
  append(dir + "/mine/main.c", "/* mine */\n");

  desktop.launch({std::string(BW_APP_DIR) + "/Brimwork", "-BundlesLoadedAtLaunch",
                  "(\"" + std::string(BW_CVSLINK_BUNDLE) + "\")", dir + "/mine/BW.project"});
  const std::string png = dir + "/cvs-status.png";
  auto shoot = [&] { return desktop.shoot("cvs-status.png") > 4; };
  // Each click waits for what it draws (a selection, a menu).
  auto click = [&](int px, int py) { desktop.andWait([&] { desktop.click("", px, py); }); };
  auto waitUntil = [&](const std::function<bool()>& condition) { return HVTestWaitFor(condition, 20, 0.25); };
  // The project window is up once its text pane (white) is drawn where
  // the alert will come.
  // (Positions are those of the server's 1024 x 768 screen.)
  const int alertX = 650, alertY = 300;
  ASSERT_TRUE(waitUntil([&] { return shoot() && pixelAt(png, alertX, alertY) == 0xFFFFFF; })) << desktop.log();
  desktop.waitForStill();
  // main.c and greet.c in the browser's file column ("Other Sources" is
  // the key shown when main.c opens): a click and a shift-click.
  click(340, 108);
  desktop.andWait([&] { desktop.click("", 340, 126, "shift"); });
  click(30, 51);    // File
  click(180, 191);  // CVS
  // Update and Status: what they do is waited for below.
  desktop.click("", 300, 211);  // Update
  EXPECT_TRUE(waitUntil([&] {
    return HVTestReadFile(dir + "/mine/greet.c").find("from elsewhere") != std::string::npos;
  })) << "the update did not bring in the committed change\n"
      << desktop.log();
  EXPECT_NE(HVTestReadFile(dir + "/mine/main.c").find("/* mine */"), std::string::npos) << "the local change stays";
  desktop.click("", 300, 191);  // Status
  EXPECT_TRUE(waitUntil([&] { return shoot() && pixelAt(png, alertX, alertY) != 0xFFFFFF; })) << "no status alert\n"
                                                                                              << desktop.log();
}

}  // namespace
