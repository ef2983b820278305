/*
 * Checks how HVSplitView shares its length among panes when it is resized, when a divider is moved
 * and when a delegate steps in. View sizes are picked so that the panes come out round once the
 * 8-point dividers are taken off. KeepFirst takes over the layout, asks for an impossible divider
 * range and counts resize notices, which shows whose answer the split view used.
 */
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "panelor/controls/HVSplitView.h"

namespace {
class KeepFirst : public HVObject, public HVSplitViewDelegate {
  HV_CLASS(KeepFirst, HVObject)
 public:
  int resizes = 0;
  // Returning true tells the split view that the panes are already placed, so its own proportional
  // sharing must not follow.
  bool splitViewResizeSubviewsWithOldSize(HVSplitView* sv, const HVSize&) override {
    // The first pane keeps its height, the second takes the rest.
    auto& p = sv->subviews();
    double h = p[0]->frame().size.height;
    p[1]->setFrame(HVMakeRect(0, h + sv->dividerThickness(), sv->bounds().size.width,
                              sv->bounds().size.height - h - sv->dividerThickness()));
    return true;
  }
  // The range arrives filled in and is changed in place: 0 to 200 becomes 50 to -4800, a maximum
  // below the minimum.
  void splitViewConstrainMinMax(HVSplitView*, double* min, double* max, int) override {
    *min += 50;
    *max -= 5000;  // beyond the pane: ignored back to the real range
  }
  void splitViewDidResizeSubviews(HVSplitView*) override { ++resizes; }
};
}  // namespace

HV_CLASS_DEFINE(KeepFirst)

class SplitViewTest : public ControlsTest {};

TEST_F(SplitViewTest, ResizeSharesLengthInProportionOrAsTheDelegateSays) {
  // The divider leaves 400 points for the panes at first and 800 after the resize. In proportion,
  // 100 and 300 double to 200 and 600; with the delegate the first stays at 100 and the second
  // gets 700.
  struct Case {
    bool delegate;
    double first, second;
  } cases[] = {{false, 200, 600}, {true, 100, 700}};
  for (const auto& c : cases) {
    auto sv = HVMake<HVSplitView>(HVMakeRect(0, 0, 100, 408));
    auto a = HVView::create(HVMakeRect(0, 0, 100, 100));
    auto b = HVView::create(HVMakeRect(0, 108, 100, 300));
    sv->addSubview(a);
    sv->addSubview(b);
    auto keep = HVMake<KeepFirst>();
    if (c.delegate) sv->setDelegate(keep.get());
    sv->adjustSubviews();
    EXPECT_EQ(a->frame(), HVMakeRect(0, 0, 100, 100));
    EXPECT_EQ(b->frame(), HVMakeRect(0, 108, 100, 300));
    sv->setFrameSize({100, 808});
    EXPECT_EQ(a->frame().size.height, c.first);
    EXPECT_EQ(b->frame().size.height, c.second);
    EXPECT_EQ(b->frame().origin.y, c.first + 8);
  }
}

TEST_F(SplitViewTest, SideBySidePanesAndThreeWayShares) {
  auto sv = HVMake<HVSplitView>(HVMakeRect(0, 0, 316, 50));
  sv->setVertical(true);
  // Two dividers of 8 points leave 300 of the 316, so 100 for each pane.
  for (int i = 0; i < 3; ++i) sv->addSubview(HVView::create(HVMakeRect(0, 0, 0, 50)));
  sv->adjustSubviews();
  // No sizes yet: equal shares; the last takes the rounding.
  auto& p = sv->subviews();
  EXPECT_EQ(p[0]->frame(), HVMakeRect(0, 0, 100, 50));
  EXPECT_EQ(p[1]->frame(), HVMakeRect(108, 0, 100, 50));
  EXPECT_EQ(p[2]->frame(), HVMakeRect(216, 0, 100, 50));
  EXPECT_EQ(sv->dividerRect(0), HVMakeRect(100, 0, 8, 50));
  EXPECT_EQ(sv->dividerRect(2), HVRect{});
  // Too narrow for the dividers: panes get nothing, never a negative width.
  sv->setFrameSize({10, 50});
  for (const auto& v : p) EXPECT_GE(v->frame().size.width, 0);
}

TEST_F(SplitViewTest, DraggingADividerMovesItWithinTheConstrainedRange) {
  auto sv = HVMake<HVSplitView>(HVMakeRect(0, 0, 100, 208));
  auto a = HVView::create(HVMakeRect(0, 0, 100, 100));
  auto b = HVView::create(HVMakeRect(0, 108, 100, 100));
  sv->addSubview(a);
  sv->addSubview(b);
  window->contentView()->addSubview(sv);
  // The divider covers y 100 to 108, so 104 grabs its middle. Moving it 50 points makes the first
  // pane 150 high; the second starts at 158 and keeps 50 of the 208.
  HVPoint grab = sv->convertPointToView({50, 104}, nullptr);
  HVPoint to = sv->convertPointToView({50, 154}, nullptr);
  drag(grab, to);
  EXPECT_EQ(a->frame().size.height, 150);
  EXPECT_EQ(b->frame(), HVMakeRect(0, 158, 100, 50));
  // Past the end: the second pane is closed, not inverted.
  sv->setPositionOfDivider(1000, 0);
  EXPECT_EQ(a->frame().size.height, 200);
  EXPECT_EQ(b->frame().size.height, 0);
  auto keep = HVMake<KeepFirst>();
  sv->setDelegate(keep.get());
  double lo, hi;
  sv->dividerRange(0, &lo, &hi);
  EXPECT_EQ(lo, 0);  // the delegate's max fell below its min: both restored
  EXPECT_EQ(hi, 200);
  sv->setPositionOfDivider(10, 0);
  EXPECT_EQ(a->frame().size.height, 10);
  // The delegate was set after the earlier moves, so only this last one is counted.
  EXPECT_EQ(keep->resizes, 1);
}
