// The code view on a real X server: Xvfb, the SDL window server; Return
// re-indents, the margin shows its annotations; the server's picture and
// xwd's of the screen.
#include <gtest/gtest.h>

#include <string>

#include "testsupport/HVTestDesktopTest.h"

using CodeViewDesktop = HVTestDesktopTest;

TEST_F(CodeViewDesktop, ACodeViewWithAMarginAndAMessageLine) {
  const std::string dir = desktop.dir();
  desktop.launch({std::string(BW_BIN_DIR) + "/codeview_desktop_demo", dir, "3",
                  std::string(BW_TEST_DATA) + "/indent/if_else.c"});
  ASSERT_TRUE(HVTestWaitFor([&] { return xdesktop::exists(dir + "/ready") || desktop.appEnded(); }, 30, 0.05) &&
              xdesktop::exists(dir + "/ready"))
      << desktop.log();
  int colours = desktop.shoot("codeview-screen.png");
  bool exited = desktop.waitForAppExit(60);
  std::string log = desktop.log();
  EXPECT_TRUE(exited) << log;
  EXPECT_EQ(desktop.exitStatus(), 0) << log;
  EXPECT_NE(log.find("server sdl"), std::string::npos) << log;
  EXPECT_NE(log.find("indented 1"), std::string::npos) << log;
  EXPECT_NE(log.find("margin 1"), std::string::npos) << log;
  EXPECT_NE(log.find("annotations 2"), std::string::npos) << log;
  EXPECT_TRUE(xdesktop::exists(dir + "/codeview.png")) << log;
  HVTestDesktop::keep(dir + "/codeview.png", "codeview-codeview.png");
  ASSERT_GT(colours, 0) << xdesktop::slurp(dir + "/xwd.log");
  EXPECT_GT(colours, 4);
}
