#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/BWInfo.h"
#include "core/EditManager.h"
#include "panelor/HVEvent.h"
#include "panelor/tests/PanelorTestSupport.h"
#include "plinthar/HVBundle.h"
#include "plinthar/HVLog.h"
#include "testsupport/HVTestLog.h"
#include "testsupport/HVTestScreenshot.h"

namespace {
// An opaque view in one colour, to show what the icon lies on.
class GroundView : public HVView {
  HV_CLASS(GroundView, HVView)
 public:
  using HVView::HVView;
  bool isOpaque() const override { return true; }
  void drawRect(const HVRect& rect) override {
    HVGraphicsContext::requireCurrent().setRGBColor(0, 1, 0);
    HVGraphicsContext::requireCurrent().rectFill(rect);
  }
};

HVRef<HVImage> solidImage(double w, double h, double r, double g, double b) {
  auto image = HVMake<HVImage>(HVSize{w, h});
  if (image->lockFocus()) {
    HVGraphicsContext::requireCurrent().setRGBColor(r, g, b);
    HVGraphicsContext::requireCurrent().rectFill({{0, 0}, {w, h}});
    image->unlockFocus();
  }
  return image;
}
}  // namespace

HV_CLASS_DEFINE_NAMED(GroundView, "InfoPanelTestGroundView")

class InfoPanelTest : public PanelorTest {
 protected:
  void SetUp() override {
    PanelorTest::SetUp();
    HVBundle::setMainBundlePath(BW_APP_DIR);
  }
  void TearDown() override {
    HVBundle::setMainBundlePath("");
    PanelorTest::TearDown();
  }

  // A controller of its own with the panel loaded, a plain title image and
  // a few lines of credits, shown.
  HVRef<BWInfoPanel> makeShownPanel() {
    auto c = HVMake<BWInfoPanel>();
    c->_loadGXF();
    EXPECT_NE(c->infoPanel(), nullptr);
    c->setTitleImage(solidImage(256, 48, 0.2, 0.3, 0.5));
    c->setCredits(HVMake<HVAttributedString>(std::u16string(u"one\ntwo\nthree")));
    c->showInfoPanel(nullptr);
    app_->updateWindows();
    return c;
  }

  // Hands the queued events to their windows without letting time pass.
  void deliverEvents() {
    while (HVRef<HVEvent> e = app_->nextEventMatchingMask(HVAnyEventMask, 0, HVDefaultRunLoopMode, true))
      app_->sendEvent(e.get());
  }

  // One step of a running animation, fired by the run loop.
  void tick(BWInfoPanel* c) {
    HVTimer* t = c->animationTimer();
    ASSERT_NE(t, nullptr);
    clock_->set(t->fireDate());
    HVRunLoop::currentRunLoop()->runUntilIdle();
  }

  // A picture of the window, kept where PANELOR_SCREENSHOT_DIR says.
  void screenshot(HVWindow* w, const std::string& name) {
    ASSERT_TRUE(HVTestWriteScreenshot(*server_, w->windowNumber(), outputPath(name)));
  }

  void click(BWInfoPanel* c, int clickCount) {
    HVPoint p = c->appIconView()->convertPointToView({30, 30}, nullptr);
    int n = c->infoPanel()->windowNumber();
    server_->injectMouse(n, HVEventType::LeftMouseDown, p, 0, clickCount);
    server_->injectMouse(n, HVEventType::LeftMouseUp, p, 0, clickCount);
    deliverEvents();
  }
};

