/*
 * Checks two parts of start-up that run without an application: the service name for the debugger
 * view, and the loading and merging of key binding dictionaries. The name is built from a mode
 * flag and a lookup function, so the tests supply their own environment. The dictionaries are read
 * from files in a temporary directory, with log messages captured, and then merged over platform
 * bindings.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "core/BWStartup.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVPath.h"

TEST(BWStartup, DebuggerViewNameFromModeAndSession) {
  // The mode picks the part before the colon and a session name adds a suffix. HVSESSIONNAME wins
  // over TEST_HVSESSIONNAME, so s1 is used where both are set.
  struct Case {
    bool debugging;
    std::map<std::string, std::string> env;
    const char* name;
  } cases[] = {
      {false, {}, "Brimwork:ViewForGdb"},
      {true, {}, "Brimwork-Debug:ViewForGdb"},
      {false, {{"HVSESSIONNAME", "s1"}, {"TEST_HVSESSIONNAME", "t1"}}, "Brimwork:ViewForGdb:s1"},
      {false, {{"TEST_HVSESSIONNAME", "t1"}}, "Brimwork:ViewForGdb:t1"},
      {true, {{"HVSESSIONNAME", "s1"}}, "Brimwork-Debug:ViewForGdb:s1"},
  };
  for (const auto& c : cases) {
    auto env = [&](const char* n) -> const char* {
      auto it = c.env.find(n);
      return it == c.env.end() ? nullptr : it->second.c_str();
    };
    EXPECT_EQ(debuggerViewServiceName(c.debugging, env), c.name);
  }
}

TEST(BWStartup, KeyBindingFilesAndPrecedence) {
  std::string dir = *HVFileManager::defaultManager().createTemporaryDirectory("keys");
  auto file = [&](const char* name, const char* text) {
    std::string p = HVPathByAppendingComponent(dir, name);
    std::ofstream(p) << text;
    return p;
  };
  std::string log;
  HVLogSink old = HVSetLogSink([&](const std::string& l) { log += l; });
  auto resource = loadDictionaryAtPath(file("res.dict", "{ \"^a\" = moveToBeginningOfLine:; \"^e\" = res:; }"));
  auto user = loadDictionaryAtPath(file("user.dict", "{ \"^e\" = user:; }"));
  EXPECT_FALSE(loadDictionaryAtPath(file("bad.dict", "{ \"^e\" = ")));
  EXPECT_NE(log.find("Exception parsing key binding dictionary plist at path " + dir + "/bad.dict"),
            std::string::npos);
  EXPECT_FALSE(loadDictionaryAtPath(dir + "/missing.dict"));
  EXPECT_NE(log.find("Could not load key binding dictionary from path:" + dir + "/missing.dict"), std::string::npos);
  // Put back before the ASSERT below, which could leave the test early while the sink still refers
  // to the local log.
  HVSetLogSink(old);
  ASSERT_TRUE(resource && user);
  HVDictionary platform{{"^a", "platformA:"}, {"^e", "platformE:"}, {"^f", "moveForward:"}};
  // User bindings override resource bindings, which override the platform's. So ^e passes from
  // platformE: through res: to user:, ^a stops at the resource's value, and ^f keeps the
  // platform's.
  HVDictionary merged = mergeKeyBindings(platform, resource, user);
  EXPECT_EQ(merged["^a"].string(), "moveToBeginningOfLine:");
  EXPECT_EQ(merged["^e"].string(), "user:");
  EXPECT_EQ(merged["^f"].string(), "moveForward:");
  EXPECT_EQ(mergeKeyBindings(platform, std::nullopt, std::nullopt), platform);
  HVFileManager::defaultManager().removePath(dir);
}
