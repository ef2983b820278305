// The editor on a real X server: Xvfb, the SDL window server, a base text
// view showing a coloured C file; the server's picture of it, and xwd's.
#include <gtest/gtest.h>

#include <string>

#include "testsupport/HVTestDesktopTest.h"

using EditorDesktop = HVTestDesktopTest;

TEST_F(EditorDesktop, AColouredFileShowsInABaseTextView) {
  const std::string dir = desktop.dir();
  desktop.launch({std::string(BW_BIN_DIR) + "/editor_desktop_demo", dir, "3", std::string(BW_TEST_DATA) + "/screenshot.c"});
  ASSERT_TRUE(HVTestWaitFor([&] { return xdesktop::exists(dir + "/ready") || desktop.appEnded(); }, 30, 0.05) &&
              xdesktop::exists(dir + "/ready"))
      << desktop.log();
  int colours = desktop.shoot("editor-screen.png");
  bool exited = desktop.waitForAppExit(60);
  std::string log = desktop.log();
  EXPECT_TRUE(exited) << log;
  EXPECT_EQ(desktop.exitStatus(), 0) << log;
  EXPECT_NE(log.find("server sdl"), std::string::npos) << log;
  EXPECT_NE(log.find("coloured 1"), std::string::npos) << log;
  EXPECT_TRUE(xdesktop::exists(dir + "/editor.png")) << log;
  HVTestDesktop::keep(dir + "/editor.png", "editor-editor.png");
  ASSERT_GT(colours, 0) << xdesktop::slurp(dir + "/xwd.log");
  // Black text, several token colours, the title bar and the scroller.
  EXPECT_GT(colours, 6);
}
