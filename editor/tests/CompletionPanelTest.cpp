/*
 * Runs word completion through the real completion panel on a headless window server. Both tests
 * type a partial word into a text view and call showAllCompletions, which hands the shared
 * CompletionList to a runner if one is set and otherwise runs the panel modally. The first test
 * drives the list from inside such a runner. The second uses a runner just to learn where to
 * click, then removes it and lets queued mouse events drive the modal run. The list is shared
 * between tests, so a runner has to be cleared before its captured locals go away.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "editor/CompletionList.h"
#include "editor/GenericText.h"
#include "editor/TextDocument.h"
#include "panelor/HVPanel.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVMatrix.h"
#include "panelor/tests/PanelorTestSupport.h"

namespace {
class CompletionPanelTest : public PanelorTest {};

// The list drawn by the headless server with the rows of a run; a click
// on a row changes the text, the panel's OK keeps it.
TEST_F(CompletionPanelTest, PanelListsTheCandidatesAndARowClickChangesTheText) {
  auto doc = HVMake<TextDocument>();
  auto view = HVMake<GenericText>(HVMakeRect(0, 0, 400, 200));
  view->replaceTextStorage(HVRef<HVTextStorage>(doc->textStorage()));
  doc->setText(u"initWithFrame initWithCoder initialize\nini");
  // The last line starts at index 39, so 42 is the caret right after "ini".
  view->setSel(42);
  std::vector<std::string> shown;
  CompletionList::shared().setRunner([&](CompletionList& list) {
    HVPanel* panel = list.preparePanel();
    panel->makeKeyAndOrderFront(nullptr);
    panel->display();
    app_->updateWindows();
    for (int i = 0; i < list.matrix()->numberOfRows(); ++i)
      shown.push_back(list.matrix()->cellAtRow(i, 0)->stringValue());
    EXPECT_EQ(panel->title(), "3 completions");
    // A fatal assertion here returns from the lambda alone; the checks after showAllCompletions
    // still run.
    ASSERT_TRUE(server_->writeWindowPNG(panel->windowNumber(), outputPath("completion-list.png")));
    if (const char* dir = std::getenv("PANELOR_SCREENSHOT_DIR"))
      server_->writeWindowPNG(panel->windowNumber(), std::string(dir) + "/completion-list.png");
    // Selecting a cell does not send the matrix's action, so the action is sent by hand to imitate
    // a click. Row 2 is "initWithFrame", the word farthest from the caret.
    list.matrix()->selectCellAtRow(2, 0);
    list.matrix()->sendAction(list.matrix()->action(), list.matrix()->target());
    EXPECT_EQ(doc->textStorage()->string(), u"initWithFrame initWithCoder initialize\ninitWithFrame");
    list.acceptCompletion();
    panel->orderOut(nullptr);
  });
  view->showAllCompletions(nullptr);
  CompletionList::shared().setRunner(nullptr);
  EXPECT_EQ(shown, (std::vector<std::string>{"initialize", "initWithCoder", "initWithFrame"}));
  EXPECT_EQ(doc->textStorage()->string(), u"initWithFrame initWithCoder initialize\ninitWithFrame");
}
}  // namespace

namespace {
// Through the panel's own modal run: a click on a row puts that word in,
// and OK keeps it.
TEST_F(CompletionPanelTest, AClickedRowAndOKPutTheWordInThroughThePanel) {
  auto doc = HVMake<TextDocument>();
  auto view = HVMake<GenericText>(HVMakeRect(0, 0, 400, 200));
  view->replaceTextStorage(HVRef<HVTextStorage>(doc->textStorage()));
  doc->setText(u"greeting greet\ngr");
  view->setSel(17);
  CompletionList& list = CompletionList::shared();
  // A first showing lays the panel out; its row and button places are read.
  HVPoint row, ok;
  int window = 0;
  list.setRunner([&](CompletionList& l) {
    HVPanel* panel = l.preparePanel();
    window = panel->windowNumber();
    HVMatrix* m = l.matrix();
    // The row is looked up by title so that the click does not depend on how the two words are
    // ranked.
    int greet = l.titleOfRow(0) == u"greet" ? 0 : 1;
    HVRect f = m->cellFrameAtRow(greet, 0);
    // A null view converts to window coordinates, which is what the injected events carry.
    row = m->convertPointToView({HVMidX(f), HVMidY(f)}, nullptr);
    for (const auto& v : panel->contentView()->subviews())
      if (auto* b = dynamic_cast<HVButton*>(v.get()); b && b->title() == "OK")
        ok = b->convertPointToView({HVMidX(b->bounds()), HVMidY(b->bounds())}, nullptr);
    // Cancelling leaves "gr" in the text, so the second showing starts from the same prefix.
    l.cancelCompletion();
  });
  view->showAllCompletions(nullptr);
  list.setRunner(nullptr);
  ASSERT_NE(window, 0);
  // The events are queued before the panel runs, because the next call blocks until the panel is
  // dismissed. The row comes first: OK ends the run.
  for (HVPoint p : {row, ok}) {
    server_->injectMouse(window, HVEventType::LeftMouseDown, p, 0, 1);
    server_->injectMouse(window, HVEventType::LeftMouseUp, p, 0, 1);
  }
  view->showAllCompletions(nullptr);
  EXPECT_EQ(doc->textStorage()->string(), u"greeting greet\ngreet");
}
}  // namespace
