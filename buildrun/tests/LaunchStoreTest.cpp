// The launch settings as stored: argument rows split into words, stored
// lists read back whatever form they are in, and the merge that keeps the
// user's settings of executables not built now.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "buildrun/LaunchStore.h"
#include "testsupport/HVTestLog.h"

namespace {

HVValue record(const std::string& name, HVValue args = HVValue::makeArray()) {
  return HVValue::makeDictionary({{"name", HVValue(name)}, {"execPath", HVValue(name)}, {"args", args}});
}

std::vector<std::string> names(const HVArray& list) {
  std::vector<std::string> out;
  for (const HVValue& r : list) out.push_back(r.get("name").stringValue());
  return out;
}

}  // namespace

TEST(LaunchStore, ArgumentRowsSplitIntoWords) {
  const std::string longWord(300, 'w');
  struct Case {
    std::string row;
    std::vector<std::string> words;
    bool mismatched;
  };
  const Case cases[] = {
      {"abc \"d e\" 'f'", {"abc", "d e", "f"}, false},
      {"  lead   trail  ", {"lead", "trail"}, false},
      {"it's a\"b", {"it's", "a\"b"}, false},  // a quote inside a word is a character
      {"a\tb c", {"a\tb", "c"}, false},        // a tab inside an unquoted word belongs to it
      {"x \"\" y ''", {"x", "y"}, false},      // empty quotes add nothing, the scan goes on
      {"one \"two", {}, true},                 // an unclosed quote: no arguments at all
      {"'", {}, true},
      {longWord + " '" + longWord + "'", {longWord, longWord}, false},  // no length limit
      {"", {}, false},
  };
  for (const Case& c : cases) {
    HVTestLogCapture logged;
    bool mismatched = false;
    EXPECT_EQ(BWLaunchStore::factorizeArgs(c.row, &mismatched), c.words) << c.row;
    EXPECT_EQ(mismatched, c.mismatched) << c.row;
    EXPECT_EQ(logged.text().find("Mismatched quotes") != std::string::npos, c.mismatched) << c.row;
  }
}

TEST(LaunchStore, StoredListsOfAnyFormAreReadWithoutHarm) {
  HVValue noDllPaths = record("tool");
  HVValue stored = HVValue::makeArray({noDllPaths, HVValue("not a record")});
  {
    HVTestLogCapture logged;
    HVArray list = BWLaunchStore::unarchiveExecs(stored, "OtherExecutables");
    ASSERT_EQ(names(list), std::vector<std::string>{"tool"});
    ASSERT_NE(list[0].find("dllPaths"), nullptr) << "a record without DLL paths gets an empty list";
    EXPECT_TRUE(list[0].get("dllPaths").array().empty());
    EXPECT_NE(logged.text().find("OtherExecutables"), std::string::npos) << "the odd entry is logged";
  }
  // An archive of an older format, and nothing stored at all.
  for (const HVValue& other : {HVValue("\x04\x0btypedstream\x81"), HVValue(7), HVValue()}) {
    HVTestLogCapture logged;
    EXPECT_TRUE(BWLaunchStore::unarchiveExecs(other, "ProjectExecutables").empty());
    EXPECT_EQ(logged.text().find("ProjectExecutables") != std::string::npos, !other.isNone());
  }
}

TEST(LaunchStore, MergeKeepsStoredRecordsAndPatchingKeepsTheUsersSettings) {
  HVArray stored = {record("HelloC", HVValue::makeArray({HVValue("--loud")})),
                    record("Gone.app", HVValue::makeArray({HVValue("kept")}))};
  // A build found HelloC again and a new application: fresh records.
  HVArray fresh = {record("HelloC"), HVValue::makeDictionary({{"name", HVValue("New.app")}})};
  BWLaunchStore::patchAdditionalInfo(fresh, stored);
  EXPECT_EQ(fresh[0].get("args").array().at(0).stringValue(), "--loud") << "the chosen rows come back";
  HVArray merged = BWLaunchStore::mergeExecs(stored, fresh);
  EXPECT_EQ(names(merged), (std::vector<std::string>{"HelloC", "Gone.app", "New.app"}))
      << "replaced in place, a record not built now stays, a new one is appended";
  EXPECT_EQ(merged[1].get("args").array().at(0).stringValue(), "kept");
  for (const char* key : {"asrcDirs", "args", "env", "dllPaths"}) {
    ASSERT_NE(merged[2].find(key), nullptr) << key;
    EXPECT_TRUE(merged[2].get(key).isArray()) << key;
  }
}

TEST(LaunchStore, OlderChosenRowsAreReadOnlyFromTheirOwnForm) {
  int e = -1, a = -1;
  for (const HVValue& rows : {HVValue::makeDictionary({{"executableRow", HVValue(2)}, {"argumentsRow", HVValue(1)}}),
                              HVValue::makeDictionary({{"executableRow", HVValue("2")}, {"argumentsRow", HVValue("1")}})}) {
    e = a = -1;
    EXPECT_TRUE(BWLaunchStore::readOlderSettings(rows, &e, &a));
    EXPECT_EQ(e, 2);
    EXPECT_EQ(a, 1);
  }
  for (const HVValue& odd : {HVValue("archived bytes"), HVValue::makeDictionary({{"executableRow", HVValue(2)}}),
                             HVValue::makeDictionary({{"executableRow", HVValue("two")}, {"argumentsRow", HVValue(1)}}),
                             HVValue::makeDictionary({{"executableRow", HVValue("99999999999")}, {"argumentsRow", HVValue(1)}})}) {
    e = a = -1;
    EXPECT_FALSE(BWLaunchStore::readOlderSettings(odd, &e, &a));
    EXPECT_EQ(e, -1) << "nothing taken from a value of another form";
  }
}
