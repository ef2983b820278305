/*
 * Draws text views in real windows on the headless server and examines the result. In both tests a
 * view takes over the storage of a document, the document then gets its text, and the window is
 * ordered front and displayed before anything is read back. One test checks that drawing alone
 * colours a source file, the other compares the pixels after mouse events with those of a full
 * redraw. Each also writes a picture for people to look at.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "dps/HVFont.h"
#include "editor/GenericText.h"
#include "editor/TextDocument.h"
#include "panelor/HVWindow.h"
#include "panelor/controls/HVScrollView.h"
#include "panelor/tests/PanelorTestSupport.h"
#include "plinthar/HVString.h"
#include "testsupport/HVTestScreenshot.h"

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
  // The view shares the document's storage from here on, so text set through the document shows up
  // in the view.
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
  // No colouring was asked for explicitly: showing the window must have caused it.
  EXPECT_TRUE(ts->isBlockColored(0));
  // The keyword "static" and the string after printf( are coloured.
  long kw = static_cast<long>(ts->string().find(u"static"));
  long str = static_cast<long>(ts->string().find(u"\"%d"));
  auto colorAt = [&](long i) { return *ts->attributeAtIndex(HVForegroundColorAttributeName, i, nullptr).color(); };
  // Only differences are checked, so the test does not depend on the exact token colours.
  EXPECT_FALSE(colorAt(kw) == HVColor::blackColor());
  EXPECT_FALSE(colorAt(str) == colorAt(kw));
  ASSERT_TRUE(server_->writeWindowPNG(window->windowNumber(), outputPath("coloured-c-file.png")));
  // This extra copy is optional, and failing to write it does not fail the test.
  if (const char* dir = std::getenv("PANELOR_SCREENSHOT_DIR"))
    server_->writeWindowPNG(window->windowNumber(), std::string(dir) + "/coloured-c-file.png");
}

// A click onto another line: the window as drawn after it equals the same
// state drawn afresh, so no line keeps the highlight of the old selection.
TEST_F(ScreenshotTest, AClickOntoAnotherLineLeavesNoOldSelectionDrawn) {
  std::string text;
  for (int i = 0; i < 12; ++i) text += "int line" + std::to_string(i) + " = " + std::to_string(i) + ";\n";
  auto doc = HVMake<TextDocument>();
  doc->setFileName("lines.c");
  auto window = HVMake<HVWindow>(HVMakeRect(50, 50, 400, 260), HVTitledWindowMask);
  auto scroll = HVMake<HVScrollView>(HVMakeRect(0, 0, 400, 260));
  scroll->setHasVerticalScroller(true);
  auto view = HVMake<GenericText>(HVMakeRect(0, 0, 380, 260));
  view->replaceTextStorage(HVRef<HVTextStorage>(doc->textStorage()));
  doc->setText(HVUTF16FromUTF8(text));
  view->setFont(HVFont::userFixedPitchFontOfSize(12));
  scroll->setDocumentView(view);
  window->contentView()->addSubview(scroll);
  window->makeKeyAndOrderFront(nullptr);
  window->makeFirstResponder(view.get());
  window->display();
  const int number = window->windowNumber();
  // Reads the area row by row into one vector, so two pictures can be compared with ==.
  auto picture = [&] {
    std::vector<unsigned> px;
    for (int y = 0; y < 260; ++y)
      for (int x = 0; x < 400; ++x) px.push_back(server_->pixel(number, x, y));
    return px;
  };
  auto pointOnLine = [&](int line) {
    HVRect f = view->layoutManager()->lineFragmentRectForGlyphAtIndex(static_cast<unsigned>(text.find("line" + std::to_string(line))));
    return view->convertPointToView({f.origin.x + 40, HVMidY(f) + view->textContainerInset().height}, nullptr);
  };
  auto mouse = [&](std::initializer_list<std::pair<HVEventType, int>> events, int clicks) {
    // All events are queued before the first is dispatched, so code that follows a drag from
    // inside the mouse-down finds the next ones waiting.
    for (auto [type, line] : events) server_->injectMouse(number, type, pointOnLine(line), 0, clicks);
    while (auto e = app_->nextEventMatchingMask(HVAnyEventMask, 0, HVDefaultRunLoopMode, true)) app_->sendEvent(e.get());
    app_->updateWindows();
  };
  view->setSelectedRange(static_cast<long>(text.find("line2")), 20);
  app_->updateWindows();
  // The cases build on each other: each starts from the selection the one before left, such as the
  // drag over two lines or the double click.
  struct Case {
    const char* what;
    std::initializer_list<std::pair<HVEventType, int>> events;
    int clicks;
  } cases[] = {
      {"a click on line 8", {{HVEventType::LeftMouseDown, 8}, {HVEventType::LeftMouseUp, 8}}, 1},
      {"a drag over lines 4 and 5", {{HVEventType::LeftMouseDown, 4}, {HVEventType::LeftMouseDragged, 5}, {HVEventType::LeftMouseUp, 5}}, 1},
      {"a click on line 1", {{HVEventType::LeftMouseDown, 1}, {HVEventType::LeftMouseUp, 1}}, 1},
      {"a double click on line 6", {{HVEventType::LeftMouseDown, 6}, {HVEventType::LeftMouseUp, 6}}, 2},
      {"a click on line 9", {{HVEventType::LeftMouseDown, 9}, {HVEventType::LeftMouseUp, 9}}, 1},
  };
  for (const Case& c : cases) {
    HVRange before = view->selectedRange();
    mouse(c.events, c.clicks);
    // If the selection had not moved, equal pictures would prove nothing.
    EXPECT_FALSE(view->selectedRange() == before) << c.what;
    // Must be taken before display(), which redraws everything and would wipe out a leftover
    // highlight.
    std::vector<unsigned> drawn = picture();
    window->display();
    EXPECT_TRUE(drawn == picture()) << c.what << ": what was drawn differs from a full redraw";
  }
  HVTestWriteScreenshot(*server_, number, outputPath("click-redraw.png"));
}

}  // namespace
