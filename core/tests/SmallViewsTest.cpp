/*
 * Tests small views by calling the methods the window system would call, such as mouseEntered() or
 * draggingEntered(), in the order a real event sequence has. They cover a text field that picks
 * its font by width, a stepper whose buttons appear on hover, scroll views that shorten their
 * scrollers for extra views, and an image view that takes a dropped file. Results are read back
 * from frames and values, while a recorder object counts actions and a delegate object keeps the
 * paths it is told about.
 */
#include <gtest/gtest.h>

#include "core/BWDefaults.h"
#include "core/DraggableImageView.h"
#include "panelor/HVDraggingInfo.h"
#include "panelor/HVPasteboard.h"
#include "core/Popup.h"
#include "core/ScrollViewWithButtons.h"
#include "core/TileScrollView.h"
#include "core/VariableTextField.h"
#include "panelor/HVWindow.h"
#include "panelor/tests/PanelorTestSupport.h"

namespace {
class SmallViewsRecorder : public HVObject {
  HV_CLASS(SmallViewsRecorder, HVObject)
 public:
  int actions = 0;
  void changed(HVObject*) { ++actions; }
};
}  // namespace

// setAction() names the method by text, so "changed:" has to be listed here with the method it
// stands for.
HV_CLASS_DEFINE(SmallViewsRecorder, {"changed:", HVMethodOf(&SmallViewsRecorder::changed)})

class SmallViewsTest : public PanelorTest {};

TEST_F(SmallViewsTest, VariableTextFieldTakesTheLargestFontThatFits) {
  auto f = HVMake<VariableTextField>(HVMakeRect(0, 0, 120, 20));
  auto big = HVFont::fontWithName("Helvetica", 24), mid = HVFont::fontWithName("Helvetica", 14),
       small = HVFont::fontWithName("Helvetica", 9);
  // The list runs from large to small, and the first font whose text fits the 120 points of the
  // frame is taken.
  f->setFonts({big, mid, small});
  f->setStringValue("short");
  EXPECT_EQ(f->font(), big);
  // The height follows the chosen font, while the width stays at 120 even when no font fits.
  EXPECT_EQ(f->frame().size.height, f->cell()->cellSize().height);
  // Too wide at 24 points, fits at 14.
  f->setStringValue("medium text");
  EXPECT_EQ(f->font(), mid);
  EXPECT_LE(f->cell()->cellSize().width, 120);
  // Too wide at 14 points too.
  f->setStringValue("a somewhat longer text");
  EXPECT_EQ(f->font(), small);
  EXPECT_LE(f->cell()->cellSize().width, 120);
  // None fits: the last font of the list.
  f->setStringValue("a text far far far too long for any of these fonts to fit");
  EXPECT_EQ(f->font(), small);
  EXPECT_EQ(f->stringValue(), "a text far far far too long for any of these fonts to fit");
  EXPECT_EQ(f->frame().size.width, 120);
}

TEST_F(SmallViewsTest, PopupStepsItsCellNeverBelowZero) {
  auto w = HVWindow::create(HVMakeRect(0, 0, 200, 100), HVTitledWindowMask);
  auto field = HVMake<HVTextField>(HVMakeRect(10, 10, 50, 20));
  auto rec = HVMake<SmallViewsRecorder>();
  field->setTarget(rec.get());
  field->setAction("changed:");
  field->setIntValue(1);
  w->contentView()->addSubview(field);
  auto p = HVMake<Popup>(HVMakeRect(70, 10, 20, 20));
  // The popup changes the cell's value, and the action goes out to the field's own target, the
  // recorder.
  p->setTarget(field->cell());
  p->increment(nullptr);
  EXPECT_EQ(field->intValue(), 2);
  p->decrement(nullptr);
  p->decrement(nullptr);
  EXPECT_EQ(field->intValue(), 0);
  // One step up and two down, 1 to 2 to 1 to 0, make three actions; the setIntValue() above sent
  // none.
  EXPECT_EQ(rec->actions, 3);
  p->decrement(nullptr);  // at 0: nothing, no action
  EXPECT_EQ(field->intValue(), 0);
  EXPECT_EQ(rec->actions, 3);
}

TEST_F(SmallViewsTest, PopupButtonsShowOnHoverUnlessPersistent) {
  auto w = HVWindow::create(HVMakeRect(0, 0, 200, 100), HVTitledWindowMask);
  auto a = HVMake<Popup>(HVMakeRect(10, 10, 20, 20));
  auto b = HVMake<Popup>(HVMakeRect(40, 10, 20, 20));
  for (auto& p : {a, b}) {
    p->setButtons(HVView::create(HVMakeRect(0, 0, 20, 20)));
    w->contentView()->addSubview(p);
    // No interface file is loaded here, so the call a loader would make is made by hand, after the
    // buttons and the superview are set.
    p->awakeFromGxf();
  }
  EXPECT_FALSE(a->isVisible());
  Popup::installTrackingRects();
  // A tag of 0 means that no hover rect is installed.
  EXPECT_NE(a->trackingTag(), 0);
  a->mouseEntered(nullptr);
  EXPECT_TRUE(a->isVisible());
  // The first popup gets no mouseExited(), so the entry into the second is what hides it.
  b->mouseEntered(nullptr);
  EXPECT_FALSE(a->isVisible());
  EXPECT_TRUE(b->isVisible());
  b->mouseExited(nullptr);
  EXPECT_FALSE(b->isVisible());
  Popup::deinstallTrackingRects();
  EXPECT_EQ(a->trackingTag(), 0);
  // Persistent: always shown, no hover rects.
  putDefaultBoolValue("persistentIndentationPopups", true);
  auto c = HVMake<Popup>(HVMakeRect(70, 10, 20, 20));
  c->setButtons(HVView::create(HVMakeRect(0, 0, 20, 20)));
  w->contentView()->addSubview(c);
  c->awakeFromGxf();
  EXPECT_TRUE(c->isVisible());
  Popup::installTrackingRects();
  EXPECT_EQ(c->trackingTag(), 0);
}

