// End to end on an X server: Brimwork on a copy of the sample project, the
// Build menu's Debug (the Launch panel's), a double click in main.c's
// margin, Restart on the Launch panel's tool bar, the Task Inspector's
// stack, Step, a click on a stack row and Continue, each waited for by what
// the screen shows: the breakpoint sign, the program-counter arrow and its
// line's background, the stack rows.
#include <cairo.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "panelor/backend/sdl/testing/XDesktop.h"
#include "plinthar/HVFileManager.h"

using namespace xdesktop;

namespace {

struct Shot {
  cairo_surface_t* s = nullptr;
  explicit Shot(const std::string& png) : s(cairo_image_surface_create_from_png(png.c_str())) {
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS)
      cairo_surface_flush(s);
    else
      s = (cairo_surface_destroy(s), nullptr);
  }
  ~Shot() {
    if (s) cairo_surface_destroy(s);
  }
  // Pixels in the rectangle for which `is` holds.
  int count(int x0, int y0, int w, int h, const std::function<bool(int, int, int)>& is) const {
    if (!s) return 0;
    int n = 0, W = cairo_image_surface_get_width(s), H = cairo_image_surface_get_height(s);
    for (int y = std::max(0, y0); y < std::min(H, y0 + h); ++y) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(s) +
                                                                y * cairo_image_surface_get_stride(s));
      for (int x = std::max(0, x0); x < std::min(W, x0 + w); ++x) {
        std::uint32_t p = row[x];
        if (is(int(p >> 16 & 255), int(p >> 8 & 255), int(p & 255))) ++n;
      }
    }
    return n;
  }
};

bool red(int r, int g, int b) { return r > 180 && g < 60 && b < 60; }
// Text in the 100 by 14 pixels from (x, y): a stack row's level and function.
bool dark(const Shot& s, int x, int y) {
  return s.count(x, y, 100, 14, [](int r, int g, int b) { return r < 40 && g < 40 && b < 40; }) > 10;
}
bool green(int r, int g, int b) { return g > 110 && r < 60 && b < 60; }
// The program counter's line background (light blue).
bool lineBlue(int r, int g, int b) { return b > 240 && g > 210 && g < 240 && r > 170 && r < 210; }

class DebuggerDesktop : public ::testing::Test {
 protected:
  void SetUp() override {
    xvfb_ = findProgram("Xvfb"), xwd_ = findProgram("xwd"), xdotool_ = findProgram("xdotool");
    if (xvfb_.empty() || xwd_.empty() || xdotool_.empty()) GTEST_SKIP() << "Xvfb, xwd or xdotool is not installed";
    if (!exists("/bin/gdb")) GTEST_SKIP() << "no gdb at /bin/gdb";
    auto dir = HVFileManager::defaultManager().createTemporaryDirectory("bw-debugger");
    ASSERT_TRUE(dir);
    dir_ = *dir;
    HVFileManager::defaultManager().copyPath(std::string(BW_SOURCE_DIR) + "/examples", dir_ + "/examples");
    if (std::string why = x_.start(xvfb_, dir_); !why.empty()) GTEST_SKIP() << why;
  }
  void TearDown() override {
    if (brimwork_ > 0) {
      kill(brimwork_, SIGTERM);
      waitpid(brimwork_, nullptr, 0);
    }
    if (!dir_.empty()) HVFileManager::defaultManager().removePath(dir_);
  }
  std::string run(std::vector<std::string> args) {
    args.insert(args.begin(), xdotool_);
    waitFor(spawn(args, {"DISPLAY=" + x_.name}, dir_ + "/xdotool.out"));
    return slurp(dir_ + "/xdotool.out");
  }
  void click(int x, int y, int times = 1) {
    run({"mousemove", std::to_string(x), std::to_string(y)});
    usleep(200000);
    run({"click", "--repeat", std::to_string(times), "--delay", "80", "1"});
  }
  // The top-left corner of the window whose title starts with `title`;
  // false when there is none.
  bool windowAt(const std::string& title, int* x, int* y) {
    std::string out = run({"search", "--name", "^" + title, "getwindowgeometry", "--shell"});
    auto value = [&](const std::string& key) {
      auto at = out.find("\n" + key + "=");
      if (at == std::string::npos && out.rfind(key + "=", 0) == 0) at = 0, out = "\n" + out;
      return at == std::string::npos ? -1 : std::atoi(out.c_str() + at + key.size() + 2);
    };
    *x = value("X"), *y = value("Y");
    return *x >= 0 && *y >= 0;
  }
  std::string shoot() {
    std::string png = dir_ + "/screen.png";
    if (waitFor(spawn({xwd_, "-root", "-silent", "-display", x_.name, "-out", dir_ + "/screen.xwd"}, {},
                      dir_ + "/xwd.log")) != 0 ||
        xwdToPNG(dir_ + "/screen.xwd", png) <= 0)
      return "";
    return png;
  }
  // Takes screenshots until `seen` holds for one (about 30 s at most: the
  // machine may be busy); the last one is kept when it never does.
  bool waitUntil(const std::function<bool(const Shot&)>& seen) {
    for (int i = 0; i < 120; ++i) {
      std::string png = shoot();
      if (!png.empty() && seen(Shot(png))) return true;
      usleep(250000);
    }
    keep("25-unseen.png");
    return false;
  }
  void keep(const std::string& name) {
    if (const char* d = std::getenv("BW_DESKTOP_SHOT_DIR"))
      HVFileManager::defaultManager().copyPath(dir_ + "/screen.png", std::string(d) + "/" + name);
  }

  std::string xvfb_, xwd_, xdotool_, dir_;
  XServer x_;
  pid_t brimwork_ = -1;
};

