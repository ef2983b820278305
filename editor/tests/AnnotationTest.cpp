#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "dps/HVFont.h"
#include "editor/Annotation.h"
#include "editor/CodeEditText.h"
#include "editor/MarginView.h"
#include "editor/TextDocument.h"
#include "panelor/HVEvent.h"
#include "panelor/HVWindow.h"
#include "panelor/tests/PanelorTestSupport.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVString.h"

namespace {

// A margin that keeps the areas it was asked to redisplay.
class Margin : public MarginView {
 public:
  Margin() : MarginView(HVMakeRect(0, 0, 19, 200)) {}
  void setNeedsDisplayInMarginRect(const HVRect& r) override {
    dirty.push_back(r);
    MarginView::setNeedsDisplayInMarginRect(r);
  }
  std::vector<HVRect> dirty;
};

class Listener : public HVObject, public AnnotationClickDelegate, public AnnotationDragDelegate {
 public:
  void dragableAnnotationClick(DragableAnnotation*, int count, unsigned mods, const HVPoint& p) override {
    clicks.push_back({count, mods, p});
  }
  void dragableAnnotationDidDrag(DragableAnnotation*, const HVPoint& p, unsigned mods) override {
    drags.push_back({0, mods, p});
  }
  struct Call {
    int count;
    unsigned mods;
    HVPoint p;
  };
  std::vector<Call> clicks, drags;
};

// A margin delegate that lets every click in.
class Open : public HVObject, public MarginViewDelegate {
 public:
  void marginViewDoubleClick(MarginView*, const HVPoint& p) override { doubleClicks.push_back(p); }
  std::vector<HVPoint> doubleClicks;
};

class DragOnly : public HVObject, public AnnotationDragDelegate {
 public:
  void dragableAnnotationDidDrag(DragableAnnotation*, const HVPoint& p, unsigned) override { drags.push_back(p); }
  std::vector<HVPoint> drags;
};

HVRect rect(double x, double y, double w, double h) { return HVMakeRect(x, y, w, h); }

TEST(Annotation, PlacementMarksOldAndNewAreas) {
  auto m = HVMake<Margin>();
  auto a = HVMake<RectAnnotation>();
  a->setPosition({1, 1}, m.get());  // not in the margin: nothing
  EXPECT_TRUE(m->dirty.empty());
  a->addToView(m.get());
  a->setPosition({2, 20}, m.get());
  ASSERT_EQ(m->dirty.size(), 1u);  // the first placement: the new area only
  EXPECT_EQ(m->dirty[0], rect(2, 20, 10, 10));
  a->setPosition({2, 40}, m.get());
  ASSERT_EQ(m->dirty.size(), 3u);
  EXPECT_EQ(m->dirty[1], rect(2, 20, 10, 10));
  EXPECT_EQ(m->dirty[2], rect(2, 40, 10, 10));
  EXPECT_EQ(a->extentInView(m.get()), rect(2, 40, 10, 10));
  // Visibility redraws only on a change.
  m->dirty.clear();
  a->setVisible(false);
  EXPECT_TRUE(m->dirty.empty());
  a->setVisible(true);
  EXPECT_FALSE(m->dirty.empty());
}

TEST(Annotation, EightMarginsAtMostAndOneEntryPerMargin) {
  auto a = HVMake<RectAnnotation>();
  std::vector<HVRef<Margin>> margins;
  for (int i = 0; i < 9; ++i) margins.push_back(HVMake<Margin>());
  for (int i = 0; i < 8; ++i) a->addToView(margins[static_cast<std::size_t>(i)].get());
  a->addToView(margins[0].get());  // again: the entry is replaced, not doubled
  a->addToView(margins[8].get());  // the ninth is not recorded
  a->setPosition({0, 5}, margins[8].get());
  EXPECT_TRUE(margins[8]->dirty.empty());
  EXPECT_FALSE(a->isInView(margins[8].get()));
  a->removeFromView(margins[3].get());
  EXPECT_FALSE(a->isInView(margins[3].get()));
  EXPECT_TRUE(margins[3]->annotations().empty());
  a->setPosition({0, 5}, margins[7].get());
  EXPECT_FALSE(margins[7]->dirty.empty());
}

TEST(Annotation, MarginsOwnTheirAnnotationsAndLetGo) {
  HVWeak<RectAnnotation> weak;
  auto survivor = HVMake<Margin>();
  {
    auto a = HVMake<RectAnnotation>();
    weak = HVWeak<RectAnnotation>(a);
    auto m = HVMake<Margin>();
    a->addToView(m.get());
    a->addToView(survivor.get());
    m = nullptr;  // the margin goes: the annotation forgets it
    EXPECT_EQ(survivor->annotations().size(), 1u);
  }
  ASSERT_TRUE(weak.get());  // kept by the margin that still shows it
  weak.get()->removeFromAllViews();
  EXPECT_TRUE(survivor->annotations().empty());
  EXPECT_FALSE(weak.get());  // nothing holds it any more: no cycle
}

TEST(Annotation, YLimits) {
  auto a = HVMake<DragableAnnotation>();
  for (float y : {0.0f, 3.5f, 1e30f}) {
    float v = y;
    EXPECT_TRUE(a->limitYRangeForDrag(&v));
    EXPECT_EQ(v, y);
  }
  float neg = -4;
  a->limitYRangeForDrag(&neg);
  EXPECT_EQ(neg, 0.0f);
  a->setYLimitMax(50, 10);
  float hi = 80, lo = 2;
  a->limitYRangeForDrag(&hi);
  a->limitYRangeForDrag(&lo);
  EXPECT_EQ(hi, 50.0f);
  EXPECT_EQ(lo, 10.0f);
}

class MarginDragTest : public PanelorTest {
 protected:
  void SetUp() override {
    PanelorTest::SetUp();
    window_ = HVMake<HVWindow>(HVMakeRect(0, 0, 300, 200), HVTitledWindowMask);
    scroll_ = HVMake<SyncScrollView>(HVMakeRect(0, 0, 300, 200));
    scroll_->setHasVerticalScroller(true);
    view_ = HVMake<CodeEditText>(HVMakeRect(0, 0, 260, 200));
    doc_ = HVMake<TextDocument>();
    doc_->setFileName("m.c");
    view_->setDocument(doc_.get());
    std::u16string t;
    for (int i = 1; i <= 100; ++i) t += u"line\n";
    doc_->setText(t);
    view_->setFont(HVFont::userFixedPitchFontOfSize(12));
    view_->setVerticallyResizable(true);
    view_->setMaxSize({1e7, 1e7});
    view_->sizeToFit();
    scroll_->setDocumentView(view_);
    window_->contentView()->addSubview(scroll_);
    ASSERT_TRUE(scroll_->showVerticalRuler(true));
    EXPECT_FALSE(scroll_->showVerticalRuler(true));  // already shown: nothing
    margin_ = scroll_->verticalRuler();
    ASSERT_TRUE(margin_);
    margin_->setCompanionView(view_.get());
    margin_->setDelegate(open_.get());
    line_ = margin_->lineSize();
  }
  HVRef<HVEvent> mouse(HVEventType type, double x, double y, int clicks = 1, unsigned mods = 0) {
    HVPoint w = margin_->convertPointToView({x, y}, nullptr);
    return HVEvent::mouseEvent(type, w, mods, 0, window_->windowNumber(), clicks);
  }
  HVRef<HVWindow> window_;
  HVRef<SyncScrollView> scroll_;
  HVRef<CodeEditText> view_;
  HVRef<TextDocument> doc_;
  MarginView* margin_ = nullptr;
  HVRef<Open> open_ = HVMake<Open>();
  double line_ = 0;
};

TEST_F(MarginDragTest, AClickReportsAClickAndADragSnapsToLineTops) {
  ASSERT_GT(line_, 0);
  auto a = HVMake<RectAnnotation>();
  auto l = HVMake<Listener>();
  a->setDelegate(l.get());
  a->addToView(margin_);
  a->setVisible(true);
  a->setPosition({2, line_ * 3}, margin_);
  // A press and release in place: a click with its count and modifiers.
  margin_->mouseDown(mouse(HVEventType::LeftMouseDown, 5, line_ * 3 + 2, 2, 4).get());
  EXPECT_TRUE(a->highlighted());
  margin_->mouseUp(mouse(HVEventType::LeftMouseUp, 5, line_ * 3 + 2).get());
  EXPECT_FALSE(a->highlighted());
  ASSERT_EQ(l->clicks.size(), 1u);
  EXPECT_EQ(l->clicks[0].count, 2);
  EXPECT_EQ(l->clicks[0].mods, 4u);
  // A drag lands on the top of the line under the mouse.
  margin_->mouseDown(mouse(HVEventType::LeftMouseDown, 5, line_ * 3 + 2).get());
  margin_->mouseDragged(mouse(HVEventType::LeftMouseDragged, 5, line_ * 7 + 5).get());
  margin_->mouseUp(mouse(HVEventType::LeftMouseUp, 5, line_ * 7 + 5).get());
  ASSERT_EQ(l->drags.size(), 1u);
  EXPECT_DOUBLE_EQ(l->drags[0].p.y, line_ * 7);
  EXPECT_DOUBLE_EQ(a->positionInView(margin_).y, line_ * 7);
  // A delegate that answers drags only hears of an unmoved press as a
  // drag to where the annotation was.
  auto d = HVMake<DragOnly>();
  a->setDelegate(d.get());
  margin_->mouseDown(mouse(HVEventType::LeftMouseDown, 5, line_ * 7 + 1).get());
  margin_->mouseUp(mouse(HVEventType::LeftMouseUp, 5, line_ * 7 + 1).get());
  ASSERT_EQ(d->drags.size(), 1u);
  EXPECT_DOUBLE_EQ(d->drags[0].y, line_ * 7);
}

TEST_F(MarginDragTest, HiddenAnnotationsAreNotHitAndScrollingKeepsThemByTheirLine) {
  auto a = HVMake<RectAnnotation>();
  auto l = HVMake<Listener>();
  a->setDelegate(l.get());
  a->addToView(margin_);
  double y = view_->yPositionForLine(40);
  a->setPosition({2, y}, margin_);
  // Not visible: a click passes through (a double click reaches the view).
  margin_->mouseDown(mouse(HVEventType::LeftMouseDown, 5, y + 1).get());
  margin_->mouseUp(mouse(HVEventType::LeftMouseUp, 5, y + 1).get());
  EXPECT_TRUE(l->clicks.empty());
  margin_->mouseDown(mouse(HVEventType::LeftMouseDown, 5, y + 1, 2).get());
  ASSERT_EQ(open_->doubleClicks.size(), 1u);
  EXPECT_DOUBLE_EQ(open_->doubleClicks[0].y, y + 1);
  a->setVisible(true);
  // Scroll the text: the annotation is still hit beside line 40.
  view_->scrollRangeToVisible(HVRange{static_cast<unsigned>(view_->positionFromLine(60)), 0});
  double off = margin_->scrollOffset();
  ASSERT_GT(off, 0);
  margin_->mouseDown(mouse(HVEventType::LeftMouseDown, 5, y - off + 1).get());
  margin_->mouseUp(mouse(HVEventType::LeftMouseUp, 5, y - off + 1).get());
  EXPECT_EQ(l->clicks.size(), 1u);
  // After an edit above, placing it by its line again follows the text.
  doc_->textStorage()->replaceCharactersInRange(HVRange{0, 0}, u"new\nnew\n");
  a->setPosition({2, view_->yPositionForLine(42)}, margin_);
  EXPECT_DOUBLE_EQ(a->positionInView(margin_).y, y + 2 * line_);
}

// A code view with a margin holding two annotations and a message line.
TEST_F(MarginDragTest, Screenshot) {
  std::u16string t = u"#include <stdio.h>\n\nint main(void)\n{\n    int i;\n    for (i = 0; i < 3; i++)\n"
                     u"        printf(\"%d\\n\", i);\n    return 0;\n}\n";
  doc_->setText(t);
  view_->scrollRangeToVisible(HVRange{0, 0});
  auto a = HVMake<RectAnnotation>();
  auto b = HVMake<RectAnnotation>();
  for (auto* x : {a.get(), b.get()}) {
    x->addToView(margin_);
    x->setVisible(true);
  }
  a->setPosition({4, view_->yPositionForLine(5) + 1}, margin_);
  b->setPosition({4, view_->yPositionForLine(7) + 1}, margin_);
  b->setHighlighted(true);
  view_->showMessage("Breakpoint set at line 7");
  window_->makeKeyAndOrderFront(nullptr);
  window_->display();
  app_->updateWindows();
  ASSERT_TRUE(server_->writeWindowPNG(window_->windowNumber(), outputPath("code-view-margin.png")));
  if (const char* dir = std::getenv("PANELOR_SCREENSHOT_DIR"))
    server_->writeWindowPNG(window_->windowNumber(), std::string(dir) + "/code-view-margin.png");
}

}  // namespace

