// The editor on a real X server: Xvfb, the SDL window server, a base text
// view showing a coloured C file; the server's picture of it, and xwd's.
#include <gtest/gtest.h>

#include <string>

#include "DemoRun.h"
#include "testsupport/HVTestDesktopTest.h"

using EditorDesktop = HVTestDesktopTest;

TEST_F(EditorDesktop, AColouredFileShowsInABaseTextView) {
  DemoRun run = runDemo(desktop, "editor_desktop_demo", std::string(BW_TEST_DATA) + "/screenshot.c", "editor-screen.png");
  ASSERT_TRUE(run.ready) << run.log;
  expectDemoRan(run, desktop, "editor.png", "editor-editor.png");
  EXPECT_NE(run.log.find("coloured 1"), std::string::npos) << run.log;
  // Black text, several token colours, the title bar and the scroller.
  EXPECT_GT(run.colours, 6);
}
