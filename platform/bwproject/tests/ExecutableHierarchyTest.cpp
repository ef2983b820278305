// Which executables a project tree has built and where their sources lie,
// on fixture directories made by each test.

#include "BWTestSupport.h"
#include "bwproject/BWProject.h"
#include "plinthar/HVLog.h"

using namespace bwtest;

namespace {

// The type is quoted because "Loadable Bundle" has a space. Names are not, so they must be plain
// words. Subprojects are separated by commas, and extra must end with its own semicolon, as it is
// put in front of FILESTABLE.
void project(const ScratchDir& tmp, const std::string& dir, const std::string& name, const std::string& type,
             const std::string& subprojects = "", const std::string& extra = "") {
  writeFile(tmp / (dir + "/BW.project"), "{ PROJECTNAME = " + name + "; PROJECTTYPE = \"" + type + "\"; " + extra +
                                             " FILESTABLE = { SUBPROJECTS = (" + subprojects + "); }; }");
}

// The mode is set after writing, since writeFile leaves it at the default. Passing 0644 makes a
// file that lies in the right place but cannot be run.
void executable(const ScratchDir& tmp, const std::string& path, std::uint32_t mode = 0755) {
  writeFile(tmp / path, "#!/bin/sh\n");
  HVFileManager::defaultManager().changePermissions(tmp / path, mode);
}

std::vector<std::string> names(const HVArray& records, const char* field) {
  std::vector<std::string> out;
  for (const auto& r : records) out.push_back(r.get(field).stringValue());
  return out;
}

}  // namespace

TEST(ExecutableHierarchy, ApplicationWrappersInOrderOnceBuilt) {
  ScratchDir tmp;
  project(tmp, "A", "A", "Application");
  auto a = BWProject::parse(tmp / "A");
  ASSERT_TRUE(a);
  // An application that has not been built yields an empty array, not an error.
  EXPECT_TRUE(a->findExecutables().empty());
  executable(tmp, "A/A.debug/A");
  // The project was parsed before the executable was made, so each search has to look at the disk
  // afresh.
  HVArray found = a->findExecutables();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].get("name").stringValue(), "A.debug");
  EXPECT_EQ(found[0].get("execPath").stringValue(), "./A.debug/A");
  EXPECT_EQ(found[0].get("srcPath").stringValue(), ".");
  for (const char* k : {"psrcDirs", "asrcDirs", "env", "args", "dllPaths"}) EXPECT_TRUE(found[0].get(k).isArray()) << k;
  executable(tmp, "A/A.app/A");
  executable(tmp, "A/A.profile/A", 0644);  // not executable
  // A.debug was made first but is listed second, so the order does not follow creation. A.profile
  // is left out because its file has no execute permission.
  EXPECT_EQ(names(a->findExecutables(), "name"), (std::vector<std::string>{"A.app", "A.debug"}));
}

TEST(ExecutableHierarchy, ToolsInAnAggregateAreFoundUnderTheBuildDirectory) {
  ScratchDir tmp;
  // Only the root sets the build directory, as a variable. The tool two levels down must still be
  // found through it, so the search expands the path to look on disk but reports it unexpanded.
  project(tmp, "agg", "agg", "Aggregate", "tools", "HALVANE_BUILDDIR = \"$(ROOT_PROJECT_DIR)/out\";");
  project(tmp, "agg/tools", "tools", "Aggregate", "t, lib");
  project(tmp, "agg/tools/t", "t", "Tool");
  project(tmp, "agg/tools/lib", "lib", "Library");
  executable(tmp, "agg/out/t");
  executable(tmp, "agg/out/lib");  // a library type yields nothing, whatever lies there
  auto agg = BWProject::parse(tmp / "agg");
  ASSERT_TRUE(agg);
  HVArray found = agg->findExecutables();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].get("name").stringValue(), "t");
  EXPECT_EQ(found[0].get("execPath").stringValue(), "$(ROOT_PROJECT_DIR)/out/t") << "kept unexpanded";
  // The source path runs from the root through each level, tools and then t, although the
  // executable lies directly in out.
  EXPECT_EQ(found[0].get("srcPath").stringValue(), "tools/t");
  EXPECT_EQ(agg->makePathAbsoluteWithRootAndExpand("x/y"), tmp / "agg/x/y");
  EXPECT_EQ(agg->makePathAbsoluteWithRootAndExpand("/abs"), "/abs");
}

