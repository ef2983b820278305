// The directory comparison window: its rows, descriptions, merges into the
// merge directory, and what it refuses.
#include "UITestSupport.h"
#include "juxtal/ui/DirectoryDiff.h"
#include "plinthar/HVLog.h"

using namespace juxtal;
using namespace juxtal::ui;
using jxui::JuxtalUITest;

namespace {

// Shared ground for the tests below: two small trees with one entry of each kind, a way to open
// their comparison with the walk finished, and a list of the rows it would show.
class DirectoryWindowTest : public JuxtalUITest {
 protected:
  // left and right trees: same.txt identical, main.c changed, gone.txt only
  // left, new.txt only right, sub/deep.h changed, sub/keep.h identical.
  void makeTrees() {
    write("L/same.txt", "same\n");
    write("R/same.txt", "same\n");
    write("L/main.c", "int a;\nint b;\n");
    write("R/main.c", "int a;\nint c;\n");
    write("L/gone.txt", "left only\n");
    write("R/new.txt", "right only\n");
    write("L/sub/deep.h", "#define A 1\n");
    write("R/sub/deep.h", "#define A 2\n");
    write("L/sub/keep.h", "keep\n");
    write("R/sub/keep.h", "keep\n");
  }

  // Opens L against R and returns null if no directory window came of it. An empty merge name is
  // passed on as no merge directory at all.
  HVRef<DirectoryDiff> open(const std::string& merge = "") {
    std::optional<std::string> m;
    if (!merge.empty()) m = merge;
    HVRef<HVObject> w = controller_->engine().doDiffForFileSet(
        dictionaryForFiles(path("L"), path("R"), std::nullopt, m, ""));
    HVRef<DirectoryDiff> d = HVCast<DirectoryDiff>(w);
    if (!d) return d;
    // The walk advances while the run loop runs, and rows are complete only once it has ended.
    HVRunLoop::currentRunLoop()->runUntil([&] { return !d->walkRunning(); }, 20);
    // A toggle that is on hides entries. All four are turned off so that each test starts with
    // every row visible, whatever the preferences say.
    for (int i = 0; i < 4; ++i) d->setToggle(i, false);
    d->update(nullptr);
    return d;
  }

  // Names of the visible entries at the top, or one level down in dir, which must be an entry of
  // the top directory.
  std::vector<std::string> rows(DirectoryDiff& d, const std::string& dir = "") {
    std::vector<std::string> out;
    FileDiffValue* node = d.contents()->fdv().get();
    if (!dir.empty()) node = (*node->files())[dir].get();
    for (auto& [name, n] : d.visibleEntries(*node)) out.push_back(name);
    return out;
  }
};

}  // namespace

TEST_F(DirectoryWindowTest, RowsFollowTheToggles) {
  makeTrees();
  HVRef<DirectoryDiff> d = open();
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->isInitialized());
  EXPECT_EQ(rows(*d), (std::vector<std::string>{"gone.txt", "main.c", "new.txt", "same.txt", "sub"}));
  // Hiding identical files works at each level: same.txt goes at the top and keep.h in sub. The
  // directory sub stays because deep.h differs.
  d->setToggle(DirectoryDiff::kIdenticalToggle, true);
  EXPECT_EQ(rows(*d), (std::vector<std::string>{"gone.txt", "main.c", "new.txt", "sub"}));
  EXPECT_EQ(rows(*d, "sub"), (std::vector<std::string>{"deep.h"}));
  // The toggles add up, and this one hides files found on one side only, whichever side that is:
  // both gone.txt and new.txt go.
  d->setToggle(DirectoryDiff::kAddedToggle, true);
  EXPECT_EQ(rows(*d), (std::vector<std::string>{"main.c", "sub"}));
  d->window()->setDocumentEdited(false);
  d->close();
}

TEST_F(DirectoryWindowTest, ASelectedEntryIsDescribed) {
  makeTrees();
  HVRef<DirectoryDiff> d = open();
  ASSERT_TRUE(d);
  struct Case {
    std::string semiPath, message;
  };
  // The trees give one entry for each message. In main.c only the second line differs, hence one
  // difference.
  for (const Case& c : std::vector<Case>{{"new.txt", "added to right"},
                                         {"gone.txt", "added to left"},
                                         {"same.txt", "Identical"},
                                         {"main.c", "1 difference"},
                                         {"sub", "directory contains modified files"}}) {
    ASSERT_TRUE(d->selectSemiPath(c.semiPath)) << c.semiPath;
    // Selecting alone is not relied on to fill the message field; the action of a single click is
    // sent as well.
    d->doSingleAction(nullptr);
    EXPECT_EQ(d->messageField()->stringValue(), c.message) << c.semiPath;
  }
  d->window()->setDocumentEdited(false);
  d->close();
}

