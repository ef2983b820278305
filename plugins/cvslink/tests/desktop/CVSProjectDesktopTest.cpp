// End to end on an X server, the road a user takes: Brimwork opens a project
// checked out of a cvs repository, with the cvs plug-in listed in its
// defaults and no cvs path set (the program on PATH is used). The user
// selects two file names in the project window's first pane, updates them
// from the File menu's CVS submenu (a change committed elsewhere arrives on
// disk), then asks their status, which an alert reports.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "panelor/backend/sdl/testing/XDesktop.h"
#include "plinthar/HVFileManager.h"
#include "testsupport/HVTestScreenshot.h"

using namespace xdesktop;

namespace {

std::uint32_t pixelAt(const std::string& png, int x, int y) { return HVTestPicture(png).rgb(x, y); }

void append(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::app) << text; }

TEST(CVSDesktop, TheCvsMenuActsOnTheFilesSelectedInTheProjectWindow) {
  std::string xvfb = findProgram("Xvfb"), xwd = findProgram("xwd"), xdotool = findProgram("xdotool"),
              cvs = findProgram("cvs");
  if (xvfb.empty() || xwd.empty() || xdotool.empty()) GTEST_SKIP() << "Xvfb, xwd or xdotool is not installed";
  if (cvs.empty()) GTEST_SKIP() << "cvs is not installed";
  auto made = HVFileManager::defaultManager().createTemporaryDirectory("cvs-project-desktop");
  ASSERT_TRUE(made);
  const std::string dir = *made, repo = dir + "/repo";
  auto inDir = [&](const std::string& where, const std::vector<std::string>& args) {
    std::vector<std::string> sh = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", where};
    sh.insert(sh.end(), args.begin(), args.end());
    return waitFor(spawn(sh, {"HOME=" + dir}, dir + "/cvs.log"));
  };
  ASSERT_EQ(inDir(dir, {cvs, "-Q", "-d", repo, "init"}), 0) << slurp(dir + "/cvs.log");
  HVFileManager::defaultManager().copyPath(std::string(BW_SOURCE_DIR) + "/examples/HelloC", dir + "/import");
  ASSERT_EQ(inDir(dir + "/import", {cvs, "-Q", "-d", repo, "import", "-m", "start", "HelloC", "vendor", "start"}), 0)
      << slurp(dir + "/cvs.log");
  for (const char* area : {"mine", "theirs"})
    ASSERT_EQ(inDir(dir, {cvs, "-Q", "-d", repo, "checkout", "-d", area, "HelloC"}), 0) << slurp(dir + "/cvs.log");
  append(dir + "/theirs/greet.c", "/* from elsewhere */\n");
  ASSERT_EQ(inDir(dir + "/theirs", {cvs, "-Q", "commit", "-m", "theirs", "greet.c"}), 0) << slurp(dir + "/cvs.log");
  append(dir + "/mine/main.c", "/* mine */\n");

  XServer x;
  if (std::string why = x.start(xvfb, dir); !why.empty()) GTEST_SKIP() << why;
  const std::string display = x.name;
  std::vector<std::string> env = {"DISPLAY=" + display, "HV_WINDOW_SERVER=", "WAYLAND_DISPLAY=", "HOME=" + dir,
                                  "XDG_RUNTIME_DIR=" + dir};
  pid_t brimwork = spawn({std::string(BW_APP_DIR) + "/Brimwork", "-BundlesLoadedAtLaunch",
                          "(\"" + std::string(BW_CVSLINK_BUNDLE) + "\")", dir + "/mine/BW.project"},
                         env, dir + "/brimwork.log");
  const std::string png = dir + "/screen.png";
  auto shoot = [&] {
    return waitFor(spawn({xwd, "-root", "-silent", "-display", display, "-out", dir + "/screen.xwd"}, {},
                         dir + "/xwd.log")) == 0 &&
           xwdToPNG(dir + "/screen.xwd", png) > 4;
  };
  auto xdo = [&](const std::vector<std::string>& args) {
    std::vector<std::string> a = {xdotool};
    a.insert(a.end(), args.begin(), args.end());
    waitFor(spawn(a, {"DISPLAY=" + display}, dir + "/xdotool.log"));
    usleep(400000);
  };
  auto click = [&](int px, int py) { xdo({"mousemove", std::to_string(px), std::to_string(py), "click", "1"}); };
  auto waitUntil = [&](auto condition) {
    for (int i = 0; i < 80; ++i) {
      if (condition()) return true;
      usleep(250000);
    }
    return false;
  };
  // The project window is up once its text pane (white) is drawn where
  // the alert will come.
  // (Positions are those of the server's 1024 x 768 screen.)
  const int alertX = 650, alertY = 300;
  ASSERT_TRUE(waitUntil([&] { return shoot() && pixelAt(png, alertX, alertY) == 0xFFFFFF; }))
      << slurp(dir + "/brimwork.log");
  // main.c and greet.c in the browser's file column ("Other Sources" is
  // the key shown when main.c opens): a click and a shift-click.
  click(340, 108);
  xdo({"mousemove", "340", "126", "keydown", "shift", "click", "1", "keyup", "shift"});
  click(30, 51);    // File
  click(180, 191);  // CVS
  click(300, 211);  // Update
  EXPECT_TRUE(waitUntil([&] { return slurp(dir + "/mine/greet.c").find("from elsewhere") != std::string::npos; }))
      << "the update did not bring in the committed change\n"
      << slurp(dir + "/brimwork.log");
  EXPECT_NE(slurp(dir + "/mine/main.c").find("/* mine */"), std::string::npos) << "the local change stays";
  click(300, 191);  // Status
  EXPECT_TRUE(waitUntil([&] { return shoot() && pixelAt(png, alertX, alertY) != 0xFFFFFF; }))
      << "no status alert\n"
      << slurp(dir + "/brimwork.log");
  if (const char* keep = std::getenv("BW_DESKTOP_SHOT_STATUS")) {
    HVFileManager::defaultManager().removePath(keep);
    HVFileManager::defaultManager().copyPath(png, keep);
  }
  kill(brimwork, SIGTERM);
  waitpid(brimwork, nullptr, 0);
  HVFileManager::defaultManager().removePath(dir);
}

}  // namespace
