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
  // A screenshot once the screen has settled: two in a row alike in
  // their number of colours.
  void shootSettled(const std::string& png) {
    int last = -1;
    for (int i = 0; i < 20; ++i) {
      int n = shoot(png);
      if (n == last) return;
      last = n;
    }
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
    // The process may end while it is read.
    std::string stat;
    if (FILE* f = std::fopen(("/proc/" + name + "/stat").c_str(), "r")) {
      char buf[512];
      size_t n = std::fread(buf, 1, sizeof buf, f);
      stat.assign(buf, n);
      std::fclose(f);
    }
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
  // Nothing built yet: what the builds make tells they ran.
  fm.removePath(project + "/obj");
  fm.removePath(project + "/HelloC");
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
  bool shown = waitUntil(
      [&] {
        // Looked up again each time: a window can be made afresh as it first
        // shows, and clicks sent to the one found before go nowhere.
        if (std::string again = d.window("HelloC"); !again.empty()) projectWindow = again;
        d.click(projectWindow, 30, 36);
        return !(buildWindow = d.window("Build")).empty();
      },
      20);
  if (!shown) {
    d.shoot(*dir + "/nobuild.png");
    keep(*dir + "/nobuild.png", "nobuild");
  }
  ASSERT_TRUE(shown) << slurp(log);
  EXPECT_TRUE(waitUntil([&] { return d.shoot(*dir + "/panel.png") > 4; }, 10));
  keep(*dir + "/panel.png", "panel");

  // Build: the build's shell comes and goes (a short build may come and go
  // between two looks: then what it made tells it ran).
  auto build = [&](const std::string& made) {
    d.click(buildWindow, 50, 45);
    bool started = false;
    for (int i = 0; i < 10000 && !started; ++i) {
      started = hasShellChild(brimwork) || exists(made);
      if (!started) usleep(2000);
    }
    return started && waitUntil([&] { return !hasShellChild(brimwork); }, 120);
  };
  bool built = build(project + "/obj/HelloC/normal-x86_64/greet.c.o");
  d.shootSettled(*dir + "/errors.png");
  keep(*dir + "/errors.png", "errors");
  ASSERT_TRUE(built) << slurp(log);

  // The error's row opens broken.c at line 4 with the line selected: what
  // is typed replaces that line, and the saved file shows where it went.
  d.click(buildWindow, 300, 132);
  d.shootSettled(*dir + "/selected.png");
  keep(*dir + "/selected.png", "selected");
  d.run({"type", "--delay", "40", "    return 0;"});
  d.run({"key", "Return"});
  // Saved through the File menu's Save.
  d.click(d.window("^Brimwork$"), 30, 51);
  std::string fileMenu;
  ASSERT_TRUE(waitUntil([&] { return !(fileMenu = d.window("^File$")).empty(); }, 10));
  d.click(fileMenu, 40, 70);
  // File's row again closes the menu (menus stay above the windows).
  d.click(d.window("^Brimwork$"), 30, 51);
  ASSERT_TRUE(waitUntil([&] { return d.window("^File$").empty(); }, 10));
  std::string fixed = "#include <stdio.h>\n\nint unused(void) {\n    return 0;\n}\n";
  bool saved = waitUntil([&] { return slurp(project + "/broken.c") == fixed; }, 20);
  d.shoot(*dir + "/opened.png");
  keep(*dir + "/opened.png", "opened");
  ASSERT_TRUE(saved) << slurp(project + "/broken.c") << slurp(log);

  // The fixed project builds; the Launch panel runs what it built.
  d.click(projectWindow, 30, 36);
  ASSERT_TRUE(waitUntil([&] { return !d.window("Build").empty(); }, 10));
  bool rebuilt = build(project + "/HelloC");
  d.shootSettled(*dir + "/rebuilt.png");
  keep(*dir + "/rebuilt.png", "rebuilt");
  ASSERT_TRUE(rebuilt) << slurp(log);
  ASSERT_TRUE(waitUntil([&] { return exists(project + "/HelloC"); }, 10)) << slurp(log);
  std::string launchWindow;
  ASSERT_TRUE(waitUntil(
      [&] {
        d.click(projectWindow, 255, 36);
        return !(launchWindow = d.window("Launch")).empty();
      },
      20))
      << slurp(log);
  // Run; clicked again only when the first click did not start it (a
  // window just shown may miss it).
  for (int i = 0; i < 3; ++i) {
    d.click(launchWindow, 20, 37);
    if (waitUntil([&] { return slurp(log).find("LauncherClient: started task ") != std::string::npos; }, 10)) break;
  }
  bool ran = waitUntil([&] { return slurp(log).find("Launcher: HelloC ended with status 0") != std::string::npos; }, 30);
  d.shootSettled(*dir + "/run.png");
  keep(*dir + "/run.png", "run");
  EXPECT_TRUE(ran) << slurp(log);

  // The options window lists the program the project built.
  std::string optionsWindow;
  EXPECT_TRUE(waitUntil(
      [&] {
        if ((optionsWindow = d.window("Launch Options")).empty()) d.click(launchWindow, 114, 37);
        return !(optionsWindow = d.window("Launch Options")).empty();
      },
      20));
  d.shootSettled(*dir + "/options.png");
  keep(*dir + "/options.png", "options");

  // And the Build panel's options, over the panel brought forward again.
  d.click(projectWindow, 30, 36);
  EXPECT_TRUE(waitUntil(
      [&] {
        if (d.window("Build Options").empty()) d.click(buildWindow, 218, 45);
        return !d.window("Build Options").empty();
      },
      20));
  d.shootSettled(*dir + "/build-options.png");
  keep(*dir + "/build-options.png", "build-options");

  kill(brimwork, SIGTERM);
  waitpid(brimwork, nullptr, 0);
  fm.removePath(*dir);
}
