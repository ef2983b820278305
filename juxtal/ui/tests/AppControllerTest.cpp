// The application controller: the command line, booleans, the services and
// saved difference files.
#include <sys/stat.h>
#include <utime.h>

#include "UITestSupport.h"
#include "juxtal/ui/DirectoryDiff.h"
#include "panelor/HVMenuItem.h"

using namespace juxtal;
using namespace juxtal::ui;
using jxui::JuxtalUITest;

// Each case gives a whole argument list, program name first, and the names expected from it. A
// single file or none at all yields no set rather than a half-filled one.
TEST(DiffAppControllerArguments, TheCommandLineNamesTheFiles) {
  struct Case {
    std::vector<std::string> args;
    std::optional<std::vector<std::string>> names;  // left, right, ancestor, merge
  };
  // Flags and bare names can be mixed. In the last row -NumberDiffs takes NO as its value, so a
  // and b are still the two files. Names that were not given read back as empty strings.
  const std::vector<Case> cases = {
      {{"Juxtal", "-left", "a", "-right", "b"}, std::vector<std::string>{"a", "b", "", ""}},
      {{"Juxtal", "a", "b"}, std::vector<std::string>{"a", "b", "", ""}},
      {{"Juxtal", "a", "b", "-ancestor", "x", "-merge", "m"}, std::vector<std::string>{"a", "b", "x", "m"}},
      {{"Juxtal", "-left", "a"}, std::nullopt},
      {{"Juxtal"}, std::nullopt},
      {{"Juxtal", "-NumberDiffs", "NO", "a", "b"}, std::vector<std::string>{"a", "b", "", ""}},
  };
  for (const Case& c : cases) {
    std::optional<HVValue> set = DiffAppController::fileSetFromArguments(c.args, "");
    ASSERT_EQ(set.has_value(), c.names.has_value()) << c.args.size();
    // A refused command line has no entries to look up.
    if (!set) continue;
    EXPECT_EQ(entryName(*set, keys::kFileA), (*c.names)[0]);
    EXPECT_EQ(entryName(*set, keys::kFileB), (*c.names)[1]);
    EXPECT_EQ(entryName(*set, keys::kAncestor), (*c.names)[2]);
    EXPECT_EQ(entryName(*set, keys::kMerge), (*c.names)[3]);
  }
}

TEST_F(JuxtalUITest, BooleansAreReadOneWay) {
  for (const auto& [text, truth] : std::vector<std::pair<std::string, bool>>{
           {"YES", true}, {"yes", true}, {"Yes", true}, {"1", true}, {"NO", false}, {"no", false}, {"0", false}, {"", false}}) {
    // The value is stored as text, the form in which each spelling has to be understood.
    HVUserDefaults::standardUserDefaults()->setObject(text, "ShowDiffMarks");
    EXPECT_EQ(DiffAppController::isDefaultTrue("ShowDiffMarks"), truth) << text;
    // Preferences are read again after each change, so that the controller's own accessor is
    // tested against the text just stored and must agree with isDefaultTrue.
    controller_->readPreferences();
    EXPECT_EQ(controller_->showDiffMarksPreference(), truth) << text;
  }
}

TEST_F(JuxtalUITest, TheTwoFileServiceWantsTwoAndPutsTheOlderLeft) {
  // The service answers with an error text, empty on success. None of x, y and z is ever written,
  // so it is the number of names that is refused here.
  EXPECT_EQ(controller_->diffFilesService({path("x")}), "Only 1 file selected (you must select 2 files)");
  EXPECT_EQ(controller_->diffFilesService({path("x"), path("y"), path("z")}),
            "More than 2 files selected (you must select 2 files)");
  const std::string newer = write("newer.txt", "one\ntwo\n"), older = write("older.txt", "one\nthree\n");
  // Both files were written moments ago, so the times of one are set far back to make the order
  // certain.
  struct utimbuf old {1000000000, 1000000000};
  utime(older.c_str(), &old);
  // The newer file is passed first, so finding the older one on the left shows that the times
  // decide and not the order of the arguments.
  EXPECT_EQ(controller_->diffFilesService({newer, older}), "");
  ASSERT_EQ(controller_->differs().size(), 1u);
  auto* w = dynamic_cast<FileDiffController*>(controller_->differs()[0].get());
  ASSERT_TRUE(w);
  EXPECT_EQ(w->diffSet()->fileNameA(), older);
  EXPECT_EQ(w->diffSet()->fileNameB(), newer);
}