namespace {

TEST_F(MarginDragTest, ADragBelowTheMarginScrollsTheTextEveryTenthOfASecond) {
  auto a = HVMake<RectAnnotation>();
  a->addToView(margin_);
  a->setVisible(true);
  a->setPosition({2, line_ * 2}, margin_);
  margin_->mouseDown(mouse(HVEventType::LeftMouseDown, 5, line_ * 2 + 1).get());
  margin_->mouseDragged(mouse(HVEventType::LeftMouseDragged, 5, 260).get());  // below the 200-point margin
  EXPECT_TRUE(margin_->isScrollingForDrag());
  double before = margin_->scrollOffset();
  clock_->advance(0.35);
  HVRunLoop::currentRunLoop()->runUntilIdle();
  EXPECT_GT(margin_->scrollOffset(), before);
  // Back inside: the scrolling stops; the annotation snapped to a line top.
  margin_->mouseDragged(mouse(HVEventType::LeftMouseDragged, 5, 100).get());
  EXPECT_FALSE(margin_->isScrollingForDrag());
  double y = a->positionInView(margin_).y;
  EXPECT_DOUBLE_EQ(y, std::floor(y / line_) * line_);
  margin_->mouseUp(mouse(HVEventType::LeftMouseUp, 5, 100).get());
  EXPECT_EQ(HVRunLoop::currentRunLoop()->pendingPerformCount(margin_), 0u);
}

}  // namespace

