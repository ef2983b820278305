/*
 * Checks scrollers and scroll views by exact numbers: where the parts of a scroller lie, how a
 * scroll view divides its frame, and how clip view and scroller keep in step. Movement comes from
 * calls on the scroll view, from changes to the document's size and from mouse events on the
 * scroller; the results are read from the clip view's bounds and the scroller's value. TallView is
 * the document throughout, and its flag decides which end of it is the top.
 */
#include <gtest/gtest.h>

#include "ControlsTestSupport.h"
#include "panelor/controls/HVScrollView.h"

namespace {
// A plain document whose orientation a test can choose. Set the flag before setDocumentView, which
// picks the starting position.
class TallView : public HVView {
  HV_CLASS(TallView, HVView)
 public:
  bool flippedFlag = true;
  bool isFlipped() const override { return flippedFlag; }
};
}  // namespace

HV_CLASS_DEFINE(TallView)

class ScrollTest : public ControlsTest {};

TEST_F(ScrollTest, ScrollerPartsFollowValueAndProportion) {
  // Vertical, 18 wide, 200 tall: arrows 16 each at the bottom, slot 1..167.
  auto s = HVMake<HVScroller>(HVMakeRect(0, 0, 18, 200));
  s->setDoubleValueKnobProportion(0, 0.25);
  // The slot is 166 long. The knob takes its proportion of that, rounded down: 0.25 gives 41,
  // which leaves 125 to travel, so value 1 puts it at 1 + 125 = 126. At 0.01 the knob would be
  // 1.66 long and is raised to 12; it then travels 154 and sits at 1 + 77 = 78 for value 0.5.
  struct Case {
    double value, proportion;
    HVRect knob;
  } cases[] = {
      {0, 0.25, HVMakeRect(1, 1, 16, 41)},
      {1, 0.25, HVMakeRect(1, 126, 16, 41)},
      {0.5, 0.5, HVMakeRect(1, 42, 16, 83)},
      {0.5, 0.01, HVMakeRect(1, 78, 16, 12)},  // never below the smallest knob
      {2, 0.25, HVMakeRect(1, 126, 16, 41)},   // values are clamped
      {0.5, 1, HVRect{}},                      // everything shown: no knob
  };
  for (const auto& c : cases) {
    s->setDoubleValueKnobProportion(c.value, c.proportion);
    EXPECT_EQ(s->rectForPart(HVScrollerPart::Knob), c.knob) << c.value << " " << c.proportion;
  }
  s->setDoubleValueKnobProportion(0.5, 0.25);
  EXPECT_EQ(s->rectForPart(HVScrollerPart::DecrementLine), HVMakeRect(1, 167, 16, 16));
  EXPECT_EQ(s->rectForPart(HVScrollerPart::IncrementLine), HVMakeRect(1, 183, 16, 16));
  // The knob now covers about y 63 to 104, so 5 lies before it, 90 on it and 150 after it; the
  // arrows start at 167 and 183. The last point, x 30, misses the 18 wide scroller.
  EXPECT_EQ(s->testPart({9, 5}), HVScrollerPart::DecrementPage);
  EXPECT_EQ(s->testPart({9, 90}), HVScrollerPart::Knob);
  EXPECT_EQ(s->testPart({9, 150}), HVScrollerPart::IncrementPage);
  EXPECT_EQ(s->testPart({9, 170}), HVScrollerPart::DecrementLine);
  EXPECT_EQ(s->testPart({9, 190}), HVScrollerPart::IncrementLine);
  EXPECT_EQ(s->testPart({30, 90}), HVScrollerPart::NoPart);
  // Knob position back to value.
  EXPECT_DOUBLE_EQ(s->valueForKnobPosition(1), 0);
  EXPECT_DOUBLE_EQ(s->valueForKnobPosition(126), 1);
  // Uses the current knob length of 41: (63.5 - 1) / 125 = 0.5. Another proportion would give
  // other values for the same positions.
  EXPECT_DOUBLE_EQ(s->valueForKnobPosition(63.5), 0.5);
  // Too short for a knob: arrows only; shorter still: nothing.
  s->setFrame(HVMakeRect(0, 0, 18, 40));
  EXPECT_EQ(s->usableParts(), HVUsableScrollerParts::OnlyArrows);
  // At a height of 40 the arrows take 32 and the edges 2, which leaves 6, less than the smallest
  // knob. The first arrow then begins at 7 and covers y 10.
  EXPECT_EQ(s->testPart({9, 10}), HVScrollerPart::DecrementLine);
  s->setFrame(HVMakeRect(0, 0, 18, 20));
  EXPECT_EQ(s->usableParts(), HVUsableScrollerParts::None);
  // Horizontal: arrows at the right.
  auto h = HVMake<HVScroller>(HVMakeRect(0, 0, 200, 18));
  h->setDoubleValueKnobProportion(0, 0.5);
  // The vertical numbers turned on their side: half of the 166 long slot is 83.
  EXPECT_EQ(h->rectForPart(HVScrollerPart::Knob), HVMakeRect(1, 1, 83, 16));
  EXPECT_EQ(h->rectForPart(HVScrollerPart::IncrementLine), HVMakeRect(183, 1, 16, 16));
}

