#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <optional>

#include "ControlsTestSupport.h"
#include "dps/HVFontManager.h"
#include "panelor/HVPanel.h"
#include "panelor/controls/HVBrowserCell.h"
#include "panelor/controls/HVFontPanel.h"
#include "panelor/controls/HVMatrix.h"
#include "panelor/text/view/HVTextView.h"
#include "testsupport/HVTestScreenshot.h"

namespace {

// A view that takes the font panel's message and shows what the manager
// makes of a font it holds.
class FontTaker : public HVView {
  HV_CLASS(FontTaker, HVView)
 public:
  using HVView::HVView;
  bool acceptsFirstResponder() const override { return true; }
  std::vector<HVObject*> senders;
  HVRef<HVFont> held = HVFont::fontWithName("Helvetica", 12);
  HVRef<HVFont> converted;
  void changeFont(HVObject* sender) {
    senders.push_back(sender);
    converted = HVFontManager::sharedFontManager().convertFont(held);
  }
};

// The preferences' way: a panel that is its own first responder, its
// delegate hearing the change.
class Prefs : public HVObject {
  HV_CLASS(Prefs, HVObject)
 public:
  int changes = 0;
  void changeFont(HVObject*) { ++changes; }
};

class FontPanelTest : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    fm().setConversion({});
    fm().setSelectedFont(nullptr, false);
    taker = HVMake<FontTaker>(HVMakeRect(10, 10, 100, 100));
    window->contentView()->addSubview(taker);
    window->makeFirstResponder(taker.get());
  }
  void TearDown() override {
    fm().setConversion({});
    fm().setSelectedFont(nullptr, false);
    taker.reset();
    ControlsTest::TearDown();
  }
  static HVFontManager& fm() { return HVFontManager::sharedFontManager(); }

  // The panel opened on `font` the way programs open it.
  HVFontPanel* openOn(const HVRef<HVFont>& font, bool multiple = false) {
    fm().setSelectedFont(font, multiple);
    fm().orderFrontFontPanel(nullptr);
    return HVFontPanel::sharedFontPanel();
  }
  // A click on the row titled `title`: selection, then the list's action.
  static void pick(HVBrowser* b, const std::string& title) {
    HVMatrix* m = b->matrixInColumn(0);
    ASSERT_NE(m, nullptr);
    for (int r = 0; r < m->numberOfRows(); ++r)
      if (b->loadedCellAtRow(r, 0)->stringValue() == title) {
        b->selectRowInColumn(r, 0);
        b->sendAction(b->action(), b->target());
        return;
      }
    FAIL() << "no row " << title;
  }
  static std::string selectedTitle(HVBrowser* b) {
    HVCell* c = b->selectedCellInColumn(0);
    return c ? c->stringValue() : "(none)";
  }

  HVRef<FontTaker> taker;
};

}  // namespace

HV_CLASS_DEFINE(FontTaker, {"changeFont:", HVMethodOf(&FontTaker::changeFont)})
HV_CLASS_DEFINE(Prefs, {"changeFont:", HVMethodOf(&Prefs::changeFont)})

TEST_F(FontPanelTest, SetSendsTheChoiceToTheFirstResponderAsTheManagersConversion) {
  HVFontPanel* panel = openOn(HVFont::fontWithName("Helvetica", 12));
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_TRUE(panel->isFloatingPanel());
  EXPECT_TRUE(panel->hidesOnDeactivate());
  EXPECT_EQ(app_->keyWindow(), window.get());  // opening leaves the keyboard where it was

  const std::string mono = HVFont::monospaceFamily();
  pick(panel->familyBrowser(), mono);
  pick(panel->faceBrowser(), "Bold");
  pick(panel->sizeBrowser(), "18");
  EXPECT_TRUE(taker->senders.empty());  // nothing goes before Set
  panel->setButton()->performClick(nullptr);

  ASSERT_EQ(taker->senders.size(), 1u);
  EXPECT_EQ(taker->senders[0], &fm());
  ASSERT_TRUE(taker->converted);
  EXPECT_EQ(taker->converted->fontName(), mono + "-Bold");
  EXPECT_EQ(taker->converted->pointSize(), 18);
  // Any font gets the same three choices.
  HVRef<HVFont> other = fm().convertFont(HVFont::fontWithName("Times-Italic", 9));
  EXPECT_EQ(other->familyName(), mono);
  EXPECT_TRUE(other->isBold());
  EXPECT_FALSE(other->isItalic());
  EXPECT_EQ(other->pointSize(), 18);
  // The panel goes on from the font it set.
  EXPECT_EQ(fm().selectedFont(), taker->converted);
}

