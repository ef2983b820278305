// What the project windows answer the plug-in host: the front window's
// project, current, selected and edited files; the configuration managers
// asked before a read-only file is edited; the Tools menu's items reaching
// the key project window.
#include "projects/tests/ProjectTestSupport.h"

#include "BWPlugIn.h"
#include "core/BundleHost.h"
#include "core/EditManagerApplication.h"
#include "panelor/HVMenuItem.h"
#include "panelor/text/view/HVTextView.h"
#include "projects/Editor+Services.h"
#include "projects/ProjectBrowser.h"
#include "projects/BWFileCell.h"

namespace {

// A configuration manager that records what it was asked and answers as told.
class RecordingManager : public HVObject, public BWConfigManager {
 public:
  bool manages = true;
  bool makes = true;
  std::vector<std::string> asked;
  bool managesPath(const std::string& path) override {
    asked.push_back(path);
    return manages;
  }
  bool makePathWritable(const std::string&) override { return makes; }
};

class ProjectWindowServicesTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    BWInstallProjectWindowServices();
  }
  void TearDown() override {
    BWProjects().windowServices = nullptr;
    BWSetSelectedProjectNameProvider(nullptr);
    ProjectTest::TearDown();
  }
  BundleHost& host() { return app_->bundleHost(); }
  // Selects the rows of the browser's file column from `from` to `to`
  // (the files of the key clicked first).
  static void selectInBrowser(Editor* editor, const std::string& key, int from, int to) {
    ProjectBrowser* pb = editor->projectBrowser();
    ASSERT_NE(pb, nullptr);
    HVMatrix* keys = pb->browser()->matrixInColumn(0);
    ASSERT_NE(keys, nullptr);
    for (int r = 0; r < keys->numberOfRows(); ++r)
      if (pb->cellAt(r, 0)->title() == key) {
        keys->deselectAllCells();
        keys->selectCellAtRow(r, 0);
        pb->browser()->columnClicked(keys);
      }
    HVMatrix* files = pb->browser()->matrixInColumn(1);
    ASSERT_NE(files, nullptr);
    files->setSelectionFrom(from, to, 0, true);
    pb->browser()->columnClicked(files);
  }
};

TEST_F(ProjectWindowServicesTest, WithoutAProjectWindowTheHostAnswersNone) {
  EXPECT_EQ(host().selectedProjectName(), std::nullopt);
  EXPECT_EQ(host().currentlyActiveFile(), std::nullopt);
  EXPECT_EQ(host().selectedFiles(), std::nullopt);
  EXPECT_EQ(host().dirtiedFiles(), std::nullopt);
  EXPECT_EQ(projectDefaultKey("Font"), std::nullopt);
}

TEST_F(ProjectWindowServicesTest, TheFrontWindowsProjectAndFilesReachTheHost) {
  const std::string hello = sample("HelloC");
  Editor* editor = openProject(hello);
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(host().selectedProjectName(), "HelloC");
  EXPECT_EQ(host().selectedProject(), hello);
  EXPECT_EQ(host().currentlyActiveFile(), hello + "/main.c");
  // Per-project defaults follow the front window's project.
  auto key = projectDefaultKey("Font");
  ASSERT_TRUE(key);
  EXPECT_NE(key->find("HelloC"), std::string::npos) << *key;

  // The browser follows the text pane: its file is the one selected.
  EXPECT_EQ(host().selectedFiles(), std::vector<std::string>{hello + "/main.c"});
  // The files highlighted in the browser, by full path.
  selectInBrowser(editor, "Other Sources", 0, 1);
  EXPECT_EQ(host().selectedFiles(), (std::vector<std::string>{hello + "/main.c", hello + "/greet.c"}));

  // The edited documents of the window.
  EXPECT_EQ(host().dirtiedFiles(), std::nullopt);
  HVTextView* view = editor->textViewAt(0);
  ASSERT_TRUE(type(view, 0, u"// "));
  EXPECT_EQ(host().dirtiedFiles(), std::vector<std::string>{hello + "/main.c"});

  // Opening through the host is the controller's open.
  EXPECT_TRUE(host().openFileOrProject(hello + "/greet.h"));
  EXPECT_NE(docFor(hello + "/greet.h"), nullptr);
  EXPECT_FALSE(host().openFileOrProject(hello + "/missing.c"));
}

