/*
 * Checks pop-up buttons, sliders, boxes, image views and colour wells, with one or more tests to a
 * kind. Some tests set values and read back geometry or selection directly. Others put the control
 * in the window, inject mouse events there and count what reaches the target: the recorder from
 * the base fixture, or Validator for menu items that can be enabled and disabled. A control must
 * have its target and action set and be in the content view before the events are sent.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "ControlsTestSupport.h"
#include "panelor/controls/HVBox.h"
#include "panelor/controls/HVColorWell.h"
#include "panelor/controls/HVImageView.h"
#include "panelor/controls/HVPopUpButton.h"
#include "panelor/controls/HVSlider.h"

namespace {
// Target for menu items that also decides whether they are enabled: an item titled "Stop" is
// refused, others pass. stop: does nothing but has to exist, so that the item is disabled by the
// answer and not for want of a method.
class Validator : public HVObject {
  HV_CLASS(Validator, HVObject)
 public:
  int runs = 0;
  void run(HVObject*) { ++runs; }
  void stop(HVObject*) {}
  bool validateMenuItem(HVMenuItem* item) { return item->title() != "Stop"; }
};
}  // namespace

// validateMenuItem: is listed beside the actions so that it can be found by its selector too.
HV_CLASS_DEFINE(Validator, {"run:", HVMethodOf(&Validator::run)}, {"stop:", HVMethodOf(&Validator::stop)},
                {"validateMenuItem:", HVMethodOf(&Validator::validateMenuItem)})

class SmallControlsTest : public ControlsTest {};

TEST_F(SmallControlsTest, PopUpItemsTagsAndSelection) {
  auto p = HVMake<HVPopUpButton>(HVMakeRect(20, 200, 120, 22));
  p->addItemsWithTitles({"Red", "Green", "Blue"});
  EXPECT_EQ(p->indexOfSelectedItem(), 0);
  p->itemAtIndex(2)->setTag(42);
  EXPECT_TRUE(p->selectItemWithTag(42));
  EXPECT_EQ(p->titleOfSelectedItem(), "Blue");
  p->insertItemWithTitle("Black", 0);
  // The selection stays with the item, not the index: inserting "Black" in front moves "Blue" from
  // 2 to 3.
  EXPECT_EQ(p->indexOfSelectedItem(), 3);
  p->addItemWithTitle("Red");  // titles are unique: it moves to the end
  EXPECT_EQ(p->itemTitles(), (std::vector<std::string>{"Black", "Green", "Blue", "Red"}));
  EXPECT_EQ(p->titleOfSelectedItem(), "Blue");
  p->removeItemWithTitle("Blue");
  // With the selected "Blue" gone the list is Black, Green, Red, and index 2 now means "Red".
  EXPECT_EQ(p->indexOfSelectedItem(), 2);
  EXPECT_FALSE(p->selectItemWithTitle("Mauve"));
  p->removeAllItems();
  EXPECT_EQ(p->indexOfSelectedItem(), -1);
  EXPECT_EQ(p->title(), "");
}

TEST_F(SmallControlsTest, ChoosingFromThePopUpListSelectsAndSendsTheAction) {
  auto p = HVMake<HVPopUpButton>(HVMakeRect(20, 200, 120, 22));
  p->addItemsWithTitles({"One", "Two", "Three"});
  p->itemAtIndex(2)->setEnabled(false);
  // Turned off so that the state set by hand on "Three" stands and is not worked out again from
  // targets and actions.
  p->setAutoenablesItems(false);
  p->setTarget(recorder.get());
  p->setAction("clicked:");
  window->contentView()->addSubview(p);
  HVRect list = p->listFrame();
  // Chooses a row as a user would, by pressing on the button, dragging to the row and letting go.
  // Rows count down from the top of the list, while screen y grows upwards, hence the subtraction;
  // half a row more lands in its middle. The list's frame is captured by reference, so it must be
  // fetched again after a choice has moved the list.
  auto release = [&](int row) {
    HVPoint screen{list.origin.x + 10, HVMaxY(list) - 1 - (row + 0.5) * HVPopUpButton::itemHeight()};
    HVPoint inWindow = window->convertScreenToBase(screen);
    // All three events are queued before run(), so the drag and the release are already waiting
    // when the press opens the list.
    server_->injectMouse(window->windowNumber(), HVEventType::LeftMouseDown, centre(p.get()));
    server_->injectMouse(window->windowNumber(), HVEventType::LeftMouseDragged, inWindow);
    server_->injectMouse(window->windowNumber(), HVEventType::LeftMouseUp, inWindow);
    app_->run();
  };
  release(1);
  EXPECT_EQ(p->titleOfSelectedItem(), "Two");
  EXPECT_EQ(recorder->senders.size(), 1u);
  EXPECT_FALSE(p->listWindow());
  list = p->listFrame();  // the list now opens with "Two" over the button
  release(2);             // disabled: nothing changes
  EXPECT_EQ(p->titleOfSelectedItem(), "Two");
  EXPECT_EQ(recorder->senders.size(), 1u);
}

TEST_F(SmallControlsTest, PullDownKeepsItsTitleAndItemsAreValidated) {
  auto p = HVMake<HVPopUpButton>(HVMakeRect(20, 200, 120, 22), true);
  auto v = HVMake<Validator>();
  p->addItemsWithTitles({"Build", "Run", "Stop"});
  p->itemAtIndex(1)->setAction("run:");
  p->itemAtIndex(1)->setTarget(v.get());
  p->itemAtIndex(2)->setAction("stop:");
  p->itemAtIndex(2)->setTarget(v.get());
  window->contentView()->addSubview(p);
  // Asks the target about the items without opening the list, which is why the enabled states can
  // be read straight after.
  p->synchronizeItems();
  EXPECT_TRUE(p->itemAtIndex(1)->isEnabled());
  EXPECT_FALSE(p->itemAtIndex(2)->isEnabled());
  HVRect list = p->listFrame();
  EXPECT_EQ(list.size.height, 2 * HVPopUpButton::itemHeight() + 2);  // the title item is not listed
  // Ten below the top edge falls in the first listed row. As the title item is left out, that is
  // "Run", item 1.
  HVPoint first = window->convertScreenToBase({list.origin.x + 10, HVMaxY(list) - 10});
  server_->injectMouse(window->windowNumber(), HVEventType::LeftMouseDown, centre(p.get()));
  server_->injectMouse(window->windowNumber(), HVEventType::LeftMouseUp, first);
  app_->run();
  EXPECT_EQ(v->runs, 1);
  EXPECT_EQ(p->title(), "Build");
}

TEST_F(SmallControlsTest, SliderValuesFromPositionsAndTicks) {
  auto s = HVMake<HVSlider>(HVMakeRect(20, 20, 212, 20));
  s->setMinValue(10);
  s->setMaxValue(110);
  s->setTarget(recorder.get());
  s->setAction("clicked:");
  window->contentView()->addSubview(s);
  // The knob's centre runs from 6 to 206.
  struct Case {
    // 200 points of travel stand for a range of 100, so the value is 10 + (position - 6) / 2:
    // position 106 gives 60. Positions beyond either end are clamped.
    double position, value;
  } cases[] = {{6, 10}, {206, 110}, {106, 60}, {-50, 10}, {500, 110}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(s->valueForPosition(c.position), c.value) << c.position;
  s->setDoubleValue(60);
  // Value 60 centres the knob on 106, and with a width of 12 its left edge is at 100.
  EXPECT_EQ(s->knobRect(), HVMakeRect(100, 0, 12, 20));
  s->setDoubleValue(1e9);
  EXPECT_DOUBLE_EQ(s->doubleValue(), 110);
  s->setNumberOfTickMarks(5);
  s->setAllowsTickMarkValuesOnly(true);
  EXPECT_DOUBLE_EQ(s->valueForPosition(90), 60);  // 52: the nearest of 10, 35, 60, 85, 110
  EXPECT_DOUBLE_EQ(s->valueForPosition(80), 35);  // 47
  // Position 160 would be 87, and the nearest tick is 85.
  drag(s->convertPointToView({6, 10}, nullptr), s->convertPointToView({160, 10}, nullptr));
  EXPECT_DOUBLE_EQ(s->doubleValue(), 85);
  // Continuous: the press moves the knob to 10 and the drag to 85, one
  // action each; the release where the drag ended moves nothing.
  EXPECT_EQ(recorder->senders, (std::vector<HVObject*>{s.get(), s.get()}));
}

TEST_F(SmallControlsTest, BoxContentFollowsTitleAndBorder) {
  auto box = HVMake<HVBox>(HVMakeRect(10, 10, 200, 100));
  box->setBorderType(HVBorderType::Line);
  box->setTitlePosition(HVTitlePosition::NoTitle);
  // Border and margins take 6 from each side: 200 - 12 = 188 and 100 - 12 = 88.
  EXPECT_EQ(box->contentView()->frame(), HVMakeRect(6, 6, 188, 88));
  box->setTitlePosition(HVTitlePosition::AboveTop);
  double th = std::ceil(box->titleFont()->lineHeight());
  // The title takes its rounded-up line height from the top, so the content loses height but keeps
  // its origin.
  EXPECT_EQ(box->contentView()->frame(), HVMakeRect(6, 6, 188, 88 - th));
  auto inner = HVView::create(HVMakeRect(30, 40, 50, 20));
  box->contentView()->addSubview(inner);
  box->sizeToFit();
  // Fitting moves the inner view from (30, 40) to the content's origin and shrinks the content to
  // 50 by 20. The box is then that size plus 12 each way, with the title's height on top.
  EXPECT_EQ(inner->frame().origin, HVMakePoint(0, 0));
  EXPECT_EQ(box->contentView()->frame().size, (HVSize{50, 20}));
  EXPECT_EQ(box->frame().size, (HVSize{62, 32 + th}));
}

TEST_F(SmallControlsTest, ImageViewScalesProportionallyDown) {
  auto iv = HVMake<HVImageView>(HVMakeRect(0, 0, 100, 50));
  auto img = HVMake<HVImage>(HVSize{200, 50});
  iv->setImage(img);
  // The width decides the scale, 100 / 200 = 0.5, so the image becomes 100 by 25. Centring gives
  // (50 - 25) / 2 = 12.5, which is rounded down to 12.
  EXPECT_EQ(iv->imageRect(), HVMakeRect(0, 12, 100, 25));
  iv->setImageScaling(HVImageScaling::None);
  iv->setImageAlignment(HVImageAlignment::Left);
  // Unscaled, the image keeps its 200 by 50 and runs past the right edge of the 100 wide view.
  EXPECT_EQ(iv->imageRect(), HVMakeRect(0, 0, 200, 50));
  iv->setImageScaling(HVImageScaling::AxesIndependently);
  EXPECT_EQ(iv->imageRect(), HVMakeRect(0, 0, 100, 50));
}

TEST_F(SmallControlsTest, ColorWellsActivateExclusively) {
  auto a = HVMake<HVColorWell>(HVMakeRect(10, 10, 40, 30));
  auto b = HVMake<HVColorWell>(HVMakeRect(60, 10, 40, 30));
  a->setTarget(recorder.get());
  a->setAction("clicked:");
  window->contentView()->addSubview(a);
  window->contentView()->addSubview(b);
  // Activated first, so that the click on the other well has something to switch off.
  b->activate(true);
  click(centre(a.get()));
  EXPECT_TRUE(a->isActive());
  EXPECT_FALSE(b->isActive());
  EXPECT_EQ(recorder->senders.size(), 1u);
  a->setColorText("1.000 0.500 0.000");
  EXPECT_EQ(a->colorText(), "1.000 0.500 0.000");
  b->takeColorFrom(a.get());
  EXPECT_EQ(b->color(), a->color());
  // A click on a well that is already active switches it off again.
  click(centre(a.get()));
  EXPECT_FALSE(a->isActive());
}
