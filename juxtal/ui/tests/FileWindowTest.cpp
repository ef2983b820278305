// The file comparison window: its line table, synchronised scrolling,
// stepping and selection, the centre strip and the word marks.
#include <random>

#include "UITestSupport.h"
#include "juxtal/DiffItem.h"
#include "juxtal/ui/GlueView.h"
#include "juxtal/ui/MyText.h"
#include "panelor/controls/HVClipView.h"
#include "panelor/text/HVTextAttributes.h"
#include "plinthar/HVString.h"

using namespace juxtal;
using namespace juxtal::ui;
using jxui::JuxtalUITest;
using jxui::numbered;

TEST(MyTextStorage, TheTableOfLinesOfTwoShortLines) {
  auto s = HVMake<MyTextStorage>();
  s->replaceCharactersInRange({0, 0}, u"ab\ncd\n");
  EXPECT_EQ(s->lineCount(), 2);
  EXPECT_EQ(s->characterPositionFromLine(1), 0u);
  EXPECT_EQ(s->characterPositionFromLine(2), 3u);
  EXPECT_EQ(s->characterPositionFromLine(3), 6u);
  EXPECT_EQ(s->characterPositionFromLine(4), 6u);
  EXPECT_EQ(s->lineFromCharacterPosition(2), 1);
  // The very end is the line after the last (never count + 3).
  EXPECT_EQ(s->lineFromCharacterPosition(6), 3);
  EXPECT_EQ(s->lineFromCharacterPosition(60), 3);
}

TEST(MyTextStorage, TheTableFollowsEveryEditWithoutReadingTheTextAgain) {
  auto s = HVMake<MyTextStorage>();
  std::mt19937 rng(7);
  const std::u16string pieces[] = {u"", u"x", u"\n", u"ab\ncd", u"\n\n", u"long line without a break"};
  for (int step = 0; step < 2000; ++step) {
    const unsigned len = s->length();
    const unsigned at = len ? rng() % (len + 1) : 0;
    const unsigned cut = at < len ? rng() % std::min(6u, len - at + 1) : 0;
    s->replaceCharactersInRange({at, cut}, pieces[rng() % 6]);
    ASSERT_EQ(s->lineStarts(), s->computedLineStarts()) << "after step " << step;
  }
}

namespace {
double top(FileDiffController& w, int side) { return w.paneTop(side); }
}  // namespace

TEST_F(JuxtalUITest, IdenticalFilesScrollTogetherLineForLine) {
  HVRef<FileDiffController> w = compare(numbered(1, 400), numbered(1, 400));
  ASSERT_TRUE(w);
  EXPECT_EQ(w->diffCount(), 0);
  for (double v : {0.0, 0.25, 0.5, 1.0}) {
    w->notifyScroll(v);
    EXPECT_EQ(top(*w, 0), top(*w, 1)) << v;
  }
  EXPECT_GT(top(*w, 0), 0);
  // Every stepping action beeps.
  const int beeps = server_->beepCount();
  w->nextDiff(nullptr);
  w->prevDiff(nullptr);
  EXPECT_EQ(server_->beepCount(), beeps + 2);
}

TEST_F(JuxtalUITest, DifferencesOfUnequalHeightsPassInProportion) {
  struct Case {
    std::string name;
    int leftLines, rightLines;  // of the one difference, at line 100
  };
  for (const Case& c : std::vector<Case>{{"pure addition of three", 0, 3},
                                         {"one against ten", 1, 10},
                                         {"ten against one", 10, 1}}) {
    std::string left = numbered(1, 100) + numbered(0, c.leftLines, "left") + numbered(100, 300);
    std::string right = numbered(1, 100) + numbered(0, c.rightLines, "right") + numbered(100, 300);
    HVRef<FileDiffController> w = compare(left, right);
    ASSERT_TRUE(w) << c.name;
    ASSERT_EQ(w->diffCount(), 1) << c.name;
    const DiffItem& d = w->diffAt(0);
    const double maxSpan = std::max(d.verticalSpan(0), d.verticalSpan(1));
    // Common positions from just before the difference to just after it.
    const double s = d.startCoordinate(0);
    double l0, r0, m0, l1, r1, m1;
    w->setGlobalScrollPosition(s + w->getKludgeFactor(), l0, r0, m0);
    w->setGlobalScrollPosition(s + maxSpan + w->getKludgeFactor(), l1, r1, m1);
    // Through the difference each side moves by its own span.
    EXPECT_NEAR(l1 - l0, d.verticalSpan(0), 0.01) << c.name;
    EXPECT_NEAR(r1 - r0, d.verticalSpan(1), 0.01) << c.name;
    // Past it, both sides are level again (relative to their own texts).
    double la, ra, ma;
    w->setGlobalScrollPosition(s + maxSpan + 200, la, ra, ma);
    EXPECT_NEAR(la - d.endCoordinate(0), ra - d.endCoordinate(1), 0.01) << c.name;
    // Mapping a left position into the common space and back lands where it started.
    const double y = d.endCoordinate(0) + 37;
    double lb, rb, mb;
    w->setGlobalScrollPosition(w->getTargetPositionFromLeft(y), lb, rb, mb);
    EXPECT_NEAR(lb + w->getKludgeFactor(), y, 0.01) << c.name;
    w->close();
  }
}

