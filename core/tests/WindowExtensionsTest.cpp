/*
 * Exercises the windows, panels, views, cells and images that the app layers over its toolkit.
 * Small local classes count calls or record pointers, which shows where a message ended up. The
 * tests that open windows or inject events create a BrimworkFixture first and use its server for
 * beeps, screen size and mouse input, while the responder, matrix and hierarchy tests do without
 * one. Several tests drop the last reference on purpose, to show that a link is weak and reads
 * null afterwards.
 */
#include <gtest/gtest.h>

#include "BrimworkTestSupport.h"
#include "core/DragView.h"
#include "bwproject/BWProject.h"
#include "core/FloatingPanel.h"
#include "core/HVApplication+Private.h"
#include "core/HVCell+extras.h"
#include "core/HVImage+CodeEditSpecials.h"
#include "core/HVImage+HVStrings.h"
#include "core/HVMatrix+Extra.h"
#include "core/HVView+CodeEditSpecials.h"
#include "core/HVWindow+Extra.h"
#include "core/MyWindow.h"
#include "core/ResponderProxy.h"
#include "panelor/HVEvent.h"
#include "panelor/controls/HVActionCell.h"
#include "panelor/controls/HVButton.h"
#include "plinthar/HVException.h"
#include "plinthar/HVNotificationCenter.h"

namespace {
// Answers only performDragOperation:.
class PerformOnlyDragger : public HVObject {
  HV_CLASS(PerformOnlyDragger, HVObject)
 public:
  bool performDrag(HVObject*) {
    ++performed;
    // The view's own answer is false, so a true result can only have come from here.
    return true;
  }
  int performed = 0;
};

// Records which subview is about to go and whether it is still attached at that moment, since
// after the removal this could no longer be seen.
class Pane : public DragView {
  HV_CLASS(Pane, DragView)
 public:
  void subviewWillBeRemoved(HVView* subview) override {
    removing = subview;
    stillThere = subview->superview() == this;
  }
  HVView* removing = nullptr;
  bool stillThere = false;
};

// Accepts the keyboard focus and asks for its panel to become key, so a click on it counts as one
// that needs the keyboard.
class Field : public DragView {
  HV_CLASS(Field, DragView)
 public:
  bool acceptsFirstResponder() const override { return true; }
  bool needsPanelToBecomeKey() const override { return true; }
};

class Target : public HVObject {
  HV_CLASS(Target, HVObject)
 public:
  void build(HVObject*) { ++built; }
  // Registered below under the selector "delegate", so it can be asked for by name as well as
  // called directly.
  HVObject* delegate() const { return delegate_.get(); }
  int built = 0;
  HVRef<HVObject> delegate_;
};

// Answers clean:, which Target does not, so a call counted here must have come by way of the
// delegate.
class DelegateTarget : public HVObject {
  HV_CLASS(DelegateTarget, HVObject)
 public:
  void clean(HVObject*) { ++cleaned; }
  int cleaned = 0;
};
}  // namespace

// Messages are matched by the selector string and not by the C++ name: performDrag answers
// performDragOperation:, and no other drag message is registered.
HV_CLASS_DEFINE(PerformOnlyDragger, {"performDragOperation:", HVMethodOf(&PerformOnlyDragger::performDrag)})
HV_CLASS_DEFINE(Pane)
HV_CLASS_DEFINE(Field)
HV_CLASS_DEFINE(Target, {"build:", HVMethodOf(&Target::build)}, {"delegate", HVMethodOf(&Target::delegate)})
HV_CLASS_DEFINE(DelegateTarget, {"clean:", HVMethodOf(&DelegateTarget::clean)})

TEST(BrimworkWindows, TheLayerMakesBrimworksClasses) {
  BrimworkFixture fixture;
  // Only the toolkit's base classes are named in these calls, yet the objects made must be the
  // app's subclasses, so code that knows just HVWindow, HVPanel or HVView gets the added
  // behaviour.
  EXPECT_NE(dynamic_cast<MyWindow*>(HVWindow::create({{0, 0}, {50, 50}}, HVTitledWindowMask).get()), nullptr);
  EXPECT_NE(dynamic_cast<BWPanel*>(HVPanel::create({{0, 0}, {50, 50}}, HVTitledWindowMask).get()), nullptr);
  EXPECT_NE(dynamic_cast<DragView*>(HVView::create({{0, 0}, {5, 5}}).get()), nullptr);
}