TEST_F(JuxtalUITest, TheMasterServiceFindsTheCloneMarkerAboveTheFile) {
  write("master/src/lib/f.c", "master\n");
  write("clone/src/lib/f.c", "clone\n");
  // The marker is a link in the root of the clone that leads to the master tree. The path below
  // that root, src/lib/f.c, is then looked up under the link's target.
  std::filesystem::create_directory_symlink(path("master"), path("clone/.clone_master"));
  // The second name has no file and no marker above it. It is passed over without an error and
  // opens no window.
  EXPECT_EQ(controller_->diffVersusMasterService({path("clone/src/lib/f.c"), path("nowhere.c")}), "");
  ASSERT_EQ(controller_->differs().size(), 1u);
  auto* w = dynamic_cast<FileDiffController*>(controller_->differs()[0].get());
  ASSERT_TRUE(w);
  EXPECT_EQ(w->diffSet()->fileNameA(), path("master") + "/src/lib/f.c");
  EXPECT_EQ(w->diffSet()->fileNameB(), path("clone/src/lib/f.c"));
}

TEST_F(JuxtalUITest, ASavedDifferenceOpensTheComparisonItNames) {
  write("d/old.c", "a\nb\n");
  write("d/new.c", "a\nc\n");
  // The header names are relative and are resolved against d, the directory of the difference file
  // itself. The date after the tab is not part of the name.
  const std::string unified = write("d/change.diff", "--- old.c\t2026-01-01\n+++ new.c\t2026-01-02\n@@ -1,2 +1,2 @@\n a\n-b\n+c\n");
  EXPECT_TRUE(controller_->applicationOpenFile(app_, unified));
  ASSERT_EQ(controller_->differs().size(), 1u);
  auto* w = dynamic_cast<FileDiffController*>(controller_->differs()[0].get());
  ASSERT_TRUE(w);
  EXPECT_EQ(w->diffSet()->fileNameA(), path("d/old.c"));
  EXPECT_EQ(w->diffSet()->fileNameB(), path("d/new.c"));
  EXPECT_EQ(w->diffCount(), 1);
  // A file that names no pair is refused with a message.
  const std::string junk = write("d/junk.diff", "nothing here\n");
  EXPECT_FALSE(controller_->applicationOpenFile(app_, junk));
  ASSERT_FALSE(alerts.empty());
  EXPECT_NE(alerts.back().message.find("does not name two files"), std::string::npos);
}

TEST_F(JuxtalUITest, TheCopyItemSaysWhatTheCurrentWindowCopies) {
  app_->setMainMenu(controller_->makeMainMenu());
  HVRef<FileDiffController> w = compare("a\nb\n", "a\nc\n");
  ASSERT_TRUE(w);
  controller_->setMeAsCurrent(w.get());
  // The item is found by its action, since its title is what changes. An empty string means that
  // no top-level item has that action.
  auto copyTitle = [&] {
    for (int i = 0; i < app_->mainMenu()->numberOfItems(); ++i)
      if (app_->mainMenu()->itemAtIndex(i)->action() == HVSelector("copySelectedItems:"))
        return app_->mainMenu()->itemAtIndex(i)->title();
    return std::string();
  };
  EXPECT_EQ(copyTitle(), "Copy Selected Changes");
  write("L/x", "x\n");
  write("R/x", "y\n");
  HVRef<HVObject> d = controller_->engine().doDiffForFileSet(dictionaryForFiles(path("L"), path("R"), std::nullopt, std::nullopt, ""));
  ASSERT_TRUE(d);
  controller_->setMeAsCurrent(d.get());
  EXPECT_EQ(copyTitle(), "Copy Selected Files");
  // The walk over the directories is still going when the window becomes current, so it is given
  // time to finish before the window is closed.
  HVRunLoop::currentRunLoop()->runUntil([&] { return HVCast<DirectoryDiff>(d)->isInitialized(); }, 20);
  HVCast<DirectoryDiff>(d)->window()->setDocumentEdited(false);
  HVCast<DirectoryDiff>(d)->close();
}

TEST_F(JuxtalUITest, WithoutItsInterfaceFileNoComparisonWindowOpens) {
  write("L/a.txt", "one\n");
  write("R/a.txt", "two\n");
  std::filesystem::create_directories(path("bare/Resources"));
  // The main bundle now points at an empty Resources directory, where no interface file can be
  // found.
  HVBundle::setMainBundlePath(path("bare"));
  // The first pass compares two files and the second two directories, so both kinds of window are
  // covered.
  for (const std::string kind : {"L/a.txt", "L"}) {
    SCOPED_TRACE(kind);
    const std::string other = kind == "L" ? "R" : "R/a.txt";
    // The message goes to standard output. Capturing starts anew in each pass, before the call
    // that prints.
    testing::internal::CaptureStdout();
    HVRef<HVObject> w =
        controller_->engine().doDiffForFileSet(dictionaryForFiles(path(kind), path(other), std::nullopt, std::nullopt, ""));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "diff.app: couldn't load gxf file\n");
    EXPECT_FALSE(w);
    EXPECT_TRUE(controller_->differs().empty());
  }
}
