/*
 * Checks view geometry, resizing, drawing and pointer tracking, with results read from return
 * values or from the headless server's pixels. Small view classes draw plain colours at known
 * places, so one pixel tells which view was drawn there and whether old drawing was left behind.
 * Drawing goes into the window's backing store and reaches the server with a display or a flush,
 * so pixels are read after that step. View coordinates run upward unless a view is flipped, while
 * server pixel rows run downward from the top of the window frame, and many numbers below convert
 * between the two.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <string>

#include "PanelorTestSupport.h"
#include "dps/HVColor.h"
#include "dps/HVFont.h"
#include "dps/HVGraphicsContext.h"
#include "dps/PSOperators.h"
#include "panelor/HVView.h"
#include "panelor/HVWindow.h"

namespace {

class FlippedView : public HVView {
  HV_CLASS(FlippedView, HVView)
 public:
  // Its y axis runs down from the top edge; the tests use it wherever a conversion could get the
  // direction wrong.
  bool isFlipped() const override { return true; }
};

// Red square at the bottom-left in its own coordinates, a blue bar along
// the top, and a caption.
class SampleView : public HVView {
  HV_CLASS(SampleView, HVView)
 public:
  int draws = 0;
  HVRect lastRect;
  void drawRect(const HVRect& rect) override {
    ++draws;
    // Keeps the rectangle that was asked for, so a test can tell a partial redraw from a full one.
    lastRect = rect;
    HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
    ctx.setGray(1.0);
    // Fills the full bounds whatever part was asked for; the test reads the request from lastRect,
    // not from the pixels.
    ctx.rectFill(bounds());
    ctx.setRGBColor(1, 0, 0);
    ctx.rectFill(HVMakeRect(10, 10, 30, 30));
    ctx.setRGBColor(0, 0, 1);
    ctx.rectFill(HVMakeRect(0, bounds().size.height - 10, bounds().size.width, 10));
    ctx.setGray(0);
    ctx.setFont(HVFont::fontWithName("Helvetica", 14));
    ctx.showAt("Panelor", {50, 20});
  }
};

// No background: only a red mark at `markX`.
class MarkView : public HVView {
  HV_CLASS(MarkView, HVView)
 public:
  // Moving the mark between two displays leaves the old place to be repainted by whatever lies
  // behind this view.
  double markX = 0;
  void drawRect(const HVRect&) override {
    HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
    ctx.setRGBColor(1, 0, 0);
    ctx.rectFill(HVMakeRect(markX, 0, 10, 10));
  }
};

// Paints its frame blue.
class BlueView : public HVView {
  HV_CLASS(BlueView, HVView)
 public:
  // As an opaque view it promises to cover its whole area, so redrawing what is behind a
  // transparent subview can begin here.
  bool isOpaque() const override { return true; }
  void drawRect(const HVRect& rect) override {
    HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
    ctx.setRGBColor(0, 0, 1);
    ctx.rectFill(rect);
  }
};

}  // namespace

HV_CLASS_DEFINE(FlippedView)
HV_CLASS_DEFINE(SampleView)
HV_CLASS_DEFINE(MarkView)
HV_CLASS_DEFINE(BlueView)

class ViewTest : public PanelorTest {};

TEST_F(ViewTest, PointConversionThroughFlippedAndPlainViews) {
  auto w = HVWindow::create(HVMakeRect(0, 0, 400, 300), HVTitledWindowMask);
  auto plain = HVView::create(HVMakeRect(50, 40, 200, 100));
  auto flipped = HVMake<FlippedView>();
  flipped->setFrame(HVMakeRect(20, 10, 100, 60));
  auto inner = HVView::create(HVMakeRect(5, 5, 20, 10));  // plain inside flipped
  w->contentView()->addSubview(plain);
  plain->addSubview(flipped);
  flipped->addSubview(inner);
  struct Case {
    HVView* view;
    HVPoint local;
    HVPoint base;
  } cases[] = {
      {plain.get(), {0, 0}, {50, 40}},
      {plain.get(), {10, 20}, {60, 60}},
      {flipped.get(), {0, 0}, {70, 110}},  // flipped: origin at its top-left
      {flipped.get(), {10, 60}, {80, 50}},
      {inner.get(), {0, 0}, {75, 95}},  // its bottom-left sits 15 below the flipped top
      {inner.get(), {20, 10}, {95, 105}},
  };
  for (const auto& c : cases) {
    // A null view stands for the window's base coordinates. Both directions are checked, so an
    // error in one cannot hide behind the same error in the other.
    EXPECT_EQ(c.view->convertPointToView(c.local, nullptr), c.base) << c.view->description();
    EXPECT_EQ(c.view->convertPointFromView(c.base, nullptr), c.local) << c.view->description();
  }
  EXPECT_EQ(inner->convertPointToView({0, 0}, flipped.get()), HVMakePoint(5, 15));
  // A flipped rectangle needs its origin moved to the other edge: y 0 to 10 from the top at 70
  // becomes 60 to 70 in the plain view, so the origin is 60.
  EXPECT_EQ(flipped->convertRectToView(HVMakeRect(0, 0, 10, 10), plain.get()), HVMakeRect(20, 60, 10, 10));
  // Scaled bounds.
  plain->setBoundsSize({100, 50});
  EXPECT_EQ(plain->convertPointToView({10, 10}, nullptr), HVMakePoint(70, 60));
}

TEST_F(ViewTest, HitTestFindsTheDeepestVisibleView) {
  auto w = HVWindow::create(HVMakeRect(0, 0, 400, 300), HVTitledWindowMask);
  auto flipped = HVMake<FlippedView>();
  flipped->setFrame(HVMakeRect(100, 100, 100, 100));
  // In the window this strip covers x 100 to 150 and y 180 to 200, because the flipped parent's
  // top is at 200.
  auto top = HVView::create(HVMakeRect(0, 0, 50, 20));  // at the flipped view's top
  flipped->addSubview(top);
  w->contentView()->addSubview(flipped);
  HVView* content = w->contentView();
  EXPECT_EQ(content->hitTest({110, 190}), top.get());
  EXPECT_EQ(content->hitTest({110, 110}), flipped.get());
  EXPECT_EQ(content->hitTest({10, 10}), content);
  EXPECT_EQ(content->hitTest({500, 10}), nullptr);
  // A hidden view is passed over, and the same point falls through to its superview.
  top->setHidden(true);
  EXPECT_EQ(content->hitTest({110, 190}), flipped.get());
}

TEST_F(ViewTest, AutoresizingSharesTheChange) {
  struct Case {
    unsigned mask;
    HVRect after;
  } cases[] = {
      {HVViewNotSizable, {{10, 10}, {80, 30}}},
      {HVViewWidthSizable, {{10, 10}, {180, 30}}},
      {HVViewMinXMargin, {{110, 10}, {80, 30}}},
      {HVViewMinXMargin | HVViewWidthSizable, {{60, 10}, {130, 30}}},
      {HVViewMinXMargin | HVViewWidthSizable | HVViewMaxXMargin, {{43.333333333333336, 10}, {113.33333333333334, 30}}},
      {HVViewHeightSizable | HVViewMaxYMargin, {{10, 10}, {80, 55}}},
      {HVViewMinYMargin, {{10, 60}, {80, 30}}},
  };
  for (const auto& c : cases) {
    // Each case gets new views, since the resize changes the child's frame.
    auto parent = HVView::create(HVMakeRect(0, 0, 100, 50));
    auto child = HVView::create(HVMakeRect(10, 10, 80, 30));
    child->setAutoresizingMask(c.mask);
    parent->addSubview(child);
    parent->setFrameSize({200, 100});
    EXPECT_EQ(child->frame(), c.after) << "mask " << c.mask;
  }
  // A window resize reaches the views inside.
  auto w = HVWindow::create(HVMakeRect(0, 0, 100, 50), HVTitledWindowMask | HVResizableWindowMask);
  auto child = HVView::create(HVMakeRect(10, 10, 80, 30));
  child->setAutoresizingMask(HVViewWidthSizable | HVViewHeightSizable);
  w->contentView()->addSubview(child);
  // The content grows by 50 and 30, and both go to the child: 80 + 50 = 130 and 30 + 30 = 60.
  w->setContentSize({150, 80});
  EXPECT_EQ(child->frame(), HVMakeRect(10, 10, 130, 60));
}

TEST_F(ViewTest, VisibleRectIsClippedByAncestors) {
  auto w = HVWindow::create(HVMakeRect(0, 0, 100, 100), HVTitledWindowMask);
  auto box = HVView::create(HVMakeRect(50, 50, 100, 100));  // half outside the content
  auto inner = HVView::create(HVMakeRect(-20, 10, 60, 20));
  box->addSubview(inner);
  EXPECT_TRUE(HVIsEmptyRect(box->visibleRect()));  // not in a window yet
  w->contentView()->addSubview(box);
  // The box starts at 50 in a content area of 100, so only its lower left 50 by 50 can be seen.
  EXPECT_EQ(box->visibleRect(), HVMakeRect(0, 0, 50, 50));
  // The box cuts off the 20 points that stick out at its left, so the visible part begins at x 20
  // in the inner view's own coordinates and is 60 - 20 = 40 wide.
  EXPECT_EQ(inner->visibleRect(), HVMakeRect(20, 0, 40, 20));
}

TEST_F(ViewTest, DrawingGoesThroughTheBackingStoreToTheServer) {
  auto w = HVWindow::create(HVMakeRect(100, 100, 200, 100), HVTitledWindowMask | HVClosableWindowMask);
  w->setTitle("Sample");
  auto view = HVMake<SampleView>();
  view->setFrame(HVMakeRect(0, 0, 200, 100));
  w->setContentView(view);
  w->makeKeyAndOrderFront();
  // Drawing is put off until the windows are updated, so this has to come before the first look at
  // the pixels.
  app_->updateWindows();
  int n = w->windowNumber();
  ASSERT_GE(view->draws, 1);
  std::string path = outputPath("sample-window.png");
  ASSERT_TRUE(server_->writeWindowPNG(n, path));
  // Window pixels run top-down: the title bar is the top 22 rows.
  auto argb = [&](int x, int y) { return server_->pixel(n, x, y) & 0xffffff; };
  // Content height 100 plus the title bar's 22; taking a height above the bottom edge from this
  // gives the pixel row.
  const int frameHeight = 122;
  EXPECT_EQ(argb(20, frameHeight - 20), 0xff0000u);  // red square, 20 up from the content's bottom
  EXPECT_EQ(argb(100, 22 + 5), 0x0000ffu);          // blue bar under the title bar
  EXPECT_EQ(argb(3, 10), 0x000000u);                // title bar of the key window
  // 60 up from the bottom and at x 150 there is neither square, bar nor caption, so the white
  // background shows.
  EXPECT_EQ(argb(150, frameHeight - 60), 0xffffffu);

  // Only what needs display is drawn again.
  int draws = view->draws;
  // A small dirty rectangle has to arrive unchanged in drawRect and cost exactly one draw. The
  // second update finds nothing to do.
  view->setNeedsDisplayInRect(HVMakeRect(10, 10, 5, 5));
  app_->updateWindows();
  EXPECT_EQ(view->draws, draws + 1);
  EXPECT_EQ(view->lastRect, HVMakeRect(10, 10, 5, 5));
  app_->updateWindows();
  EXPECT_EQ(view->draws, draws + 1);
  ASSERT_TRUE(server_->writeScreenPNG(outputPath("sample-screen.png")));
}

// A view without a background that redraws alone shows what lies behind
// it again, never its own old drawing: over an opaque ancestor and over
// the bare window.
TEST_F(ViewTest, ViewsWithoutBackgroundRedrawWhatLiesBehindThem) {
  for (bool overOpaque : {false, true}) {
    SCOPED_TRACE(overOpaque ? "over an opaque view" : "over the window");
    auto w = HVWindow::create(HVMakeRect(0, 0, 100, 50), HVBorderlessWindowMask);
    HVView* parent = w->contentView();
    if (overOpaque) {
      auto blue = HVMake<BlueView>();
      blue->setFrame(HVMakeRect(0, 0, 100, 50));
      parent->addSubview(blue);
      parent = blue.get();
    }
    auto mark = HVMake<MarkView>();
    mark->setFrame(HVMakeRect(0, 0, 100, 10));
    parent->addSubview(mark);
    w->orderFront();
    w->display();
    int n = w->windowNumber();
    // The bare window is filled with light grey; the opaque case has the blue view there.
    const uint32_t behind = overOpaque ? 0x0000ffu : 0xccccccu;
    // Row 45 of 50 is about 5 points above the bottom, inside the mark's 10 point high frame.
    auto at = [&](int x) { return server_->pixel(n, x, 45) & 0xffffff; };  // rows run top-down
    ASSERT_EQ(at(5), 0xff0000u);

    mark->markX = 40;
    // A direct display is tried first and the deferred way, by marking and displayIfNeeded, after
    // it; both have to clear the mark's earlier place.
    mark->display();
    EXPECT_EQ(at(45), 0xff0000u);
    EXPECT_EQ(at(5), behind);

    mark->markX = 80;
    mark->setNeedsDisplay(true);
    w->displayIfNeeded();
    EXPECT_EQ(at(85), 0xff0000u);
    EXPECT_EQ(at(45), behind);
    EXPECT_EQ(at(5), behind);
    w->close();
  }
}

// A view that needs drawing all over is drawn all over, also when a small
// view without a background over it (a message shown at the same time)
// has its superview draw again first under that small view only.
TEST_F(ViewTest, AViewsWholeChangeIsDrawnWhenAnOverlayRedrawsPartOfIt) {
  // The colour depends on a field, so a pixel that was not redrawn keeps the old blue and gives
  // itself away.
  struct Colour : HVView {
    double red = 0;
    bool isOpaque() const override { return true; }
    void drawRect(const HVRect& rect) override {
      HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
      ctx.setRGBColor(red, 0, 1 - red);
      ctx.rectFill(rect);
    }
  };
  auto w = HVWindow::create(HVMakeRect(0, 0, 100, 50), HVBorderlessWindowMask);
  auto back = HVMake<Colour>();
  back->setFrame(HVMakeRect(0, 0, 100, 50));
  w->contentView()->addSubview(back);
  w->orderFront();
  w->display();
  int n = w->windowNumber();
  auto at = [&](int x, int y) { return server_->pixel(n, x, y) & 0xffffff; };
  ASSERT_EQ(at(50, 25), 0x0000ffu);

  back->red = 1;
  // The whole back view is marked before the overlay is added, so two requests of different size
  // meet in a single displayIfNeeded.
  back->setNeedsDisplay(true);
  auto mark = HVMake<MarkView>();
  mark->setFrame(HVMakeRect(0, 0, 10, 10));
  w->contentView()->addSubview(mark);
  w->displayIfNeeded();
  // Row 45 is under the small mark, while the pixel at the middle is well away from it. Only the
  // second would stay blue if the partial redraw had used up the whole request.
  EXPECT_EQ(at(5, 45), 0xff0000u);
  EXPECT_EQ(at(50, 25), 0xff0000u) << "the part of the change away from the small view";
  w->close();
}

TEST_F(ViewTest, LockFocusDrawsInTheViewsOwnFlippedCoordinates) {
  auto w = HVWindow::create(HVMakeRect(0, 0, 100, 100), HVBorderlessWindowMask);
  auto flipped = HVMake<FlippedView>();
  flipped->setFrame(HVMakeRect(0, 0, 100, 100));
  w->contentView()->addSubview(flipped);
  w->orderFront();
  // Between lockFocus and unlockFocus the view has a current graphics context outside drawRect.
  // The calls must be paired, and afterwards no context may be left current.
  ASSERT_TRUE(flipped->lockFocus());
  HVGraphicsContext::requireCurrent().setRGBColor(0, 1, 0);
  HVRectFill(HVMakeRect(0, 0, 10, 10));  // the top-left corner of a flipped view
  // It reaches to 115, past the view's edge at 100.
  HVRectFill(HVMakeRect(95, 95, 20, 20));  // clipped to the view
  flipped->unlockFocus();
  // Drawing under lockFocus stays in the backing store until the window is flushed.
  w->flushWindow();
  EXPECT_EQ(server_->pixel(w->windowNumber(), 2, 2) & 0xffffff, 0x00ff00u);
  // Row 97 is near the bottom. Had the flip been ignored, the green square would be here and not
  // at the top.
  EXPECT_EQ(server_->pixel(w->windowNumber(), 2, 97) & 0xffffff, 0xccccccu);
  EXPECT_EQ(HVGraphicsContext::current(), nullptr);
}

TEST_F(ViewTest, TrackingAndCursorRects) {
  struct Owner : HVResponder {
    std::vector<std::string> log;
    void mouseEntered(HVEvent* e) override { log.push_back("in " + std::to_string(e->data2())); }
    void mouseExited(HVEvent* e) override { log.push_back("out " + std::to_string(e->data2())); }
  };
  auto owner = HVMake<Owner>();
  auto w = HVWindow::create(HVMakeRect(0, 0, 200, 200), HVTitledWindowMask);
  auto flipped = HVMake<FlippedView>();
  flipped->setFrame(HVMakeRect(0, 0, 200, 200));
  w->contentView()->addSubview(flipped);
  w->makeKeyAndOrderFront();
  // The 9 comes back as data2 of the entered and exited events, which lets one owner tell several
  // rectangles apart.
  flipped->addTrackingRect(HVMakeRect(0, 0, 50, 50), owner.get(), 9, false);  // top-left corner
  flipped->addCursorRect(HVMakeRect(0, 0, 50, 50), HVCursor::IBeamCursor());
  int n = w->windowNumber();
  // Mouse locations count from the bottom of the window: y 190 of 200 is 10 below the top, inside
  // the flipped rectangle.
  server_->injectMouse(n, HVEventType::MouseMoved, {10, 190});
  // A second move inside the rectangle must not report another entry; the log below has a single
  // "in 9".
  server_->injectMouse(n, HVEventType::MouseMoved, {20, 180});
  app_->run();
  EXPECT_EQ(server_->cursorName(), "IBeam");
  server_->injectMouse(n, HVEventType::MouseMoved, {100, 100});
  app_->run();
  EXPECT_EQ(owner->log, (std::vector<std::string>{"in 9", "out 9"}));
  EXPECT_EQ(server_->cursorName(), "arrow");
}

TEST_F(ViewTest, ViewFactoryAndDraggedTypes) {
  auto old = HVView::setViewFactory([] { return HVRef<HVView>(HVMake<FlippedView>()); });
  auto v = HVView::create(HVMakeRect(0, 0, 10, 10));
  // The factory is global, so the old one is put back at once, before a failing check could matter
  // to later views.
  HVView::setViewFactory(old);
  EXPECT_TRUE(v->isFlipped());
  EXPECT_FALSE(HVView::create(HVMakeRect(0, 0, 1, 1))->isFlipped());
  // The filenames type is given twice and counted once.
  v->registerForDraggedTypes({"HVFilenamesPboardType", "HVStringPboardType", "HVFilenamesPboardType"});
  EXPECT_EQ(v->registeredDraggedTypes().size(), 2u);
  v->unregisterDraggedTypes();
  EXPECT_TRUE(v->registeredDraggedTypes().empty());
}
