// The editor on a real X server: Xvfb, the SDL window server, a base text
// view showing a coloured C file; the server's picture of it, and xwd's.
#include <gtest/gtest.h>

#include <cstdlib>

#include "panelor/backend/sdl/testing/XDesktop.h"
#include "plinthar/HVFileManager.h"

using namespace xdesktop;

TEST(EditorDesktop, AColouredFileShowsInABaseTextView) {
  std::string xvfb = findProgram("Xvfb"), xwd = findProgram("xwd");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  if (xwd.empty()) GTEST_SKIP() << "xwd (x11-apps) is not installed";
  auto dir = HVFileManager::defaultManager().createTemporaryDirectory("editor-desktop");
  ASSERT_TRUE(dir);
  XServer x;
  if (std::string why = x.start(xvfb, *dir); !why.empty()) GTEST_SKIP() << why;
  std::vector<std::string> env = {"DISPLAY=" + x.name, "HV_WINDOW_SERVER=", "WAYLAND_DISPLAY=", "HOME=" + *dir};
  pid_t demo = spawn({std::string(BW_BIN_DIR) + "/editor_desktop_demo", *dir, "3", std::string(BW_TEST_DATA) + "/screenshot.c"},
                     env, *dir + "/demo.log");
  for (int i = 0; i < 600 && !exists(*dir + "/ready"); ++i) usleep(50000);
  ASSERT_TRUE(exists(*dir + "/ready")) << slurp(*dir + "/demo.log");
  int xrc = waitFor(spawn({xwd, "-root", "-silent", "-display", x.name, "-out", *dir + "/screen.xwd"}, {}, *dir + "/xwd.log"));
  int rc = waitFor(demo);
  std::string log = slurp(*dir + "/demo.log");
  EXPECT_EQ(rc, 0) << log;
  EXPECT_NE(log.find("server sdl"), std::string::npos) << log;
  EXPECT_NE(log.find("coloured 1"), std::string::npos) << log;
  EXPECT_TRUE(exists(*dir + "/editor.png")) << log;
  ASSERT_EQ(xrc, 0) << slurp(*dir + "/xwd.log");
  // Black text, several token colours, the title bar and the scroller.
  EXPECT_GT(xwdToPNG(*dir + "/screen.xwd", *dir + "/screen.png"), 6);
  if (const char* keep = std::getenv("SDL_DESKTOP_SHOTS"))
    for (const char* shot : {"/screen.png", "/editor.png"}) {
      HVFileManager::defaultManager().removePath(std::string(keep) + "/editor-" + (shot + 1));
      HVFileManager::defaultManager().copyPath(*dir + shot, std::string(keep) + "/editor-" + (shot + 1));
    }
  HVFileManager::defaultManager().removePath(*dir);
}