TEST_F(DebuggerDesktop, BreakpointFromTheMarginRunStepAndContinueToTheEnd) {
  std::vector<std::string> env = {"DISPLAY=" + x_.name, "HV_WINDOW_SERVER=", "WAYLAND_DISPLAY=", "HOME=" + dir_,
                                  "XDG_RUNTIME_DIR=" + dir_};
  brimwork_ = spawn({std::string(BW_APP_DIR) + "/Brimwork", dir_ + "/examples/HelloC/BW.project"}, env,
                    dir_ + "/brimwork.log");
  int px = -1, py = -1;
  for (int i = 0; i < 240 && !windowAt("HelloC  ", &px, &py); ++i) usleep(250000);
  ASSERT_GE(px, 0) << "no project window: " << slurp(dir_ + "/brimwork.log");
  usleep(500000);
  // Build, then its Debug item.
  click(30, 131);
  usleep(300000);
  click(150, 191);
  int dx = -1, dy = -1;
  for (int i = 0; i < 120 && !windowAt("HelloC - Launch", &dx, &dy); ++i) usleep(250000);
  ASSERT_GE(dx, 0) << "no Launch panel: " << slurp(dir_ + "/brimwork.log");
  EXPECT_TRUE(exists(dir_ + "/examples/HelloC/HelloC")) << "the debug build made the program";
  // Below the lines of main.c that the test looks at.
  run({"search", "--name", "^HelloC - Launch", "windowmove", "300", "372"});
  for (int i = 0; i < 40 && !(windowAt("HelloC - Launch", &dx, &dy) && dy == 372); ++i) usleep(250000);
  // The tool bar's buttons, by their pictures' places.
  auto launchButton = [&](int x) {
    click(dx + 620, dy + 10);  // the panel to the front
    usleep(300000);
    click(dx + x, dy + 36);
  };
  const int restartX = 145, inspectorX = 81, continueX = 177, stepX = 241;

  // main.c's line 7 (the printf) in the margin; the margin and the line
  // stand where the project window puts its first text pane.
  const int marginX = px + 27, line7 = py + 319, textX = px + 60;
  auto signAt = [&](int y) { return [=](const Shot& s) { return s.count(marginX, y - 7, 10, 14, red) > 20; }; };
  // The margin shows once gdb has the program; a double click sets the
  // breakpoint (tried again while gdb is still loading it).
  bool sign = false;
  for (int i = 0; i < 10 && !sign; ++i) {
    click(marginX + 8, line7, 2);
    sign = waitUntil(signAt(line7));
  }
  ASSERT_TRUE(sign) << "no breakpoint sign beside line 7: " << slurp(dir_ + "/brimwork.log");
  keep("25-breakpoint.png");

  auto stoppedAt = [&](int y) {
    return [=](const Shot& s) {
      return s.count(marginX + 8, y - 7, 12, 14, green) > 15 && s.count(textX, y - 6, 200, 12, lineBlue) > 200;
    };
  };
  launchButton(restartX);
  ASSERT_TRUE(waitUntil(stoppedAt(line7))) << "no program counter at the breakpoint: " << slurp(dir_ + "/brimwork.log");
  // The Task Inspector's stack lists main.
  launchButton(inspectorX);
  int tx = -1, ty = -1;
  for (int i = 0; i < 40 && !windowAt("Task Inspector", &tx, &ty); ++i) usleep(250000);
  ASSERT_GE(tx, 0) << "no Task Inspector";
  run({"search", "--name", "^Task Inspector", "windowmove", "600", "30"});
  for (int i = 0; i < 40 && !(windowAt("Task Inspector", &tx, &ty) && ty == 30); ++i) usleep(250000);
  ASSERT_TRUE(waitUntil([&](const Shot& s) { return dark(s, tx + 30, ty + 64) && !dark(s, tx + 30, ty + 83); }))
      << "no stack row";
  keep("25-stopped.png");

  // Step: into greeting(), whose first statement is line 7 of greet.c too;
  // the stack then has a second row, main's.
  launchButton(stepX);
  ASSERT_TRUE(waitUntil([&](const Shot& s) { return stoppedAt(line7)(s) && dark(s, tx + 30, ty + 83); }))
      << "no program counter in greet.c: " << slurp(dir_ + "/brimwork.log");
  keep("25-step.png");

  // A click on main's row selects its frame: main.c shows again with its
  // line 7 marked, a shorter line than greet.c's.
  auto longLine = [&](const Shot& s) { return s.count(textX + 260, line7 - 6, 60, 12, lineBlue) > 100; };
  ASSERT_TRUE(waitUntil(longLine));
  click(tx + 60, ty + 90);
  EXPECT_TRUE(waitUntil([&](const Shot& s) {
    return s.count(textX, line7 - 6, 200, 12, lineBlue) > 200 && !longLine(s);
  })) << "main.c's line is not shown for the selected frame";
  keep("25-frame.png");
  // The breakpoint sign beside the same line is drawn again too, with
  // nothing else happening in the project window.
  EXPECT_TRUE(waitUntil(signAt(line7))) << "no breakpoint sign beside main.c's line 7 after the frame was selected";
  keep("25-frame-sign.png");

  launchButton(continueX);  // Continue: the program runs to its end
  EXPECT_TRUE(waitUntil([&](const Shot& s) {
    return s.count(marginX, line7 - 30, 30, 60, green) == 0 && s.count(textX, line7 - 30, 400, 60, lineBlue) == 0;
  })) << "the program counter stayed after the end";
  keep("25-exited.png");
  std::string log = slurp(dir_ + "/brimwork.log");
  EXPECT_EQ(log.find("nil FileEditor"), std::string::npos) << log;
}

}  // namespace