TEST_F(SmallViewsTest, ScrollerRowsMakeRoomForButtonsAndAccessories) {
  auto sv = HVMake<ScrollViewWithButtons>(HVMakeRect(0, 0, 300, 200));
  sv->setHasHorizontalScroller(true);
  HVRect h = sv->horizontalScroller()->frame();
  HVRect add = sv->addButton()->frame(), del = sv->deleteButton()->frame();
  // The row is filled from left to right without gaps: scroller, Add, delete, ending at the view's
  // width of 300.
  EXPECT_EQ(add.origin.x, HVMaxX(h));
  EXPECT_EQ(del.origin.x, HVMaxX(add));
  EXPECT_EQ(HVMaxX(del), 300);
  EXPECT_EQ(add.size.height, h.size.height);
  EXPECT_EQ(sv->addButton()->title(), "Add");

  auto tv = HVMake<TileScrollView>(HVMakeRect(0, 0, 300, 200));
  tv->setHasVerticalScroller(true);
  tv->setHasHorizontalScroller(true);
  tv->setVertView(HVView::create(HVMakeRect(0, 0, 18, 30)));
  tv->setHorizView(HVView::create(HVMakeRect(0, 0, 50, 18)));
  tv->tile();
  HVRect v = tv->verticalScroller()->frame();
  EXPECT_EQ(tv->vertView()->superview(), tv.get());
  // The accessory keeps its 18 by 30 size, and the scroller starts at 30, where it ends.
  EXPECT_EQ(tv->vertView()->frame(), HVMakeRect(1, 0, 18, 30));
  EXPECT_EQ(v.origin.y, 30);
  HVRect hs = tv->horizontalScroller()->frame();
  EXPECT_EQ(tv->horizView()->frame().origin.x, HVMaxX(hs));
  EXPECT_EQ(tv->horizView()->frame().size.width, 50);
  // Another clip view's scroll requests are ignored.
  auto other = HVMake<HVClipView>(HVMakeRect(0, 0, 10, 10));
  auto doc = HVView::create(HVMakeRect(0, 0, 100, 100));
  other->setDocumentView(doc);
  HVPoint before = other->bounds().origin;
  tv->scrollClipViewToPoint(other.get(), {0, 50});
  EXPECT_EQ(other->bounds().origin, before);
}

namespace {
class IconWatcher : public HVObject, public DraggableImageViewDelegate {
  HV_CLASS(IconWatcher, HVObject)
 public:
  std::vector<std::string> set;
  bool draggableImageViewCanDragFile(DraggableImageView*, const std::string& path) override {
    return path.find("refused") == std::string::npos;
  }
  void draggableImageViewImageWasSetTo(DraggableImageView*, const std::string& path) override { set.push_back(path); }
};
}  // namespace

HV_CLASS_DEFINE(IconWatcher)

TEST_F(SmallViewsTest, ImageWellTakesOneDroppedFileAndRestoresOnExit) {
  auto well = HVMake<DraggableImageView>(HVMakeRect(0, 0, 48, 48));
  auto watcher = HVMake<IconWatcher>();
  well->setDelegate(watcher.get());
  auto old = HVMake<HVImage>(HVSize{8, 8});
  well->setImage(old);
  auto dragOf = [](std::vector<std::string> paths) {
    // A pasteboard of its own keeps one drag's file list apart from another's.
    auto pb = HVPasteboard::pasteboardWithUniqueName();
    pb->declareTypes({HVFilenamesPboardType}, nullptr);
    HVArray a;
    for (auto& p : paths) a.push_back(HVValue(p));
    pb->setPropertyList(HVValue(a), HVFilenamesPboardType);
    auto info = HVMake<HVDraggingInfo>();
    info->setPasteboard(pb);
    return info;
  };
  std::string png = std::string(BW_SOURCE_DIR) + "/platform/panelor/text/tests/data/dot.png";
  // The same readable file twice is still refused: the count decides here, and the delegate
  // decides in the next check.
  EXPECT_EQ(well->draggingEntered(dragOf({png, png}).get()), HVDragOperationNone);
  EXPECT_EQ(well->draggingEntered(dragOf({"/tmp/refused.png"}).get()), HVDragOperationNone);
  EXPECT_EQ(well->image(), old);
  auto one = dragOf({png});
  // Entering already shows the dragged picture, which is why leaving has to put the old one back.
  EXPECT_EQ(well->draggingEntered(one.get()), HVDragOperationCopy);
  EXPECT_NE(well->image(), old);
  well->draggingExited(one.get());
  EXPECT_EQ(well->image(), old);
  EXPECT_EQ(well->imageName(), png);  // the path of the drag is kept
  EXPECT_EQ(well->draggingEntered(one.get()), HVDragOperationCopy);
  EXPECT_TRUE(well->performDragOperation(one.get()));
  // The file entered twice but was dropped once, and the delegate hears of the drop alone.
  EXPECT_EQ(watcher->set, (std::vector<std::string>{png}));
  well->setAlternateFilename(std::string("/x"));
  // Clearing the image also clears the alternate file name set just before.
  well->setImageValue(nullptr);
  EXPECT_FALSE(well->alternateFilename());
}