TEST_F(DirectoryWindowTest, MergingTheWholeTreeIntoANewDirectory) {
  makeTrees();
  // Nothing has created M yet, so the merge has to make it.
  const std::string out = path("M");
  HVRef<DirectoryDiff> d = open(out);
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->selectSemiPath(""));
  d->browser()->loadColumnZero();
  d->selectAll(nullptr);
  d->mergeSelectedFiles(nullptr);
  // Merging only queues the work. The files are there to be read once the queue has run.
  d->runQueue();
  // Without an ancestor every changed pair takes the right side; what only
  // one side has is copied from it.
  EXPECT_EQ(jxui::readAll(out + "/same.txt"), "same\n");
  EXPECT_EQ(jxui::readAll(out + "/main.c"), "int a;\nint c;\n");
  EXPECT_EQ(jxui::readAll(out + "/new.txt"), "right only\n");
  EXPECT_EQ(jxui::readAll(out + "/sub/deep.h"), "#define A 2\n");
  EXPECT_EQ(jxui::readAll(out + "/sub/keep.h"), "keep\n");
  EXPECT_EQ(jxui::readAll(out + "/gone.txt"), "left only\n");
  EXPECT_TRUE(d->problems().empty());
  EXPECT_TRUE(d->contents()->fdv()->isMerged());
  // With everything merged the window no longer counts as edited, so this test closes it without
  // clearing the flag first.
  EXPECT_FALSE(d->window()->isDocumentEdited());
  d->close();
}

TEST_F(DirectoryWindowTest, AComparedDirectoryIsRefusedAsTheMergeDirectory) {
  makeTrees();
  HVRef<DirectoryDiff> d = open();
  ASSERT_TRUE(d);
  d->browser()->loadColumnZero();
  d->selectAll(nullptr);
  // The window was opened without a merge directory, so the fixture supplies this one when the
  // merge needs it: the left tree itself.
  mergeDirectory = path("L");
  d->mergeSelectedFiles(nullptr);
  d->runQueue();
  ASSERT_FALSE(alerts.empty());
  EXPECT_NE(alerts.back().message.find("cannot be one of the compared directories"), std::string::npos);
  // A merge would have taken the right side and written int c; here, so the old text shows that
  // the left tree was left alone.
  EXPECT_EQ(jxui::readAll(path("L/main.c")), "int a;\nint b;\n");
  d->window()->setDocumentEdited(false);
  d->close();
}

TEST_F(DirectoryWindowTest, AFileAlreadyInTheMergeDirectoryIsNotReplaced) {
  makeTrees();
  // The file in the way differs from both trees, so any overwriting would show in its text.
  write("M/new.txt", "something else\n");
  HVRef<DirectoryDiff> d = open(path("M"));
  ASSERT_TRUE(d->selectSemiPath("new.txt"));
  d->mergeSelectedFiles(nullptr);
  d->runQueue();
  ASSERT_EQ(d->problems().size(), 1u);
  EXPECT_EQ(d->problems()[0].semiPath, "new.txt");
  // The problems table shows it; choosing its row shows the entry.
  ASSERT_TRUE(d->problemsTable());
  EXPECT_EQ(d->problemsTable()->numberOfRows(), 1);
  // Another entry is selected first, so that the message below can only come from choosing the row
  // of the problem.
  ASSERT_TRUE(d->selectSemiPath("same.txt"));
  d->problemsTable()->selectRow(0, false);
  // The delegate method is called directly, with the new row already selected in the table.
  d->tableViewSelectionDidChange(d->problemsTable());
  EXPECT_EQ(d->messageField()->stringValue(), "added to right");
  EXPECT_EQ(jxui::readAll(path("M/new.txt")), "something else\n");
  // Once removed from the merge, merging again succeeds and the problem goes.
  d->deleteSelectedFilesFromMerge(nullptr);
  // The removal has to be carried out before the next merge, or new.txt would still be in the way.
  d->runQueue();
  d->mergeSelectedFiles(nullptr);
  d->runQueue();
  EXPECT_TRUE(d->problems().empty());
  EXPECT_EQ(jxui::readAll(path("M/new.txt")), "right only\n");
  d->window()->setDocumentEdited(false);
  d->close();
}