// The last key window is a weak link: it reads null once that window is gone.
TEST(BrimworkWindows, LastKeyWindowIsWeak) {
  BrimworkFixture fixture;
  {
    auto a = HVWindow::create({{0, 0}, {50, 50}}, HVTitledWindowMask);
    auto b = HVPanel::create({{100, 0}, {50, 50}}, HVTitledWindowMask);
    a->makeKeyAndOrderFront(nullptr);
    b->makeKeyAndOrderFront(nullptr);
    // The link names the window that was key before the present one: a while b is key, then b once
    // a is key again.
    EXPECT_EQ(MyWindow::lastKeyWindow(), a.get());
    a->makeKeyAndOrderFront(nullptr);
    EXPECT_EQ(MyWindow::lastKeyWindow(), b.get());
    b->close();
  }
  // The check waits until the local references are gone and the shared application is released, so
  // that neither can keep the window alive.
  HVApplication::releaseSharedApplication();
  EXPECT_EQ(MyWindow::lastKeyWindow(), nullptr);
}

TEST(BrimworkViews, DraggerAnswersOnlyWhatItImplementsAndIsWeak) {
  BrimworkFixture fixture;
  auto view = HVMake<DragView>();
  {
    auto dragger = HVMake<PerformOnlyDragger>();
    // The view takes no ownership, so the dragger ends with this block and the link must then read
    // null.
    view->registerForDraggedTypes({"HVFilenamesPboardType"}, dragger.get());
    EXPECT_TRUE(view->performDragOperation(nullptr));
    EXPECT_EQ(dragger->performed, 1);
    // The other five messages get the view's own behaviour.
    EXPECT_EQ(view->draggingEntered(nullptr), HVDragOperationNone);
    EXPECT_TRUE(view->prepareForDragOperation(nullptr));
    EXPECT_EQ(view->dragger(), dragger.get());
  }
  EXPECT_EQ(view->dragger(), nullptr);
  EXPECT_FALSE(view->performDragOperation(nullptr));
  auto other = HVMake<PerformOnlyDragger>();
  view->registerForDraggedTypes({"x"}, other.get());
  // Here the dragger is still alive, so the null link shows that unregistering itself clears it.
  view->unregisterDraggedTypes();
  EXPECT_EQ(view->dragger(), nullptr);
  EXPECT_FALSE(view->performDragOperation(nullptr));
}

TEST(BrimworkViews, SuperviewHearsOfARemovalFirst) {
  BrimworkFixture fixture;
  auto pane = HVMake<Pane>();
  auto child = HVMake<DragView>();
  pane->addSubview(child);
  child->removeFromSuperview();
  EXPECT_EQ(pane->removing, child.get());
  // The pane was told before the child was detached, although the child's superview is already
  // null when removeFromSuperview returns.
  EXPECT_TRUE(pane->stillThere);
  EXPECT_EQ(child->superview(), nullptr);
}

TEST(BrimworkPanels, FloatingPanelsBeepOnMiniaturizeAndTurnIntoWindows) {
  BrimworkFixture fixture;
  auto panel = HVMake<FloatingPanel>();
  panel->initWithContentRect({{0, 0}, {80, 40}}, HVTitledWindowMask | HVMiniaturizableWindowMask);
  // Held by reference, so the later counts read the list as it then stands and not a snapshot.
  auto& list = FloatingPanel::floatingPanels();
  EXPECT_EQ(std::count(list.begin(), list.end(), panel.get()), 1);
  // The panel is already listed at this point, so the count must stay 1 and not become 2.
  panel->awakeFromGxf();
  EXPECT_EQ(std::count(list.begin(), list.end(), panel.get()), 1);
  EXPECT_TRUE(panel->isFloatingPanel());
  // The panel denies the selector even though its style mask includes miniaturizing. A direct call
  // still arrives, beeps once and leaves the panel as it was.
  EXPECT_FALSE(panel->respondsToSelector(HVSelector("miniaturize:")));
  int beeps = fixture.server()->beepCount();
  panel->miniaturize(nullptr);
  EXPECT_EQ(fixture.server()->beepCount(), beeps + 1);
  EXPECT_FALSE(panel->isMiniaturized());

  // The switch is made for the class as a whole, so an existing panel changes without being named.
  // It may become the main window only while it counts as a window.
  FloatingPanel::becomeWindows();
  EXPECT_FALSE(panel->isFloatingPanel());
  EXPECT_TRUE(panel->canBecomeMainWindow());
  FloatingPanel::becomePanels();
  EXPECT_TRUE(panel->isFloatingPanel());
  EXPECT_FALSE(panel->canBecomeMainWindow());
  // Kept only as an address to look for in the list. The panel may be gone by then, so raw must
  // not be dereferenced.
  FloatingPanel* raw = panel.get();
  panel->close();
  panel.reset();
  HVApplication::releaseSharedApplication();
  EXPECT_EQ(std::count(list.begin(), list.end(), raw), 0);
}

