// End to end on an X server: in the window of the sample project, clicking
// through the project browser opens a file in the text pane; what is typed
// then goes into that file, which the Save key writes.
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

// Where the browser's rows are, in points from the window's top left: the
// title bar and the tool bar above them, columns of about 183 points.
constexpr int kFirstRowY = 62, kRowHeight = 18, kColumn0X = 60, kColumn1X = 240;

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

TEST(ProjectBrowserDesktop, ClickingThroughTheBrowserOpensTheFile) {
  std::string xvfb = findProgram("Xvfb"), xwd = findProgram("xwd"), xdotool = findProgram("xdotool");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
  auto dir = HVFileManager::defaultManager().createTemporaryDirectory("bw-browser");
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
  std::string window;
  for (int i = 0; i < 80 && window.empty(); ++i) {
    usleep(250000);
    if (run({"search", "--name", "HelloC"}) == 0) {
      std::string out = slurp(*dir + "/xdotool.out");
      window = out.substr(0, out.find('\n'));
    }
  }
  ASSERT_FALSE(window.empty()) << slurp(*dir + "/brimwork.log");
  auto clickRow = [&](int x, int row) {
    run({"mousemove", "--window", window, std::to_string(x), std::to_string(kFirstRowY + row * kRowHeight)});
    run({"click", "1"});
    // The next event comes once this one has been handled.
    usleep(600000);
  };
  auto typeAndSave = [&](const std::string& text) {
    run({"type", "--delay", "80", text});
    usleep(300000);
    run({"keydown", "alt"});
    run({"key", "s"});
    run({"keyup", "alt"});
  };
  // Waits until the file on disk starts with the text.
  auto written = [&](const std::string& file, const std::string& prefix) {
    for (int i = 0; i < 50; ++i) {
      if (startsWith(slurp(project + "/" + file), prefix)) return true;
      usleep(100000);
    }
    return false;
  };
  run({"windowfocus", window});
  usleep(300000);
  // Other Sources (the third key), then greet.c (its second file): typing goes there.
  clickRow(kColumn0X, 2);
  clickRow(kColumn1X, 1);
  typeAndSave("g");
  EXPECT_TRUE(written("greet.c", "g#include")) << slurp(project + "/greet.c");
  // Back to main.c, the first file of the key.
  clickRow(kColumn1X, 0);
  typeAndSave("m");
  EXPECT_TRUE(written("main.c", "m#include")) << slurp(project + "/main.c");
  EXPECT_TRUE(startsWith(slurp(project + "/greet.c"), "g#include")) << "typed once into each";
  if (!xwd.empty())
    if (waitFor(spawn({xwd, "-root", "-silent", "-display", x.name, "-out", *dir + "/screen.xwd"}, {},
                      *dir + "/xwd.log")) == 0)
      if (const char* keep = std::getenv("BW_DESKTOP_BROWSER_SHOT")) xwdToPNG(*dir + "/screen.xwd", keep);
  bool ended = waitpid(brimwork, nullptr, WNOHANG) == brimwork;
  if (!ended) {
    kill(brimwork, SIGTERM);
    waitpid(brimwork, nullptr, 0);
  }
  EXPECT_FALSE(ended) << "Brimwork ended on its own: " << slurp(*dir + "/brimwork.log");
  HVFileManager::defaultManager().removePath(*dir);
}