TEST_F(InfoPanelTest, InfoMenuActionShowsTheSharedPanel) {
  auto controller = HVMake<EditManager>();
  ASSERT_TRUE(controller->respondsToSelector("info:"));
  controller->perform("info:", HVValue());
  BWInfoPanel* c = BWInfoPanel::sharedInfoPanel();
  EXPECT_EQ(BWInfo::sharedInfo()->infoPanel(), c);
  ASSERT_NE(c->infoPanel(), nullptr);
  EXPECT_TRUE(c->infoPanel()->isVisible());
  EXPECT_TRUE(c->infoPanel()->isKeyWindow());
  EXPECT_EQ(c->projectVersionField()->stringValue(), "Release 4.2 (v300.2)");
  EXPECT_EQ(c->shadowProjectVersionField()->stringValue(), "Release 4.2 (v300.2)");
  // The credits come from the bundle's rich text; the title from its image.
  ASSERT_NE(c->credits(), nullptr);
  EXPECT_NE(c->credits()->string().find(u"The Brimwork team"), std::u16string::npos);
  HVImage* title = c->appTitle()->image().get();
  ASSERT_NE(title, nullptr);
  EXPECT_TRUE(title->isValid());
  EXPECT_EQ(title->size(), (HVSize{256, 48}));
  BWAppIconView* icon = c->appIconView();
  ASSERT_NE(icon, nullptr);
  EXPECT_NE(icon->appImage(), nullptr);
  EXPECT_NE(icon->appShadowImage(), nullptr);
  EXPECT_EQ(icon->target(), c);
  EXPECT_EQ(icon->action(), HVSelector("startInfoAnimation"));
  app_->updateWindows();
  screenshot(c->infoPanel(), "info-panel.png");
  // Half way through the title's rise, for a look at the credits.
  c->startInfoAnimation();
  for (int i = 0; i < 70; ++i) c->_infoAnimation(c->animationTimer());
  screenshot(c->infoPanel(), "info-panel-rolling.png");
  c->startInfoAnimation();
  c->_infoAnimation(c->animationTimer());
  EXPECT_EQ(c->animationTimer(), nullptr);
}

TEST_F(InfoPanelTest, AnimationRollsTheCreditsAndPutsEverythingBack) {
  auto c = makeShownPanel();
  HVImageView* title = c->appTitle();
  const HVRect start = title->frame();
  const double top = HVMaxY(c->infoPanel()->contentView()->frame());
  HVTextView* credits = nullptr;

  c->startInfoAnimation();  // its first step is at once
  EXPECT_EQ(c->animationStage(), BWInfoPanel::Rising);
  EXPECT_EQ(c->originalTitleFrame(), start);
  ASSERT_NE(c->animationTimer(), nullptr);
  EXPECT_EQ(c->animationTimer()->timeInterval(), 0.03);
  credits = c->creditView();
  ASSERT_NE(credits, nullptr);
  EXPECT_EQ(credits->superview(), title->superview());
  EXPECT_EQ(credits->frame(), (HVRect{{start.origin.x, start.origin.y - 20}, {start.size.width, 0}}));
  EXPECT_FALSE(credits->isEditable());
  EXPECT_FALSE(credits->drawsBackground());
  EXPECT_EQ(credits->string(), u"one\ntwo\nthree");
  const double full = c->fullCreditsSize().height;
  EXPECT_GT(full, 0);

  // Rising: the title climbs out of the top, the credits grow a point a step.
  int steps = 0;
  while (c->animationStage() == BWInfoPanel::Rising && steps < 2000) {
    double y = title->frame().origin.y, h = credits->frame().size.height;
    tick(c.get());
    ++steps;
    EXPECT_EQ(title->frame().origin.y, y <= top ? y + 1 : y);
    EXPECT_EQ(credits->frame().size.height, h + 1);
  }
  ASSERT_EQ(c->animationStage(), BWInfoPanel::TitleSinking);
  double grown = credits->frame().size.height;
  EXPECT_LT(full + credits->frame().origin.y + 10, grown);
  EXPECT_GE(full + credits->frame().origin.y + 10, grown - 1);  // not a step later
  EXPECT_EQ(title->frame().origin.y, std::floor(top) + 1);

  // Sinking back to where it started; the credits stay as they are.
  while (c->animationStage() == BWInfoPanel::TitleSinking && steps < 4000) {
    double y = title->frame().origin.y;
    tick(c.get());
    ++steps;
    if (c->animationStage() == BWInfoPanel::TitleSinking) {
      EXPECT_EQ(title->frame().origin.y, y - 1);
    }
    EXPECT_EQ(credits->frame().size.height, grown);
  }
  ASSERT_EQ(c->animationStage(), BWInfoPanel::Ending);
  EXPECT_EQ(title->frame().origin.y, start.origin.y);

  HVRef<HVTimer> timer(c->animationTimer());
  tick(c.get());
  EXPECT_EQ(c->animationStage(), BWInfoPanel::Idle);
  EXPECT_EQ(title->frame(), start);
  EXPECT_EQ(credits->superview(), nullptr);
  EXPECT_EQ(c->creditView(), credits);  // kept for the next one
  EXPECT_FALSE(timer->isValid());
  EXPECT_EQ(c->animationTimer(), nullptr);

  // The next animation shows the same view again from the bottom.
  c->startInfoAnimation();
  EXPECT_EQ(c->creditView(), credits);
  EXPECT_EQ(credits->superview(), title->superview());
  EXPECT_EQ(credits->frame().size.height, 0);
}

