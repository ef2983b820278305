// End to end on an X server: the Juxtal the build makes, a file comparison
// (with word marks) and a directory comparison, each on an X server of its
// own, and a screenshot of each through xwd.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "testsupport/HVTestDesktopTest.h"
#include "testsupport/HVTestScreenshot.h"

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

// Runs Juxtal with the arguments until its comparison window shows and
// drawn(window) says it has drawn what it compared; answers the number of
// colours on the screen and leaves the screenshot in the session as png.
int runAndShoot(HVTestDesktop& d, const std::vector<std::string>& args, const std::string& png,
                const std::function<bool(const std::string&)>& drawn) {
  std::vector<std::string> argv = {std::string(JX_APP_DIR) + "/Juxtal"};
  argv.insert(argv.end(), args.begin(), args.end());
  d.launch(argv);
  // Both kinds of window are titled "LEFT vs. RIGHT".
  std::string window = d.waitForWindow(" vs\\. ", 1, 30, true);
  int colours = 0;
  HVTestWaitFor([&] { return d.appEnded() || ((colours = d.shoot(png)) > 4 && drawn(window)); }, 20, 0.25);
  d.waitForStill();
  colours = d.shoot(png);
  bool ended = !d.stopApp();
  EXPECT_FALSE(ended) << "Juxtal ended on its own: " << d.log();
  return colours;
}

}  // namespace

using JuxtalDesktop = HVTestDesktopTest;

// The directories are compared in the test's session, the files in a
// second one.
TEST_F(JuxtalDesktop, ShowsAFileComparisonAndADirectoryComparison) {
  HVTestDesktop& directories = desktop;
  HVTestDesktop files("jx-desktop");
  ASSERT_FALSE(files.dir().empty());
  const std::string dir = directories.dir();
  write(dir + "/a/main.c", lines(1, 10, "hello") + "int total = count(apples, pears);\n" + lines(11, 30, "world") +
                               "old line to go\n" + lines(31, 60, "again"));
  write(dir + "/b/main.c", lines(1, 10, "hello") + "int total = count(apples, plums);\n" + lines(11, 30, "world") +
                               "a new line\nand another\n" + lines(31, 60, "again"));
  write(dir + "/a/same.txt", "same\n");
  write(dir + "/b/same.txt", "same\n");
  write(dir + "/a/gone.txt", "only left\n");
  write(dir + "/b/new.txt", "only right\n");
  write(dir + "/a/sub/deep.h", "#define A 1\n");
  write(dir + "/b/sub/deep.h", "#define A 2\n");

  // The walk is over once the browser's first column shows, white below
  // its rows, where a grey box stood while it ran.
  auto walked = [&](const std::string& window) {
    auto at = directories.geometry(window);
    return at && HVTestPicture(directories.dir() + "/juxtal-directories.png").rgb(at->x + 100, at->y + 250) == 0xFFFFFF;
  };
  EXPECT_GT(runAndShoot(directories, {dir + "/a", dir + "/b"}, "juxtal-directories.png", walked), 4)
      << directories.log();
  if (std::string why = files.start(); !why.empty()) GTEST_SKIP() << why;
  auto shown = [](const std::string& window) { return !window.empty(); };
  EXPECT_GT(runAndShoot(files, {dir + "/a/main.c", dir + "/b/main.c"}, "juxtal-files.png", shown), 40) << files.log();
}