TEST_F(JuxtalUITest, AScrollSpaceNoTallerThanTheViewDoesNotDivideByZero) {
  HVRef<FileDiffController> w = compare("a\nb\n", "a\nc\n");
  ASSERT_TRUE(w);
  ASSERT_LE(w->totalScrollSize(), w->viewHeight());
  const double v = w->getTargetPositionFromSide(0);
  EXPECT_EQ(v, 0);
  w->updateDiffMarks();
  for (const auto& m : w->globalScroller()->marks()) EXPECT_TRUE(m.position >= 0 && m.position <= 1);
  w->notifySelectDiffNumber(0, false, true);
  EXPECT_EQ(top(*w, 0), 0);
  EXPECT_FALSE(w->globalScroller()->isEnabled());
}

TEST_F(JuxtalUITest, PagingThePaneMovesTheOthers) {
  std::string right = numbered(1, 300);
  right.replace(right.find("line 5\n"), 7, "line 5\nextra a\nextra b\nextra c\n");
  HVRef<FileDiffController> w = compare(numbered(1, 300), right);
  ASSERT_TRUE(w);
  w->textForSide(0)->pageDown(nullptr);
  EXPECT_GT(top(*w, 0), 0);
  // The right pane, three lines longer above, is three lines further down.
  const double line = w->yPositionForLine(1, 2) - w->yPositionForLine(1, 1);
  EXPECT_NEAR(top(*w, 1) - top(*w, 0), 3 * line, 1.0);
  w->notifyMouseUp();
}

TEST_F(JuxtalUITest, SteppingSelectingAndRanges) {
  std::string left, right;
  for (int i = 0; i < 8; ++i) {
    left += numbered(i * 10, i * 10 + 9) + "L" + std::to_string(i) + "\n";
    right += numbered(i * 10, i * 10 + 9) + "R" + std::to_string(i) + "\n";
  }
  HVRef<FileDiffController> w = compare(left, right);
  ASSERT_TRUE(w);
  ASSERT_EQ(w->diffCount(), 8);
  const int beeps = server_->beepCount();
  w->prevDiff(nullptr);  // nothing current: beeps at once
  EXPECT_EQ(server_->beepCount(), beeps + 1);
  w->nextDiff(nullptr);
  EXPECT_EQ(w->currentDiffNumber(), 0);
  w->nextDiff(nullptr);
  EXPECT_EQ(w->selectedDiffs(), std::vector<int>{1});
  // The scroller took the difference one third down the view.
  EXPECT_NEAR(w->diffAt(1).startCoordinate(0) - top(*w, 0), w->viewHeight() / 3, w->viewHeight() / 3 + 1);

  struct Range {
    std::string text;
    bool ok;
    std::vector<int> selected;
    int current;
  };
  for (const Range& r : std::vector<Range>{{"3:5", true, {2, 3, 4}, 2},
                                           {"7", true, {6}, 6},
                                           {"5:3", false, {6}, 6},
                                           {"0", false, {6}, 6},
                                           {"8:9", false, {6}, 6},
                                           {"x", false, {6}, 6}}) {
    EXPECT_EQ(w->selectRange(false, r.text), r.ok) << r.text;
    EXPECT_EQ(w->selectedDiffs(), r.selected) << r.text;
    EXPECT_EQ(w->currentDiffNumber(), r.current) << r.text;
  }
  // Shift-extending onto a selected one deselects it; the smallest remaining becomes current.
  w->selectRange(false, "2:4");
  w->notifySelectDiffNumber(1, true, false);
  EXPECT_EQ(w->selectedDiffs(), (std::vector<int>{2, 3}));
  EXPECT_EQ(w->currentDiffNumber(), 2);
  w->selectAll(nullptr);
  EXPECT_EQ(w->selectedDiffs().size(), 8u);
  EXPECT_EQ(w->currentDiffNumber(), 0);
  // Stepping past the end beeps and changes nothing.
  w->selectRange(false, "8");
  const int before = server_->beepCount();
  w->nextDiff(nullptr);
  EXPECT_EQ(server_->beepCount(), before + 1);
  EXPECT_EQ(w->currentDiffNumber(), 7);
}

