/*
 * Exercises the tool bar with buttons added by hand, with files written for the test, and in a
 * window whose pixels are read back from the server. Two small delegates record what arrives: one
 * keeps the tags of its senders, the other keeps image names and also decides which buttons are
 * enabled. The tests follow a click to the delegate, the reading of good and bad files, and the
 * search for pictures beside the file.
 */
#include "zarvoapps/HVToolBar.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "panelor/HVWindow.h"
#include "panelor/tests/PanelorTestSupport.h"

namespace {

class Listener : public HVObject {
  HV_CLASS(Listener, HVObject)
 public:
  void build(HVObject* sender) { tags.push_back(dynamic_cast<HVButton*>(sender)->tag()); }
  std::vector<int> tags;
};
// Only build: is registered, so the listener does not respond to find:, which the first test
// needs.
HV_CLASS_DEFINE(Listener, {"build:", HVMethodOf(&Listener::build)})

}  // namespace

class HVToolBarTest : public PanelorTest {};

TEST_F(HVToolBarTest, ClicksReachTheDelegateOnlyForActionsItAnswers) {
  auto bar = HVMake<HVToolBar>(HVRect{{0, 0}, {400, HVToolBar::standardHeight()}});
  bar->addItem("Build", 0, "build:");
  bar->addItem("Find", 1, "find:");
  ASSERT_EQ(bar->items().size(), 2u);
  // "Build" spans 4 to 51 and "Find" starts at 55; the strict comparison asks for a gap, not just
  // for no overlap.
  EXPECT_GT(bar->itemWithTag(1)->frame().origin.x,
            bar->itemWithTag(0)->frame().origin.x + bar->itemWithTag(0)->frame().size.width)
      << "items lie side by side";
  EXPECT_FALSE(bar->performClickOnItemWithTag(0)) << "no delegate yet";
  auto listener = HVMake<Listener>();
  bar->setDelegate(listener.get());
  // Goes through the button's own target and action, so itemClicked is covered as well; the other
  // calls enter one step later.
  bar->itemWithTag(0)->performClick(nullptr);
  EXPECT_EQ(listener->tags, std::vector<int>{0});
  // Tag 1 exists but its action is not answered, while tag 7 below belongs to no item; both give
  // false.
  EXPECT_FALSE(bar->performClickOnItemWithTag(1)) << "the delegate has no find:";
  EXPECT_FALSE(bar->performClickOnItemWithTag(7));
  // This drops the only strong reference, so the tool bar's weak one must now read as null.
  listener.reset();
  EXPECT_EQ(bar->delegate(), nullptr) << "the delegate is held weakly";
}

namespace {

class ToolListener : public HVObject, public HVToolBarValidator {
  HV_CLASS(ToolListener, HVObject)
 public:
  void toolBarAction(HVObject* sender) { clicked.push_back(bar->imageNameOfItem(dynamic_cast<HVButton*>(sender))); }
  bool validateToolBarButton(HVButton* button) override { return bar->imageNameOfItem(button) != "launcher"; }
  // A plain pointer that must be set before a file is loaded: loading ends with validateItems,
  // which calls back into this object and uses it.
  HVToolBar* bar = nullptr;
  std::vector<std::string> clicked;
};
HV_CLASS_DEFINE(ToolListener, {"toolBarAction:", HVMethodOf(&ToolListener::toolBarAction)})

std::string writeTemp(const std::string& name, const std::string& text) {
  std::string path = testing::TempDir() + "/" + name;
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  return path;
}

}  // namespace

TEST_F(HVToolBarTest, AToolBarFileGivesButtonsThatCarryTheirImageNames) {
  // The text also covers a leading comment, unquoted words as strings, and an entry with a title
  // but no image.
  std::string path = writeTemp("tools.toolbar",
                               "// two tools\n{ buttons = ( { image = build; title = Build; },\n"
                               "  { image = launcher; title = Launch; }, { title = Plain; } ); }\n");
  auto bar = HVMake<HVToolBar>(HVRect{{0, 0}, {400, HVToolBar::standardHeight()}});
  auto listener = HVMake<ToolListener>();
  listener->bar = bar.get();
  bar->setDelegate(listener.get());
  ASSERT_TRUE(bar->initWithContentsOfFile(path));
  ASSERT_EQ(bar->items().size(), 3u);
  EXPECT_EQ(bar->items()[0]->title(), "Build") << "no image of that name: the title shows";
  EXPECT_EQ(bar->imageNameOfItem(bar->items()[1].get()), "launcher");
  EXPECT_EQ(bar->imageNameOfItem(bar->items()[2].get()), "");
  EXPECT_TRUE(bar->items()[0]->isEnabled());
  EXPECT_FALSE(bar->items()[1]->isEnabled()) << "the validator said no";
  // Buttons from a file are tagged by their place, here 0 to 2. The third has no image name, so
  // its click records an empty string.
  EXPECT_TRUE(bar->performClickOnItemWithTag(0));
  EXPECT_TRUE(bar->performClickOnItemWithTag(2));
  EXPECT_EQ(listener->clicked, (std::vector<std::string>{"build", ""}));
}

