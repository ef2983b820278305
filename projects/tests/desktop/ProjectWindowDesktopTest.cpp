// End to end on an X server: the command `make run` starts (Brimwork with
// the sample project) shows the project window, its tool bar and the text
// of the project's first file.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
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

// The main road of a new file: Project ▸ New File in Project (its key
// equivalent) in the running application opens the panel; a click on
// "Other Sources", a typed name and Return make the file beside the project,
// list it and show it in the window.
TEST(ProjectWindowDesktop, ANewFileIsMadeThroughTheNewFilePanel) {
  std::string xvfb = findProgram("Xvfb"), xwd = findProgram("xwd"), xdotool = findProgram("xdotool");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
  auto dir = HVFileManager::defaultManager().createTemporaryDirectory("bw-projwin");
  ASSERT_TRUE(dir);
  HVFileManager::defaultManager().copyPath(std::string(BW_SOURCE_DIR) + "/examples", *dir + "/examples");
  std::string project = *dir + "/examples/HelloC";
  XServer x;
  if (std::string why = x.start(xvfb, *dir); !why.empty()) GTEST_SKIP() << why;
  std::vector<std::string> env = {"DISPLAY=" + x.name, "HV_WINDOW_SERVER=", "WAYLAND_DISPLAY=", "HOME=" + *dir,
                                  "XDG_RUNTIME_DIR=" + *dir};
  pid_t brimwork = spawn({std::string(BW_APP_DIR) + "/Brimwork", project + "/BW.project"}, env, *dir + "/brimwork.log");
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), xdotool);
    return waitFor(spawn(args, {"DISPLAY=" + x.name}, *dir + "/xdotool.out"));
  };
  auto find = [&](const std::string& title, int tries) {
    std::string window;
    for (int i = 0; i < tries && window.empty(); ++i) {
      usleep(250000);
      if (run({"search", "--name", title}) == 0) {
        std::string out = slurp(*dir + "/xdotool.out");
        window = out.substr(0, out.find('\n'));
      }
    }
    return window;
  };
  // A screenshot kept where BW_DESKTOP_SHOT_DIR says, under the name.
  auto shot = [&](const std::string& name) {
    const char* keep = std::getenv("BW_DESKTOP_SHOT_DIR");
    if (!keep || xwd.empty()) return;
    if (waitFor(spawn({xwd, "-root", "-silent", "-display", x.name, "-out", *dir + "/screen.xwd"}, {},
                      *dir + "/xwd.log")) == 0)
      xwdToPNG(*dir + "/screen.xwd", std::string(keep) + "/" + name);
  };
  auto waitUntil = [](const std::function<bool()>& done, int tries) {
    for (int i = 0; i < tries; ++i) {
      if (done()) return true;
      usleep(200000);
    }
    return done();
  };

  std::string window = find("HelloC", 80);
  ASSERT_FALSE(window.empty()) << slurp(*dir + "/brimwork.log");
  usleep(500000);  // the first drawing of the window
  shot("19-window.png");
  run({"windowfocus", window});
  usleep(300000);
  run({"key", "alt+j"});
  std::string panel = find("New File In Project", 40);
  EXPECT_FALSE(panel.empty()) << "no new-file panel: " << slurp(*dir + "/brimwork.log");
  if (!panel.empty()) {
    // The "Other Sources" column: the fourth of the key row, 60 points below
    // the content's top (the content is 190 high under the title bar).
    run({"getwindowgeometry", panel});
    std::string geometry = slurp(*dir + "/xdotool.out");
    int height = 0;
    if (auto at = geometry.find("Geometry: "); at != std::string::npos) {
      auto cross = geometry.find('x', at);
      height = std::atoi(geometry.c_str() + cross + 1);
    }
    ASSERT_GT(height, 190) << geometry;
    run({"mousemove", "--window", panel, "348", std::to_string(height - 190 + 60)});
    run({"click", "1"});
    usleep(300000);
    run({"type", "--delay", "50", "shapes"});
    usleep(300000);
    shot("19-newfile-panel.png");
    run({"key", "Return"});
  }
  bool made = waitUntil([&] { return HVFileManager::defaultManager().fileExistsAtPath(project + "/shapes.c"); }, 40);
  EXPECT_TRUE(made) << "no shapes.c: " << slurp(*dir + "/brimwork.log");
  EXPECT_NE(run({"search", "--onlyvisible", "--name", "New File In Project"}), 0) << "the panel went away";
  usleep(600000);
  shot("19-newfile-shown.png");
  kill(brimwork, SIGTERM);
  waitpid(brimwork, nullptr, 0);
  HVFileManager::defaultManager().removePath(*dir);
}
