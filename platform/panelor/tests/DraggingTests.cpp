/*
 * Plays whole drags through the headless window server and checks who was told what. A mouse down
 * in the source view fills the drag pasteboard and starts the drag; the moves carry it over a
 * second window, whose view logs each callback and reads the pasteboard when asked to perform. The
 * views' logs and the operation reported back to the source are what the tests compare. A view
 * must register for a type before the drag starts, or the drop passes it by. Drops of files from
 * outside skip the mouse and go straight to a window by number.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PanelorTestSupport.h"
#include "panelor/HVDraggingInfo.h"
#include "panelor/HVPasteboard.h"
#include "panelor/HVView.h"
#include "panelor/HVWindow.h"

namespace {

class SourceView : public HVView, public HVDraggingSource {
  HV_CLASS(SourceView, HVView)
 public:
  std::vector<std::string> log;
  // Starts at a value that no test expects, so a drag that never reports its end fails the
  // comparison.
  HVDragOperation ended = 12345;
  void mouseDown(HVEvent* e) override {
    auto pb = HVPasteboard::pasteboardWithName(HVDragPboard);
    // The pasteboard is filled before dragImage, because the destination is matched by the types
    // declared here.
    pb->declareTypes({HVStringPboardType}, nullptr);
    pb->setString("dragged text");
    dragImage(HVMake<HVImage>(HVSize{16, 16}), {0, 0}, {0, 0}, e, pb, this, true);
  }
  // The source allows copying only, while DropView answers copy or move. What the two have in
  // common is copy, and that is the operation the source gets back at the end.
  HVDragOperation draggingSourceOperationMaskForLocal(bool) override { return HVDragOperationCopy; }
  void draggedImageBeganAt(HVImage*, const HVPoint&) override { log.push_back("began"); }
  void draggedImageEndedAt(HVImage*, const HVPoint&, HVDragOperation op) override {
    log.push_back("ended");
    ended = op;
  }
};

class DropView : public HVView {
  HV_CLASS(DropView, HVView)
 public:
  std::vector<std::string> log;
  bool accept = true;
  std::string received;
  HVDragOperation draggingEntered(HVObject*) override {
    log.push_back("entered");
    return HVDragOperationCopy | HVDragOperationMove;
  }
  HVDragOperation draggingUpdated(HVObject*) override {
    log.push_back("updated");
    return HVDragOperationCopy | HVDragOperationMove;
  }
  void draggingExited(HVObject*) override { log.push_back("exited"); }
  bool performDragOperation(HVObject* sender) override {
    log.push_back("perform");
    auto* info = dynamic_cast<HVDraggingInfo*>(sender);
    // A refusal returns before anything is read, so received stays empty.
    if (!info || !accept) return false;
    if (auto s = info->draggingPasteboard()->stringForType(HVStringPboardType)) received = *s;
    // A list of file names is kept as its printed description and replaces any string read just
    // before.
    if (auto names = info->draggingPasteboard()->propertyListForType(HVFilenamesPboardType))
      received = names->description();
    return true;
  }
  void concludeDragOperation(HVObject*) override { log.push_back("conclude"); }
};

}  // namespace

HV_CLASS_DEFINE(SourceView)
HV_CLASS_DEFINE(DropView)

class DraggingTest : public PanelorTest {
 protected:
  void SetUp() override {
    PanelorTest::SetUp();
    // A's origin is at 0, so x in A's base coordinates is also x on the screen. B starts at 300: a
    // point at 340 in A lies 40 inside B's view, and 150 lies over neither window.
    a = HVWindow::create(HVMakeRect(0, 0, 100, 100), HVTitledWindowMask);
    source = HVMake<SourceView>();
    source->setFrame(HVMakeRect(0, 0, 100, 100));
    a->contentView()->addSubview(source);
    b = HVWindow::create(HVMakeRect(300, 0, 100, 100), HVTitledWindowMask);
    dest = HVMake<DropView>();
    dest->setFrame(HVMakeRect(0, 0, 100, 100));
    b->contentView()->addSubview(dest);
    a->makeKeyAndOrderFront();
    b->orderFront();
  }
  // Mouse down in A, over to B's view and up there (points in A's base coordinates).
  void dragAcross() {
    int n = a->windowNumber();
    server_->injectMouse(n, HVEventType::LeftMouseDown, {50, 50});
    server_->injectMouse(n, HVEventType::LeftMouseDragged, {150, 50});  // between the windows
    server_->injectMouse(n, HVEventType::LeftMouseDragged, {340, 50});  // over B
    server_->injectMouse(n, HVEventType::LeftMouseDragged, {345, 55});
    server_->injectMouse(n, HVEventType::LeftMouseUp, {345, 55});
    app_->run();
  }
  HVRef<HVWindow> a, b;
  HVRef<SourceView> source;
  HVRef<DropView> dest;
};

TEST_F(DraggingTest, DropBetweenWindowsReachesARegisteredView) {
  dest->registerForDraggedTypes({HVStringPboardType});
  dragAcross();
  // No "exited" comes before the drop: the button goes up while the drag is still over the view.
  EXPECT_EQ(dest->log, (std::vector<std::string>{"entered", "updated", "updated", "perform", "conclude"}));
  EXPECT_EQ(dest->received, "dragged text");
  EXPECT_EQ(source->log, (std::vector<std::string>{"began", "ended"}));
  EXPECT_EQ(source->ended, HVDragOperationCopy);  // within what the source allows
}

TEST_F(DraggingTest, ViewsWithoutTheTypeOrThatRefuseTakeNothing) {
  // The drag carries only a string, so a view registered for file names gets no callback at all.
  dest->registerForDraggedTypes({HVFilenamesPboardType});
  dragAcross();
  EXPECT_TRUE(dest->log.empty());
  EXPECT_EQ(source->ended, HVDragOperationNone);

  dest->registerForDraggedTypes({HVStringPboardType});
  dest->accept = false;
  dragAcross();
  // "perform" is the last entry, so a refused drop is not followed by "conclude".
  EXPECT_EQ(dest->log.back(), "perform");
  EXPECT_TRUE(dest->received.empty());
  EXPECT_EQ(source->ended, HVDragOperationNone);
}

TEST_F(DraggingTest, FilesDroppedFromOutside) {
  dest->registerForDraggedTypes({HVFilenamesPboardType});
  EXPECT_TRUE(HVPerformExternalFileDrop(b->windowNumber(), {10, 10}, {"/tmp/one.c", "/tmp/two words.h"}));
  // The expected text is made from an array in the same way, so the test does not depend on how a
  // path with a space is quoted.
  EXPECT_EQ(dest->received, HVValue::makeArray({"/tmp/one.c", "/tmp/two words.h"}).description());
  EXPECT_FALSE(HVPerformExternalFileDrop(a->windowNumber(), {10, 10}, {"/tmp/one.c"}));  // nobody takes files there
  // An empty list is no drop, even over a view that takes files.
  EXPECT_FALSE(HVPerformExternalFileDrop(b->windowNumber(), {10, 10}, {}));
}
