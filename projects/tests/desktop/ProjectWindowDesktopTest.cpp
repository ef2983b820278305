// End to end on an X server: the command `make run` starts (Brimwork with
// the sample project) shows the project window, its tool bar and the text
// of the project's first file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "panelor/backend/sdl/testing/XDesktop.h"
#include "plinthar/HVFileManager.h"

using namespace xdesktop;

namespace {

// The project `make run` opens, as the Makefile names it.
std::string runProject() {
  std::string makefile = slurp(std::string(BW_SOURCE_DIR) + "/Makefile");
  std::string key = "RUN_PROJECT ?= ";
  auto at = makefile.find(key);
  if (at == std::string::npos) return "";
  auto end = makefile.find('\n', at);
  return makefile.substr(at + key.size(), end - at - key.size());
}

}  // namespace

TEST(ProjectWindowDesktop, MakeRunOpensTheSampleProjectWindow) {
  std::string xvfb = findProgram("Xvfb"), xwd = findProgram("xwd");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  if (xwd.empty()) GTEST_SKIP() << "xwd (x11-apps) is not installed";
  std::string project = runProject();
  ASSERT_EQ(project, "examples/HelloC/BW.project");
  auto dir = HVFileManager::defaultManager().createTemporaryDirectory("bw-projwin");
  ASSERT_TRUE(dir);
  // A copy, so that nothing the window does can touch the sources.
  HVFileManager::defaultManager().copyPath(std::string(BW_SOURCE_DIR) + "/examples", *dir + "/examples");

  XServer x;
  if (std::string why = x.start(xvfb, *dir); !why.empty()) GTEST_SKIP() << why;
  std::vector<std::string> env = {"DISPLAY=" + x.name, "HV_WINDOW_SERVER=", "WAYLAND_DISPLAY=", "HOME=" + *dir,
                                  "XDG_RUNTIME_DIR=" + *dir};
  pid_t brimwork = spawn({std::string(BW_APP_DIR) + "/Brimwork", *dir + "/" + project}, env, *dir + "/brimwork.log");
  // The menu alone has few colours; the project window with its text many more.
  int colours = 0;
  bool ended = false;
  for (int i = 0; i < 60 && colours <= 12 && !ended; ++i) {
    usleep(250000);
    ended = waitpid(brimwork, nullptr, WNOHANG) == brimwork;
    if (waitFor(spawn({xwd, "-root", "-silent", "-display", x.name, "-out", *dir + "/screen.xwd"}, {},
                      *dir + "/xwd.log")) == 0)
      colours = xwdToPNG(*dir + "/screen.xwd", *dir + "/screen.png");
  }
  // One more shot once the window has settled.
  usleep(500000);
  if (waitFor(spawn({xwd, "-root", "-silent", "-display", x.name, "-out", *dir + "/screen.xwd"}, {},
                    *dir + "/xwd.log")) == 0)
    colours = xwdToPNG(*dir + "/screen.xwd", *dir + "/screen.png");
  if (!ended) {
    kill(brimwork, SIGTERM);
    waitpid(brimwork, nullptr, 0);
  }
  std::string log = slurp(*dir + "/brimwork.log");
  EXPECT_FALSE(ended) << "Brimwork ended on its own: " << log;
  EXPECT_EQ(log.find("Projects cannot be opened yet"), std::string::npos) << log;
  EXPECT_EQ(log.find("Could not open the project"), std::string::npos) << log;
  EXPECT_GT(colours, 12) << log;
  if (const char* keep = std::getenv("BW_DESKTOP_SHOT"))
    HVFileManager::defaultManager().copyPath(*dir + "/screen.png", keep);
  HVFileManager::defaultManager().removePath(*dir);
}