TEST_F(HVToolBarTest, AFileThatCannotBeReadLeavesTheToolBarAsItWas) {
  // The fourth text has a good button before the bad entry, so it shows that a file is taken whole
  // or not at all.
  const char* bad[] = {"{ buttons = ( { image = build; } ",  // cut short
                       "( { image = build; } )",             // not a dictionary
                       "{ buttons = (); }",                  // no buttons
                       "{ buttons = ( { image = a; }, x ); }",  // a button that is no dictionary
                       "{ buttons = ( { } ); }"};               // a button with neither image nor title
  // Gives each text a file name of its own.
  int n = 0;
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    auto bar = HVMake<HVToolBar>(HVRect{{0, 0}, {400, HVToolBar::standardHeight()}});
    // A button is there beforehand, so the check catches a tool bar that was emptied as well as
    // one that gained buttons.
    bar->addItem("Kept", 9, "kept:");
    EXPECT_FALSE(bar->initWithContentsOfFile(writeTemp("bad" + std::to_string(n++) + ".toolbar", text)));
    ASSERT_EQ(bar->items().size(), 1u);
    EXPECT_EQ(bar->items()[0]->title(), "Kept");
  }
  auto bar = HVMake<HVToolBar>(HVRect{{0, 0}, {400, 30}});
  EXPECT_FALSE(bar->initWithContentsOfFile(testing::TempDir() + "/no-such.toolbar"));
}

namespace {
// A one-colour picture written as NAME.png into the directory.
void writePicture(const std::string& dir, const std::string& name, const HVColor& color) {
  auto image = HVMake<HVImage>(HVSize{16, 16});
  // Locking focus makes the image the current drawing target, which both requireCurrent calls
  // depend on. A failed assertion here leaves only this helper, not the test that called it.
  ASSERT_TRUE(image->lockFocus());
  HVGraphicsContext::requireCurrent().setColor(color);
  HVGraphicsContext::requireCurrent().rectFill(HVRect{{0, 0}, {16, 16}});
  image->unlockFocus();
  ASSERT_TRUE(image->writeToFile(dir + "/" + name + ".png"));
}
}  // namespace

// The pictures lie beside the tool bar's file: its buttons show them, and
// one the file does not list (a delegate's swap) is found there too.
TEST_F(HVToolBarTest, ButtonsShowThePicturesBesideTheFile) {
  std::string dir = home_ + "/bar";
  HVFileManager::defaultManager().createDirectoryAtPath(dir, true);
  // zbGo has a picture and is listed in the file, zbHalt has a picture but is not listed, and
  // zbNone is listed without a picture. Loaded pictures are registered by name for the whole
  // process, so the names should not be reused by other tests.
  writePicture(dir, "zbGo", HVColor::colorWithCalibratedRed(1, 0, 0, 1));
  writePicture(dir, "zbHalt", HVColor::colorWithCalibratedRed(0, 0, 1, 1));
  { std::ofstream(dir + "/tools.toolbar") << "{ buttons = ( { image = zbGo; title = Go; }, { image = zbNone; title = None; } ); }"; }
  auto window = HVMake<HVWindow>(HVRect{{0, 0}, {300, 40}}, HVBorderlessWindowMask);
  auto bar = HVMake<HVToolBar>(HVRect{{0, 0}, {300, HVToolBar::standardHeight()}});
  window->contentView()->addSubview(bar);
  ASSERT_TRUE(bar->initWithContentsOfFile(dir + "/tools.toolbar"));
  HVButton* go = bar->items()[0].get();
  ASSERT_NE(go->buttonCell()->image(), nullptr);
  EXPECT_EQ(go->buttonCell()->imagePosition(), HVCellImagePosition::ImageOnly);
  // The picture's 16 plus 10 replaces the width of 12 + 7 * 2 = 26 for "Go", which happens to be
  // the same number.
  EXPECT_DOUBLE_EQ(go->frame().size.width, 26.0) << "as wide as its picture";
  EXPECT_EQ(bar->items()[1]->buttonCell()->image(), nullptr) << "no picture: the title shows";
  EXPECT_EQ(bar->items()[1]->title(), "None");

  HVRef<HVImage> halt = bar->imageNamed("zbHalt");
  ASSERT_NE(halt, nullptr);
  // The first request read the file and named the image; this one finds it by name alone, without
  // a directory.
  EXPECT_EQ(HVImage::imageNamed("zbHalt"), halt) << "named for the next tool bar";
  // "../bar/zbGo" would lead to a picture that exists, so its null comes from the rule on names.
  // zbNone passes that rule and fails because there is no such file.
  for (const char* bad : {"", "../bar/zbGo", "zbNone", ".zbGo"}) EXPECT_EQ(bar->imageNamed(bad), nullptr) << bad;

  // Drawn: the button's middle is the picture's colour, then the swapped one's.
  window->orderFront(nullptr);
  window->display();
  HVPoint mid = go->convertPointToView({go->bounds().size.width / 2, go->bounds().size.height / 2}, nullptr);
  // Window coordinates count up from the bottom and pixel rows down from the top, so y is turned
  // over. The button at (4, 4), 26 by 22, has its middle at (17, 15), which is pixel column 17 and
  // row 40 - 15 = 25.
  int x = static_cast<int>(mid.x), y = static_cast<int>(window->frame().size.height - mid.y);
  // The mask drops the top byte and leaves red, green and blue, eight bits each.
  EXPECT_EQ(server_->pixel(window->windowNumber(), x, y) & 0xFFFFFF, 0xFF0000u);
  // Swapping the image leaves the frame alone, so the same pixel is still the button's middle.
  go->setImage(halt);
  window->display();
  EXPECT_EQ(server_->pixel(window->windowNumber(), x, y) & 0xFFFFFF, 0x0000FFu);
  // A disabled button's picture is faded into the button.
  go->setEnabled(false);
  window->display();
  unsigned faded = server_->pixel(window->windowNumber(), x, y);
  EXPECT_NE(faded & 0xFFFFFF, 0x0000FFu);
  // The low byte is blue and bits 16 to 23 are red. Fading mixes in the button's colour, so the
  // exact value is left open and only blue above red is asked for.
  EXPECT_GT(faded & 0xFF, (faded >> 16) & 0xFF) << "still the picture's colour, fainter";
}
