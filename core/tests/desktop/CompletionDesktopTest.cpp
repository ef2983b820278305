// Word completion in the real application on an X server: a file opened
// from the command line, a prefix typed, the completion key pressed, the
// file saved with the completed word.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "panelor/backend/sdl/testing/XDesktop.h"
#include "plinthar/HVFileManager.h"

using namespace xdesktop;

TEST(CompletionDesktop, TheCompletionKeyCompletesTheTypedWord) {
  std::string xvfb = findProgram("Xvfb"), xwd = findProgram("xwd"), xdotool = findProgram("xdotool");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  if (xdotool.empty()) GTEST_SKIP() << "xdotool is not installed";
  auto dir = HVFileManager::defaultManager().createTemporaryDirectory("bw-complete");
  ASSERT_TRUE(dir);
  XServer x;
  if (std::string why = x.start(xvfb, *dir); !why.empty()) GTEST_SKIP() << why;
  std::string source = *dir + "/count.c";
  const std::string original = "\nstatic int counter = 0;\n";
  {
    std::ofstream out(source, std::ios::binary);
    out << original;
  }
  std::vector<std::string> env = {"DISPLAY=" + x.name, "HV_WINDOW_SERVER=", "WAYLAND_DISPLAY=", "HOME=" + *dir,
                                  "XDG_RUNTIME_DIR=" + *dir};
  pid_t brimwork = spawn({std::string(BW_APP_DIR) + "/Brimwork", source}, env, *dir + "/brimwork.log");
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), xdotool);
    return waitFor(spawn(args, {"DISPLAY=" + x.name}, *dir + "/xdotool.out"));
  };
  std::string window;
  for (int i = 0; i < 80 && window.empty(); ++i) {
    usleep(250000);
    if (run({"search", "--name", "count.c"}) == 0) {
      std::string out = slurp(*dir + "/xdotool.out");
      window = out.substr(0, out.find('\n'));
    }
  }
  ASSERT_FALSE(window.empty()) << "no window titled with the file: " << slurp(*dir + "/brimwork.log");
  run({"windowfocus", window});
  usleep(300000);
  // The caret stands at the start of the (empty) first line.
  run({"type", "--delay", "60", "cou"});
  // The shipped completion key: Right Alt with "/".
  run({"key", "Alt_R+slash"});
  usleep(400000);
  if (!xwd.empty() && std::getenv("BW_DESKTOP_COMPLETION_SHOT") &&
      waitFor(spawn({xwd, "-root", "-silent", "-display", x.name, "-out", *dir + "/screen.xwd"}, {},
                    *dir + "/xwd.log")) == 0)
    xwdToPNG(*dir + "/screen.xwd", std::getenv("BW_DESKTOP_COMPLETION_SHOT"));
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
  EXPECT_EQ(saved, "counter" + original);
  HVFileManager::defaultManager().removePath(*dir);
}
