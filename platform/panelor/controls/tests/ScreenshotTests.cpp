/*
 * Builds one panel full of controls, writes a picture of it and reads pixels back to see that they
 * were drawn. Rows feeds the table and the browser, and Swatch gives the split view two flat
 * panes. The controls need their data and state before the panel is displayed, and the picture is
 * taken after that. Most controls are judged by their mix of colours, while the colour well, image
 * view and split view are also or instead checked at fixed points, which depend on the frames
 * given here.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <set>

#include "ControlsTestSupport.h"
#include "panelor/HVPanel.h"
#include "panelor/controls/HVBox.h"
#include "panelor/controls/HVBrowser.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVColorWell.h"
#include "panelor/controls/HVForm.h"
#include "panelor/controls/HVImageView.h"
#include "panelor/controls/HVMatrix.h"
#include "panelor/controls/HVPopUpButton.h"
#include "panelor/controls/HVScrollView.h"
#include "panelor/controls/HVSlider.h"
#include "panelor/controls/HVSplitView.h"
#include "panelor/controls/HVTableView.h"
#include "panelor/controls/HVTextField.h"
#include "testsupport/HVTestScreenshot.h"

namespace {
// Serves two controls with made-up text. The table gets 30 rows such as "Name 2", built from the
// column's identifier; the browser gets 12 folders in column 0 and 3 files in a further column,
// where cells are leaves.
class Rows : public HVObject, public HVTableDataSource, public HVBrowserDelegate {
  HV_CLASS(Rows, HVObject)
 public:
  int numberOfRowsInTableView(HVTableView*) override { return 30; }
  HVValue tableViewObjectValue(HVTableView*, HVTableColumn* c, int row) override {
    return HVValue(c->identifier() + " " + std::to_string(row));
  }
  int browserNumberOfRowsInColumn(HVBrowser*, int column) override { return column == 0 ? 12 : 3; }
  void browserWillDisplayCell(HVBrowser*, HVBrowserCell* cell, int row, int column) override {
    cell->setStringValue((column == 0 ? "folder " : "file ") + std::to_string(row));
    cell->setLeaf(column > 0);
  }
};

// Fills its whole bounds with one colour, so a single pixel tells which pane is at a point. The
// colour must be set before the panel is displayed.
class Swatch : public HVView {
  HV_CLASS(Swatch, HVView)
 public:
  HVColor color;
  void drawRect(const HVRect&) override {
    // Needs a current graphics context, which holds while the view is being drawn; calling
    // drawRect outside of that is not covered.
    HVGraphicsContext::requireCurrent().setColor(color);
    HVGraphicsContext::requireCurrent().rectFill(bounds());
  }
};
}  // namespace

HV_CLASS_DEFINE(Rows)
HV_CLASS_DEFINE(Swatch)

class ScreenshotTest : public ControlsTest {};

// One panel with every kind of control, written as controls.png (kept in
// the test's home when PANELOR_KEEP_OUTPUT is set; copied to
// PANELOR_SCREENSHOT_DIR when that names a directory).
TEST_F(ScreenshotTest, PanelWithEveryControlKind) {
  auto panel = HVPanel::create(HVMakeRect(50, 50, 640, 440), HVTitledWindowMask);
  panel->setTitle("Controls");
  HVView* c = panel->contentView();
  auto rows = HVMake<Rows>();
  // Puts a control straight into the content view. The pixel loop below depends on this, because
  // it takes a control's frame as window coordinates.
  auto add = [&](HVRef<HVView> v) { c->addSubview(v); };

  auto push = HVMake<HVButton>(HVMakeRect(10, 400, 90, 26));
  push->setTitle("Push");
  add(push);
  auto toggle = HVMake<HVButton>(HVMakeRect(110, 400, 90, 26));
  toggle->setTitle("Off");
  toggle->setAlternateTitle("On");
  toggle->setButtonType(HVButtonType::PushOnPushOff);
  toggle->setState(HVOnState);
  add(toggle);
  auto sw = HVMake<HVButton>(HVMakeRect(210, 402, 90, 22));
  sw->setTitle("Switch");
  sw->setButtonType(HVButtonType::Switch);
  sw->setState(HVOnState);
  add(sw);
  auto radios = HVMake<HVMatrix>(HVMakeRect(310, 380, 90, 48), HVMatrixMode::Radio, HVMake<HVButtonCell>("Radio"), 2, 1);
  for (int r = 0; r < 2; ++r) {
    // The cast holds because the matrix makes its cells from an HVButtonCell prototype. Type and
    // title are set cell by cell, as both cells start out alike.
    auto* cell = static_cast<HVButtonCell*>(radios->cellAtRow(r, 0));
    cell->setButtonType(HVButtonType::Radio);
    cell->setTitle(r ? "Second" : "First");
  }
  // Two cells of 22 and a gap of 4 fill the frame's height of 48 exactly.
  radios->setCellSize({90, 22});
  radios->setIntercellSpacing({0, 4});
  radios->selectCellAtRow(1, 0);
  add(radios);

  auto label = HVMake<HVTextField>(HVMakeRect(410, 404, 80, 20));
  label->setStringValue("Label:");
  label->setAlignment(HVTextAlignment::Right);
  add(label);
  auto field = HVMake<HVTextField>(HVMakeRect(495, 402, 135, 22));
  field->setEditable(true);
  field->setBezeled(true);
  field->setStringValue("editable text");
  add(field);

  auto pop = HVMake<HVPopUpButton>(HVMakeRect(10, 360, 120, 24));
  pop->addItemsWithTitles({"Pop-up", "Other"});
  add(pop);
  // The last argument makes this a pull-down, whose first item serves as the title; "A" and "B"
  // are the choices.
  auto pull = HVMake<HVPopUpButton>(HVMakeRect(140, 360, 120, 24), true);
  pull->addItemsWithTitles({"Pull-down", "A", "B"});
  add(pull);
  auto slider = HVMake<HVSlider>(HVMakeRect(270, 362, 130, 20));
  slider->setNumberOfTickMarks(5);
  slider->setDoubleValue(0.7);
  add(slider);
  auto well = HVMake<HVColorWell>(HVMakeRect(410, 356, 50, 30));
  well->setColor(HVColor::colorWithCalibratedRed(0.2, 0.4, 0.9));
  add(well);
  auto image = HVMake<HVImageView>(HVMakeRect(470, 350, 40, 40));
  image->setImageFrameStyle(HVImageFrameStyle::GrayBezel);
  auto img = HVMake<HVImage>(HVSize{24, 24});
  // Paints the image off screen. Drawing and unlockFocus belong inside the test, as there is
  // nothing to unlock when the lock fails; the image would then lack its red and the pixel check
  // further down would report it.
  if (img->lockFocus()) {
    HVGraphicsContext::requireCurrent().setColor(HVColor::redColor());
    HVGraphicsContext::requireCurrent().rectFill(HVMakeRect(0, 0, 24, 24));
    img->unlockFocus();
  }
  image->setImage(img);
  add(image);

  auto box = HVMake<HVBox>(HVMakeRect(10, 220, 250, 125));
  box->setTitle("Form in a box");
  auto form = HVMake<HVForm>(HVMakeRect(0, 0, 230, 80));
  form->addEntry("Name:");
  form->addEntry("Address:");
  form->cellAtIndex(0)->setStringValue("Fred");
  form->setFrameOrigin({0, 10});
  box->contentView()->addSubview(form);
  add(box);

  auto browser = HVMake<HVBrowser>(HVMakeRect(270, 220, 360, 125));
  browser->setMaxVisibleColumns(2);
  browser->setTitled(true);
  // The delegate comes before loadColumnZero, because loading a column asks it for the number of
  // rows.
  browser->setDelegate(rows.get());
  browser->loadColumnZero();
  browser->selectRowInColumn(1, 0);
  add(browser);

  auto scroll = HVMake<HVScrollView>(HVMakeRect(10, 10, 300, 200));
  scroll->setHasVerticalScroller(true);
  scroll->setHasHorizontalScroller(true);
  scroll->setBorderType(HVBorderType::Bezel);
  auto table = HVMake<HVTableView>(HVMakeRect(0, 0, 200, 100));
  // The identifiers double as cell text, since Rows builds its values from them.
  for (const char* id : {"Name", "Kind", "Size"}) table->addTableColumn(HVMake<HVTableColumn>(id));
  table->setDataSource(rows.get());
  scroll->setDocumentView(table);
  table->selectRow(2, false);
  add(scroll);

  auto split = HVMake<HVSplitView>(HVMakeRect(320, 10, 310, 200));
  split->setVertical(true);
  // Both panes start with the same width, and adjustSubviews then fits them to the 310 wide split
  // view.
  for (auto col : {HVColor::colorWithCalibratedRed(1, 0.9, 0.6), HVColor::colorWithCalibratedRed(0.7, 0.9, 1)}) {
    auto s = HVMake<Swatch>();
    s->color = col;
    s->setFrame(HVMakeRect(0, 0, 100, 200));
    split->addSubview(s);
  }
  split->adjustSubviews();
  add(split);

  // The panel must be on screen and drawn before the picture is taken, or the pixels would show an
  // unfinished window.
  panel->orderFront();
  panel->display();
  std::string path = outputPath("controls.png");
  ASSERT_TRUE(HVTestWriteScreenshot(*server_, panel->windowNumber(), path));
  HVTestPicture shot(path);
  ASSERT_TRUE(shot.isValid());
  // Every control drew itself: its frame holds dark ink (text, knobs,
  // bezels' shadows) and more than the panel's background colour.
  struct Drawn {
    const char* kind;
    HVView* view;
  } drawn[] = {{"push button", push.get()}, {"toggle", toggle.get()},     {"switch", sw.get()},
               {"radio matrix", radios.get()}, {"label", label.get()},    {"text field", field.get()},
               {"pop-up", pop.get()},          {"pull-down", pull.get()}, {"slider", slider.get()},
               {"colour well", well.get()},    {"box and form", box.get()}, {"browser", browser.get()},
               {"table in scroll view", scroll.get()}};
  for (const auto& d : drawn) {
    // Relative to the content view and used unconverted as window points. A control nested in
    // another view would have to be converted first.
    HVRect f = d.view->frame();
    std::set<std::uint32_t> colours;
    bool ink = false;
    // Leaves out a border of one pixel, so that neighbours and edges do not count. The push button
    // at (10, 400), 90 by 26, is read from x 11 to 98 and y 401 to 424.
    for (double y = f.origin.y + 1; y < HVMaxY(f) - 1; ++y)
      for (double x = f.origin.x + 1; x < HVMaxX(f) - 1; ++x) {
        std::uint32_t p = shot.rgbAtBasePoint(x, y);
        colours.insert(p);
        // Dark means that red, green and blue are all below 0x60. A pixel of 0x505050 counts; the
        // well's 0x3366e6 does not, as its green and blue are too high.
        ink = ink || ((p >> 16) < 0x60 && ((p >> 8) & 0xff) < 0x60 && (p & 0xff) < 0x60);
      }
    EXPECT_TRUE(ink) << d.kind;
    EXPECT_GE(colours.size(), 3u) << d.kind;
  }
  // The colour well's swatch, the image view's red square (on white) and
  // both panes of the split view, in their own colours.
  EXPECT_EQ(shot.rgbAtBasePoint(435, 371), 0x3366e6u);
  // The centre of the image view, which spans 470 to 510 across and 350 to 390 up.
  EXPECT_EQ(shot.rgbAtBasePoint(490, 370), 0xff0000u);
  // Four pixels in from the corner: inside the bezel but outside the 24 pixel square, which begins
  // at (478, 358) when centred.
  EXPECT_EQ(shot.rgbAtBasePoint(474, 354), 0xffffffu);
  // The split view runs from x 320 to 630, so x 400 lies in the first pane and 600 in the second.
  // Components scale to 255: 0.9 gives 0xe6, 0.6 gives 0x99 and 0.7 gives 0xb3.
  EXPECT_EQ(shot.rgbAtBasePoint(400, 100), 0xffe699u);
  EXPECT_EQ(shot.rgbAtBasePoint(600, 100), 0xb3e6ffu);
  panel->close();
}
