#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plinthar/HVFileManager.h"
#include "testsupport/HVTestDesktopTest.h"

using xdesktop::exists;
using xdesktop::slurp;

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

class DebuggerDesktop : public HVTestDesktopTest {
 protected:
  void SetUp() override {
    HVTestDesktopTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    if (!exists("/bin/gdb")) GTEST_SKIP() << "no gdb at /bin/gdb";
    dir_ = desktop.dir();
    HVFileManager::defaultManager().copyPath(std::string(BW_SOURCE_DIR) + "/examples", dir_ + "/examples");
  }
  // A click at a point of the screen; a double click when times is 2.
  void click(int x, int y, int times = 1) {
    if (times == 1) return desktop.click("", x, y);
    desktop.xdo({"mousemove", std::to_string(x), std::to_string(y), "click", "--repeat", std::to_string(times),
                 "--delay", "80", "1"});
  }
  // The top-left corner of the newest window whose title starts with
  // `title`; false when there is none.
  bool windowAt(const std::string& title, int* x, int* y) {
    std::vector<std::string> ws = desktop.windowsNamed("^" + title);
    std::optional<HVTestDesktop::Geometry> g;
    if (!ws.empty()) g = desktop.geometry(ws.back());
    *x = g ? g->x : -1, *y = g ? g->y : -1;
    return *x >= 0 && *y >= 0;
  }
  // Waits until the window is there; false when it is not in time.
  bool waitForWindowAt(const std::string& title, int* x, int* y, double seconds) {
    return HVTestWaitFor([&] { return windowAt(title, x, y); }, seconds, 0.1);
  }
  // Moves the window and waits until it stands there.
  void moveWindow(const std::string& title, int x, int y, int* atX, int* atY) {
    desktop.xdo({"search", "--name", "^" + title, "windowmove", std::to_string(x), std::to_string(y)});
    HVTestWaitFor([&] { return windowAt(title, atX, atY) && *atY == y; }, 10, 0.1);
  }
  std::string shoot() {
    std::string png = dir_ + "/screen.png";
    if (desktop.screen().empty() || xdesktop::xwdToPNG(dir_ + "/screen.xwd", png) <= 0) return "";
    return png;
  }
  // Takes screenshots until `seen` holds for one (about 30 s at most: the
  // machine may be busy); the last one is kept when it never does.
  bool waitUntil(const std::function<bool(const Shot&)>& seen) {
    if (HVTestWaitFor(
            [&] {
              std::string png = shoot();
              return !png.empty() && seen(Shot(png));
            },
            30, 0.25))
      return true;
    keep("25-unseen.png");
    return false;
  }
  void keep(const std::string& name) { HVTestDesktop::keep(dir_ + "/screen.png", name); }
  std::string log() const { return desktop.log(); }

  std::string dir_;
};

TEST_F(DebuggerDesktop, BreakpointFromTheMarginRunStepAndContinueToTheEnd) {
  desktop.launch({std::string(BW_APP_DIR) + "/Brimwork", dir_ + "/examples/HelloC/BW.project"});
  int px = -1, py = -1;
  ASSERT_TRUE(waitForWindowAt("HelloC  ", &px, &py, 60)) << "no project window: " << log();
  desktop.waitForStill();
  // Build, then its Debug item.
  click(30, 131);
  ASSERT_FALSE(desktop.waitForWindow("^Build$", 1, 10).empty()) << "no Build menu: " << log();
  click(150, 191);
  int dx = -1, dy = -1;
  ASSERT_TRUE(waitForWindowAt("HelloC - Launch", &dx, &dy, 30)) << "no Launch panel: " << log();
  EXPECT_TRUE(exists(dir_ + "/examples/HelloC/HelloC")) << "the debug build made the program";
  // Below the lines of main.c that the test looks at.
  moveWindow("HelloC - Launch", 300, 372, &dx, &dy);
  // The tool bar's buttons, by their pictures' places.
  auto launchButton = [&](int x) {
    click(dx + 620, dy + 10);  // the panel to the front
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
  ASSERT_TRUE(sign) << "no breakpoint sign beside line 7: " << log();
  keep("25-breakpoint.png");

  auto stoppedAt = [&](int y) {
    return [=](const Shot& s) {
      return s.count(marginX + 8, y - 7, 12, 14, green) > 15 && s.count(textX, y - 6, 200, 12, lineBlue) > 200;
    };
  };
  launchButton(restartX);
  ASSERT_TRUE(waitUntil(stoppedAt(line7))) << "no program counter at the breakpoint: " << log();
  // The Task Inspector's stack lists main.
  launchButton(inspectorX);
  int tx = -1, ty = -1;
  ASSERT_TRUE(waitForWindowAt("Task Inspector", &tx, &ty, 10)) << "no Task Inspector";
  moveWindow("Task Inspector", 600, 30, &tx, &ty);
  ASSERT_TRUE(waitUntil([&](const Shot& s) { return dark(s, tx + 30, ty + 64) && !dark(s, tx + 30, ty + 83); }))
      << "no stack row";
  keep("25-stopped.png");

  // Step: into greeting(), whose first statement is line 7 of greet.c too;
  // the stack then has a second row, main's.
  launchButton(stepX);
  ASSERT_TRUE(waitUntil([&](const Shot& s) { return stoppedAt(line7)(s) && dark(s, tx + 30, ty + 83); }))
      << "no program counter in greet.c: " << log();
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
  std::string text = log();
  EXPECT_EQ(text.find("nil FileEditor"), std::string::npos) << text;
}

}  // namespace
