// The code view on a real X server: Xvfb, the SDL window server; Return
// re-indents, the margin shows its annotations; the server's picture and
// xwd's of the screen.
#include <gtest/gtest.h>

#include <string>

#include "DemoRun.h"
#include "testsupport/HVTestDesktopTest.h"

using CodeViewDesktop = HVTestDesktopTest;

TEST_F(CodeViewDesktop, ACodeViewWithAMarginAndAMessageLine) {
  DemoRun run = runDemo(desktop, "codeview_desktop_demo", std::string(BW_TEST_DATA) + "/indent/if_else.c",
                        "codeview-screen.png");
  ASSERT_TRUE(run.ready) << run.log;
  expectDemoRan(run, desktop, "codeview.png", "codeview-codeview.png");
  EXPECT_NE(run.log.find("indented 1"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("margin 1"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("annotations 2"), std::string::npos) << run.log;
  EXPECT_GT(run.colours, 4);
}
