// The debugger's marks in a real code view with its margin: gdb's reports
// (given to the resource managers as the session would) put breakpoint
// signs and the program-counter arrow beside their lines, the arrow's line
// gets its background, the marks follow edits, and the gestures on them,
// the margin's double click and the inspectors' rows become gdb commands.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "buildrun/BookmarksViewers.h"
#include "buildrun/DebuggerMarginDelegate.h"
#include "buildrun/StackInspector.h"
#include "dps/HVFont.h"
#include "editor/CodeEditText.h"
#include "editor/TextDocument.h"
#include "panelor/HVEvent.h"
#include "panelor/HVWindow.h"
#include "panelor/tests/PanelorTestSupport.h"
#include "panelor/text/HVTextAttributes.h"
#include "plinthar/HVString.h"

using ::testing::ElementsAre;

namespace {

struct Sink : DebuggerCommandSink {
  std::vector<std::string> sent;
  void executeCommand(const std::string& command, bool, bool) override { sent.push_back(command); }
};

class MarksTest : public PanelorTest, public DebuggerSources {
 protected:
  void SetUp() override {
    PanelorTest::SetUp();
    window_ = HVMake<HVWindow>(HVMakeRect(0, 0, 320, 300), HVTitledWindowMask);
    scroll_ = HVMake<SyncScrollView>(HVMakeRect(0, 0, 320, 300));
    scroll_->setHasVerticalScroller(true);
    view_ = HVMake<CodeEditText>(HVMakeRect(0, 0, 280, 300));
    doc_ = HVMake<TextDocument>();
    doc_->setFileName(kFile);
    view_->setDocument(doc_.get());
    std::u16string t;
    for (int i = 1; i <= 30; ++i) t += HVUTF16FromUTF8("  int v" + std::to_string(i) + " = " + std::to_string(i) + ";\n");
    doc_->setText(t);
    view_->setFont(HVFont::userFixedPitchFontOfSize(12));
    view_->setVerticallyResizable(true);
    view_->setMaxSize({1e7, 1e7});
    view_->sizeToFit();
    scroll_->setDocumentView(view_);
    window_->contentView()->addSubview(scroll_);
  }
  TextDocument* documentForFile(const std::string& file) override { return file == kFile ? doc_.get() : nullptr; }
  TextDocument* openDocumentForFile(const std::string& file) override { return documentForFile(file); }
  MarginView* margin() { return scroll_->verticalRuler(); }
  // The line beside which an annotation stands in the margin.
  int lineOf(Annotation* a) { return view_->lineNumberForYCoordinate(a->positionInView(margin()).y + 1); }
  bool background(int line) {
    unsigned p = view_->positionFromLine(line);
    HVRange eff;
    return doc_->textStorage()->attributeAtIndex(HVBackgroundColorAttributeName, p, &eff).color() != nullptr;
  }
  HVRef<HVEvent> mouse(HVEventType type, double x, double y, int clicks = 1, unsigned mods = 0) {
    HVPoint w = margin()->convertPointToView({x, y}, nullptr);
    return HVEvent::mouseEvent(type, w, mods, 0, window_->windowNumber(), clicks);
  }

