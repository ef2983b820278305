/*
 * Checks that changes in the preferences reach views that are already open. The fixture opens a
 * source file, a plain text and a text for the rich case, then installs the appearance code with a
 * callback that lists their views. Each test changes a setting and reads colours, fonts or text
 * back from the views. Defaults and token colours are shared by the process, so the fixture runs
 * in a temporary home directory and puts the token colours back at the end.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "core/BWDefaults.h"
#include "core/Preferences.h"
#include "editor/GenericText.h"
#include "editor/SyntaxColors.h"
#include "editor/TextAppearance.h"
#include "editor/TextDocument.h"
#include "plinthar/HVBundle.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVUserDefaults.h"

namespace {
// One open file in one view.
struct Open {
  HVRef<TextDocument> doc;
  HVRef<GenericText> view = HVMake<GenericText>(HVMakeRect(0, 0, 400, 300));
  Open(EditClock& clock, const std::string& name, const std::u16string& text) : doc(HVMake<TextDocument>(clock)) {
    doc->setFileName(name);
    // The name and the shared storage are in place before the text arrives, so it is coloured in
    // the language of its extension and seen by the view.
    view->replaceTextStorage(HVRef<HVTextStorage>(doc->textStorage()));
    doc->setText(text);
    doc->textStorage()->ensureColoringForRange({0, doc->textStorage()->length()});
  }
  HVColor colorAt(unsigned i) const {
    return *doc->textStorage()->attributeAtIndex(HVForegroundColorAttributeName, i, nullptr).color();
  }
};

class TextAppearanceTest : public testing::Test {
 protected:
  void SetUp() override {
    home = *HVFileManager::defaultManager().createTemporaryDirectory("appearance");
    oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    // HOME must change before the defaults are reset and the preferences created, so that they
    // work with the temporary directory.
    setenv("HOME", home.c_str(), 1);
    HVUserDefaults::resetStandardUserDefaults();
    prefs = Preferences::create();
    // The views are fetched through the callback instead of being handed over as a fixed list.
    installTextAppearance(*prefs, [this] {
      return std::vector<HVTextView*>{source.view.get(), notes.view.get(), rich.view.get()};
    });
  }
  void TearDown() override {
    // Token attributes are global, so colours applied by one test would show up in the next.
    for (int k = 0; k <= 4; ++k) setAttributesForTokenType(k, saved[static_cast<std::size_t>(k)]);
    HVUserDefaults::resetStandardUserDefaults();
    setenv("HOME", oldHome.c_str(), 1);
    HVFileManager::defaultManager().removePath(home);
  }
  // Filled while the fixture is constructed, before SetUp() installs the preferences' colours.
  std::array<HVTextAttributes, 5> saved = {attributesForTokenType(0), attributesForTokenType(1), attributesForTokenType(2),
                                           attributesForTokenType(3), attributesForTokenType(4)};
  std::string home, oldHome;
  EditClock clock;
  // "/* c */ int x;": a comment at 0, a keyword at 8, plain text at 12.
  Open source{clock, "a.c", u"/* c */ int x;\n"};
  Open notes{clock, "notes.txt", u"plain words\n"};
  Open rich{clock, "r.txt", u"rich words\n"};
  HVRef<Preferences> prefs;
};
}  // namespace

TEST_F(TextAppearanceTest, ColouringUsesThePreferencesTokenColours) {
  rich.view->setRichText(true);
  // The file was coloured during construction, before the preferences' colours were installed, so
  // it needs colouring again.
  source.doc->textStorage()->recolorAll();
  EXPECT_EQ(source.colorAt(0), HVColor::colorWithCalibratedRed(0, 0.29, 0.025));
  EXPECT_EQ(source.colorAt(8), HVColor::colorWithCalibratedRed(0.256, 0.003, 0.297));
}

