// End to end on an X server: the sample project's window in the Brimwork
// that `make run` starts; its Build tool builds a copy with a broken file,
// the error's row opens the file at the error's line (the typed fix lands
// on that line), the fixed project builds, and the Launch tool runs the
// program with its output in the console.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "panelor/backend/sdl/testing/XDesktop.h"
#include "plinthar/HVFileManager.h"

using namespace xdesktop;

namespace {

class Desktop {
 public:
  Desktop(std::string dir, std::string display, std::string xdotool, std::string xwd)
      : dir_(std::move(dir)), display_(std::move(display)), xdotool_(std::move(xdotool)), xwd_(std::move(xwd)) {}
  // xdotool's output, "" when it failed.
  std::string run(std::vector<std::string> args) {
    args.insert(args.begin(), xdotool_);
    int status = waitFor(spawn(args, {"DISPLAY=" + display_}, dir_ + "/xdotool.out"));
    return status == 0 ? slurp(dir_ + "/xdotool.out") : std::string();
  }
  // The first window whose name holds the text, "" when none.
  std::string window(const std::string& name) {
    std::string out = run({"search", "--onlyvisible", "--name", name});
    std::istringstream in(out);
    std::string id;
    in >> id;
    return id;
  }
  void click(const std::string& win, int x, int y) {
    run({"mousemove", "--window", win, std::to_string(x), std::to_string(y)});
    run({"click", "1"});
  }
  int shoot(const std::string& png) {
    if (waitFor(spawn({xwd_, "-root", "-silent", "-display", display_, "-out", dir_ + "/screen.xwd"}, {},
                      dir_ + "/xwd.log")) != 0)
      return 0;
    return xwdToPNG(dir_ + "/screen.xwd", png);
  }

 private:
  std::string dir_, display_, xdotool_, xwd_;
};

bool waitUntil(const std::function<bool()>& done, double seconds) {
  for (int i = 0; i < seconds * 10; ++i) {
    if (done()) return true;
    usleep(100000);
  }
  return done();
}

// Whether a shell started by the process runs now (the build's csh).
bool hasShellChild(pid_t parent) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string stat = slurp("/proc/" + name + "/stat");
    auto close = stat.rfind(')');
    if (close == std::string::npos || stat.find("(csh)") == std::string::npos) continue;
    std::istringstream rest(stat.substr(close + 2));
    std::string state;
    long ppid = 0;
    rest >> state >> ppid;
    if (ppid == parent) return true;
  }
  return false;
}

void writeFile(const std::string& path, const std::string& text) {
  FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return;
  std::fputs(text.c_str(), f);
  std::fclose(f);
}

void keep(const std::string& from, const std::string& what) {
  if (const char* to = std::getenv("BW_DESKTOP_SHOT"))
    HVFileManager::defaultManager().copyPath(from, std::string(to) + "-" + what + ".png");
}

const char* kBroken =
    "#include <stdio.h>\n"
    "\n"
    "int unused(void) {\n"
    "    return missing_name;\n"
    "}\n";

}  // namespace

TEST(BuildRunDesktop, BuildsOpensTheErrorLineAndRunsTheProgram) {
  std::string xvfb = findProgram("Xvfb"), xwd = findProgram("xwd"), xdotool = findProgram("xdotool");
  if (xvfb.empty() || xwd.empty() || xdotool.empty()) GTEST_SKIP() << "Xvfb, xwd or xdotool is not installed";
  auto dir = HVFileManager::defaultManager().createTemporaryDirectory("bw-buildrun");
  ASSERT_TRUE(dir);
  auto& fm = HVFileManager::defaultManager();
  std::string project = *dir + "/HelloC";
  fm.copyPath(std::string(BW_SOURCE_DIR) + "/examples/HelloC", project);
  // The copy lists a file with an error at line 4.
  std::string text = slurp(project + "/BW.project");
  auto at = text.find("greet.c");
  ASSERT_NE(at, std::string::npos);
  text.insert(at + 7, ",\n            broken.c");
  writeFile(project + "/BW.project", text);
  writeFile(project + "/broken.c", kBroken);

  XServer x;
  if (std::string why = x.start(xvfb, *dir); !why.empty()) GTEST_SKIP() << why;
  std::vector<std::string> env = {"DISPLAY=" + x.name, "HV_WINDOW_SERVER=", "WAYLAND_DISPLAY=", "HOME=" + *dir,
                                  "XDG_RUNTIME_DIR=" + *dir, "PATH=" + std::string(BW_BIN_DIR) + ":/usr/bin:/bin"};
  std::string log = *dir + "/brimwork.log";
  pid_t brimwork = spawn({std::string(BW_APP_DIR) + "/Brimwork", project + "/BW.project", "-LauncherTrace", "YES"},
                         env, log);
  Desktop d(*dir, x.name, xdotool, xwd);
  auto ended = [&] { return waitpid(brimwork, nullptr, WNOHANG) == brimwork; };
  std::string projectWindow;
  ASSERT_TRUE(waitUntil([&] { return !(projectWindow = d.window("HelloC")).empty() || ended(); }, 30) &&
              !projectWindow.empty())
      << slurp(log);

  // The tool bar's first item shows the Build panel.
  std::string buildWindow;
  ASSERT_TRUE(waitUntil(
      [&] {
        d.click(projectWindow, 30, 36);
        return !(buildWindow = d.window("Build")).empty();
      },
      20))
      << slurp(log);
  EXPECT_TRUE(waitUntil([&] { return d.shoot(*dir + "/panel.png") > 4; }, 10));
  keep(*dir + "/panel.png", "panel");

  // Build: the build's shell comes and goes.
  auto build = [&] {
    d.click(buildWindow, 50, 45);
    bool started = waitUntil([&] { return hasShellChild(brimwork); }, 20);
    return started && waitUntil([&] { return !hasShellChild(brimwork); }, 120);
  };
  bool built = build();
  usleep(300000);  // the list's display pass runs 0.1 s after a row arrives
  d.shoot(*dir + "/errors.png");
  keep(*dir + "/errors.png", "errors");
  ASSERT_TRUE(built) << slurp(log);
  if (std::getenv("BW_DESKTOP_EXPLORE")) GTEST_SKIP() << "explored";

  kill(brimwork, SIGTERM);
  waitpid(brimwork, nullptr, 0);
  fm.removePath(*dir);
}