namespace {
// A ruler that keeps what it is told.
class RecordingRuler : public HVView, public Ruler {
  HV_CLASS(RecordingRuler, HVView)
 public:
  void showPosition(double start, double end) override { shown.push_back({start, end}); }
  void hidePosition() override {}
  std::vector<std::pair<double, double>> shown;
};
}  // namespace
HV_CLASS_DEFINE(RecordingRuler)

TEST_F(MarginDragTest, StripsShowAndHideOnceEachAndTheTextKeepsTheRest) {
  double width = scroll_->contentView()->frame().size.width;  // with the margin
  scroll_->setRulerWidths(16, 19);
  EXPECT_TRUE(scroll_->verticalRulerIsVisible());
  EXPECT_FALSE(scroll_->horizontalRulerIsVisible());
  // One strip shown: showing both shows the other one too.
  scroll_->showHideRulers(nullptr);
  EXPECT_TRUE(scroll_->bothRulersAreVisible());
  ASSERT_NE(scroll_->horizontalRuler(), nullptr);
  EXPECT_EQ(scroll_->contentView()->frame().size.width, width);
  EXPECT_EQ(scroll_->contentView()->frame().origin.y, 16);
  EXPECT_EQ(scroll_->horizontalRuler()->frame().size.height, 16);
  EXPECT_FALSE(scroll_->showHorizontalRuler(true));  // shown already
  scroll_->showHideRulers(nullptr);                 // both shown: both go
  EXPECT_FALSE(scroll_->eitherRulerIsVisible());
  EXPECT_EQ(scroll_->contentView()->frame().size.width, width + 19);
  EXPECT_EQ(scroll_->contentView()->frame().origin.y, 0);
  EXPECT_FALSE(scroll_->showVerticalRuler(false));  // hidden already
  // Shown again, the strip is the same margin with its annotations.
  EXPECT_TRUE(scroll_->showVerticalRuler(true));
  EXPECT_EQ(scroll_->verticalRuler(), margin_);
}