TEST_F(TextAppearanceTest, ATextColourChangeReachesEveryPlainTextViewAtOnce) {
  rich.view->setRichText(true);
  HVColor richBefore = rich.view->textColor();
  HVColor green = HVColor::colorWithCalibratedRed(0.0, 0.5, 0.0);
  prefs->setFGColor(green);
  EXPECT_EQ(notes.view->textColor(), green);
  EXPECT_EQ(source.colorAt(12), green);  // plain text of the coloured file
  // Only plain text follows the text colour. The comment keeps its token colour, and the rich view
  // is left alone.
  EXPECT_EQ(source.colorAt(0), HVColor::colorWithCalibratedRed(0, 0.29, 0.025));
  EXPECT_EQ(rich.view->textColor(), richBefore);

  HVColor grey = HVColor::colorWithCalibratedRed(0.9, 0.9, 0.9);
  prefs->setBGColor(grey);
  EXPECT_EQ(source.view->backgroundColor(), grey);
  EXPECT_EQ(notes.view->backgroundColor(), grey);
}

TEST_F(TextAppearanceTest, AppliedTokenColourAndFontChangesReachTheViews) {
  HVColor orange = HVColor::colorWithCalibratedRed(1.0, 0.5, 0.0);
  prefs->setTokenColor(SyntaxComment, orange);
  EXPECT_NE(source.colorAt(0), orange);  // not before Apply
  prefs->applySyntaxAttributes();
  EXPECT_EQ(source.colorAt(0), orange);

  HVRef<HVFont> font = HVFont::fontWithName("Courier", 13.0);
  prefs->setPlainTextFont(font);
  EXPECT_EQ(notes.view->font()->fontName(), "Courier");
  EXPECT_DOUBLE_EQ(notes.view->font()->pointSize(), 13.0);
  // The size is stored as text with one decimal.
  EXPECT_EQ(*getDefaultValue("PlainTextFontSize"), "13.0");
}

TEST_F(TextAppearanceTest, SwitchingColouringOffGivesSourceFilesThePlainLook) {
  prefs->setUseSyntaxColoring(false);
  EXPECT_FALSE(source.doc->shouldDoSyntaxColoring());
  // Positions 0 and 8, a comment and a keyword, both fall back to the plain text colour.
  EXPECT_EQ(source.colorAt(0), getDefaultFGColor());
  EXPECT_EQ(source.colorAt(8), getDefaultFGColor());
  EXPECT_EQ(source.view->font()->fontName(), Preferences::plainTextFont()->fontName());
  prefs->setUseSyntaxColoring(true);
  // Switching back on recolours the open file without a further call.
  EXPECT_EQ(source.colorAt(8), HVColor::colorWithCalibratedRed(0.256, 0.003, 0.297));
}

TEST_F(TextAppearanceTest, TheIndentationExampleFollowsTheIndentationSettings) {
  std::string old = HVBundle::mainBundle()->bundlePath();
  HVFileManager::defaultManager().createDirectoryAtPath(home + "/Resources", true);
  {
    // The inner block closes the stream, so the example is fully written before the preferences
    // read it.
    std::ofstream out(home + "/Resources/indentationExample");
    out << "int f(void) {\nreturn 0;\n}\n";
  }
  HVBundle::setMainBundlePath(home);
  prefs->showPanel(nullptr);
  prefs->showIndentationExample(nullptr);
  // Put back as soon as the example is loaded, before an assertion can leave the test.
  HVBundle::setMainBundlePath(old);
  HVTextView* example = prefs->indentationExampleText();
  ASSERT_NE(example, nullptr);
  EXPECT_NE(dynamic_cast<GenericText*>(example), nullptr) << "a view of ours, which can indent";
  EXPECT_FALSE(example->isEditable());
  EXPECT_EQ(example->string(), u"int f(void) {\n    return 0;\n}\n") << "indented as shown";
  // The first cell is the indent width: going from 4 to 2 moves "return 0;" from four spaces to
  // two.
  prefs->indentationParameters1()->cellAtIndex(0)->setIntValue(2);
  prefs->indentationParametersChanged();
  EXPECT_EQ(example->string(), u"int f(void) {\n  return 0;\n}\n") << "re-indented after the change";
  // Indenting again must not leave the text selected.
  EXPECT_EQ(example->selectedRange().length, 0u);
  prefs->indentationExampleWindow()->orderOut(nullptr);
  // The width goes back to 4, but with the window ordered out the text must keep its two spaces.
  prefs->indentationParameters1()->cellAtIndex(0)->setIntValue(4);
  prefs->indentationParametersChanged();
  EXPECT_EQ(example->string(), u"int f(void) {\n  return 0;\n}\n") << "not while its window is closed";
}