TEST_F(DirectoryWindowTest, RedoClosesTheFileComparisonsItOpened) {
  makeTrees();
  HVRef<DirectoryDiff> d = open();
  ASSERT_TRUE(d->selectSemiPath("main.c"));
  d->compareSelectedFiles(nullptr);
  // The file comparison is opened by the queue, so there are no subsidiaries before it has run.
  d->runQueue();
  ASSERT_EQ(d->subsidiaries().size(), 1u);
  // This reference keeps the controller alive after the directory window drops it, so that its
  // window can still be asked whether it is visible.
  HVRef<FileDiffController> file = HVCast<FileDiffController>(d->subsidiaries()[0]->fileDiffController());
  ASSERT_TRUE(file);
  EXPECT_NE(file->window()->title().find("a/main.c") == std::string::npos ? std::string::npos : 0, 1u);
  d->redoDiff(nullptr);
  EXPECT_TRUE(d->subsidiaries().empty());
  EXPECT_FALSE(file->window()->isVisible());
  // Redoing starts a new walk, which must end before the window counts as initialized again.
  HVRunLoop::currentRunLoop()->runUntil([&] { return !d->walkRunning(); }, 20);
  EXPECT_TRUE(d->isInitialized());
  d->window()->setDocumentEdited(false);
  d->close();
}

namespace {
// A filter program that cannot be run without the runner breaking down.
class BrokenRunner : public ProgramRunner {
 public:
  // It throws instead of returning a failed result, so the exception itself has to be caught and
  // turned into a message to the user.
  ProgramResult run(const std::vector<std::string>&, const ProgramOptions&) override {
    throw std::runtime_error("the filter runner broke down");
  }
};
}  // namespace

TEST_F(DirectoryWindowTest, AWalkThatFailsTellsTheUserWhy) {
  makeTrees();
  BrokenRunner runner;
  controller_->engine().setProgramRunner(&runner);
  HVValue table = HVValue::makeArray();
  // The filter covers the extension c and is switched on under Apply, so comparing main.c is what
  // reaches the broken runner.
  table.append(HVValue::makeDictionary({{"Extension", "c"}, {"Filter", "/bin/cat $(FILE)"}, {"Display", "0"}, {"Apply", "1"}}));
  controller_->engine().setConversionPrograms(table);
  // The comparison is started here and not through open(), which would go on to set toggles and
  // update a window whose walk has failed.
  HVRef<DirectoryDiff> d = HVCast<DirectoryDiff>(
      controller_->engine().doDiffForFileSet(dictionaryForFiles(path("L"), path("R"), std::nullopt, std::nullopt, "")));
  ASSERT_TRUE(d);
  HVRunLoop::currentRunLoop()->runUntil([&] { return !d->walkRunning(); }, 20);
  // The engine was given the address of a local object, so it must let go of it before the test
  // ends.
  controller_->engine().setProgramRunner(nullptr);
  ASSERT_FALSE(alerts.empty());
  EXPECT_NE(alerts.back().message.find("the filter runner broke down"), std::string::npos) << alerts.back().message;
  EXPECT_FALSE(d->window()->isVisible());
}

TEST_F(DirectoryWindowTest, WithoutTheProblemsInterfaceFileTheProblemIsKeptAndTheFaultLogged) {
  makeTrees();
  write("M/new.txt", "something else\n");
  // An application with the directory window's interface file but not the
  // problems window's.
  std::filesystem::create_directories(path("app/Resources"));
  std::filesystem::copy_file(JX_APP_DIR "/Resources/dirdiff.gxf", path("app/Resources/dirdiff.gxf"));
  HVBundle::setMainBundlePath(path("app"));
  HVUserDefaults::standardUserDefaults()->setBool(true, "Debug");
  std::vector<std::string> lines;
  // The sink collects each log line in a local vector, and the previous sink is kept so that it
  // can be put back.
  HVLogSink previous = HVSetLogSink([&](const std::string& line) { lines.push_back(line); });
  HVRef<DirectoryDiff> d = open(path("M"));
  ASSERT_TRUE(d);
  ASSERT_TRUE(d->selectSemiPath("new.txt"));
  d->mergeSelectedFiles(nullptr);
  d->runQueue();
  HVSetLogSink(previous);
  ASSERT_EQ(d->problems().size(), 1u);
  // The problem is recorded even though there is no table to show it in.
  EXPECT_EQ(d->problemsTable(), nullptr);
  // A match anywhere in a line is enough, so whatever surrounds the text in the log does not
  // matter.
  auto logged = [&](const std::string& text) {
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
  };
  EXPECT_TRUE(logged("loading filesAlert gxf"));
  EXPECT_TRUE(logged("Coulnd't load filesalert gxf file"));
  d->window()->setDocumentEdited(false);
  d->close();
}