TEST_F(InfoPanelTest, MissingCreditsEndTheRollTenPointsUp) {
  auto c = HVMake<BWInfoPanel>();
  c->_loadGXF();
  c->showInfoPanel(nullptr);
  c->startInfoAnimation();
  HVTextView* credits = c->creditView();
  ASSERT_NE(credits, nullptr);
  EXPECT_EQ(credits->textLength(), 0u);
  EXPECT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return c->animationStage() != BWInfoPanel::Rising; }, 10));
  EXPECT_EQ(credits->frame().size.height, std::floor(credits->frame().origin.y + 10) + 1);
}

TEST_F(InfoPanelTest, ClicksOnTheIcon) {
  // Click counts in order, and whether an animation runs afterwards and in
  // which stage.
  struct Case {
    std::vector<int> clicks;
    bool running;
    int stage;
  } cases[] = {
      {{1}, true, BWInfoPanel::Rising},
      {{2}, false, BWInfoPanel::Idle},        // a lone double click does nothing
      {{1, 2}, true, BWInfoPanel::Rising},    // nor does the second half of one
      {{1, 1}, true, BWInfoPanel::Ending},    // a second click ends it at the next step
  };
  for (const Case& k : cases) {
    auto c = makeShownPanel();
    for (int n : k.clicks) {
      click(c.get(), n);
      if (c->animationTimer()) tick(c.get());
    }
    SCOPED_TRACE(k.clicks.size());
    if (k.stage == BWInfoPanel::Ending) {
      // The click set stage 3 and the tick after it ended the animation.
      EXPECT_EQ(c->animationTimer(), nullptr);
      EXPECT_EQ(c->animationStage(), BWInfoPanel::Idle);
      EXPECT_EQ(c->appTitle()->frame(), c->originalTitleFrame());
      EXPECT_EQ(c->creditView()->superview(), nullptr);
    } else {
      EXPECT_EQ(c->animationTimer() != nullptr, k.running);
      EXPECT_EQ(c->animationStage(), k.stage);
    }
    EXPECT_FALSE(c->appIconView()->isHighlighted());
    if (c->animationTimer()) {
      c->startInfoAnimation();
      tick(c.get());
    }
    c->infoPanel()->orderOut(nullptr);
  }
}

TEST_F(InfoPanelTest, SecondClickEndsTheAnimationAtTheNextStep) {
  auto c = makeShownPanel();
  click(c.get(), 1);
  for (int i = 0; i < 30; ++i) tick(c.get());
  ASSERT_EQ(c->animationStage(), BWInfoPanel::Rising);
  EXPECT_GT(c->appTitle()->frame().origin.y, c->originalTitleFrame().origin.y);
  click(c.get(), 1);
  EXPECT_EQ(c->animationStage(), BWInfoPanel::Ending);
  EXPECT_NE(c->creditView()->superview(), nullptr);
  HVRef<HVTimer> timer(c->animationTimer());
  tick(c.get());
  EXPECT_EQ(c->animationStage(), BWInfoPanel::Idle);
  EXPECT_EQ(c->appTitle()->frame(), c->originalTitleFrame());
  EXPECT_EQ(c->creditView()->superview(), nullptr);
  EXPECT_FALSE(timer->isValid());
}