TEST(BrimworkPanels, FirstResponderChangesAreAnnounced) {
  BrimworkFixture fixture;
  auto panel = HVPanel::create({{0, 0}, {80, 40}}, HVTitledWindowMask);
  auto view = HVMake<Field>();
  panel->contentView()->addSubview(view);
  std::vector<HVObject*> seen;
  auto token = HVMake<HVObject>();
  HVNotificationCenter::defaultCenter()->addObserver(
      token.get(), [&](const HVNotification& n) { seen.push_back(n.object().isObject() ? n.object().object().get() : nullptr); },
      firstResponderDidChangeNotification);
  EXPECT_TRUE(panel->makeFirstResponder(view.get()));
  // The callback holds the local vector by reference, so it has to be unregistered before the test
  // ends. This stands ahead of the ASSERT, which can return early.
  HVNotificationCenter::defaultCenter()->removeObserver(token.get());
  // One change of focus gives one notification, and its object is the new first responder, not the
  // panel.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0], view.get());
}

TEST(BrimworkResponders, ProxyForwardsToItsObjectThenTheDelegateThenTheChain) {
  auto target = HVMake<Target>();
  auto delegate = HVMake<DelegateTarget>();
  target->delegate_ = delegate;
  auto proxy = HVMake<ResponderProxy>();
  proxy->setObject(target.get());
  EXPECT_TRUE(proxy->tryToPerform(HVSelector("build:"), HVValue()));
  EXPECT_EQ(target->built, 1);
  // Target has no clean:, so the proxy has to go on to the object's delegate.
  EXPECT_TRUE(proxy->tryToPerform(HVSelector("clean:"), HVValue()));
  EXPECT_EQ(delegate->cleaned, 1);
  // The answer must agree with the forwarding, so it includes what only the delegate can do.
  EXPECT_TRUE(proxy->respondsToSelector(HVSelector("clean:")));
  EXPECT_FALSE(proxy->tryToPerform(HVSelector("nothing:"), HVValue()));
  proxy->perform(HVSelector("build:"), HVValue());
  EXPECT_EQ(target->built, 2);
  // The same unanswered selector gives a quiet false from tryToPerform but an exception from
  // perform.
  EXPECT_THROW(proxy->perform(HVSelector("nothing:"), HVValue()), HVException);
}

TEST(BrimworkWindows, MoveToKeepsAwayFromTheRightEdge) {
  BrimworkFixture fixture;
  double screenWidth = fixture.server()->screenFrame().size.width;
  auto host = HVWindow::create({{screenWidth - 100, 500}, {100, 100}}, HVBorderlessWindowMask);
  auto anchor = HVMake<DragView>();
  anchor->setFrame({{10, 20}, {30, 40}});
  host->contentView()->addSubview(anchor);
  auto moved = HVWindow::create({{0, 0}, {200, 150}}, HVBorderlessWindowMask);
  BWMoveWindowTo(moved.get(), anchor.get());
  // The anchor's left edge is at screenWidth - 100 + 10, so a window 200 wide placed there would
  // run 110 past the screen. It is shifted left until its right edge lies 70 short of the
  // screen's.
  EXPECT_DOUBLE_EQ(moved->frame().origin.x, screenWidth - 70.0 - 200);
  // The tops line up: the anchor's is at 500 + 20 + 40 = 560, so a window 150 high starts at 410.
  EXPECT_DOUBLE_EQ(moved->frame().origin.y, 500 + 20 + 40 - 150);

  auto low = HVWindow::create({{50, 10}, {100, 100}}, HVBorderlessWindowMask);
  auto lowAnchor = HVMake<DragView>();
  lowAnchor->setFrame({{0, 0}, {10, 10}});
  low->contentView()->addSubview(lowAnchor);
  BWMoveWindowTo(moved.get(), lowAnchor.get());
  EXPECT_DOUBLE_EQ(moved->frame().origin.x, 50);
  // The anchor's top is at 10 + 0 + 10 = 20, and 20 - 150 = -130 would lie below the screen, so y
  // is held at 0. There is room to the right, so x stays at the anchor's 50.
  EXPECT_DOUBLE_EQ(moved->frame().origin.y, 0);
}

