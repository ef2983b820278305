#include <gtest/gtest.h>

#include "core/NewSplitView.h"
#include "panelor/HVWindow.h"
#include "panelor/tests/PanelorTestSupport.h"

namespace {
class PaneRules : public HVObject, public NewSplitViewDelegate {
  HV_CLASS(PaneRules, HVObject)
 public:
  HVView* fixedPane = nullptr;
  HVView* snapPane = nullptr;
  double snap = 0;
  std::optional<bool> splitViewShouldResizeSubview(NewSplitView*, HVView* pane) override {
    if (!fixedPane) return std::nullopt;
    return pane != fixedPane;
  }
  std::optional<double> splitViewGetSnapSizeOfSubview(NewSplitView*, HVView* pane) override {
    if (pane == snapPane) return snap;
    return std::nullopt;
  }
};
}  // namespace

HV_CLASS_DEFINE(PaneRules)

class NewSplitViewTest : public PanelorTest {
 protected:
  // Two panes, 100 and 300 high, in a 408-point split view.
  void make() {
    sv = HVMake<NewSplitView>(HVMakeRect(0, 0, 100, 408));
    a = HVView::create(HVMakeRect(0, 0, 100, 100));
    b = HVView::create(HVMakeRect(0, 108, 100, 300));
    sv->addSubview(a);
    sv->addSubview(b);
    sv->setDelegate(rules.get());
    sv->adjustSubviews();
  }
  double height(HVView* pane) { return pane->superview()->frame().size.height; }
  HVRef<PaneRules> rules = HVMake<PaneRules>();
  HVRef<NewSplitView> sv;
  HVRef<HVView> a, b;
};

TEST_F(NewSplitViewTest, ResizingSharesTheLengthAmongResizablePanes) {
  struct Case {
    bool firstFixed;
    double newHeight, first, second;
  } cases[] = {
      {false, 808, 200, 600},
      {true, 808, 100, 700},
      {true, 50, 50, 0},  // shorter than the fixed pane and divider: it shrinks, the other gets 0
  };
  for (const auto& c : cases) {
    make();
    ASSERT_EQ(sv->numSubviews(), 3);
    EXPECT_TRUE(dynamic_cast<StubView*>(sv->subviews()[0].get()));
    EXPECT_TRUE(sv->dividerAt(1));
    EXPECT_EQ(sv->docViewAt(1), b.get());
    EXPECT_EQ(height(a.get()), 100);
    rules->fixedPane = c.firstFixed ? a.get() : nullptr;
    sv->setFrameSize({100, c.newHeight});
    EXPECT_EQ(height(a.get()), c.first) << c.newHeight;
    EXPECT_EQ(height(b.get()), c.second) << c.newHeight;
    EXPECT_EQ(b->superview()->frame().origin.y, c.first + 8);
  }
}

TEST_F(NewSplitViewTest, SnapLimitsAndDrags) {
  make();
  double min, max, minSnap, maxSnap;
  sv->getDimBounds(0, &min, &max, &minSnap, &maxSnap);
  EXPECT_EQ(min, 0);
  EXPECT_EQ(max, 400);
  EXPECT_EQ(minSnap, min);
  EXPECT_EQ(maxSnap, max);
  rules->snapPane = a.get();
  rules->snap = 30;
  sv->getDimBounds(0, &min, &max, &minSnap, &maxSnap);
  EXPECT_EQ(minSnap, 30);
  auto w = HVWindow::create(HVMakeRect(0, 0, 100, 408), HVTitledWindowMask);
  w->contentView()->addSubview(sv);
  w->makeKeyAndOrderFront();
  auto inWindow = [&](double y) { return sv->convertPointToView({50, y}, nullptr); };
  // Not live: released where it started, no frame changes.
  HVRect before = a->superview()->frame();
  server_->injectMouse(w->windowNumber(), HVEventType::LeftMouseDown, inWindow(104));
  server_->injectMouse(w->windowNumber(), HVEventType::LeftMouseDragged, inWindow(200));
  server_->injectMouse(w->windowNumber(), HVEventType::LeftMouseUp, inWindow(104));
  app_->run();
  EXPECT_EQ(a->superview()->frame(), before);
  EXPECT_FALSE(sv->dragBar());
  // Into the snap zone: the divider lands on min and the pane is hidden.
  server_->injectMouse(w->windowNumber(), HVEventType::LeftMouseDown, inWindow(104));
  server_->injectMouse(w->windowNumber(), HVEventType::LeftMouseUp, inWindow(20));
  app_->run();
  HVView* stub = sv->subviews()[0].get();
  EXPECT_EQ(stub->frame().size.height, 0);
  EXPECT_FALSE(a->superview());  // snapped shut: kept by its stub
  EXPECT_EQ(sv->stubViewFor(a.get()), stub);
  EXPECT_EQ(sv->docViewAt(0), a.get());
  // Opened again past the snap size: the pane comes back.
  sv->resizeViewsAt(0, 120);
  EXPECT_EQ(a->superview(), stub);
  EXPECT_EQ(height(a.get()), 120);
  w->close();
}

TEST_F(NewSplitViewTest, RemovingThePaneAfterTheFirstLeavesOneStub) {
  make();
  b->removeFromSuperview();
  EXPECT_EQ(sv->numSubviews(), 1);
  EXPECT_EQ(sv->numDividers(), 0);
  EXPECT_EQ(sv->docViewAt(0), a.get());
  EXPECT_EQ(sv->stubViewFor(a.get()), sv->subviews()[0].get());
}