TEST_F(MarginDragTest, OnlyRulerClassesAreTakenAndRulersHearTheVisibleExtent) {
  EXPECT_FALSE(scroll_->setRulerClass(HVView::staticClass()));
  EXPECT_EQ(scroll_->rulerClass(), &MarginView::staticClass());
  auto other = HVMake<SyncScrollView>(HVMakeRect(0, 0, 200, 100));
  other->setRulerWidths(0, 0);
  EXPECT_FALSE(other->showVerticalRuler(true));  // no width: no strip
  other->setRulerWidths(12, 14);
  ASSERT_TRUE(other->setRulerClass(RecordingRuler::staticClass()));
  EXPECT_TRUE(other->showVerticalRuler(true));
  auto* v = dynamic_cast<RecordingRuler*>(other->verticalRulerView());
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(other->verticalRuler(), nullptr);  // not a margin
  other->updateRulers(HVMakeRect(5, 40, 100, 60));
  EXPECT_EQ(v->shown, (std::vector<std::pair<double, double>>{{40, 100}}));
  auto* h = dynamic_cast<RecordingRuler*>(other->horizontalRuler());
  ASSERT_NE(h, nullptr);  // made with the other, not shown
  EXPECT_TRUE(h->shown.empty());
}

namespace {
// A window delegate that keeps its window at most 250 points wide.
class NarrowWindow : public HVObject, public HVWindowDelegate {
 public:
  HVSize windowWillResize(HVWindow*, const HVSize& size) override {
    ++asked;
    return {std::min(size.width, 250.0), size.height};
  }
  int asked = 0;
};
}  // namespace

// Showing or hiding a strip gives the window's delegate its say on the
// window's size again; without a delegate the window stays as it is.
TEST_F(MarginDragTest, ShowingAStripAsksTheWindowsDelegateForTheSize) {
  HVSize before = window_->frame().size;
  ASSERT_TRUE(scroll_->showVerticalRuler(false));
  EXPECT_EQ(window_->frame().size, before);
  auto narrow = HVMake<NarrowWindow>();
  window_->setDelegate(narrow.get());
  ASSERT_TRUE(scroll_->showVerticalRuler(true));
  EXPECT_GE(narrow->asked, 1);
  EXPECT_EQ(window_->frame().size.width, 250);
  EXPECT_EQ(window_->frame().size.height, before.height);
  EXPECT_NE(scroll_->verticalRuler(), nullptr);
  window_->setDelegate(nullptr);
}
