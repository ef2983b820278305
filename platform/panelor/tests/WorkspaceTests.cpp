/*
 * Runs the workspace class against a throwaway directory in which small shell scripts stand in for
 * the opener and for one application. The fixture points the environment at those scripts, and
 * each script writes down the arguments it was started with. A test makes a workspace call, waits
 * for the record file, then compares it line by line with what should have been passed.
 * Environment variables belong to the whole process, so the fixture saves them before a test and
 * puts them back afterwards.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "panelor/HVWorkspace.h"
#include "plinthar/HVFileManager.h"
#include "testsupport/HVTestFiles.h"
#include "testsupport/HVTestWait.h"

namespace {

// The programs the workspace starts are detached: wait until the record
// they write is complete (its last line ends with "end").
std::string waitForRecord(const std::string& path) {
  // The predicate stores each read in s, so after a timeout the caller's comparison still shows
  // how much had been written.
  std::string s;
  HVTestWaitFor([&] { return (s = HVTestReadFile(path)).ends_with("end\n"); }, 5);
  return s;
}

class Workspace : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = *HVFileManager::defaultManager().createTemporaryDirectory("workspace");
    for (const char* name : {"HV_OPEN_PROGRAM", "HV_APPLICATION_PATH", "PATH"}) {
      const char* v = std::getenv(name);
      // An unset variable is kept as nullopt, which lets TearDown unset it again instead of
      // leaving it set but empty.
      saved_.push_back({name, v ? std::optional<std::string>(v) : std::nullopt});
    }
    // The directory has to exist before recorder writes apps/juxtal, because ofstream creates
    // files but no directories.
    mkdir((dir_ + "/apps").c_str(), 0755);
    // Each program writes its name and arguments, one a line.
    opener_ = recorder("opener", dir_ + "/opened");
    recorder("apps/juxtal", dir_ + "/launched");
    setenv("HV_OPEN_PROGRAM", opener_.c_str(), 1);
    // The first entry does not exist, so finding an application also proves that the search goes
    // on to the next directory.
    setenv("HV_APPLICATION_PATH", (dir_ + "/none:" + dir_ + "/apps").c_str(), 1);
    ws_ = HVMake<HVWorkspace>();
  }
  void TearDown() override {
    for (auto& [name, value] : saved_)
      if (value)
        setenv(name.c_str(), value->c_str(), 1);
      else
        unsetenv(name.c_str());
    HVFileManager::defaultManager().removePath(dir_);
  }
  // Writes an executable script that prints $0 and then each argument on its own line. Started
  // with "-left" and "a b" it records its path, "-left", "a b" and "end", so an argument split at
  // the space would show as an extra line. The script fills a .tmp file and renames it, so the
  // record appears under its final name only when complete. The record path sits in single quotes
  // and must not contain one.
  std::string recorder(const std::string& name, const std::string& record) {
    std::string p = dir_ + "/" + name;
    // The temporary stream closes at the end of this statement, so the script is fully on disk
    // before it is made executable.
    std::ofstream(p) << "#!/bin/sh\nfor a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record
                     << ".tmp'\necho end >> '" << record << ".tmp'\nmv '" << record << ".tmp' '" << record << "'\n";
    chmod(p.c_str(), 0755);
    return p;
  }
  std::string file(const std::string& name) {
    std::string p = dir_ + "/" + name;
    std::ofstream(p) << "x";
    return p;
  }

  std::string dir_, opener_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  HVRef<HVWorkspace> ws_;
};

}  // namespace

TEST_F(Workspace, OurApplicationsAreFoundByName) {
  std::string exe = dir_ + "/apps/juxtal";
  EXPECT_EQ(ws_->fullPathForApplication("juxtal"), exe);
  EXPECT_EQ(ws_->fullPathForApplication("Juxtal"), exe);
  EXPECT_EQ(ws_->fullPathForApplication("Juxtal.app"), exe);
  EXPECT_EQ(ws_->fullPathForApplication("Glassan"), "");
  // This path does exist when resolved from the apps directory, so the empty answer shows that a
  // name with directory parts is refused, not merely missed.
  EXPECT_EQ(ws_->fullPathForApplication("../apps/juxtal"), "");
  EXPECT_EQ(ws_->fullPathForApplication(""), "");
}

TEST_F(Workspace, LaunchingRunsTheApplicationWithItsArgumentsAndTellsObservers) {
  // Declared before the token so that it is destroyed after it; the observer's lambda holds a
  // reference to it.
  std::vector<std::string> seen;
  auto token = ws_->notificationCenter()->addObserverForName("", {}, [&](const HVNotification& n) {
    seen.push_back(n.name());
  });
  // ASSERT stops the test here on failure; going on would only wait for a record that no program
  // writes.
  ASSERT_TRUE(ws_->launchApplication("Juxtal.app", {"-left", "a b"}));
  EXPECT_EQ(waitForRecord(dir_ + "/launched"), dir_ + "/apps/juxtal\n-left\na b\nend\n");
  EXPECT_EQ(seen, (std::vector<std::string>{HVWorkspaceWillLaunchApplicationNotification,
                                            HVWorkspaceDidLaunchApplicationNotification}));
  EXPECT_FALSE(ws_->launchApplication("Glassan"));
}

TEST_F(Workspace, FilesOpenWithTheOpenerAsOneArgumentNeverThroughAShell) {
  // The spaces, semicolon and $( ) would be split or run by a shell; the record must show the
  // whole name on one line.
  std::string odd = file("a b; touch pwned $(id).c");
  ASSERT_TRUE(ws_->openFile(odd));
  EXPECT_EQ(waitForRecord(dir_ + "/opened"), opener_ + "\n" + odd + "\nend\n");
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(dir_ + "/pwned"));
  EXPECT_FALSE(ws_->openFile(dir_ + "/missing.c"));
}

TEST_F(Workspace, AnExtensionsApplicationOpensItsFiles) {
  ws_->setApplicationForExtension("diff", "Juxtal");
  // The upper-case extension must match the "diff" registered above, so the lookup ignores case.
  std::string f = file("x.DIFF");
  EXPECT_EQ(ws_->applicationForFile(f), "Juxtal");
  ASSERT_TRUE(ws_->openFile(f));
  EXPECT_EQ(waitForRecord(dir_ + "/launched"), dir_ + "/apps/juxtal\n" + f + "\nend\n");
  // A named application that is not ours goes to the opener.
  std::string g = file("y.txt");
  ASSERT_TRUE(ws_->openFile(g, "Nonesuch"));
  EXPECT_EQ(waitForRecord(dir_ + "/opened"), opener_ + "\n" + g + "\nend\n");
}

TEST_F(Workspace, SelectingShowsTheFilesDirectory) {
  mkdir((dir_ + "/sub").c_str(), 0755);
  std::string f = file("sub/z.c");
  ASSERT_TRUE(ws_->selectFile(f, ""));
  // The opener receives the directory that holds the file, not the file itself.
  EXPECT_EQ(waitForRecord(dir_ + "/opened"), opener_ + "\n" + dir_ + "/sub\nend\n");
  EXPECT_FALSE(ws_->selectFile("", dir_ + "/nowhere"));
}

TEST_F(Workspace, WithoutAnOpenerNothingOpens) {
  // The workspace was built while a working opener was configured, so these expectations hold only
  // if the environment is read at each call.
  unsetenv("HV_OPEN_PROGRAM");
  setenv("PATH", (dir_ + "/none").c_str(), 1);
  EXPECT_EQ(ws_->openProgram(), "");
  EXPECT_FALSE(ws_->openFile(file("q.txt")));
  EXPECT_FALSE(ws_->selectFile(file("r.txt"), ""));
  // Naming an opener is not enough: a path at which no program exists counts as having none.
  setenv("HV_OPEN_PROGRAM", (dir_ + "/no-such-opener").c_str(), 1);
  EXPECT_EQ(ws_->openProgram(), "");
}

TEST_F(Workspace, IconsByKindAreDrawnOnceAndDiffer) {
  auto source = ws_->iconForFileType("c");
  auto header = ws_->iconForFileType("h");
  auto generic = ws_->iconForFileType("");
  ASSERT_TRUE(source && header && generic);
  EXPECT_EQ(source->size(), (HVSize{48, 48}));
  // Comparing the references checks identity: the same icon object has to come back for both
  // spellings and, below, for an Objective-C source file.
  EXPECT_EQ(ws_->iconForFileType("C"), source);
  EXPECT_EQ(ws_->iconForFile(file("main.m")), source);
  EXPECT_EQ(ws_->iconForFile(file("README")), generic);
  auto folder = ws_->iconForFile(dir_);
  auto app = ws_->iconForFile(dir_ + "/apps/juxtal");
  EXPECT_NE(folder, generic);
  EXPECT_NE(app, folder);
  // Two distinct objects could still hold the same picture, so the encoded images are compared as
  // well.
  EXPECT_NE(source->PNGRepresentation(), header->PNGRepresentation());
  EXPECT_NE(folder->PNGRepresentation(), generic->PNGRepresentation());
}

TEST_F(Workspace, FileSystemChangesAreNotedAndAnsweredOnce) {
  std::vector<std::string> paths;
  auto token = ws_->notificationCenter()->addObserverForName(
      HVWorkspaceDidPerformFileOperationNotification, {},
      [&](const HVNotification& n) { paths.push_back(n.userInfo().at("path").stringValue()); });
  EXPECT_FALSE(ws_->fileSystemChanged());
  ws_->noteFileSystemChanged("/tmp/x");
  ws_->noteFileSystemChanged();
  EXPECT_EQ(paths, (std::vector<std::string>{"/tmp/x", ""}));
  // Two changes were noted but one question answers for both: asking clears the mark, so the next
  // call is false.
  EXPECT_TRUE(ws_->fileSystemChanged());
  EXPECT_FALSE(ws_->fileSystemChanged());
}
