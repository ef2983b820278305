// End to end on an X server: Xvfb on a free display, the Brimwork that
// `make run` starts, and a screenshot of its main menu through xwd.
#include <cairo.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "panelor/backend/sdl/testing/XDesktop.h"
#include "plinthar/HVFileManager.h"

using namespace xdesktop;


TEST(BrimworkDesktop, StartsOnTheXServerWithItsMainMenu) {
  std::string xvfb = findProgram("Xvfb"), xwd = findProgram("xwd");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  if (xwd.empty()) GTEST_SKIP() << "xwd (x11-apps) is not installed";
  auto dir = HVFileManager::defaultManager().createTemporaryDirectory("bw-desktop");
  ASSERT_TRUE(dir);

  XServer x;
  if (std::string why = x.start(xvfb, *dir); !why.empty()) GTEST_SKIP() << why;
  std::string name = x.name;

  std::vector<std::string> env = {"DISPLAY=" + name, "HV_WINDOW_SERVER=", "WAYLAND_DISPLAY=", "HOME=" + *dir,
                                  "XDG_RUNTIME_DIR=" + *dir};
  pid_t brimwork = spawn({std::string(BW_APP_DIR) + "/Brimwork"}, env, *dir + "/brimwork.log");
  // Screenshots until the menu shows (a blank root window has one colour)
  // or Brimwork ends by itself.
  int colours = 0;
  bool ended = false;
  for (int i = 0; i < 60 && colours <= 4 && !ended; ++i) {
    usleep(250000);
    ended = waitpid(brimwork, nullptr, WNOHANG) == brimwork;
    if (waitFor(spawn({xwd, "-root", "-silent", "-display", name, "-out", *dir + "/screen.xwd"}, {},
                      *dir + "/xwd.log")) == 0)
      colours = xwdToPNG(*dir + "/screen.xwd", *dir + "/screen.png");
  }
  if (!ended) {
    kill(brimwork, SIGTERM);
    waitpid(brimwork, nullptr, 0);
  }
  std::string log = slurp(*dir + "/brimwork.log");
  EXPECT_FALSE(ended) << "Brimwork ended on its own: " << log;
  EXPECT_EQ(log.find("ran headless"), std::string::npos) << log;
  EXPECT_GT(colours, 4) << log;
  // The main menu stands at the top-left corner: its title bar differs
  // from the bare root window below the menu.
  cairo_surface_t* shot = cairo_image_surface_create_from_png((*dir + "/screen.png").c_str());
  if (cairo_surface_status(shot) == CAIRO_STATUS_SUCCESS) {
    auto pixel = [&](int x, int y) {
      const unsigned char* row = cairo_image_surface_get_data(shot) + y * cairo_image_surface_get_stride(shot);
      return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
    };
    cairo_surface_flush(shot);
    EXPECT_NE(pixel(40, 30), pixel(500, 700)) << "no menu at the top-left of the screen";
  }
  cairo_surface_destroy(shot);
  if (const char* keep = std::getenv("BW_DESKTOP_SHOT")) HVFileManager::defaultManager().copyPath(*dir + "/screen.png", keep);
  HVFileManager::defaultManager().removePath(*dir);
}
