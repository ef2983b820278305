/*
 * Checks the path and name rules of SourceFileServices: which extensions count as source, where an
 * include line leads, and how completion names are cut and ordered. Nothing is read from disk,
 * because the paths are plain strings and the include search asks a function given by the test
 * whether a file exists. The include test first builds the framework and header search lists, then
 * passes both to the lookup.
 */
#include <gtest/gtest.h>

#include <set>

#include "find/SourceFileServices.h"

TEST(SourceFileServices, Extensions) {
  struct Case {
    const char* path;
    bool source, module;
  } cases[] = {{"a.m", true, true},     {"a.h", true, false},   {"a.H", true, false},   {"a.CPP", true, false},
               {"a.cpp", true, true},   {"a.java", true, true}, {"a.txt", false, false}, {"a", false, false},
               {"dir.m/a", false, false}, {"a.", false, false}, {"", false, false},      {"x/y.M", true, true}};
  for (const Case& c : cases) {
    // Only the extension of the last path component counts, so "dir.m/a" has none. Headers are
    // source but not modules. Case can matter: "a.cpp" is a module and "a.CPP" is not, while
    // "x/y.M" is one.
    EXPECT_EQ(SourceFileServices::isSourcePath(c.path), c.source) << c.path;
    EXPECT_EQ(SourceFileServices::isModuleSourcePath(c.path), c.module) << c.path;
  }
}

TEST(SourceFileServices, IncludeLinesResolve) {
  const std::string root = "/inst";
  // One directory is given and three come back, the added ones depending on root.
  const auto fpaths = SourceFileServices::getFPaths({"/proj/Frameworks"}, root);
  ASSERT_EQ(fpaths.size(), 3u);
  EXPECT_EQ(fpaths[1], "/inst/LocalLibrary/Frameworks");
  const auto ipaths = SourceFileServices::getIPaths("/proj/src", {"/proj/include"}, root);
  ASSERT_EQ(ipaths.size(), 10u);
  EXPECT_EQ(ipaths[0], "/proj/src");
  // The given include directory gains a closing slash, while the source directory before it does
  // not.
  EXPECT_EQ(ipaths[1], "/proj/include/");
  EXPECT_EQ(ipaths.back(), "/inst/LocalDeveloper/Headers");

  const std::set<std::string> files = {"/proj/src/util.h", "/inst/LocalDeveloper/Headers/util.h",
                                       "/proj/include/only.h", "/proj/src/own.h",
                                       "/inst/ZarvoLibrary/Frameworks/Kit.framework/Headers/Kit.h",
                                       "/proj/include/Kit/Kit.h"};
  // Stands in for the file system: a path exists if it is in the set.
  auto exists = [&](const std::string& p) { return files.count(p) > 0; };
  struct Case {
    const char* text;
    const char* path;
  } cases[] = {
      // the file's own directory is searched last, for quotes and brackets alike
      {"#import \"util.h\"", "/inst/LocalDeveloper/Headers/util.h"},
      {"#include <util.h>", "/inst/LocalDeveloper/Headers/util.h"},
      {"   #include   \"own.h\"", "/proj/src/own.h"},
      {"<only.h>", "/proj/include/only.h"},
      {"only.h", "/proj/include/only.h"},
      // a framework header before the search list
      {"#import <Kit/Kit.h>", "/inst/ZarvoLibrary/Frameworks/Kit.framework/Headers/Kit.h"},
      {"#import <none.h>", ""},
      {"", ""},
      {"#include", ""},
  };
  // Kit/Kit.h exists twice in the set. The framework wins, with the name split into
  // Kit.framework/Headers/Kit.h. A name found nowhere gives an empty path.
  for (const Case& c : cases)
    EXPECT_EQ(SourceFileServices::getFullPathForFile(c.text, fpaths, ipaths, exists), c.path) << c.text;
}

TEST(SourceFileServices, CompletionAlternatives) {
  EXPECT_EQ(SourceFileServices::completionMask(true), 0xF400C00u);
  EXPECT_EQ(SourceFileServices::completionMask(false), 0xF40FFFFu);
  // The typed prefix does not filter this list: "count" comes back even for "se". The prefix only
  // decides how far names are cut.
  const std::vector<std::string> names = {"count", "setObject:forKey:", "set:"};
  // Last first; cut after one keyword for a prefix without a colon, two with one.
  EXPECT_EQ(SourceFileServices::completionAlternatives(names, "se", true),
            (std::vector<std::string>{"set:", "setObject:", "count"}));
  EXPECT_EQ(SourceFileServices::completionAlternatives(names, "setObject:f", true),
            (std::vector<std::string>{"set::", "setObject:forKey:", "count"}));
  // With false the names stay whole, whatever the prefix, but their order is still reversed.
  EXPECT_EQ(SourceFileServices::completionAlternatives(names, "se", false),
            (std::vector<std::string>{"set:", "setObject:forKey:", "count"}));
}