TEST(BrimworkSystem, CurrentOSTypeIsLinuxInTheProjectList) {
  int type = BWCurrentOSType();
  // The type serves as an index into the list, so a negative value has to stop the test before
  // at() gets it.
  ASSERT_GE(type, 0);
  EXPECT_EQ(BWProject::OSList().at(type), "linux");
}

TEST(BrimworkViews, HierarchyLinesIndentByLevel) {
  auto top = HVMake<Pane>();
  top->setFrame({{1, 2}, {30.6, 40}});
  auto child = HVMake<DragView>();
  child->setFrame({{3, 4}, {5, 6}});
  top->addSubview(child);
  // Sizes are cut to whole numbers, not rounded: 30.6 prints as 30, while BWViewWidth keeps the
  // fraction. A child's line is indented by three spaces.
  EXPECT_EQ(BWViewHierarchyLines(top.get()),
            (std::vector<std::string>{"Pane frame: (1, 2) (30 x 40) bounds: (0, 0) (30 x 40)",
                                      "   DragView frame: (3, 4) (5 x 6) bounds: (0, 0) (5 x 6)"}));
  EXPECT_DOUBLE_EQ(BWViewWidth(top.get()), 30.6);
  EXPECT_DOUBLE_EQ(BWViewHeight(child.get()), 6);
}

TEST(BrimworkControls, MatrixShapeAndCellPlaces) {
  struct Case {
    int rows, columns;
  };
  // Belongs to no matrix, so looking it up must find nothing.
  HVActionCell stranger;
  // Unequal shapes such as 3x2 reveal swapped rows and columns: 6 cells, the last at row 2, column
  // 1. The 0x0 matrix has no last cell, and its loops do not run.
  for (const Case& c : std::vector<Case>{{3, 2}, {1, 4}, {4, 1}, {0, 0}}) {
    SCOPED_TRACE(std::to_string(c.rows) + "x" + std::to_string(c.columns));
    auto matrix = HVMake<HVMatrix>(HVRect{{0, 0}, {100, 100}});
    matrix->renewRows(c.rows, c.columns);
    EXPECT_EQ(BWMatrixNumRows(matrix.get()), c.rows);
    EXPECT_EQ(BWMatrixNumCols(matrix.get()), c.columns);
    EXPECT_EQ(BWMatrixNumCells(matrix.get()), c.rows * c.columns);
    EXPECT_EQ(BWMatrixLastCell(matrix.get()),
              c.rows ? matrix->cellAtRow(c.rows - 1, c.columns - 1) : nullptr);
    for (int r = 0; r < c.rows; ++r)
      for (int col = 0; col < c.columns; ++col) {
        HVCell* cell = matrix->cellAtRow(r, col);
        EXPECT_EQ(BWMatrixRowForCell(matrix.get(), cell), r);
        EXPECT_EQ(BWMatrixColForCell(matrix.get(), cell), col);
      }
    EXPECT_EQ(BWMatrixRowForCell(matrix.get(), &stranger), -1);
    EXPECT_EQ(BWMatrixColForCell(matrix.get(), nullptr), -1);
  }
}

TEST(BrimworkControls, DeselectTurnsTheCellOffAndRedrawsItsControl) {
  BrimworkFixture fixture;
  auto window = HVWindow::create({{0, 0}, {80, 40}}, HVTitledWindowMask);
  auto button = HVMake<HVButton>(HVRect{{0, 0}, {60, 20}});
  window->contentView()->addSubview(button);
  auto owned = HVMake<HVButtonCell>();
  button->setCell(owned);
  HVCell* cell = owned.get();
  cell->setState(1);
  cell->setHighlighted(true);
  // Drawing clears the redraw mark left by the setup, so a mark found after the deselect must come
  // from the deselect.
  window->display();
  ASSERT_FALSE(button->needsDisplay());
  BWCellDeselect(cell);
  EXPECT_FALSE(cell->isHighlighted());
  EXPECT_EQ(cell->state(), 0);
  EXPECT_TRUE(button->needsDisplay());
}