TEST_F(JuxtalUITest, TheCentreStripJoinsEveryVisibleDifference) {
  // 150 one-line changes, one every other line: all that show get a band.
  std::string left, right;
  for (int i = 0; i < 150; ++i) {
    left += "same " + std::to_string(i) + "\nleft " + std::to_string(i) + "\n";
    right += "same " + std::to_string(i) + "\nright " + std::to_string(i) + "\n";
  }
  HVRef<FileDiffController> w = compare(left, right);
  ASSERT_TRUE(w);
  ASSERT_EQ(w->diffCount(), 150);
  // A window tall enough to show more than a hundred of them at once.
  w->window()->setContentSize({824, 4000});
  w->updateGlueView();
  GlueView& g = *w->glueView();
  const double height = g.bounds().size.height;
  int visible = 0;
  for (int i = 0; i < w->diffCount(); ++i)
    if (w->diffAt(i).startCoordinate(0) - top(*w, 0) <= height) ++visible;
  EXPECT_GT(visible, 100);
  EXPECT_EQ(static_cast<int>(g.locations().size()), visible);
  // A location is the difference's two spans, one point down, in strip coordinates.
  const DrawLocation& l = g.locations()[3];
  const DiffItem& d = w->diffAt(l.diffNumber);
  EXPECT_DOUBLE_EQ(l.left1, d.startCoordinate(0) - top(*w, 0) + 1);
  EXPECT_DOUBLE_EQ(l.rite2, d.endCoordinate(1) - top(*w, 1) + 1);
  // The pointer over every band, the place cursor beside them.
  int pointers = 0;
  for (const auto& r : g.cursorRects()) pointers += r.cursor->name() == "pointingHand";
  EXPECT_EQ(pointers, visible);
  EXPECT_EQ(g.cursorRects().front().cursor->name(), "resizeLeftRight");
  // Scrolled to the end, the first differences lie above the strip on both sides: no band.
  w->notifyScroll(1.0);
  ASSERT_FALSE(g.locations().empty());
  EXPECT_GT(g.locations().front().diffNumber, 0);
  // A click inside a band selects its difference.
  const DrawLocation& hit = g.locations().front();
  const HVPoint inside{g.bounds().size.width / 2, (hit.left1 + hit.left2 + hit.rite1 + hit.rite2) / 4};
  EXPECT_EQ(g.drawLocationForPoint(g.convertPointToView(inside, nullptr)), 0);
}

TEST_F(JuxtalUITest, AnAdditionShowsAsAThinBandOnTheEmptySide) {
  HVRef<FileDiffController> w = compare(numbered(1, 10), numbered(1, 5) + "new a\nnew b\n" + numbered(5, 10));
  ASSERT_TRUE(w);
  ASSERT_EQ(w->diffCount(), 1);
  const DiffItem& d = w->diffAt(0);
  const double insertion = w->yPositionForLine(0, 5);
  EXPECT_DOUBLE_EQ(d.startCoordinate(0), insertion - 1.0);
  EXPECT_DOUBLE_EQ(d.endCoordinate(0), insertion + 2.0);
}

