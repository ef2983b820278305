/*
 * Checks that settings come back as they should: factory values where nothing is stored, stored
 * values over them, and the token attribute table through edits, damage and restarts. The fixture
 * moves HOME to a fresh temporary directory and drops the shared defaults object around a test, so
 * what one test stores stays out of the next. A test creates a Preferences first and then works
 * through the free get and put functions or the object's own setters. Dropping the shared defaults
 * object in mid-test plays the part of a restart, because later reads then have to come from disk.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/BWDefaults.h"
#include "core/BWGlobals.h"
#include "core/Preferences.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVPropertyList.h"
#include "plinthar/HVUserDefaults.h"

namespace {
class PreferencesTest : public testing::Test {
 protected:
  void SetUp() override {
    home = *HVFileManager::defaultManager().createTemporaryDirectory("prefs");
    // getenv answers null for an unset variable, and a std::string must not be built from null, so
    // an unset HOME is remembered as an empty string.
    oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home.c_str(), 1);
    HVUserDefaults::resetStandardUserDefaults();
  }
  void TearDown() override {
    HVUserDefaults::resetStandardUserDefaults();
    setenv("HOME", oldHome.c_str(), 1);
    HVFileManager::defaultManager().removePath(home);
  }
  std::string home, oldHome;
};
}  // namespace

TEST_F(PreferencesTest, FactoryDefaultsHoldWhereTheUserSetNothing) {
  // The text is parsed on its own here, so a factory setting added or removed has to be matched in
  // this count.
  HVValue table = HVPropertyListFromString(std::string(Preferences::factoryDefaultsText()));
  EXPECT_EQ(table.count(), 50u);
  ASSERT_TRUE(Preferences::create());
  EXPECT_TRUE(isDefaultTrue("AutosaveEnabled"));
  EXPECT_EQ(getDefaultIntValue("AutosaveDelay"), 60);
  EXPECT_EQ(*getDefaultValue("Target"), "all");
  EXPECT_EQ(*getDefaultValue("Host"), "");
  EXPECT_EQ(*getDefaultValue("Terminal"), "Terminal");
  EXPECT_TRUE(isDefaultTrue("caseInsensitiveCompletion"));  // "Yes" reads true
  EXPECT_FALSE(isDefaultTrue("ContinueAfterError"));
  // Return, braces, ":" and "#" re-indent on a fresh account.
  for (const char* key : {"indentForKey_newline", "indentForKey_leftBrace", "indentForKey_colon", "indentForKey_pound"})
    EXPECT_TRUE(isDefaultTrue(key)) << key;
  EXPECT_EQ(globalWrapIndentWidth, 4);
  EXPECT_FALSE(globalWrapIndent);
  // A stored value hides the factory one without replacing it: 8 is read while it is stored, and
  // removing it uncovers the 4.
  putDefaultValue("IndentSpacesPerLevel", "8");
  EXPECT_EQ(getDefaultIntValue("IndentSpacesPerLevel"), 8);
  HVUserDefaults::standardUserDefaults()->removeObject("IndentSpacesPerLevel");
  EXPECT_EQ(getDefaultIntValue("IndentSpacesPerLevel"), 4);
}

TEST_F(PreferencesTest, UnreadableFactoryTextLogsAndAnswersNothing) {
  std::string log;
  HVLogSink old = HVSetLogSink([&](const std::string& l) { log += l; });
  // Two ways to fail: the first text breaks off and does not parse, the second parses but yields a
  // list where a dictionary is needed.
  EXPECT_FALSE(Preferences::createWithFactoryText("{ broken = "));
  EXPECT_FALSE(Preferences::createWithFactoryText("( not, a, dictionary )"));
  // The sink holds a reference to the local log, so the old one goes back before the test ends.
  HVSetLogSink(old);
  EXPECT_NE(log.find("\n\nCould not initialize Brimwork default defaults.\n"), std::string::npos);
  // Target has a factory value of "all", so an empty answer shows that the failed calls registered
  // nothing.
  EXPECT_FALSE(getDefaultValue("Target"));
}

namespace {
struct ColorCase {
  const char* what;
  HVColor color;
};
}  // namespace

TEST_F(PreferencesTest, AColourReadBackEqualsTheOneWritten) {
  ASSERT_TRUE(Preferences::create());
  const ColorCase cases[] = {
      {"device RGB", HVColor::colorWithDeviceRed(0.256, 0.003, 0.297)},
      {"calibrated RGB", HVColor::colorWithCalibratedRed(0.0, 0.29, 0.025)},
      {"grey", HVColor::colorWithCalibratedWhite(0.5)},
      {"white", HVColor::whiteColor()},
  };
  for (const ColorCase& c : cases) {
    putDefaultFGColor(c.color);
    HVColor back = getDefaultFGColor();
    // Components are compared instead of whole colours, so a colour may come back in another
    // colour space as long as its red, green and blue are the same; the grey cases are measured
    // this way too.
    EXPECT_DOUBLE_EQ(back.redComponent(), c.color.redComponent()) << c.what;
    EXPECT_DOUBLE_EQ(back.greenComponent(), c.color.greenComponent()) << c.what;
    EXPECT_DOUBLE_EQ(back.blueComponent(), c.color.blueComponent()) << c.what;
  }
}

TEST_F(PreferencesTest, FirstTokenLookupStoresTheBuiltInAttributes) {
  HVRef<Preferences> prefs = Preferences::create();
  ASSERT_TRUE(prefs);
  // create() alone stores no table; the lookup below is what writes it.
  ASSERT_TRUE(getDefaultObjectValue("SyntaxColoringAttributes").isNone());
  HVTextAttributes keyword = prefs->attributesForTokenType(1);
  EXPECT_EQ(*keyword.get(HVForegroundColorAttributeName)->color(), HVColor::colorWithCalibratedRed(0.256, 0.003, 0.297));
  EXPECT_EQ(keyword.get(HVFontAttributeName)->object<HVFont>()->fontName(), Preferences::plainTextFont()->fontName());
  HVValue stored = getDefaultObjectValue("SyntaxColoringAttributes");
  ASSERT_TRUE(stored.isArray());
  ASSERT_EQ(stored.array().size(), 4u);
  // The position in the stored list is the token type: 1 in the lookup above is entry 1 here.
  const HVDictionary& k = stored.array()[1].dictionary();
  EXPECT_EQ(k.at("Type").string(), "Keyword");
  EXPECT_EQ(k.at("Color").string(), "0.256 0.003 0.297");
  EXPECT_EQ(k.at("FontSize").string(), "10.0");
  EXPECT_EQ(k.at("UseGenericAttributes").string(), "NO");
  // Written to disk at once: a fresh defaults object reads the same.
  HVUserDefaults::resetStandardUserDefaults();
  EXPECT_EQ(getDefaultObjectValue("SyntaxColoringAttributes").array().size(), 4u);
}

TEST_F(PreferencesTest, UnknownTokenTypeIsLoggedAndAnsweredAsPlainText) {
  HVRef<Preferences> prefs = Preferences::create();
  putDefaultFGColor(HVColor::colorWithCalibratedRed(0.1, 0.2, 0.3));
  std::string log;
  HVLogSink old = HVSetLogSink([&](const std::string& l) { log += l; });
  HVTextAttributes seven = prefs->attributesForTokenType(7);
  HVSetLogSink(old);
  EXPECT_NE(log.find("Could not find attributes for tokenType 7"), std::string::npos);
  // The stored list covers types 0 to 3; 4 lies past it and gives the plain text attributes, and 7
  // has to fall back to the same set.
  EXPECT_EQ(seven, prefs->attributesForTokenType(4));
  EXPECT_EQ(*seven.get(HVForegroundColorAttributeName)->color(), HVColor::colorWithCalibratedRed(0.1, 0.2, 0.3));
}

TEST_F(PreferencesTest, TokenEditsWaitForApplyAndSurviveARestart) {
  HVRef<Preferences> prefs = Preferences::create();
  std::vector<BWAppearanceChange> pushed;
  prefs->setTextObjectsUpdater([&](BWAppearanceChange c) { pushed.push_back(c); });
  HVColor applied = prefs->syntaxAttributes()[0].color;
  HVColor red = HVColor::colorWithCalibratedRed(0.9, 0.1, 0.0);

  // An edit goes to the pending copy that newSyntaxAttributes() answers; syntaxAttributes() keeps
  // the applied colour until the apply.
  prefs->setTokenColor(0, red);
  EXPECT_TRUE(prefs->syntaxAttributesEdited());
  EXPECT_EQ(prefs->syntaxAttributes()[0].color, applied);
  prefs->resetSyntaxAttributes();  // Revert
  EXPECT_FALSE(prefs->syntaxAttributesEdited());
  EXPECT_EQ(prefs->newSyntaxAttributes()[0].color, applied);
  EXPECT_TRUE(pushed.empty());

  prefs->setTokenColor(0, red);
  prefs->setUseGenericAttributes(2, true);
  prefs->applySyntaxAttributes();
  EXPECT_FALSE(prefs->syntaxAttributesEdited());
  // Two edits and one apply give a single notice to the text objects.
  EXPECT_EQ(pushed, std::vector<BWAppearanceChange>{BWSyntaxColoringChange});

  // A new process reads what was applied.
  HVUserDefaults::resetStandardUserDefaults();
  HVRef<Preferences> again = Preferences::create();
  EXPECT_EQ(*again->attributesForTokenType(0).get(HVForegroundColorAttributeName)->color(), red);
  EXPECT_TRUE(again->syntaxAttributes()[2].useGeneric);

  // The text colour reaches the types that use the generic attributes only.
  HVColor blue = HVColor::colorWithCalibratedRed(0.0, 0.0, 0.5);
  again->setFGColor(blue);
  EXPECT_EQ(*again->attributesForTokenType(2).get(HVForegroundColorAttributeName)->color(), blue);
  EXPECT_EQ(*again->attributesForTokenType(0).get(HVForegroundColorAttributeName)->color(), red);
}

TEST_F(PreferencesTest, ShortOrBrokenStoredAttributesAreMadeWhole) {
  ASSERT_TRUE(Preferences::create());
  putDefaultObjectValue("SyntaxColoringAttributes",
                        HVValue::makeArray({HVValue::makeDictionary({{"Type", "Comment"},
                                                                     {"Color", "0.5 oops"},
                                                                     {"UseGenericAttributes", "NO"}})}));
  HVRef<Preferences> prefs = Preferences::create();
  // The colour text has one readable number out of three, so it is dropped whole: red is 0, not
  // 0.5.
  EXPECT_EQ(*prefs->attributesForTokenType(0).get(HVForegroundColorAttributeName)->color(),
            HVColor::colorWithCalibratedRed(0, 0.29, 0.025));
  // Entry 3 was not in the stored list and comes from the built-in table; the completed list is
  // then written back with four entries.
  EXPECT_EQ(*prefs->attributesForTokenType(3).get(HVForegroundColorAttributeName)->color(),
            HVColor::colorWithCalibratedRed(0.29, 0, 0));
  EXPECT_EQ(getDefaultObjectValue("SyntaxColoringAttributes").array().size(), 4u);
}
