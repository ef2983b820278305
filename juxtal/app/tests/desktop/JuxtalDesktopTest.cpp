// End to end on an X server: Xvfb on a free display, the Juxtal the build
// makes, a file comparison (with word marks) and a directory comparison, and
// a screenshot of each through xwd. JUXTAL_SHOT_DIR keeps the screenshots.
#include <cairo.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "panelor/backend/sdl/testing/XDesktop.h"
#include "plinthar/HVFileManager.h"

using namespace xdesktop;

namespace {

void write(const std::string& path, const std::string& text) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path) << text;
}

std::string lines(int from, int to, const std::string& word) {
  std::string s;
  for (int i = from; i < to; ++i) s += "line " + std::to_string(i) + " says " + word + " here;\n";
  return s;
}

// Runs Juxtal with the arguments until its window shows; answers the number
// of colours on the screen and leaves the screenshot at png.
int runAndShoot(const XServer& x, const std::string& dir, const std::vector<std::string>& args, const std::string& png,
                std::string* log, int settle = 8) {
  std::vector<std::string> env = {"DISPLAY=" + x.name, "HV_WINDOW_SERVER=", "WAYLAND_DISPLAY=", "HOME=" + dir,
                                  "XDG_RUNTIME_DIR=" + dir};
  std::vector<std::string> argv = {std::string(JX_APP_DIR) + "/Juxtal"};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t juxtal = spawn(argv, env, dir + "/juxtal.log");
  int colours = 0;
  bool ended = false;
  const std::string xwd = findProgram("xwd");
  // Time to start and, for a directory, to walk before the first screenshot.
  usleep(static_cast<useconds_t>(settle) * 250000);
  for (int i = 0; i < 40 && !ended; ++i) {
    usleep(250000);
    ended = waitpid(juxtal, nullptr, WNOHANG) == juxtal;
    if (waitFor(spawn({xwd, "-root", "-silent", "-display", x.name, "-out", dir + "/screen.xwd"}, {}, dir + "/xwd.log")) == 0)
      colours = xwdToPNG(dir + "/screen.xwd", png);
    if (colours > 4 && i > 2) break;
  }
  if (!ended) {
    kill(juxtal, SIGTERM);
    waitpid(juxtal, nullptr, 0);
  }
  *log = slurp(dir + "/juxtal.log");
  EXPECT_FALSE(ended) << "Juxtal ended on its own: " << *log;
  return colours;
}

void keep(const std::string& png, const std::string& name) {
  const char* d = std::getenv("JUXTAL_SHOT_DIR");
  if (!d) return;
  // The copy never replaces a file: the last run's screenshot goes first.
  const std::string to = std::string(d) + "/" + name;
  HVFileManager::defaultManager().removePath(to);
  HVFileManager::defaultManager().copyPath(png, to);
}

}  // namespace

TEST(JuxtalDesktop, ShowsAFileComparisonAndADirectoryComparison) {
  std::string xvfb = findProgram("Xvfb"), xwd = findProgram("xwd");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  if (xwd.empty()) GTEST_SKIP() << "xwd (x11-apps) is not installed";
  auto dir = HVFileManager::defaultManager().createTemporaryDirectory("jx-desktop");
  ASSERT_TRUE(dir);

  write(*dir + "/a/main.c", lines(1, 10, "hello") + "int total = count(apples, pears);\n" + lines(11, 30, "world") +
                               "old line to go\n" + lines(31, 60, "again"));
  write(*dir + "/b/main.c", lines(1, 10, "hello") + "int total = count(apples, plums);\n" + lines(11, 30, "world") +
                               "a new line\nand another\n" + lines(31, 60, "again"));
  write(*dir + "/a/same.txt", "same\n");
  write(*dir + "/b/same.txt", "same\n");
  write(*dir + "/a/gone.txt", "only left\n");
  write(*dir + "/b/new.txt", "only right\n");
  write(*dir + "/a/sub/deep.h", "#define A 1\n");
  write(*dir + "/b/sub/deep.h", "#define A 2\n");

  // Each comparison on an X server of its own.
  std::string log;
  const std::string dirs = *dir + "/dirs.png";
  XServer y;
  if (std::string why = y.start(xvfb, *dir); !why.empty()) GTEST_SKIP() << why;
  EXPECT_GT(runAndShoot(y, *dir, {*dir + "/a", *dir + "/b"}, dirs, &log, 16), 4) << log;
  keep(dirs, "juxtal-directories.png");
  XServer x;
  if (std::string why = x.start(xvfb, *dir); !why.empty()) GTEST_SKIP() << why;
  const std::string files = *dir + "/files.png";
  EXPECT_GT(runAndShoot(x, *dir, {*dir + "/a/main.c", *dir + "/b/main.c"}, files, &log), 40) << log;
  keep(files, "juxtal-files.png");
  HVFileManager::defaultManager().removePath(*dir);
}
