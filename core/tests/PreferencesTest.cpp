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
  putDefaultValue("IndentSpacesPerLevel", "8");
  EXPECT_EQ(getDefaultIntValue("IndentSpacesPerLevel"), 8);
  HVUserDefaults::standardUserDefaults()->removeObject("IndentSpacesPerLevel");
  EXPECT_EQ(getDefaultIntValue("IndentSpacesPerLevel"), 4);
}

TEST_F(PreferencesTest, UnreadableFactoryTextLogsAndAnswersNothing) {
  std::string log;
  HVLogSink old = HVSetLogSink([&](const std::string& l) { log += l; });
  EXPECT_FALSE(Preferences::createWithFactoryText("{ broken = "));
  EXPECT_FALSE(Preferences::createWithFactoryText("( not, a, dictionary )"));
  HVSetLogSink(old);
  EXPECT_NE(log.find("\n\nCould not initialize Brimwork default defaults.\n"), std::string::npos);
  EXPECT_FALSE(getDefaultValue("Target"));
}
