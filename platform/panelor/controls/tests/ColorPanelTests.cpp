#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstdlib>

#include "ControlsTestSupport.h"
#include "panelor/controls/HVColorPanel.h"
#include "panelor/controls/HVColorWell.h"
#include "testsupport/HVTestScreenshot.h"

namespace {

// A first responder that takes the panel's colour when no well is active.
class ColorTaker : public HVView {
  HV_CLASS(ColorTaker, HVView)
 public:
  using HVView::HVView;
  bool acceptsFirstResponder() const override { return true; }
  std::vector<HVObject*> senders;
  void changeColor(HVObject* sender) { senders.push_back(sender); }
};

class ColorPanelTest : public ControlsTest {
 protected:
  HVRef<HVColorWell> addWell(double x, const HVColor& c) {
    auto w = HVMake<HVColorWell>(HVMakeRect(x, 20, 40, 30));
    w->setColor(c);
    w->setTarget(recorder.get());
    w->setAction("clicked:");
    window->contentView()->addSubview(w);
    return w;
  }
  // The user types a component into the panel's field and presses Return.
  static void enter(HVColorPanel* p, int component, const std::string& text) {
    p->field(component)->setStringValue(text);
    p->field(component)->sendAction(p->field(component)->action(), p->field(component)->target());
  }
  // A drag of the slider's knob from its start to its end through the window server.
  void dragSlider(HVColorPanel* p, int component) {
    HVSlider* s = p->slider(component);
    HVRect b = s->bounds();
    HVPoint from = s->convertPointToView({HVMinX(b) + 1, HVMidY(b)}, nullptr);
    HVPoint mid = s->convertPointToView({HVMidX(b), HVMidY(b)}, nullptr);
    HVPoint to = s->convertPointToView({HVMaxX(b) - 1, HVMidY(b)}, nullptr);
    int n = p->windowNumber();
    server_->injectMouse(n, HVEventType::LeftMouseDown, from);
    server_->injectMouse(n, HVEventType::LeftMouseDragged, mid);
    server_->injectMouse(n, HVEventType::LeftMouseDragged, to);
    server_->injectMouse(n, HVEventType::LeftMouseUp, to);
    app_->run();
  }
};

}  // namespace

HV_CLASS_DEFINE(ColorTaker, {"changeColor:", HVMethodOf(&ColorTaker::changeColor)})

TEST_F(ColorPanelTest, TheActiveWellAndThePanelFollowEachOther) {
  auto first = addWell(20, HVColor::redColor());
  auto second = addWell(80, HVColor::blueColor());

  click(centre(first.get()));
  ASSERT_TRUE(first->isActive());
  ASSERT_TRUE(HVColorPanel::sharedColorPanelExists());
  HVColorPanel* panel = HVColorPanel::sharedColorPanel();
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(panel->isFloatingPanel());
  EXPECT_TRUE(panel->hidesOnDeactivate());
  EXPECT_EQ(panel->color(), HVColor::redColor());
  EXPECT_EQ(panel->field(0)->stringValue(), "255");
  EXPECT_EQ(panel->field(2)->stringValue(), "0");
  recorder->senders.clear();

  enter(panel, 1, "51");  // green 0.2
  EXPECT_NEAR(first->color().greenComponent(), 0.2, 1e-9);
  EXPECT_NEAR(first->color().redComponent(), 1, 1e-9);
  EXPECT_EQ(recorder->senders, std::vector<HVObject*>{first.get()});

  // A second well takes over: the first is off and hears nothing more.
  click(centre(second.get()));
  EXPECT_TRUE(second->isActive());
  EXPECT_FALSE(first->isActive());
  EXPECT_EQ(panel->color(), HVColor::blueColor());
  recorder->senders.clear();
  enter(panel, 0, "255");
  EXPECT_EQ(second->color(), HVColor::colorWithCalibratedRed(1, 0, 1));
  EXPECT_NEAR(first->color().greenComponent(), 0.2, 1e-9);
  EXPECT_EQ(recorder->senders, std::vector<HVObject*>{second.get()});

  // Clicking the active well turns it off; the panel's changes then go to the responder chain.
  click(centre(second.get()));
  EXPECT_FALSE(second->isActive());
  auto taker = HVMake<ColorTaker>(HVMakeRect(200, 200, 10, 10));
  window->contentView()->addSubview(taker);
  window->makeFirstResponder(taker.get());
  recorder->senders.clear();
  enter(panel, 3, "128");
  EXPECT_NEAR(panel->color().alphaComponent(), 128.0 / 255, 1e-9);
  EXPECT_TRUE(recorder->senders.empty());
  EXPECT_EQ(taker->senders, std::vector<HVObject*>{panel});
  // The panel's own target and action come before the chain.
  panel->setTarget(recorder.get());
  panel->setAction("doubleClicked:");
  recorder->actions.clear();
  enter(panel, 3, "255");
  EXPECT_EQ(recorder->actions, std::vector<std::string>{"doubleClicked:"});
  EXPECT_EQ(taker->senders.size(), 1u);
  panel->setTarget(nullptr);
  panel->setAction("changeColor:");
}