TEST_F(InfoPanelTest, HeldIconFollowsTheMouseInAndOut) {
  auto c = makeShownPanel();
  BWAppIconView* icon = c->appIconView();
  int n = c->infoPanel()->windowNumber();
  auto at = [&](double x, double y) { return icon->convertPointToView({x, y}, nullptr); };
  server_->injectMouse(n, HVEventType::LeftMouseDown, at(30, 30));
  deliverEvents();
  EXPECT_TRUE(icon->isHighlighted());
  EXPECT_TRUE(icon->isMouseDown());
  server_->injectMouse(n, HVEventType::LeftMouseDragged, at(200, 30));
  deliverEvents();
  EXPECT_FALSE(icon->isHighlighted());
  server_->injectMouse(n, HVEventType::LeftMouseDragged, at(20, 20));
  deliverEvents();
  EXPECT_TRUE(icon->isHighlighted());
  // Let go outside: no action, and the icon no longer follows the mouse.
  server_->injectMouse(n, HVEventType::LeftMouseDragged, at(200, 30));
  server_->injectMouse(n, HVEventType::LeftMouseUp, at(200, 30));
  deliverEvents();
  EXPECT_FALSE(icon->isMouseDown());
  EXPECT_EQ(c->animationTimer(), nullptr);
  server_->injectMouse(n, HVEventType::MouseMoved, at(30, 30));
  deliverEvents();
  EXPECT_FALSE(icon->isHighlighted());
  // A disabled icon takes no clicks.
  icon->setEnabled(false);
  click(c.get(), 1);
  EXPECT_EQ(c->animationTimer(), nullptr);
  EXPECT_FALSE(icon->isHighlighted());
}

TEST_F(InfoPanelTest, PressedIconMovesOverItsShadowAndLeavesNoTrace) {
  auto w = HVWindow::create(HVMakeRect(0, 0, 40, 40), HVBorderlessWindowMask);
  auto ground = HVMake<GroundView>(HVMakeRect(0, 0, 40, 40));
  auto icon = HVMake<BWAppIconView>(HVMakeRect(0, 0, 40, 40));
  icon->setAppImage(solidImage(8, 8, 1, 0, 0));
  icon->setAppShadowImage(solidImage(8, 8, 0, 0, 1));
  w->contentView()->addSubview(ground);
  ground->addSubview(icon);
  w->orderFront();
  app_->updateWindows();
  int n = w->windowNumber();
  // Pixel of the content point (x, y) with y up; the window is 40 high.
  auto argb = [&](int x, int y) { return server_->pixel(n, x, 39 - y) & 0xffffff; };
  const unsigned red = 0xff0000, blue = 0x0000ff, green = 0x00ff00;
  struct Spot {
    int x, y;
    unsigned plain, pressed;
  } spots[] = {
      {1, 1, blue, blue},     // the shadow at the origin
      {5, 19, red, green},    // the icon's top-left at (4, 12)...
      {13, 11, green, red},   // ...and its lower right when pressed at (6, 10)
      {30, 30, green, green},
  };
  for (const Spot& s : spots) EXPECT_EQ(argb(s.x, s.y), s.plain) << s.x << "," << s.y;
  server_->injectMouse(n, HVEventType::LeftMouseDown, {8, 16});
  deliverEvents();
  for (const Spot& s : spots) EXPECT_EQ(argb(s.x, s.y), s.pressed) << s.x << "," << s.y;
  server_->injectMouse(n, HVEventType::LeftMouseDragged, {35, 35});  // still inside the view
  server_->injectMouse(n, HVEventType::LeftMouseUp, {35, 35});
  deliverEvents();
  for (const Spot& s : spots) EXPECT_EQ(argb(s.x, s.y), s.plain) << s.x << "," << s.y;
  EXPECT_TRUE(icon->acceptsFirstMouse(nullptr));
  EXPECT_FALSE(icon->isOpaque());
  w->close();
}

TEST_F(InfoPanelTest, MissingInterfaceFileIsLoggedAndNothingShows) {
  HVBundle::setMainBundlePath(home_);
  HVTestLogCapture log;
  auto c = HVMake<BWInfoPanel>();
  c->showInfoPanel(nullptr);
  EXPECT_EQ(log.count("Failed to load InfoPanel.gxf"), 1);
  c->setProjectVersion("300.2");
  c->setTitleImage(solidImage(4, 4, 1, 1, 1));
  c->setCredits(HVMake<HVAttributedString>(std::u16string(u"x")));
  c->startInfoAnimation();
  EXPECT_EQ(c->infoPanel(), nullptr);
  EXPECT_EQ(c->animationTimer(), nullptr);
  EXPECT_EQ(c->creditView(), nullptr);
  EXPECT_TRUE(server_->orderedWindows().empty());
  // Each later use tries again.
  EXPECT_EQ(log.count("Failed to load InfoPanel.gxf"), 4);
}