TEST(ExecutableHierarchy, AnUnknownTypeStopsTheSearchBelowItAndIsLogged) {
  ScratchDir tmp;
  project(tmp, "agg", "agg", "Aggregate", "odd, good", "HALVANE_BUILDDIR = out;");
  project(tmp, "agg/odd", "odd", "Mystery", "inner");
  project(tmp, "agg/odd/inner", "inner", "Tool");
  project(tmp, "agg/good", "good", "Tool");
  // inner is built and lies where a tool would be found, so its absence from the result can come
  // only from the unknown type above it.
  executable(tmp, "agg/out/inner");
  executable(tmp, "agg/out/good");
  std::vector<std::string> log;
  auto old = HVSetLogSink([&](const std::string& line) { log.push_back(line); });
  auto agg = BWProject::parse(tmp / "agg");
  HVArray found = agg->findExecutables();
  // The old sink goes back before the checks: a failed ASSERT leaves the test at once, and the
  // handler refers to log, which is destroyed then.
  HVSetLogSink(old);
  EXPECT_EQ(names(found, "name"), std::vector<std::string>{"good"});
  // One line for the whole search: the unknown project is reported once, and its sibling good is
  // still searched.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("traverseForExecutablesInExecPath: Unknown project type: Mystery"), std::string::npos) << log[0];
}

TEST(ExecutableHierarchy, BundlesAndLibrariesAreSourceDirectoriesToolsAreNot) {
  ScratchDir tmp;
  project(tmp, "A", "A", "Application", "Plug.bproj, T, S");
  project(tmp, "A/Plug.bproj", "Plug", "Loadable Bundle");
  project(tmp, "A/T", "T", "Tool");
  project(tmp, "A/S", "S", "Subproject", "Deeper");
  project(tmp, "A/S/Deeper", "Deeper", "Subproject");
  auto a = BWProject::parse(tmp / "A");
  ASSERT_TRUE(a);
  HVArray dirs = a->findSourceDirectories();
  // Paths are relative to the application, and nested ones are joined, as in S/Deeper. T is
  // missing because a tool is a program of its own, not part of the application's code.
  EXPECT_EQ(HVValue(dirs), HVValue::makeArray({"Plug.bproj", "S", "S/Deeper"}));
  // The records of a search get the source directories of their project.
  executable(tmp, "A/A.app/A");
  HVArray found = a->findExecutables();
  ASSERT_EQ(found.size(), 1u);
  // Fills in psrcDirs of the records in place, so it has to come after the search that makes them.
  a->findSourceDirectoriesInAttrArray(found);
  EXPECT_EQ(found[0].get("psrcDirs"), HVValue(dirs));
}

TEST(ExecutableHierarchy, SubprojectsOfABundleAreSearchedInItsResources) {
  ScratchDir tmp;
  project(tmp, "B", "B", "Loadable Bundle", "helper");
  project(tmp, "B/helper", "helper", "Tool");
  executable(tmp, "B/Resources/helper");
  // Lies beside the bundle's sources and belongs to no subproject, so it must not be picked up.
  // The single record also shows that the bundle adds none for itself.
  executable(tmp, "B/helper2");
  auto b = BWProject::parse(tmp / "B");
  HVArray found = b->findExecutables();
  ASSERT_EQ(found.size(), 1u);
  EXPECT_EQ(found[0].get("execPath").stringValue(), "./Resources/helper");
  EXPECT_EQ(found[0].get("srcPath").stringValue(), "helper");
}