TEST(BrimworkWindows, KeyEventsGoToTheFirstResponderOrTheWindow) {
  BrimworkFixture fixture;
  auto window = HVWindow::create({{0, 0}, {80, 40}}, HVTitledWindowMask);
  auto field = HVMake<Field>();
  window->contentView()->addSubview(field);
  HVRef<HVEvent> key = HVEvent::keyEvent(HVEventType::KeyDown, {0, 0}, 0, 0, window->windowNumber(), "a", "a", false, 0);
  // No view has been given the focus yet, so the window itself takes the key.
  EXPECT_EQ(BWWindowResponderForKeyEvent(window.get(), key.get()), window.get());
  ASSERT_TRUE(window->makeFirstResponder(field.get()));
  EXPECT_EQ(BWWindowResponderForKeyEvent(window.get(), key.get()), field.get());
  // The link is weak: once the view is gone the window takes the keys again.
  field->removeFromSuperview();
  // Both owners must let go: the removal drops the superview's reference and this drops the test's
  // own.
  field.reset();
  EXPECT_EQ(BWWindowResponderForKeyEvent(window.get(), key.get()), window.get());
}

TEST(BrimworkImages, ImageFromAFileAndItsSize) {
  BrimworkFixture fixture;
  std::string path = fixture.home() + "/icon.png";
  auto drawn = HVMake<HVImage>(HVSize{24, 16});
  ASSERT_TRUE(drawn->lockFocus());
  drawn->unlockFocus();
  ASSERT_TRUE(drawn->writeToFile(path));
  HVRef<HVImage> image = BWImageFromFile(path);
  ASSERT_TRUE(image);
  // Width and height differ, so a mix-up of the two would show.
  EXPECT_DOUBLE_EQ(BWImageWidth(image.get()), 24);
  EXPECT_DOUBLE_EQ(BWImageHeight(image.get()), 16);
  // A file that is not there gives an empty reference, not an image without a size.
  EXPECT_FALSE(BWImageFromFile(fixture.home() + "/missing.png"));
}

// A plain window, not only a panel, can wait for a click on a view that
// needs the keyboard before it becomes key.
TEST(BrimworkWindows, AnyWindowMayBecomeKeyOnlyWhenNeeded) {
  BrimworkFixture fixture;
  auto other = HVWindow::create({{300, 0}, {80, 40}}, HVTitledWindowMask);
  // Another window is key first, so the click on the plain view can show that key status stays
  // where it was.
  other->makeKeyAndOrderFront(nullptr);
  auto window = HVWindow::create({{0, 0}, {200, 100}}, HVTitledWindowMask);
  auto plain = HVMake<DragView>();
  plain->setFrame({{0, 0}, {50, 50}});
  auto field = HVMake<Field>();
  // The field spans x 100 to 150 and the plain view 0 to 50, so the clicks at x 20 and 120 land on
  // one each.
  field->setFrame({{100, 0}, {50, 50}});
  window->contentView()->addSubview(plain);
  window->contentView()->addSubview(field);
  BWWindowSetBecomesKeyOnlyIfNeeded(window.get(), true);
  // Shows the window without asking for key status, which makeKeyAndOrderFront would do and so
  // spoil the check.
  window->orderFront(nullptr);
  HVHeadlessServer* server = fixture.server();
  server->injectMouse(window->windowNumber(), HVEventType::LeftMouseDown, {20, 20});
  server->injectMouse(window->windowNumber(), HVEventType::LeftMouseUp, {20, 20});
  HVApplication::sharedApplication()->run();
  EXPECT_TRUE(other->isKeyWindow());
  // The field reports that it needs its panel to be key, so this click does move key status here.
  server->injectMouse(window->windowNumber(), HVEventType::LeftMouseDown, {120, 20});
  server->injectMouse(window->windowNumber(), HVEventType::LeftMouseUp, {120, 20});
  HVApplication::sharedApplication()->run();
  EXPECT_TRUE(window->isKeyWindow());
}
