// The Compare panel and its file icon wells.
#include "UITestSupport.h"
#include "juxtal/ui/ComparePanel.h"
#include "juxtal/ui/Icon.h"
#include "panelor/HVEvent.h"
#include "panelor/HVPasteboard.h"
#include "plinthar/HVPath.h"

using namespace juxtal;
using namespace juxtal::ui;
using jxui::JuxtalUITest;

TEST(ComparePanelHeights, ARequestedHeightSnapsToOneOfTwo) {
  struct Case {
    double requested, current, expected;
  };
  for (const Case& c : std::vector<Case>{{200, 161, 161}, {207, 161, 251}, {206, 161, 161}, {206, 251, 251},
                                         {100, 251, 161}, {400, 161, 251}})
    EXPECT_EQ(ComparePanel::snappedHeight(c.requested, c.current), c.expected) << c.requested << " " << c.current;
}

TEST_F(JuxtalUITest, CompleteEnableAndCompare) {
  const std::string a = write("files/alpha.c", "a\nb\n"), b = write("files/beta.c", "a\nc\n");
  ComparePanel* panel = controller_->comparePanel();
  ASSERT_TRUE(panel);
  panel->show(HVValue());
  EXPECT_FALSE(panel->compareButton()->isEnabled());
  panel->icon(ComparePanel::kLeft)->setFileName(a);
  panel->icon(ComparePanel::kRight)->setFileName(path("files/nowhere.c"));
  EXPECT_FALSE(panel->compareButton()->isEnabled());
  panel->icon(ComparePanel::kRight)->setFileName(b);
  EXPECT_TRUE(panel->compareButton()->isEnabled());
  EXPECT_EQ(panel->field(ComparePanel::kRight)->stringValue(), b);
  // An ancestor that does not exist keeps Compare off; an empty one does not.
  panel->icon(ComparePanel::kAncestor)->setFileName(path("files/x.c"));
  EXPECT_FALSE(panel->compareButton()->isEnabled());
  panel->icon(ComparePanel::kAncestor)->setFileName("");
  // The button of the interface file sends the comparison.
  panel->compareButton()->performClick(nullptr);
  ASSERT_EQ(controller_->differs().size(), 1u);
  auto* w = dynamic_cast<FileDiffController*>(controller_->differs()[0].get());
  ASSERT_TRUE(w);
  EXPECT_EQ(w->diffSet()->fileNameA(), a);
}

TEST_F(JuxtalUITest, IconWellTakesOneDroppedFileAndShowsItsIcon) {
  const std::string a = write("drop/a.txt", "a\n"), b = write("drop/b.txt", "b\n");
  auto icon = HVMake<Icon>(HVRect{{0, 0}, {48, 48}});
  EXPECT_FALSE(icon->takeDroppedFiles({a, b}));
  EXPECT_TRUE(icon->takeDroppedFiles({a}));
  EXPECT_EQ(icon->fileName(), "");  // set on the next pass of the run loop
  HVRunLoop::currentRunLoop()->runUntil([&] { return icon->fileName() == a && !icon->updatePending(); }, 5);
  EXPECT_EQ(icon->fileName(), a);
  EXPECT_TRUE(icon->image());
  // A name that does not exist clears the icon once typing pauses.
  icon->setFileName(path("drop/none"));
  icon->setFileName(path("drop/none.txt"));
  EXPECT_TRUE(icon->image());
  HVRunLoop::currentRunLoop()->runUntilIdle();
  EXPECT_FALSE(icon->image());
}

TEST_F(JuxtalUITest, CompletionCompletesExtendsAndCycles) {
  write("c/unique.txt", "");
  write("c/same1.c", "");
  write("c/same2.c", "");
  const std::string dir = path("c/");
  // A unique prefix completes at once.
  auto one = Icon::complete(dir + "un", dir.size() + 2, dir.size() + 2);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->name, dir + "unique.txt");
  // An ambiguous one extends to the common part.
  auto common = Icon::complete(dir + "sa", dir.size() + 2, dir.size() + 2);
  ASSERT_TRUE(common);
  EXPECT_EQ(common->name, dir + "same");
  // Then each request shows the next match, its added part selected.
  const std::size_t at = dir.size() + 4;
  auto first = Icon::complete(dir + "same", at, at);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->name, dir + "same1.c");
  EXPECT_EQ(first->selectFrom, at);
  auto second = Icon::complete(first->name, at, first->name.size());
  ASSERT_TRUE(second);
  EXPECT_EQ(second->name, dir + "same2.c");
  auto third = Icon::complete(second->name, at, second->name.size());
  ASSERT_TRUE(third);
  EXPECT_EQ(third->name, dir + "same1.c");
  EXPECT_FALSE(Icon::complete(dir + "zz", dir.size() + 2, dir.size() + 2));
}

