/*
 * Drops file names on a window by calling HVDeliverFileDrop directly rather than through SDL
 * events. The fixture puts a plain view inside a DropTarget, so a drop aimed at the inner view has
 * to find the enclosing view that registered for file names. DropTarget records the dragging calls
 * it receives, and the tests compare those records with the view the delivery returns, which is
 * null when nobody took the files.
 */
#include <gtest/gtest.h>

#include "panelor/HVWindow.h"
#include "panelor/backend/sdl/HVSDLFileDrop.h"
#include "panelor/tests/PanelorTestSupport.h"

namespace {
class DropTarget : public HVView {
 public:
  using HVView::HVView;
  HVDragOperation draggingEntered(HVObject*) override {
    ++entered;
    return accept ? HVDragOperationCopy : HVDragOperationNone;
  }
  void draggingExited(HVObject*) override { ++exited; }
  bool performDragOperation(HVObject* sender) override {
    // A sender of another class is refused before location or paths change.
    auto* info = dynamic_cast<HVSDLDraggingInfo*>(sender);
    if (!info) return false;
    location = info->draggingLocation();
    auto names = info->draggingPasteboard()->propertyListForType(HVFilenamesPboardType);
    if (names)
      for (const auto& n : names->array()) paths.push_back(n.stringValue());
    return true;
  }
  void concludeDragOperation(HVObject*) override { ++concluded; }
  bool accept = true;
  int entered = 0, exited = 0, concluded = 0;
  HVPoint location;
  std::vector<std::string> paths;
};

class FileDrop : public PanelorTest {
 protected:
  void SetUp() override {
    PanelorTest::SetUp();
    window_ = HVWindow::create({{100, 100}, {300, 200}}, HVTitledWindowMask);
    window_->setContentView(HVMake<HVView>(HVRect{{0, 0}, {300, 200}}));
    target_ = HVMake<DropTarget>(HVRect{{10, 10}, {100, 100}});
    inner_ = HVMake<HVView>(HVRect{{10, 10}, {20, 20}});
    target_->addSubview(inner_);
    window_->contentView()->addSubview(target_);
    window_->orderFront(nullptr);
  }
  void TearDown() override {
    window_->close();
    window_.reset();
    PanelorTest::TearDown();
  }
  // A point of the target's inner view in window base coordinates.
  HVPoint insideInner() const { return inner_->convertPointToView({5, 5}, nullptr); }

  HVRef<HVWindow> window_;
  HVRef<DropTarget> target_;
  HVRef<HVView> inner_;
};
}  // namespace

TEST_F(FileDrop, TheViewTakingFileNamesUnderThePointGetsThePaths) {
  target_->registerForDraggedTypes({HVFilenamesPboardType});
  // The point (5, 5) of the inner view is (15, 15) in the target and (25, 25) in the content view.
  HVPoint p = insideInner();
  EXPECT_EQ(HVDeliverFileDrop(window_.get(), p, {"/tmp/a.c", "/tmp/b c.h"}), target_.get());
  EXPECT_EQ(target_->paths, (std::vector<std::string>{"/tmp/a.c", "/tmp/b c.h"}));
  EXPECT_EQ(target_->location, p);
  EXPECT_EQ(target_->concluded, 1);
}

TEST_F(FileDrop, NoTakerOrARefusalDeliversNothing) {
  HVPoint p = insideInner();
  EXPECT_EQ(HVDeliverFileDrop(window_.get(), p, {"/tmp/a.c"}), nullptr);
  EXPECT_EQ(target_->entered, 0);

  target_->registerForDraggedTypes({HVStringPboardType});
  EXPECT_EQ(HVDeliverFileDrop(window_.get(), p, {"/tmp/a.c"}), nullptr);

  target_->registerForDraggedTypes({HVFilenamesPboardType});
  target_->accept = false;
  EXPECT_EQ(HVDeliverFileDrop(window_.get(), p, {"/tmp/a.c"}), nullptr);
  // A refusal on entry is paired with one exit and performDragOperation never records a path. The
  // count of one also shows that the two earlier deliveries sent no exit.
  EXPECT_EQ(target_->exited, 1);
  EXPECT_TRUE(target_->paths.empty());
  // Outside the target.
  target_->accept = true;
  // The target spans 10 to 110 on both axes of the content view. It accepts again by now, so only
  // the position can turn this drop away.
  EXPECT_EQ(HVDeliverFileDrop(window_.get(), {250, 150}, {"/tmp/a.c"}), nullptr);
  EXPECT_EQ(HVDeliverFileDrop(nullptr, p, {"/tmp/a.c"}), nullptr);
}