  static constexpr const char* kFile = "/src/app/m.c";
  Sink sink_;
  BreakpointsManager bp_{&sink_};
  InferiorPCRM pc_{&sink_};
  InferiorStateRM state_{&sink_};
  StackManager stack_{&sink_};
  HVRef<HVWindow> window_;
  HVRef<SyncScrollView> scroll_;
  HVRef<CodeEditText> view_;
  HVRef<TextDocument> doc_;
};

TEST_F(MarksTest, TheProgramCounterShowsBesideItsLineWithItsBackgroundAndGoesWhenTheProgramRuns) {
  PCBookmarksViewer viewer(pc_, state_, *this);
  // Another source's background right after the line (a find result).
  unsigned after = view_->positionFromLine(6);
  doc_->textStorage()->addAttribute(HVBackgroundColorAttributeName, HVColor::yellowColor(), {after, 3});
  state_.setInferiorState(InferiorStateRM::Stopped);
  pc_.setInferiorPCAtFile(kFile, 5, 5);
  ASSERT_TRUE(viewer.pcMark());
  auto* arrow = viewer.pcMark()->annotation();
  ASSERT_TRUE(margin()) << "the margin is shown for the mark";
  EXPECT_TRUE(arrow->isInView(margin()));
  EXPECT_TRUE(arrow->visible());
  EXPECT_EQ(lineOf(arrow), 5);
  EXPECT_TRUE(background(5));
  EXPECT_FALSE(background(4));
  // The arrow stands at the margin's right edge.
  EXPECT_DOUBLE_EQ(arrow->positionInView(margin()).x, margin()->bounds().size.width - 12);
  EXPECT_EQ(view_->selectedRange().location, view_->positionFromLine(5)) << "the caret follows the program counter";

  pc_.setInferiorPCAtFile(kFile, 9, 9);
  EXPECT_EQ(lineOf(arrow), 9);
  EXPECT_FALSE(background(5));
  EXPECT_TRUE(background(9));
  EXPECT_TRUE(background(6)) << "the background beside the old line was not the mark's";

  state_.setInferiorState(InferiorStateRM::Running);
  EXPECT_FALSE(arrow->visible());
  EXPECT_FALSE(arrow->isInView(margin()));
  EXPECT_FALSE(background(9));
  EXPECT_TRUE(background(6));
  // A file gdb names that cannot be found: no arrow anywhere.
  pc_.setInferiorPCAtFile("/elsewhere/x.c", 3, 3);
  EXPECT_FALSE(arrow->isInView(margin()));
}

TEST_F(MarksTest, TheHighlightOfTheLastLineWithoutANewlineCoversItsRange) {
  doc_->setText(u"a\nlast");
  PCBookmarksViewer viewer(pc_, state_, *this);
  pc_.setInferiorPCAtFile(kFile, 2, 2);
  HVRange eff;
  auto v = doc_->textStorage()->attributeAtIndexLongestEffectiveRange(HVBackgroundColorAttributeName, 2, &eff, {0, 6});
  ASSERT_TRUE(v.color());
  EXPECT_EQ(eff.location, 2u);
  EXPECT_EQ(eff.length, 4u) << "the last line, without a newline to take in";
}

TEST_F(MarksTest, BreakpointMarksFollowGdbAndEditsAndMoveInGdbOnlyAfterABuild) {
  BreakpointBookmarksViewer viewer(bp_, state_, *this);
  bp_.breakpointChanged(1, BreakpointsManager::New, kFile, 10);
  bp_.breakpointChanged(2, BreakpointsManager::New, "/not/found.c", 4);  // logged, no mark
  ASSERT_EQ(viewer.breakMarks().size(), 1u);
  BreakpointMark* mark = viewer.findBreakpointMarkNumber(1);
  ASSERT_TRUE(mark);
  // Held here: the sign goes with its mark when gdb deletes the breakpoint.
  HVRef<DragableImageAnnotation> sign(mark->annotation());
  EXPECT_EQ(lineOf(sign.get()), 10);
  EXPECT_DOUBLE_EQ(sign->positionInView(margin()).x, 0);
  bp_.breakpointChanged(2, BreakpointsManager::Disabled, "", 0);
  EXPECT_EQ(viewer.breakMarks().size(), 1u);

  bp_.breakpointChanged(1, BreakpointsManager::Disabled, "", 0);
  EXPECT_FALSE(mark->enabled());
  bp_.breakpointChanged(1, BreakpointsManager::Enabled, "", 0);
  EXPECT_TRUE(mark->enabled());

  // Two lines typed above: the sign follows the text, gdb hears nothing yet.
  doc_->textStorage()->replaceCharactersInRange({0, 0}, u"// one\n// two\n");
  viewer.syncMarks();
  EXPECT_EQ(mark->lineNumber(), 12);
  EXPECT_EQ(lineOf(sign.get()), 12);
  EXPECT_TRUE(mark->adjusted());
  EXPECT_TRUE(sink_.sent.empty());
  viewer.updateMovedBreakpoints();
  EXPECT_THAT(sink_.sent, ElementsAre("bw_breakpoint_move 1 12"));
  EXPECT_FALSE(mark->adjusted());
  viewer.updateMovedBreakpoints();
  EXPECT_EQ(sink_.sent.size(), 1u) << "a move is asked for once";

  // A repeated "new" report for the number moves the one mark.
  bp_.breakpointChanged(1, BreakpointsManager::New, kFile, 20);
  EXPECT_EQ(viewer.breakMarks().size(), 1u);
  EXPECT_EQ(lineOf(sign.get()), 20);

  bp_.breakpointChanged(1, BreakpointsManager::Deleted, "", 0);
  EXPECT_TRUE(viewer.breakMarks().empty());
  EXPECT_FALSE(sign->isInView(margin()));

  bp_.breakpointChanged(3, BreakpointsManager::New, kFile, 2);
  bp_.breakpointChanged(4, BreakpointsManager::New, kFile, 3);
  ASSERT_EQ(viewer.breakMarks().size(), 2u);
  state_.setInferiorState(InferiorStateRM::NoDebugger);
  EXPECT_TRUE(viewer.breakMarks().empty()) << "the end of the session takes every mark away";
}

TEST_F(MarksTest, ABreakpointSignComesBackWhenItsFileIsOpenedAgain) {
  BreakpointBookmarksViewer viewer(bp_, state_, *this);
  bp_.breakpointChanged(1, BreakpointsManager::New, kFile, 10);
  BreakpointMark* mark = viewer.findBreakpointMarkNumber(1);
  ASSERT_TRUE(mark);
  // The file's document goes (its pane showed another file) and the file
  // is opened again in a new one.
  auto reopened = HVMake<TextDocument>();
  reopened->setFileName(kFile);
  reopened->setText(doc_->textStorage()->string());
  view_->setDocument(reopened.get());
  doc_ = reopened;
  EXPECT_EQ(mark->document(), nullptr);
  viewer.syncMarks();
  EXPECT_EQ(mark->document(), reopened.get());
  EXPECT_TRUE(mark->annotation()->isInView(margin()));
  EXPECT_EQ(lineOf(mark->annotation()), 10);
}

TEST(BreakpointSign, FadesAsItIsDraggedOutOfTheMargin) {
  struct Case {
    double x;
    float fraction;
  } cases[] = {{0, 1.0f}, {6, 1.0f}, {12, 1.0f}, {-10, 0.5f}, {-20, 0.0f}, {-45, 0.0f}, {22, 0.5f}, {40, 0.0f}};
  for (const Case& c : cases) EXPECT_FLOAT_EQ(BreakpointAnnotation::fractionForX(c.x, 12), c.fraction) << c.x;
}

TEST_F(MarksTest, GesturesOnTheMarksBecomeRequests) {
  BreakpointBookmarksViewer bpViewer(bp_, state_, *this);
  PCBookmarksViewer pcViewer(pc_, state_, *this);
  state_.setInferiorState(InferiorStateRM::Stopped);
  bp_.breakpointChanged(1, BreakpointsManager::New, kFile, 4);
  pc_.setInferiorPCAtFile(kFile, 8, 8);
  BreakpointMark* mark = bpViewer.findBreakpointMarkNumber(1);
  ASSERT_TRUE(mark);
  auto delegate = HVMake<DebuggerMarginDelegate>(state_, bp_);
  margin()->setDelegate(delegate.get());
  double line = margin()->lineSize();
  double y4 = view_->yPositionForLine(4) + line / 2, y8 = view_->yPositionForLine(8) + line / 2;
  auto press = [&](double x, double y, int clicks = 1, unsigned mods = 0) {
    margin()->mouseDown(mouse(HVEventType::LeftMouseDown, x, y, clicks, mods).get());
  };
  auto drag = [&](double x, double y) { margin()->mouseDragged(mouse(HVEventType::LeftMouseDragged, x, y).get()); };
  // The panel brings the signs back to the lines gdb has for them after
  // each gesture (gdb answers a move with a report of its own).
  auto release = [&](double x, double y) {
    margin()->mouseUp(mouse(HVEventType::LeftMouseUp, x, y).get());
    bpViewer.syncMarks();
  };

  // A double click on the sign disables it; a single one does nothing.
  press(5, y4, 2);
  release(5, y4);
  press(5, y4, 1);
  release(5, y4);
  // Dragged down three lines and released: gdb moves it there.
  press(5, y4);
  drag(5, y4 + 3 * line);
  release(5, y4 + 3 * line);
  // Dragged 10 points out of the margin it fades to half; released there
  // it stays and moves; 20 points out it is deleted.
  press(5, y4);
  drag(-10, y4);
  EXPECT_FLOAT_EQ(mark->annotation()->dissolveFraction(), 0.5f);
  drag(-10, y4 + line);
  release(-10, y4 + line);
  EXPECT_FLOAT_EQ(mark->annotation()->dissolveFraction(), 1.0f);
  press(5, y4);
  drag(-25, y4 + line);
  release(-25, y4 + line);
  // A shift-press does not move the sign: its release is a click.
  press(5, y4, 1, HVShiftKeyMask);
  drag(5, y4 + 5 * line);
  release(5, y4 + 5 * line);
  EXPECT_THAT(sink_.sent, ElementsAre("disable 1", "bw_breakpoint_move 1 7", "bw_breakpoint_move 1 5", "delete 1"));

  sink_.sent.clear();
  double right = margin()->bounds().size.width - 6;
  press(right, y8);  // a plain click on the arrow: nothing
  release(right, y8);
  press(right, y8, 1, HVShiftKeyMask);
  release(right, y8);
  press(right, y8);
  drag(right, y8 + 2 * line);
  release(right, y8 + 2 * line);
  EXPECT_THAT(sink_.sent, ElementsAre("finish", "until 10"));
}

TEST_F(MarksTest, ADoubleClickInTheMarginAsksForABreakpointOnlyWhileTheProgramIsNotRunning) {
  ASSERT_TRUE(scroll_->showVerticalRuler(true));
  margin()->setCompanionView(view_.get());
  auto delegate = HVMake<DebuggerMarginDelegate>(state_, bp_);
  margin()->setDelegate(delegate.get());
  double y = view_->yPositionForLine(6) + 2;
  state_.setInferiorState(InferiorStateRM::Running);
  margin()->mouseDown(mouse(HVEventType::LeftMouseDown, 5, y, 2).get());
  EXPECT_TRUE(sink_.sent.empty());
  EXPECT_EQ(view_->messageText(), "Cannot access breakpoints or the PC until the inferior has stopped");
  for (int s : {InferiorStateRM::Loaded, InferiorStateRM::Stopped, InferiorStateRM::Exited}) {
    state_.setInferiorState(s);
    margin()->mouseDown(mouse(HVEventType::LeftMouseDown, 5, y, 2).get());
  }
  EXPECT_THAT(sink_.sent, ElementsAre("fb /src/app/m.c:6", "fb /src/app/m.c:6", "fb /src/app/m.c:6"));
  EXPECT_EQ(view_->messageText(), "");
}

TEST_F(MarksTest, TheStackInspectorSelectsFramesWithoutEchoingGdbsOwnReports) {
  auto inspector = HVMake<StackInspector>(stack_, state_, HVMakeRect(0, 0, 300, 120));
  state_.setInferiorState(InferiorStateRM::Stopped);
  HVArray numbers{HVValue(std::string("0")), HVValue(std::string("1"))};
  HVArray functions{HVValue(std::string("thrice")), HVValue(std::string("main"))};
  HVArray arguments{HVValue(std::string("v=4")), HVValue(std::string("argc=1, argv=0x7ffe"))};
  // gdb may answer the backtrace before the size report comes through.
  inspector->stackFrameNumbers(numbers, functions, arguments);
  inspector->stackDidChange(2);
  HVTableView* table = inspector->table();
  ASSERT_EQ(inspector->numberOfRowsInTableView(table), 2);
  EXPECT_EQ(inspector->tableViewObjectValue(table, table->tableColumnWithIdentifier("functions"), 0).stringValue(),
            "thrice");
  EXPECT_EQ(inspector->tableViewObjectValue(table, table->tableColumnWithIdentifier("arguments"), 1).stringValue(),
            "argc=1, argv=0x7ffe");
  inspector->stackFrameDidChange(1);  // gdb's own "up"
  EXPECT_TRUE(sink_.sent.empty());
  EXPECT_EQ(table->selectedRow(), 1);
  table->selectRow(0, false);
  EXPECT_THAT(sink_.sent, ElementsAre("frame 0"));
  state_.setInferiorState(InferiorStateRM::Running);
  EXPECT_EQ(inspector->numberOfRowsInTableView(table), 0);
}

TEST_F(MarksTest, TheBreakpointsInspectorActsOnOneOrAllAndBeepsWhileRunning) {
  int shown = 0;
  auto inspector = HVMake<BreakpointsInspector>(bp_, state_, HVMakeRect(0, 0, 300, 150), [&](int n) { shown = n; });
  bp_.breakpointChanged(2, BreakpointsManager::New, kFile, 7);
  bp_.breakpointChanged(1, BreakpointsManager::New, kFile, 3);
  HVTableView* table = inspector->table();
  ASSERT_EQ(inspector->numberOfRowsInTableView(table), 2);
  EXPECT_EQ(inspector->breakpoints()[0].number(), 1) << "sorted by number";
  // Nothing selected: Remove and View do nothing.
  inspector->removeBreakpoint(nullptr);
  inspector->viewBreakpoint(nullptr);
  EXPECT_TRUE(sink_.sent.empty());
  EXPECT_EQ(shown, 0);
  HVTableColumn* enabled = table->tableColumnWithIdentifier("BreakpointEnabled");
  state_.setInferiorState(InferiorStateRM::Running);
  EXPECT_FALSE(inspector->buttonsEnabled());
  EXPECT_FALSE(inspector->tableViewShouldEditTableColumn(table, enabled, 0));
  EXPECT_TRUE(sink_.sent.empty()) << "no toggle while the program runs";
  state_.setInferiorState(InferiorStateRM::Stopped);
  EXPECT_TRUE(inspector->buttonsEnabled());
  inspector->tableViewShouldEditTableColumn(table, enabled, 1);
  table->selectRow(0, false);
  inspector->removeBreakpoint(nullptr);
  inspector->tableViewShouldEditTableColumn(table, table->tableColumnWithIdentifier("BreakpointDescription"), 1);
  inspector->disableAllBreakpoints(nullptr);
  EXPECT_THAT(sink_.sent, ElementsAre("disable 2", "delete 1", "disable"));
  EXPECT_EQ(shown, 1);
  state_.setInferiorState(InferiorStateRM::NoDebugger);
  bp_.deactivate();
  inspector->revert();
  EXPECT_EQ(inspector->numberOfRowsInTableView(table), 0);
}

}  // namespace