TEST_F(JuxtalUITest, AFileIsDraggedOutOfItsWell) {
  const std::string a = write("drag/a.txt", "a\n");
  HVRef<HVWindow> window = HVWindow::create({{100, 100}, {200, 100}}, HVTitledWindowMask);
  auto well = HVMake<Icon>(HVRect{{10, 20}, {48, 48}});
  window->contentView()->addSubview(well);
  window->makeKeyAndOrderFront(nullptr);
  const int win = window->windowNumber();
  const HVPoint from = well->convertPointToView({24, 24}, nullptr);
  HVRef<HVPasteboard> pb = HVPasteboard::pasteboardWithName(HVDragPboard);
  auto drag = [&](unsigned modifiers, double distance) {
    pb->declareTypes({HVStringPboardType}, nullptr);
    server_->injectMouse(win, HVEventType::LeftMouseDragged, {from.x, from.y + distance}, modifiers);
    server_->injectMouse(win, HVEventType::LeftMouseUp, {from.x + 80, from.y + distance}, modifiers);
    well->mouseDown(HVEvent::mouseEvent(HVEventType::LeftMouseDown, from, modifiers, 0, win).get());
    return pb->propertyListForType(HVFilenamesPboardType);
  };
  well->setFileName(a);
  // A press that moves less than 10 points is a click: nothing is dragged.
  EXPECT_EQ(drag(0, 9), std::nullopt);
  EXPECT_EQ(well->fileName(), a);
  // Ten points or more: the file goes out on the drag pasteboard; the well keeps it.
  EXPECT_EQ(drag(0, 10), HVValue::makeArray({HVValue(HVStandardizingPath(a))}));
  EXPECT_EQ(well->fileName(), a);
  // With the command key held the file is moved out: the well empties.
  EXPECT_EQ(drag(HVCommandKeyMask, 12), HVValue::makeArray({HVValue(HVStandardizingPath(a))}));
  EXPECT_EQ(well->fileName(), "");
  // An empty well drags nothing.
  EXPECT_EQ(drag(0, 12), std::nullopt);
  window->close();
}

TEST_F(JuxtalUITest, TheShortPanelShowsLeftAndRightAndTheTallOneAllFour) {
  ComparePanel* panel = controller_->comparePanel();
  ASSERT_TRUE(panel);
  panel->show(HVValue());
  // A field is shown when it and its superviews are not hidden and it lies
  // wholly inside the panel's content.
  auto shown = [&](int i) {
    for (HVView* v = panel->field(i); v; v = v->superview())
      if (v->isHidden()) return false;
    const HVRect bounds = panel->panel()->contentView()->bounds();
    const HVRect f = panel->field(i)->convertRectToView(panel->field(i)->bounds(), panel->panel()->contentView());
    return f.origin.y >= bounds.origin.y && HVMaxY(f) <= HVMaxY(bounds);
  };
  for (bool large : {false, true, false}) {
    SCOPED_TRACE(large);
    panel->setLarge(large);
    EXPECT_TRUE(shown(ComparePanel::kLeft));
    EXPECT_TRUE(shown(ComparePanel::kRight));
    EXPECT_EQ(shown(ComparePanel::kAncestor), large);
    EXPECT_EQ(shown(ComparePanel::kMerge), large);
  }
}

TEST_F(JuxtalUITest, TabGoesRoundTheFieldsThatAreShown) {
  ComparePanel* panel = controller_->comparePanel();
  ASSERT_TRUE(panel);
  panel->show(HVValue());
  auto editing = [&](int i) {
    HVResponder* r = panel->panel()->firstResponder();
    return r == panel->field(i) || (panel->field(i)->currentEditor() && r == panel->field(i)->currentEditor());
  };
  // The Tab key, typed into the field being edited.
  auto tab = [&] {
    server_->injectKeyDown("\t");
    app_->run();
  };
  ASSERT_TRUE(editing(ComparePanel::kLeft));
  tab();
  EXPECT_TRUE(editing(ComparePanel::kRight));
  tab();
  EXPECT_TRUE(editing(ComparePanel::kLeft));
  panel->setLarge(true);
  tab();
  tab();
  EXPECT_TRUE(editing(ComparePanel::kAncestor));
  tab();
  EXPECT_TRUE(editing(ComparePanel::kMerge));
  tab();
  EXPECT_TRUE(editing(ComparePanel::kLeft));
}
