/*
 * Checks how settings are stored, compared and read back, globally and per project. The fixture
 * points HOME at a temporary directory and resets the shared defaults around each test, so no
 * stored value leaks into the next one. Project settings live under the project's name, a hyphen
 * and the key, and reads fall back to the plain key.
 */
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/BWDefaults.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVUserDefaults.h"

namespace {
// Every test starts with empty defaults in a home of its own.
class BWDefaultsTest : public testing::Test {
 protected:
  // HOME changes before the reset, so that the defaults made afterwards belong to the temporary
  // home. The provider reads the project member at each call, so a test can change the project
  // midway.
  void SetUp() override {
    home = *HVFileManager::defaultManager().createTemporaryDirectory("defaults");
    oldHome = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home.c_str(), 1);
    HVUserDefaults::resetStandardUserDefaults();
    oldProvider = BWSetSelectedProjectNameProvider([this] { return project; });
  }
  // The installed provider captures this fixture and must be gone before the fixture is destroyed.
  void TearDown() override {
    BWSetSelectedProjectNameProvider(oldProvider);
    HVUserDefaults::resetStandardUserDefaults();
    setenv("HOME", oldHome.c_str(), 1);
    HVFileManager::defaultManager().removePath(home);
  }
  // Whether the application's own domain holds key (not counting fallbacks).
  static bool stored(const std::string& key) {
    return !HVUserDefaults::standardUserDefaults()->objectForKey(key).isNone();
  }
  std::string home, oldHome;
  std::optional<std::string> project = "Sketch";
  BWSelectedProjectName oldProvider;
};
}  // namespace

// Only the listed spellings of yes and "1" count as true: "true", "Y" and a leading blank do not,
// nor does an array holding "YES" or a missing key.
TEST_F(BWDefaultsTest, TruthRule) {
  struct Case {
    HVValue value;
    bool truth;
  } cases[] = {{"yes", true},  {"Yes", true},  {"YES", true},   {"1", true},       {"true", false},
               {"0", false},   {" YES", false}, {"", false},   {"Y", false},      {"NO", false},
               {HVValue::makeArray({"YES"}), false}};
  for (const auto& c : cases) {
    putDefaultObjectValue("Flag", c.value);
    EXPECT_EQ(isDefaultTrue("Flag"), c.truth) << c.value.description();
  }
  EXPECT_FALSE(isDefaultTrue("Missing"));
}

// The new value is compared with what the key reads as now, not with its text. A missing key reads
// as false or 0, so writing those stores nothing.
TEST_F(BWDefaultsTest, BooleansAndNumbersAreWrittenOnlyWhenTheyChange) {
  putDefaultValue("Lower", "yes");
  putDefaultBoolValue("Lower", true);
  EXPECT_EQ(*getDefaultValue("Lower"), "yes");  // already true: nothing written
  putDefaultBoolValue("Absent", false);
  EXPECT_FALSE(stored("Absent"));
  putDefaultIntValue("Count", 0);
  EXPECT_FALSE(stored("Count"));
  putDefaultIntValue("Count", 7);
  EXPECT_EQ(getDefaultIntValue("Count"), 7);
  putDefaultFloatValue("Ratio", 0.0f);
  EXPECT_FALSE(stored("Ratio"));
  putDefaultFloatValue("Ratio", 1.5f);
  EXPECT_EQ(getDefaultFloatValue("Ratio"), 1.5f);
  putDefaultBoolValue("Lower", false);
  EXPECT_EQ(*getDefaultValue("Lower"), "NO");
}

TEST_F(BWDefaultsTest, ProjectSettingsFallBackToThePlainKey) {
  putDefaultValue("Args", "12");
  EXPECT_EQ(*getProjectDefaultValue("Args"), "12");
  EXPECT_EQ(getProjectDefaultIntValue("Args"), 12);
  // Both writes match the inherited 12, so no project key appears.
  putProjectDefaultIntValue("Args", 12);
  putProjectDefaultValue("Args", "12");
  EXPECT_FALSE(stored("Sketch-Args"));  // equal to the global value: keeps following it
  putDefaultValue("Verbose", "YES");
  putProjectDefaultBoolValue("Verbose", true);
  EXPECT_FALSE(stored("Sketch-Verbose"));
  // This differs from the global YES, so "NO" is stored for the project alone; removing it
  // uncovers the YES again.
  putProjectDefaultBoolValue("Verbose", false);
  EXPECT_EQ(*getDefaultValue("Sketch-Verbose"), "NO");
  EXPECT_FALSE(isProjectDefaultTrue("Verbose"));
  EXPECT_TRUE(isDefaultTrue("Verbose"));
  removeProjectDefault("Verbose");
  EXPECT_TRUE(isProjectDefaultTrue("Verbose"));
  putProjectDefaultValue("Args", "-x");
  EXPECT_EQ(getProjectDefaultIntValue("Args"), 0);  // a text that is no number
  EXPECT_EQ(*getDefaultValue("Args"), "12");

  project.reset();  // no project window: reads fall back, writes go nowhere
  EXPECT_EQ(*getProjectDefaultValue("Args"), "12");
  putProjectDefaultValue("Other", "v");
  EXPECT_FALSE(stored("Other"));
}

// Components are written with three decimals and alpha is dropped: 0.3 goes in and 1.0 comes back.
// A white of 0.67 becomes three equal components.
TEST_F(BWDefaultsTest, ColoursAreStoredAsThreeNumbers) {
  putDefaultColor("FGColor", HVColor::colorWithCalibratedRed(1, 0.5, 0.25, 0.3));
  EXPECT_EQ(*getDefaultValue("FGColor"), "1.000 0.500 0.250");
  HVColor c = getDefaultFGColor();
  EXPECT_DOUBLE_EQ(c.redComponent(), 1.0);
  EXPECT_DOUBLE_EQ(c.greenComponent(), 0.5);
  EXPECT_DOUBLE_EQ(c.blueComponent(), 0.25);
  EXPECT_DOUBLE_EQ(c.alphaComponent(), 1.0);
  putDefaultSelColor(HVColor::colorWithCalibratedWhite(0.67));
  EXPECT_EQ(*getDefaultValue("SelColor"), "0.670 0.670 0.670");
  putDefaultValue("BGColor", "0.0 0.0 1.0");
  EXPECT_DOUBLE_EQ(getDefaultBGColor().blueComponent(), 1.0);
}

// A smaller request gets the same block back. The pointers from before and after growing are not
// compared, since growth may or may not move the block.
TEST(BWDefaults, ScratchBufferGrowsOnlyWhenAskedForMore) {
  void* a = getBufferOfLength(100);
  EXPECT_EQ(getBufferOfLength(50), a);
  void* b = getBufferOfLength(200);
  EXPECT_EQ(getBufferOfLength(150), b);
}