TEST_F(ProjectWindowServicesTest, TheKeyWindowDecidesWhichProjectIsInFront) {
  const std::string hello = sample("HelloC"), calc = sample("CalcCxx");
  Editor* first = openProject(hello);
  Editor* second = openProject(calc);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  second->window()->makeKeyAndOrderFront(nullptr);
  EXPECT_EQ(host().selectedProjectName(), "CalcCxx");
  first->window()->makeKeyAndOrderFront(nullptr);
  EXPECT_EQ(host().selectedProjectName(), "HelloC");
  EXPECT_EQ(ProjectWindowServices::frontEditor(controller_), first);
  // A torn-off window counts for its project window.
  FileEditor* greet = docFor(hello + "/main.c");
  ASSERT_NE(greet, nullptr);
  HVTextView* torn = second->editFileInNewWindow(greet, true);
  ASSERT_NE(torn, nullptr);
  torn->window()->makeKeyAndOrderFront(nullptr);
  EXPECT_EQ(host().selectedProjectName(), "CalcCxx");
}

TEST_F(ProjectWindowServicesTest, AReadOnlyFileAsksThePlugInsBeforeTheUser) {
  const std::string path = dir_ + "/ro.c";
  writeFile(path, "ro\n");
  ASSERT_NE(open(path), nullptr);
  FileEditor* doc = docFor(path);
  ASSERT_NE(doc, nullptr);
  auto declines = HVMake<RecordingManager>();
  declines->makes = false;
  auto makes = HVMake<RecordingManager>();
  ASSERT_TRUE(host().registerConfigManager(declines.get()));
  ASSERT_TRUE(host().registerConfigManager(makes.get()));
  alerts().asked.clear();
  EXPECT_TRUE(doc->shouldMakeWritable());
  EXPECT_TRUE(alerts().asked.empty()) << "a plug-in made the file writable: nobody is asked";
  EXPECT_EQ(declines->asked, std::vector<std::string>{path});
  EXPECT_EQ(makes->asked, std::vector<std::string>{path});
  // When no plug-in can, the user is asked; Cancel keeps the file as it is.
  makes->makes = false;
  alerts().script = {HVAlertAlternateReturn};
  EXPECT_FALSE(doc->shouldMakeWritable());
  EXPECT_TRUE(alerts().saw("is readonly"));
  app_->configMgrs()->clear();
}

TEST_F(ProjectWindowServicesTest, ToolsMenuItemsReachTheKeyProjectWindow) {
  Editor* editor = openProject(sample("HelloC"));
  ASSERT_NE(editor, nullptr);
  editor->window()->makeKeyAndOrderFront(nullptr);
  // The Build item (tag 0): the window's controller answers for the kind;
  // the panel is not in this library, so it says so.
  auto item = HVMake<HVMenuItem>("Build Panel...", HVSelector("showTool:"), "");
  item->setTag(0);
  alerts().asked.clear();
  EXPECT_EQ(app_->targetForAction(HVSelector("showTool:")), editor);
  EXPECT_TRUE(app_->sendAction(HVSelector("showTool:"), nullptr, item.get()));
  EXPECT_TRUE(alerts().saw("The build panel is not available yet"));
  // An item without a tag shows nothing.
  item->setTag(-1);
  alerts().asked.clear();
  EXPECT_TRUE(app_->sendAction(HVSelector("showTool:"), nullptr, item.get()));
  EXPECT_TRUE(alerts().asked.empty());
}

}  // namespace
