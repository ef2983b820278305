// End to end on an X server: Brimwork loads the cvs plug-in listed in its
// defaults; clicks on File and then on the CVS item open the plug-in's menu,
// which a screenshot shows beside the File menu.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "panelor/backend/sdl/testing/XDesktop.h"
#include "plinthar/HVFileManager.h"
#include "testsupport/HVTestScreenshot.h"

using namespace xdesktop;

namespace {

std::uint32_t pixelAt(const std::string& png, int x, int y) { return HVTestPicture(png).rgb(x, y); }

TEST(CVSDesktop, BrimworkShowsTheMenuTheCvsPlugInAdds) {
  std::string xvfb = findProgram("Xvfb"), xwd = findProgram("xwd"), xdotool = findProgram("xdotool");
  if (xvfb.empty() || xwd.empty()) GTEST_SKIP() << "Xvfb or xwd is not installed";
  if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
  auto dir = HVFileManager::defaultManager().createTemporaryDirectory("cvs-desktop");
  ASSERT_TRUE(dir);
  XServer x;
  if (std::string why = x.start(xvfb, *dir); !why.empty()) GTEST_SKIP() << why;
  const std::string display = x.name;
  std::vector<std::string> env = {"DISPLAY=" + display, "HV_WINDOW_SERVER=", "WAYLAND_DISPLAY=", "HOME=" + *dir,
                                  "XDG_RUNTIME_DIR=" + *dir};
  pid_t brimwork = spawn(
      {std::string(BW_APP_DIR) + "/Brimwork", "-BundlesLoadedAtLaunch", "(\"" + std::string(BW_CVSLINK_BUNDLE) + "\")"},
      env, *dir + "/brimwork.log");
  const std::string png = *dir + "/screen.png";
  auto shoot = [&] {
    return waitFor(spawn({xwd, "-root", "-silent", "-display", display, "-out", *dir + "/screen.xwd"}, {},
                         *dir + "/xwd.log")) == 0 &&
           xwdToPNG(*dir + "/screen.xwd", png) > 4;
  };
  auto click = [&](int px, int py) {
    waitFor(spawn({xdotool, "mousemove", std::to_string(px), std::to_string(py), "click", "1"}, {"DISPLAY=" + display},
                  *dir + "/xdotool.log"));
    usleep(500000);
  };
  // The main menu is up once its File row is drawn.
  bool up = false;
  for (int i = 0; i < 60 && !up; ++i) {
    usleep(250000);
    up = shoot() && pixelAt(png, 40, 51) != pixelAt(png, 600, 700);
  }
  ASSERT_TRUE(up) << slurp(*dir + "/brimwork.log");
  const std::uint32_t background = pixelAt(png, 296, 200);
  click(40, 51);    // File
  click(150, 191);  // its last item: the plug-in's CVS submenu
  ASSERT_TRUE(shoot());
  EXPECT_NE(pixelAt(png, 296, 200), background) << "the CVS menu is not beside the File menu";
  if (const char* keep = std::getenv("BW_DESKTOP_SHOT")) HVFileManager::defaultManager().copyPath(png, keep);
  kill(brimwork, SIGTERM);
  waitpid(brimwork, nullptr, 0);
  std::string log = slurp(*dir + "/brimwork.log");
  EXPECT_EQ(log.find("bundle"), std::string::npos) << log;
  HVFileManager::defaultManager().removePath(*dir);
}

}  // namespace
