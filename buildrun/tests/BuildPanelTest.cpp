// The Build and Launch panels in the sample project's window: a build of a
// copy with a broken file lists its error, the error's row opens the file
// at the line the error is on now (after an edit above it), the fixed
// project builds, and the Launch panel runs what it built.
#include <gtest/gtest.h>

#include "buildrun/Launcher.h"
#include "buildrun/Maker.h"
#include "buildrun/ProjectDefaultsScope.h"
#include "editor/GenericText.h"
#include "editor/TextDocument.h"
#include "find/QueryViewer.h"
#include "find/ResultCell.h"
#include "plinthar/HVString.h"
#include "projects/tests/ProjectTestSupport.h"

namespace {

// The result list the application gives the panel, kept where the test can
// click its rows.
class TestList : public BuildResultList {
 public:
  explicit TestList(QueryViewerDelegate& owner) : viewer(HVMake<QueryViewer>()) { viewer->setDelegate(&owner); }
  QueryObserver& observer() override { return *viewer; }
  void setResultBox(HVBox* box) override { viewer->setResultBox(box); }
  bool nextResult() override { return viewer->nextResult(); }
  bool prevResult() override { return viewer->prevResult(); }
  void currentResult() override { viewer->currentResult(); }
  HVRef<QueryViewer> viewer;
};

const char* kBroken =
    "#include <stdio.h>\n"
    "\n"
    "int unused(void) {\n"
    "    return missing_name;\n"
    "}\n";

class BuildPanelTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    std::string path = std::string(BW_BIN_DIR) + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin");
    path_ = std::make_unique<ScopedEnv>("PATH", path.c_str());
    BWSetBuildResultListFactory([this](QueryViewerDelegate& owner) -> std::unique_ptr<BuildResultList> {
      auto l = std::make_unique<TestList>(owner);
      list_ = l.get();
      return l;
    });
  }
  void TearDown() override {
    BWSetBuildResultListFactory(nullptr);
    ProjectTest::TearDown();
    path_.reset();
  }
  // A copy of HelloC that also lists broken.c.
  std::string brokenHello() {
    std::string dir = sample("HelloC");
    std::string text = readFile(dir + "/BW.project");
    text.insert(text.find("greet.c") + 7, ",\n            broken.c");
    writeFile(dir + "/BW.project", text);
    writeFile(dir + "/broken.c", kBroken);
    return dir;
  }
  bool build(Maker* maker) {
    maker->clickBuild();
    if (!maker->isBuilding()) return false;
    return HVRunLoop::currentRunLoop()->runUntil([&] { return !maker->isBuilding(); }, 120);
  }
  std::unique_ptr<ScopedEnv> path_;
  TestList* list_ = nullptr;
};

}  // namespace

TEST_F(BuildPanelTest, TheErrorRowOpensTheFileAtTheLineAfterAnEditAboveIt) {
  std::string dir = brokenHello();
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  auto* maker = dynamic_cast<Maker*>(e->projectEditor()->showToolByName("build"));
  ASSERT_NE(maker, nullptr) << "the build tool is the Build panel";
  ASSERT_NE(list_, nullptr);
  ASSERT_NE(maker->window(), nullptr);
  EXPECT_TRUE(maker->window()->isVisible());
  EXPECT_EQ(maker->settings().buildTool, "make") << "the project's build tool";

  ASSERT_TRUE(build(maker)) << maker->status();
  EXPECT_EQ(maker->status(), "HelloC - Build failed (1 error)") << HVUTF8FromUTF16(maker->shellText()->text());
  EXPECT_EQ(maker->buildButton()->state(), HVOffState);
  EXPECT_EQ(maker->errorsField()->stringValue(), "1 error");
  // The compiler's note on the same line is listed but not counted.
  ASSERT_EQ(maker->query()->numResults(), 2);
  EXPECT_EQ(maker->query()->resultAt(1)->line(), 4);
  QueryResult* r = maker->query()->resultAt(0);
  EXPECT_EQ(r->file(), dir + "/broken.c");
  EXPECT_EQ(r->line(), 4);
  EXPECT_TRUE(r->isError());

  // Two lines typed above the error before its row is clicked.
  auto* view = dynamic_cast<GenericText*>(e->openFileNamed(dir + "/broken.c"));
  ASSERT_NE(view, nullptr);
  view->setSelectionStart(0, 0);
  view->insertText("/* one */\n/* two */\n");
  QueryMatrix* rows = list_->viewer->resultMatrix();
  ASSERT_EQ(rows->numberOfRows(), 3) << "a header for the file, then the error and its note";
  rows->selectCellAtRow(1, 0);
  list_->viewer->selectResultWithFlags(0);
  auto* shown = dynamic_cast<GenericText*>(e->openFileNamed(dir + "/broken.c"));
  ASSERT_NE(shown, nullptr);
  std::u16string text = shown->string();
  long start = shown->getSelectionStartPos(), end = shown->getSelectionEndPos();
  EXPECT_EQ(HVUTF8FromUTF16(text.substr(start, end - start)), "    return missing_name;\n");
  EXPECT_NE(e->messageText().find("Error: "), std::string::npos) << e->messageText();
}

TEST_F(BuildPanelTest, TheFixedProjectBuildsAndTheLaunchPanelRunsIt) {
  std::string dir = brokenHello();
  writeFile(dir + "/broken.c", "int unused(void) { return 0; }\n");
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  auto* maker = dynamic_cast<Maker*>(e->projectEditor()->showToolByName("build"));
  ASSERT_NE(maker, nullptr);
  ASSERT_TRUE(build(maker));
  EXPECT_EQ(maker->status(), "HelloC - Build succeeded");
  EXPECT_EQ(maker->query()->numResults(), 0);

  auto* launcher = dynamic_cast<Launcher*>(e->projectEditor()->showToolByName("launcher"));
  ASSERT_NE(launcher, nullptr) << "the launch tool is the Launch panel";
  ASSERT_EQ(launcher->projectExecutables().size(), 1u);
  EXPECT_EQ(launcher->executableName(), "HelloC");
  // The argument row typed in the panel is stored for the next start.
  launcher->argumentsField()->setStringValue("'Ada Lovelace'");
  launcher->argumentsChanged(nullptr);
  launcher->runButton()->performClick(nullptr);
  ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return launcher->lastStatus() >= 0; }, 30));
  EXPECT_EQ(launcher->lastStatus(), 0);
  std::string console = HVUTF8FromUTF16(launcher->console()->string());
  EXPECT_NE(console.find("-- Task 'HelloC' started on "), std::string::npos) << console;
  EXPECT_NE(console.find("Hello, Ada Lovelace!\n"), std::string::npos) << console;
  EXPECT_NE(console.find("-- Task 'HelloC' finished on "), std::string::npos) << console;
  EXPECT_EQ(launcher->runButton()->state(), HVOffState);
  ProjectDefaultsScope scope("HelloC");
  HVValue stored = getProjectDefaultObjectValue("ProjectExecutables");
  ASSERT_TRUE(stored.isArray());
  ASSERT_EQ(stored.array().size(), 1u);
  EXPECT_EQ(stored.array()[0].get("args").array().at(0).stringValue(), "'Ada Lovelace'");
}