// Only what the user touched changes: a selection of several fonts keeps
// the rest of each font.
TEST_F(FontPanelTest, SetChangesOnlyWhatWasChosen) {
  const std::string mono = HVFont::monospaceFamily();
  struct Case {
    const char* what;
    std::optional<std::string> family, face, size;
    const char* expectedName;  // for Helvetica-Oblique 10; "@" is the monospace family
    double expectedSize;
  } cases[] = {
      {"size", std::nullopt, std::nullopt, "24", "Helvetica-Oblique", 24},
      {"face", std::nullopt, "Bold", std::nullopt, "Helvetica-Bold", 10},
      {"family", mono, std::nullopt, std::nullopt, "@-Italic", 10},
      {"nothing", std::nullopt, std::nullopt, std::nullopt, "Helvetica-Oblique", 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HVFontPanel* panel = openOn(HVFont::fontWithName("DejaVu Serif", 14), true);
    if (c.family) pick(panel->familyBrowser(), *c.family);
    if (c.face) pick(panel->faceBrowser(), *c.face);
    if (c.size) pick(panel->sizeBrowser(), *c.size);
    panel->setButton()->performClick(nullptr);
    HVRef<HVFont> out = fm().convertFont(HVFont::fontWithName("Helvetica-Oblique", 10));
    std::string expected = c.expectedName;
    if (expected[0] == '@') expected = mono + expected.substr(1);
    EXPECT_EQ(out->fontName(), expected);
    EXPECT_EQ(out->pointSize(), c.expectedSize);
  }
}

TEST_F(FontPanelTest, ANewSelectionShowsInTheLists) {
  HVFontPanel* panel = openOn(HVFont::fontWithName("DejaVu Sans Mono-BoldOblique", 14));
  EXPECT_EQ(selectedTitle(panel->familyBrowser()), "DejaVu Sans Mono");
  EXPECT_EQ(selectedTitle(panel->faceBrowser()), "Bold Italic");
  EXPECT_EQ(selectedTitle(panel->sizeBrowser()), "14");
  EXPECT_EQ(panel->sizeField()->stringValue(), "14");

  // A mapped name is shown as it is named; a size off the list only in the field.
  fm().setSelectedFont(HVFont::fontWithName("Courier", 13), false);
  EXPECT_EQ(selectedTitle(panel->familyBrowser()), "Courier");
  EXPECT_EQ(selectedTitle(panel->faceBrowser()), "Regular");
  EXPECT_EQ(selectedTitle(panel->sizeBrowser()), "(none)");
  EXPECT_EQ(panel->sizeField()->stringValue(), "13");
  EXPECT_EQ(panel->panelFont()->fontName(), "Courier");

  // A new selection forgets the choices made for the old one, and the
  // name listed only for the old one.
  pick(panel->sizeBrowser(), "36");
  fm().setSelectedFont(HVFont::fontWithName("Helvetica", 12), false);
  HVMatrix* families = panel->familyBrowser()->matrixInColumn(0);
  for (int r = 0; r < families->numberOfRows(); ++r)
    EXPECT_NE(panel->familyBrowser()->loadedCellAtRow(r, 0)->stringValue(), "Courier");
  EXPECT_EQ(selectedTitle(panel->familyBrowser()), "Helvetica");
  panel->setButton()->performClick(nullptr);
  EXPECT_EQ(fm().convertFont(HVFont::fontWithName("Helvetica", 9))->pointSize(), 9);
}

TEST_F(FontPanelTest, TypedSizes) {
  struct Case {
    const char* typed;
    bool sent;
    double size;
  } cases[] = {{"13.5", true, 13.5}, {" 20 ", true, 20}, {"abc", false, 0}, {"0", false, 0}, {"-4", false, 0},
               {"12pt", false, 0},   {"1e9", false, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    taker->senders.clear();
    fm().setConversion({});
    HVFontPanel* panel = openOn(HVFont::fontWithName("Helvetica", 12));
    int beeps = server_->beepCount();
    panel->sizeField()->setStringValue(c.typed);
    panel->setButton()->performClick(nullptr);
    EXPECT_EQ(taker->senders.size(), c.sent ? 1u : 0u);
    if (c.sent) {
      EXPECT_EQ(fm().convertFont(HVFont::fontWithName("Courier", 10))->pointSize(), c.size);
    } else {
      EXPECT_EQ(server_->beepCount(), beeps + 1);
      EXPECT_EQ(panel->sizeField()->stringValue(), "12");  // the field shows the size again
    }
  }
}

// While the panel has the keyboard (its size field), the change still goes
// to the window the user was working in, here the preferences' way: a
// panel that is its own first responder with a delegate that takes it.
TEST_F(FontPanelTest, TheChangeGoesToTheWindowThePanelTookTheKeyboardFrom) {
  auto prefsPanel = HVPanel::create(HVMakeRect(40, 40, 200, 100), HVTitledWindowMask);
  auto prefs = HVMake<Prefs>();
  prefsPanel->setDelegate(prefs.get());
  prefsPanel->makeKeyAndOrderFront();
  prefsPanel->makeFirstResponder(prefsPanel.get());
  HVFontPanel* panel = openOn(HVFont::fontWithName("Helvetica", 12));

  pick(panel->sizeBrowser(), "16");
  panel->setButton()->performClick(nullptr);
  EXPECT_EQ(prefs->changes, 1);

  panel->makeKeyWindow();
  ASSERT_EQ(app_->keyWindow(), panel);
  panel->setButton()->performClick(nullptr);
  EXPECT_EQ(prefs->changes, 2);
  EXPECT_TRUE(taker->senders.empty());
  prefsPanel->close();
}

// Through the window server: a click on Set works while another window
// keeps the keyboard; a click in the size field takes it, and the typed
// size still goes to the window it came from.
TEST_F(FontPanelTest, ClicksOnThePanel) {
  HVFontPanel* panel = openOn(HVFont::fontWithName("Helvetica", 12));
  auto clickIn = [&](HVView* v) {
    HVPoint p = centre(v);
    server_->injectMouse(panel->windowNumber(), HVEventType::LeftMouseDown, p);
    server_->injectMouse(panel->windowNumber(), HVEventType::LeftMouseUp, p);
    app_->run();
  };
  clickIn(panel->setButton());
  EXPECT_EQ(taker->senders.size(), 1u);
  EXPECT_EQ(app_->keyWindow(), window.get());

  clickIn(panel->sizeField());
  EXPECT_EQ(app_->keyWindow(), panel);
  panel->sizeField()->setStringValue("30");
  clickIn(panel->setButton());
  ASSERT_EQ(taker->senders.size(), 2u);
  EXPECT_EQ(taker->converted->pointSize(), 30);
}

TEST_F(FontPanelTest, ATextViewChangesItsSelection) {
  auto tv = HVMake<HVTextView>(HVMakeRect(0, 0, 300, 200));
  tv->setTypingAttributes({{HVFontAttributeName, HVFont::fontWithName("Courier", 12)}});
  tv->setString("one two three");
  ASSERT_TRUE(tv->usesFontPanel());
  window->contentView()->addSubview(tv);
  window->makeFirstResponder(tv.get());
  tv->setSelectedRange({4, 3});

  HVFontPanel* panel = openOn(HVFont::fontWithName("Courier", 12));
  pick(panel->faceBrowser(), "Italic");
  pick(panel->sizeBrowser(), "20");
  panel->setButton()->performClick(nullptr);

  auto fontAt = [&](unsigned i) {
    return tv->textStorage()->attributeAtIndex(HVFontAttributeName, i, nullptr).object<HVFont>();
  };
  EXPECT_EQ(fontAt(5)->fontName(), "Courier-Oblique");
  EXPECT_EQ(fontAt(5)->pointSize(), 20);
  EXPECT_EQ(fontAt(0)->fontName(), "Courier");
  EXPECT_EQ(fontAt(0)->pointSize(), 12);
  EXPECT_EQ(fontAt(9)->pointSize(), 12);
}

TEST_F(FontPanelTest, MenusOpenThePanelThroughTheManager) {
  fm().setSelectedFont(HVFont::fontWithName("Helvetica-Bold", 10), false);
  ASSERT_TRUE(fm().respondsToSelector("orderFrontFontPanel:"));
  fm().perform("orderFrontFontPanel:", HVValue());
  ASSERT_TRUE(HVFontPanel::sharedFontPanelExists());
  HVFontPanel* panel = HVFontPanel::sharedFontPanel();
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->faceTraits(), HVBoldFontMask);
  EXPECT_EQ(panel->size(), 10);
  EXPECT_EQ(HVFontPanel::sharedFontPanel(), panel);
}

// The panel as the user sees it, written as fontpanel.png (copied to
// PANELOR_SCREENSHOT_DIR when that names a directory); the preview line
// has ink in it.
TEST_F(FontPanelTest, Screenshot) {
  HVFontPanel* panel = openOn(HVFont::fontWithName(HVFont::sansFamily() + "-Bold", 18));
  panel->display();
  std::string path = outputPath("fontpanel.png");
  ASSERT_TRUE(HVTestWriteScreenshot(*server_, panel->windowNumber(), path));
  HVTestPicture shot(path);
  ASSERT_TRUE(shot.isValid());
  int dark = 0;
  // The preview's band, 256..300 up from the window's bottom.
  for (int y = 256; y < 300; ++y)
    for (int x = 20; x < 360; ++x) dark += (shot.rgbAtBasePoint(x, y) & 0xff) < 80;
  EXPECT_GT(dark, 100);
}
