#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "core/NewSplitView.h"
#include "dps/HVGraphicsContext.h"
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

// A pane painted in one colour, so the feedback bar's effect can be read
// from the window's pixels.
class Painted : public HVView {
  HV_CLASS(Painted, HVView)
 public:
  Painted(const HVRect& frame, const HVColor& c) : HVView(frame), colour(c) {}
  HVColor colour;
  void drawRect(const HVRect& r) override {
    HVGraphicsContext::requireCurrent().setColor(colour);
    HVGraphicsContext::requireCurrent().rectFill(r);
  }
};
}  // namespace

HV_CLASS_DEFINE(PaneRules)
HV_CLASS_DEFINE(Painted)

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

// Pixels of a window row by row, as last shown by the window server.
static std::vector<unsigned> windowPixels(HVHeadlessServer* server, HVWindow* w) {
  std::vector<unsigned> out;
  for (int y = 0; y < w->frame().size.height; ++y)
    for (int x = 0; x < w->frame().size.width; ++x) out.push_back(server->pixel(w->windowNumber(), x, y));
  return out;
}

TEST_F(NewSplitViewTest, TheBarDarkensWhatItCoversAndLeavesNoTrace) {
  for (bool live : {false, true}) {
    SCOPED_TRACE(live ? "live" : "bar");
    sv = HVMake<NewSplitView>(HVMakeRect(0, 0, 100, 408));
    a = HVMake<Painted>(HVMakeRect(0, 0, 100, 100), HVColor::whiteColor());
    b = HVMake<Painted>(HVMakeRect(0, 108, 100, 300), HVColor::colorWithCalibratedRed(0.2, 0.6, 1.0));
    for (HVView* pane : {a.get(), b.get()}) {
      pane->setAutoresizingMask(HVViewWidthSizable | HVViewHeightSizable);
      sv->addSubview(HVRef<HVView>(pane));
    }
    sv->adjustSubviews();
    sv->setRealTime(live);
    auto w = HVWindow::create(HVMakeRect(0, 0, 100, 408), HVBorderlessWindowMask);
    w->contentView()->addSubview(sv);
    w->makeKeyAndOrderFront();
    w->display();
    int n = w->windowNumber();
    // Split view y (flipped) to window base coordinates and to pixel rows.
    auto inWindow = [&](double y) { return sv->convertPointToView({50, y}, nullptr); };
    auto row = [&](double y) { return static_cast<int>(w->frame().size.height - inWindow(y).y); };
    const std::vector<unsigned> before = windowPixels(server_, w.get());
    auto channel = [](unsigned argb, int shift) { return static_cast<int>((argb >> shift) & 0xff); };

    // Grabbed 4 below the divider's top, dragged to 250: the bar covers 246..254.
    bool sampled = false;
    server_->injectMouse(n, HVEventType::LeftMouseDown, inWindow(104));
    server_->injectMouse(n, HVEventType::LeftMouseDragged, inWindow(250));
    HVRunLoop::currentRunLoop()->perform([&] {
      sampled = true;
      server_->writeWindowPNG(n, outputPath(live ? "live-drag.png" : "bar-drag.png"));
      if (!live) {
        for (int x : {3, 50, 96}) {
          for (double y : {246.0, 250.0, 253.0}) {
            unsigned now = server_->pixel(n, x, row(y));
            // The pane's colour darkened, with the divider's own picture dissolved in.
            unsigned pane = before[static_cast<std::size_t>((row(y)) * 100 + x)];
            unsigned divider = before[static_cast<std::size_t>(row(y - 146) * 100 + x)];
            for (int shift : {0, 8, 16}) {
              int want = static_cast<int>(0.35 * channel(pane, shift) + 0.3 * channel(divider, shift) + 0.5);
              EXPECT_NEAR(channel(now, shift), want, 3) << x << "," << y;
            }
          }
          // Just outside the bar, and where the divider still is, nothing changed.
          for (double y : {244.0, 256.0, 102.0})
            EXPECT_EQ(server_->pixel(n, x, row(y)), before[static_cast<std::size_t>((row(y)) * 100 + x)])
                << x << "," << y;
        }
        EXPECT_EQ(a->superview()->frame().size.height, 100);  // not resized yet
      } else {
        EXPECT_EQ(a->superview()->frame().size.height, 246);
      }
      server_->injectMouse(n, HVEventType::LeftMouseUp, inWindow(104));
    });
    app_->run();
    EXPECT_TRUE(sampled);
    // Released where it started: the window shows exactly what it did before.
    EXPECT_EQ(a->superview()->frame().size.height, 100);
    EXPECT_TRUE(windowPixels(server_, w.get()) == before);
    // Released elsewhere: the panes are resized there.
    server_->injectMouse(n, HVEventType::LeftMouseDown, inWindow(104));
    server_->injectMouse(n, HVEventType::LeftMouseDragged, inWindow(150));
    server_->injectMouse(n, HVEventType::LeftMouseUp, inWindow(200));
    app_->run();
    EXPECT_EQ(a->superview()->frame().size.height, 196);
    EXPECT_EQ(b->superview()->frame().origin.y, 204);
    EXPECT_EQ(b->superview()->frame().size.height, 204);
    EXPECT_EQ(server_->pixel(n, 50, row(150)), before[static_cast<std::size_t>(row(50) * 100 + 50)]);  // pane a there now
    w->close();
  }
}
