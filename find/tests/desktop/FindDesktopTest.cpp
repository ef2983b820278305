// End to end on an X server: Brimwork with one file, Find ▸ Find Panel...,
// a string typed and Return, then typing over the match it selected in the
// file's window and saving.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "panelor/backend/sdl/testing/XDesktop.h"
#include "plinthar/HVFileManager.h"

using namespace xdesktop;

TEST(FindDesktop, TheFindPanelSelectsTheMatchInTheFilesWindow) {
  std::string xvfb = findProgram("Xvfb"), xwd = findProgram("xwd"), xdotool = findProgram("xdotool");
  if (xvfb.empty() || xwd.empty() || xdotool.empty()) GTEST_SKIP() << "Xvfb, xwd or xdotool is not installed";
  auto dir = HVFileManager::defaultManager().createTemporaryDirectory("bw-find-desktop");
  ASSERT_TRUE(dir);
  XServer x;
  if (std::string why = x.start(xvfb, *dir); !why.empty()) GTEST_SKIP() << why;
  std::string source = *dir + "/hello.c";
  const std::string original = "int main(void)\n{\n  return 0;\n}\n";
  std::ofstream(source, std::ios::binary) << original;
  std::vector<std::string> env = {"DISPLAY=" + x.name, "HV_WINDOW_SERVER=", "WAYLAND_DISPLAY=", "HOME=" + *dir,
                                  "XDG_RUNTIME_DIR=" + *dir};
  pid_t brimwork = spawn({std::string(BW_APP_DIR) + "/Brimwork", source}, env, *dir + "/brimwork.log");
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), xdotool);
    return waitFor(spawn(args, {"DISPLAY=" + x.name}, *dir + "/xdotool.out"));
  };
  // The newest window with the title (the Find menu's own window has it too).
  auto windowNamed = [&](const std::string& title, std::size_t atLeast) {
    std::vector<std::string> ws;
    for (int i = 0; i < 80 && ws.size() < atLeast; ++i) {
      usleep(250000);
      ws.clear();
      if (run({"search", "--name", title}) == 0) {
        std::string out = slurp(*dir + "/xdotool.out");
        for (std::size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
          ws.push_back(out.substr(at, nl - at));
      }
    }
    if (ws.size() < atLeast) return std::string();
    std::sort(ws.begin(), ws.end(), [](const std::string& a, const std::string& b) { return std::stol(a) < std::stol(b); });
    return ws.back();
  };
  auto shoot = [&](const std::string& png) {
    if (waitFor(spawn({xwd, "-root", "-silent", "-display", x.name, "-out", *dir + "/screen.xwd"}, {},
                      *dir + "/xwd.log")) == 0)
      return xwdToPNG(*dir + "/screen.xwd", png);
    return 0;
  };
  // Focus a window and wait until the X server says it has it.
  auto focus = [&](const std::string& w) {
    for (int i = 0; i < 20; ++i) {
      run({"windowfocus", w});
      usleep(200000);
      if (run({"getwindowfocus"}) == 0) {
        std::string out = slurp(*dir + "/xdotool.out");
        if (out.substr(0, out.find('\n')) == w) break;
      }
    }
    usleep(400000);
  };
  std::string window = windowNamed("hello.c", 1);
  ASSERT_FALSE(window.empty()) << slurp(*dir + "/brimwork.log");
  focus(window);
  std::size_t before = 0;
  if (run({"search", "--name", "^Find$"}) == 0) {
    std::string out = slurp(*dir + "/xdotool.out");
    before = static_cast<std::size_t>(std::count(out.begin(), out.end(), '\n'));
  }
  run({"key", "alt+f"});
  std::string panel = windowNamed("^Find$", before + 1);
  ASSERT_FALSE(panel.empty()) << "no Find panel: " << slurp(*dir + "/brimwork.log");
  focus(panel);
  // A click into the find field (the upper one) makes it take the keys.
  run({"mousemove", "--window", panel, "240", "45", "click", "1"});
  usleep(600000);
  // The character of the Alt-f that opened the panel can reach its field
  // after the panel became key (the desktop server's text input comes
  // apart from the key): clear what is there first.
  run({"key", "--delay", "60", "BackSpace", "BackSpace", "BackSpace"});
  usleep(300000);
  run({"type", "--delay", "80", "return"});
  usleep(400000);
  run({"key", "Return"});
  usleep(800000);
  shoot(*dir + "/found.png");
  focus(window);
  run({"type", "--delay", "60", "Z"});
  usleep(300000);
  run({"key", "alt+s"});
  std::string saved;
  for (int i = 0; i < 40; ++i) {
    usleep(150000);
    saved = slurp(source);
    if (saved != original) break;
  }
  bool ended = waitpid(brimwork, nullptr, WNOHANG) == brimwork;
  if (!ended) {
    kill(brimwork, SIGTERM);
    waitpid(brimwork, nullptr, 0);
  }
  EXPECT_FALSE(ended) << slurp(*dir + "/brimwork.log");
  EXPECT_EQ(saved, "int main(void)\n{\n  Z 0;\n}\n");
  if (const char* keep = std::getenv("BW_DESKTOP_FIND_SHOTS"))
    HVFileManager::defaultManager().copyPath(*dir + "/found.png", std::string(keep) + "-found.png");
  HVFileManager::defaultManager().removePath(*dir);
}
