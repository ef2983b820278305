#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "dps/HVFont.h"
#include "editor/GenericText.h"
#include "editor/TextDocument.h"
#include "panelor/HVWindow.h"
#include "panelor/controls/HVScrollView.h"
#include "panelor/tests/PanelorTestSupport.h"
#include "plinthar/HVString.h"

namespace {

class ScreenshotTest : public PanelorTest {};

// A coloured C file in a base text view, drawn by the headless server:
// the picture is written where PANELOR_SCREENSHOT_DIR says, and the
// colours of a few characters are checked in it.
TEST_F(ScreenshotTest, ColouredCFileInABaseTextView) {
  std::ifstream in(std::string(BW_TEST_DATA) + "/screenshot.c");
  std::stringstream ss;
  ss << in.rdbuf();
  auto doc = HVMake<TextDocument>();
  doc->setFileName("screenshot.c");
  auto window = HVMake<HVWindow>(HVMakeRect(50, 50, 640, 260), HVTitledWindowMask);
  window->setTitle("screenshot.c");
  auto scroll = HVMake<HVScrollView>(HVMakeRect(0, 0, 640, 260));
  scroll->setHasVerticalScroller(true);
  auto view = HVMake<GenericText>(HVMakeRect(0, 0, 620, 260));
  view->replaceTextStorage(HVRef<HVTextStorage>(doc->textStorage()));
  doc->setText(HVUTF16FromUTF8(ss.str()));
  view->setFont(HVFont::userFixedPitchFontOfSize(12));
  view->setupTabStops();
  scroll->setDocumentView(view);
  window->contentView()->addSubview(scroll);
  window->makeKeyAndOrderFront(nullptr);
  window->display();
  app_->updateWindows();
  MyTextStorage* ts = doc->textStorage();
  EXPECT_TRUE(ts->isBlockColored(0));
  // The keyword "static" and the string after printf( are coloured.
  long kw = static_cast<long>(ts->string().find(u"static"));
  long str = static_cast<long>(ts->string().find(u"\"%d"));
  auto colorAt = [&](long i) { return *ts->attributeAtIndex(HVForegroundColorAttributeName, i, nullptr).color(); };
  EXPECT_FALSE(colorAt(kw) == HVColor::blackColor());
  EXPECT_FALSE(colorAt(str) == colorAt(kw));
  ASSERT_TRUE(server_->writeWindowPNG(window->windowNumber(), outputPath("coloured-c-file.png")));
  if (const char* dir = std::getenv("PANELOR_SCREENSHOT_DIR"))
    server_->writeWindowPNG(window->windowNumber(), std::string(dir) + "/coloured-c-file.png");
}

}  // namespace