TEST_F(ScrollTest, ScrollViewTilesAndScrollersFollowTheClipView) {
  auto sv = HVMake<HVScrollView>(HVMakeRect(10, 10, 219, 150));
  sv->setHasVerticalScroller(true);
  sv->setBorderType(HVBorderType::NoBorder);
  auto doc = HVMake<TallView>();
  doc->setFrame(HVMakeRect(0, 0, 200, 1000));
  sv->setDocumentView(doc);
  window->contentView()->addSubview(sv);
  // The scroller takes 18 of the width and one more separates it from the content: 219 - 19 = 200.
  // The scroller stands at the left, at x 0.
  EXPECT_EQ(sv->contentSize(), (HVSize{200, 150}));
  EXPECT_EQ(sv->verticalScroller()->frame(), HVMakeRect(0, 0, 18, 150));
  EXPECT_DOUBLE_EQ(sv->verticalScroller()->knobProportion(), 0.15);
  EXPECT_DOUBLE_EQ(sv->verticalScroller()->doubleValue(), 0);
  sv->setLineScroll(10);
  sv->scrollLines(3);
  EXPECT_EQ(sv->contentView()->bounds().origin, HVMakePoint(0, 30));
  sv->setPageScroll(10);
  sv->scrollPages(1);
  // The page scroll is the part that stays in view: a page moves 150 - 10 = 140, from 30 to 170.
  EXPECT_EQ(sv->contentView()->bounds().origin, HVMakePoint(0, 170));
  sv->scrollClipViewToPoint(sv->contentView(), {0, 5000});
  // Clamped to the last full view, 1000 - 150 = 850.
  EXPECT_EQ(sv->contentView()->bounds().origin, HVMakePoint(0, 850));
  EXPECT_DOUBLE_EQ(sv->verticalScroller()->doubleValue(), 1);
  // The document grows: the knob shrinks and the place is kept.
  doc->setFrameSize({200, 1700});
  EXPECT_DOUBLE_EQ(sv->verticalScroller()->knobProportion(), 150.0 / 1700);
  EXPECT_EQ(sv->contentView()->bounds().origin, HVMakePoint(0, 850));
  // The document shrinks below the view: back to the top, no knob.
  doc->setFrameSize({200, 100});
  EXPECT_EQ(sv->contentView()->bounds().origin, HVMakePoint(0, 0));
  EXPECT_EQ(sv->verticalScroller()->rectForPart(HVScrollerPart::Knob), HVRect{});
}

TEST_F(ScrollTest, ScrollerClicksScrollByLinePageAndKnob) {
  auto sv = HVMake<HVScrollView>(HVMakeRect(0, 0, 219, 200));
  sv->setHasVerticalScroller(true);
  auto doc = HVMake<TallView>();
  doc->setFrame(HVMakeRect(0, 0, 200, 1000));
  sv->setDocumentView(doc);
  window->contentView()->addSubview(sv);
  sv->setLineScroll(12);
  sv->setPageScroll(20);
  HVScroller* s = sv->verticalScroller();
  // The centre of a part in window coordinates, worked out anew at each call because the knob and
  // the page areas move as the view scrolls.
  auto at = [&](HVScrollerPart part) {
    HVRect r = s->rectForPart(part);
    return s->convertPointToView({HVMidX(r), HVMidY(r)}, nullptr);
  };
  click(at(HVScrollerPart::IncrementLine));
  EXPECT_EQ(sv->contentView()->bounds().origin.y, 12);
  click(at(HVScrollerPart::IncrementPage));
  // A page is the 200 high view less the 20 kept in sight, on top of the 12 from the line click.
  EXPECT_EQ(sv->contentView()->bounds().origin.y, 12 + 180);
  click(at(HVScrollerPart::DecrementLine));
  EXPECT_EQ(sv->contentView()->bounds().origin.y, 180);
  // Dragging the knob to the end of the slot shows the end of the document.
  HVPoint k = at(HVScrollerPart::Knob);
  // Window y grows upwards, so going down the document means a smaller y. A distance of 400
  // overshoots the 200 high scroller and tests the clamp at 1000 - 200 = 800.
  drag(k, {k.x, k.y - 400});
  EXPECT_EQ(sv->contentView()->bounds().origin.y, 800);
  EXPECT_DOUBLE_EQ(s->doubleValue(), 1);
}

TEST_F(ScrollTest, UnflippedDocumentsStartAtTheirTop) {
  auto sv = HVMake<HVScrollView>(HVMakeRect(0, 0, 219, 200));
  sv->setHasVerticalScroller(true);
  auto doc = HVMake<TallView>();
  doc->flippedFlag = false;
  doc->setFrame(HVMakeRect(0, 0, 200, 1000));
  sv->setDocumentView(doc);
  // In an unflipped document y grows upwards, so its top is shown at the largest origin, 1000 -
  // 200 = 800, and the scroller's value counts from there.
  EXPECT_EQ(sv->contentView()->bounds().origin, HVMakePoint(0, 800));
  EXPECT_DOUBLE_EQ(sv->verticalScroller()->doubleValue(), 0);
  sv->setLineScroll(10);
  sv->scrollLines(2);  // further down the page: lower y
  EXPECT_EQ(sv->contentView()->bounds().origin, HVMakePoint(0, 780));
  // 20 of the 800 that can be scrolled.
  EXPECT_DOUBLE_EQ(sv->verticalScroller()->doubleValue(), 0.025);
  // The rectangle is at the very bottom of the document, so the view has to go all the way to
  // origin 0.
  EXPECT_TRUE(sv->contentView()->scrollRectToVisible(HVMakeRect(0, 0, 10, 10)));
  EXPECT_EQ(sv->contentView()->bounds().origin, HVMakePoint(0, 0));
}