// A well that is not continuous hears a slider drag once, when it is over;
// a continuous one hears every move.
TEST_F(ColorPanelTest, SliderDragsReachWellsAsTheyAskedFor) {
  for (bool continuous : {false, true}) {
    SCOPED_TRACE(continuous ? "continuous" : "when done");
    auto well = addWell(20, HVColor::blackColor());
    well->setContinuous(continuous);
    click(centre(well.get()));
    HVColorPanel* panel = HVColorPanel::sharedColorPanel();
    recorder->senders.clear();
    dragSlider(panel, 0);
    EXPECT_NEAR(well->color().redComponent(), 1, 0.02);
    EXPECT_EQ(well->color(), panel->color());
    // The press lands on the value the slider has; the two moves change it.
    EXPECT_EQ(recorder->senders.size(), continuous ? 2u : 1u);
    well->removeFromSuperview();
  }
}

TEST_F(ColorPanelTest, FieldsTakeOnlyNumbersFrom0To255) {
  auto well = addWell(20, HVColor::colorWithCalibratedRed(0.2, 0.4, 0.6));
  click(centre(well.get()));
  HVColorPanel* panel = HVColorPanel::sharedColorPanel();
  EXPECT_EQ(panel->field(1)->stringValue(), "102");
  recorder->senders.clear();
  for (const char* bad : {"256", "-1", "abc", "12x", ""}) {
    SCOPED_TRACE(bad);
    int beeps = server_->beepCount();
    enter(panel, 1, bad);
    EXPECT_EQ(server_->beepCount(), beeps + 1);
    EXPECT_EQ(panel->field(1)->stringValue(), "102");
  }
  EXPECT_TRUE(recorder->senders.empty());
  EXPECT_EQ(well->color(), HVColor::colorWithCalibratedRed(0.2, 0.4, 0.6));
  enter(panel, 1, " 0 ");
  EXPECT_EQ(well->color(), HVColor::colorWithCalibratedRed(0.2, 0, 0.6));
  // A program setting the panel's colour tells nobody.
  panel->setColor(HVColor::grayColor());
  EXPECT_EQ(recorder->senders.size(), 1u);
  EXPECT_EQ(panel->field(0)->stringValue(), "128");
}

// The panel as the user sees it, written as colorpanel.png (copied to
// PANELOR_SCREENSHOT_DIR when that names a directory); the swatch shows
// the colour.
TEST_F(ColorPanelTest, Screenshot) {
  HVColorPanel* panel = HVColorPanel::sharedColorPanel();
  panel->setColor(HVColor::colorWithCalibratedRed(0.2, 0.4, 0.8));
  panel->orderFront(nullptr);
  panel->display();
  std::string path = outputPath("colorpanel.png");
  ASSERT_TRUE(HVTestWriteScreenshot(*server_, panel->windowNumber(), path));
  HVTestPicture shot(path);
  ASSERT_TRUE(shot.isValid());
  // The swatch's middle, 174 up from the content's bottom.
  EXPECT_EQ(shot.rgbAtBasePoint(150, 174), 0x3366ccu);
}