TEST_F(JuxtalUITest, WordMarksColourTheChangedWordsInEveryPane) {
  HVRef<FileDiffController> w = compare("int total = count(apples, pears);\nsame\n", "int total = count(apples, plums);\nsame\n");
  ASSERT_TRUE(w);
  auto coloured = [&](int side) {
    MyTextStorage& s = *w->storageForSide(side);
    std::string out;
    for (unsigned i = 0; i < s.length(); ++i) {
      HVAttributeValue c = s.attributeAtIndex(HVForegroundColorAttributeName, i, nullptr);
      if (c.isColor() && *c.color() == controller_->preferredColorForHighlighting()) out += static_cast<char>(s.string()[i]);
    }
    return out;
  };
  EXPECT_EQ(coloured(0), "pears");
  EXPECT_EQ(coloured(1), "plums");
  EXPECT_EQ(coloured(2), "plums");
  // Both sides in the merge pane: each side's words where that side stands.
  w->selectAll(nullptr);
  w->mergeDiffDirection(kMergeBothRightFirst);
  w->computeBolds();
  EXPECT_EQ(coloured(2), "plumspears");
}

TEST_F(JuxtalUITest, WordMarksSwitchedOnLaterAreFoundThen) {
  JuxtalPreferences p = controller_->engine().preferences();
  p.showWordHighlighting = false;
  controller_->engine().setPreferences(p);
  HVRef<FileDiffController> w = compare("a b c\nsame\n", "a x c\nsame\n");
  ASSERT_TRUE(w);
  EXPECT_FALSE(w->diffSet()->miniDiffsComputed());
  controller_->setShowMiniDiffs(true);
  EXPECT_TRUE(w->diffSet()->miniDiffsComputed());
  EXPECT_TRUE(w->diffAt(0).boldsKnown);
  // Only the changed word, not the whole line.
  MyTextStorage& s = *w->storageForSide(0);
  HVAttributeValue first = s.attributeAtIndex(HVForegroundColorAttributeName, 0, nullptr);
  EXPECT_FALSE(first.isColor() && *first.color() == controller_->preferredColorForHighlighting());
}

TEST_F(JuxtalUITest, DraggingTheStripWidensAPaneOnlyAsFarAsTheOtherHasHiddenWidth) {
  // Long lines on the right: the right pane may grow over the left, as far as
  // its text has hidden width; the left pane, whose text shows whole, may not.
  std::string longRight;
  for (int i = 0; i < 20; ++i) longRight += "right " + std::string(300, 'x') + "\n";
  HVRef<FileDiffController> w = compare(numbered(1, 20), longRight);
  ASSERT_TRUE(w);
  GlueView& g = *w->glueView();
  const double leftWidth = w->scrollViewForSide(0)->frame().size.width;
  const double rightWidth = w->scrollViewForSide(1)->frame().size.width;
  const double glueX = g.frame().origin.x;
  // A press beside the bands, a drag to the right (refused), then far to the left.
  const HVPoint start = g.convertPointToView({g.bounds().size.width / 2, g.bounds().size.height - 5}, nullptr);
  ASSERT_EQ(g.drawLocationForPoint(start), -1);
  const int win = w->window()->windowNumber();
  app_->postEvent(HVEvent::mouseEvent(HVEventType::LeftMouseDragged, {start.x + 40, start.y}, 0, 0, win), false);
  app_->postEvent(HVEvent::mouseEvent(HVEventType::LeftMouseUp, {start.x + 40, start.y}, 0, 0, win), false);
  g.mouseDown(HVEvent::mouseEvent(HVEventType::LeftMouseDown, start, 0, 0, win).get());
  EXPECT_EQ(g.frame().origin.x, glueX);
  app_->postEvent(HVEvent::mouseEvent(HVEventType::LeftMouseDragged, {start.x - 40, start.y}, 0, 0, win), false);
  app_->postEvent(HVEvent::mouseEvent(HVEventType::LeftMouseUp, {start.x - 5000, start.y}, 0, 0, win), false);
  g.mouseDown(HVEvent::mouseEvent(HVEventType::LeftMouseDown, start, 0, 0, win).get());
  const double moved = g.frame().origin.x - glueX;
  EXPECT_LT(moved, -40);
  // The right pane grew by as much as the strip moved, the left shrank by it,
  // and it kept at least a point.
  EXPECT_DOUBLE_EQ(w->scrollViewForSide(0)->frame().size.width, leftWidth + moved);
  EXPECT_DOUBLE_EQ(w->scrollViewForSide(1)->frame().size.width, rightWidth - moved);
  EXPECT_GE(w->scrollViewForSide(0)->frame().size.width, 1);
}
