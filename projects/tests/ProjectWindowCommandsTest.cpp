// The project window's commands: the tool panels they reach, moving between
// panes, and the new-file panel.
#include "panelor/HVApplication.h"
#include "panelor/HVMenu.h"
#include "panelor/HVMenuItem.h"
#include "panelor/controls/HVPopUpButton.h"
#include "panelor/controls/HVSavePanel.h"
#include "panelor/text/view/HVTextView.h"
#include "plinthar/HVRunLoop.h"
#include "projects/ProjectTool.h"
#include "projects/SaveInProject.h"
#include "projects/tests/ProjectTestSupport.h"

namespace {

// A panel that writes down the commands it hears.
class RecordingPanel : public ProjectTool {
  HV_CLASS(RecordingPanel, ProjectTool)
 public:
  void build() { heard.push_back("build"); }
  void clean() { heard.push_back("clean"); }
  void interrupt() { heard.push_back("interrupt"); }
  void next(bool forward) { heard.push_back(forward ? "next" : "previous"); }
  void run(HVObject* sender) { heard.push_back(sender == expectedSender ? "run from the menu" : "run"); }
  void debug(HVObject*) { heard.push_back("debug"); }
  std::vector<std::string> heard;
  HVObject* expectedSender = nullptr;
};
HV_CLASS_DEFINE(RecordingPanel, {"build", HVMethodOf(&RecordingPanel::build)},
                {"clean", HVMethodOf(&RecordingPanel::clean)},
                {"interrupt", HVMethodOf(&RecordingPanel::interrupt)},
                {"gotoNextListItem:", HVMethodOf(&RecordingPanel::next)}, {"run:", HVMethodOf(&RecordingPanel::run)},
                {"debug:", HVMethodOf(&RecordingPanel::debug)})

}  // namespace

TEST_F(ProjectTest, CommandsReachTheBuildAndLaunchPanels) {
  Editor* editor = openProject(sample("HelloC"));
  ASSERT_NE(editor, nullptr);
  // Without the panels each command says the panel is not there.
  struct Missing {
    void (Editor::*command)(HVObject*);
    const char* message;
  };
  for (const Missing& m : {Missing{&Editor::build, "The build panel is not available yet"},
                           Missing{&Editor::buildClean, "The build panel is not available yet"},
                           Missing{&Editor::run, "The launcher panel is not available yet"},
                           Missing{&Editor::debug, "The launcher panel is not available yet"}}) {
    SCOPED_TRACE(m.message);
    alerts().asked.clear();
    (editor->*m.command)(nullptr);
    EXPECT_TRUE(alerts().saw(m.message));
  }
  alerts().asked.clear();
  editor->interrupt(nullptr);
  EXPECT_TRUE(alerts().asked.empty()) << "nothing to stop without a build panel";

  auto maker = HVMake<RecordingPanel>(), launcher = HVMake<RecordingPanel>();
  editor->projectEditor()->adoptTool(0, maker);
  editor->projectEditor()->adoptTool(4, launcher);
  editor->build(nullptr);
  putDefaultBoolValue("HideBuildPanel", true);
  editor->buildClean(nullptr);
  putDefaultBoolValue("HideBuildPanel", false);
  editor->interrupt(nullptr);
  editor->nextItemCommand(nullptr);
  editor->prevItemCommand(nullptr);
  EXPECT_EQ(maker->heard, (std::vector<std::string>{"build", "clean", "interrupt", "next", "previous"}));
  auto menuItem = HVMake<HVObject>();
  launcher->expectedSender = menuItem.get();
  editor->run(menuItem.get());
  editor->debug(nullptr);
  EXPECT_TRUE(launcher->heard.empty()) << "the launch panel comes forward first; the command follows";
  HVRunLoop::currentRunLoop()->runUntil([&] { return launcher->heard.size() == 2; }, 5.0);
  EXPECT_EQ(launcher->heard, (std::vector<std::string>{"run from the menu", "debug"}));
}

TEST_F(ProjectTest, NextAndPreviousBufferGoRoundThePanes) {
  Editor* editor = openProject(sample("HelloC"));
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(editor->splitTextIntoTwo(editor->textViewAt(0)), nullptr);
  ASSERT_NE(editor->splitTextIntoTwo(editor->textViewAt(1)), nullptr);
  ASSERT_EQ(editor->numScrollViews(), 3);
  HVWindow* w = editor->window();
  editor->nextBuffer(editor->textViewAt(1));
  EXPECT_EQ(w->firstResponder(), editor->textViewAt(2));
  editor->nextBuffer(editor->textViewAt(2));
  EXPECT_EQ(w->firstResponder(), editor->textViewAt(0)) << "from the last pane to the first";
  editor->prevBuffer(editor->textViewAt(0));
  EXPECT_EQ(w->firstResponder(), editor->textViewAt(2)) << "from the first pane to the last";
  HVView* inProjectPane = editor->projectPane();
  for (auto command : {&Editor::nextBuffer, &Editor::prevBuffer}) {
    editor->setFirstToText(1);
    (editor->*command)(inProjectPane);
    EXPECT_EQ(w->firstResponder(), editor->textViewAt(0)) << "from the project pane to the first";
  }
}

TEST_F(ProjectTest, TheNewFilePanelMakesTheFileUnderTheChosenKey) {
  std::string dir = sample("HelloC");
  Editor* editor = openProject(dir);
  ASSERT_NE(editor, nullptr);
  BWProject* p = editor->projectEditor()->rootProject();
  SaveInProject* panel = SaveInProject::shared();
  auto listed = [&](const std::string& key, const std::string& name) {
    auto files = p->filesForKey(key);
    return std::find(files.begin(), files.end(), name) != files.end();
  };

  // A class with its header: the typed name takes the key's first extension.
  HVRunLoop::currentRunLoop()->perform([&] {
    EXPECT_EQ(panel->columnsInUse(), 4);
    EXPECT_EQ(panel->inField()->stringValue(), "HelloC");
    EXPECT_EQ(panel->selectedKey(), "CLASSES");
    EXPECT_TRUE(panel->createHeader()->isEnabled());
    panel->nameField()->setStringValue("Shape");
    panel->createHeader()->setState(1);
    panel->createHeaderChangedState(panel->createHeader());
    panel->add(nullptr);
  });
  EXPECT_EQ(editor->newInProject(nullptr), editor);
  std::string first = BWProject::extensionListForKey("CLASSES").front();
  EXPECT_TRUE(listed("CLASSES", "Shape." + first));
  EXPECT_TRUE(listed("H_FILES", "Shape.h"));
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(dir + "/Shape." + first));
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(dir + "/Shape.h"));
  EXPECT_TRUE(isDefaultTrue("saveInProjectAutoCreateHeader")) << "the check box's state is kept";

  // Another key turns the header off; a name already in the project keeps the panel up.
  HVRunLoop::currentRunLoop()->perform([&] {
    panel->matrix()->selectCellAtRow(0, 3);
    panel->suitcaseDidSelect(panel->matrix());
    EXPECT_EQ(panel->selectedKey(), "OTHER_SOURCES");
    EXPECT_FALSE(panel->createHeader()->isEnabled());
    EXPECT_FALSE(panel->createsHeader());
    panel->nameField()->setStringValue("main");
    alerts().asked.clear();
    panel->add(nullptr);
    EXPECT_TRUE(alerts().saw("main.c is already in Other Sources."));
    EXPECT_NE(HVApplication::sharedApplication()->modalWindow(), nullptr) << "still up for another try";
    panel->nameField()->setStringValue("util");
    panel->add(nullptr);
  });
  EXPECT_EQ(editor->newInProject(nullptr), editor);
  EXPECT_TRUE(listed("OTHER_SOURCES", "util.c"));
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(dir + "/util.h"));
  EXPECT_EQ(FileEditor::documentOfView(editor->textViewAt(0))->fileName(), dir + "/util.c") << "the new file is shown";

  // Cancel makes nothing.
  HVRunLoop::currentRunLoop()->perform([&] {
    panel->nameField()->setStringValue("never");
    panel->noAdd(nullptr);
  });
  EXPECT_EQ(editor->newInProject(nullptr), nullptr);
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(dir + "/never." + first));
  EXPECT_EQ(panel->runningEditor(), nullptr);
}

TEST_F(ProjectTest, TheNewFilePanelShowsTheOptionalKeysOfTheProjectOnly) {
  Editor* editor = openProject(sample("HelloC"));
  ASSERT_NE(editor, nullptr);
  SaveInProject* panel = SaveInProject::shared();
  panel->prepare(editor, {"CLASSES", "H_FILES", "DOCUMENTATION", "HELP_RESOURCES"}, "HELP_RESOURCES");
  EXPECT_EQ(panel->columnsInUse(), 6);
  EXPECT_EQ(panel->matrix()->numberOfColumns(), 6);
  EXPECT_EQ(panel->keyAt(4), "DOCUMENTATION");
  EXPECT_EQ(panel->selectedKey(), "HELP_RESOURCES") << "the project pane's key is preselected";
  EXPECT_FALSE(panel->createHeader()->isEnabled());
  panel->prepare(editor, {"CLASSES", "HELP_RESOURCES"}, "NO_SUCH_KEY");
  EXPECT_EQ(panel->columnsInUse(), 5);
  EXPECT_EQ(panel->keyAt(4), "HELP_RESOURCES");
  panel->prepare(editor, {"CLASSES"}, "");
  EXPECT_EQ(panel->matrix()->numberOfColumns(), 4);
  EXPECT_EQ(panel->keyAt(4), "");
  EXPECT_EQ(panel->selectedKey(), "CLASSES");
  panel->finish();
}

TEST_F(ProjectTest, TheNewProjectPanelMakesAProjectOfTheTypeItsPopUpShows) {
  auto names = ProjectEditor::newProjectTypeNames();
  ASSERT_GE(names.size(), 2u);
  int pick = static_cast<int>(names.size()) - 1;
  auto panel = HVMake<HVSavePanel>();
  HVRunLoop::currentRunLoop()->perform([&] {
    EXPECT_EQ(panel->title(), "New Project");
    ASSERT_NE(panel->accessoryView(), nullptr);
    HVPopUpButton* popUp = ProjectEditor::newProjectTypePopUp();
    EXPECT_EQ(popUp->numberOfItems(), static_cast<int>(names.size()));
    popUp->selectItemAtIndex(pick);
    panel->nameField()->setStringValue("Calc");
    panel->ok(nullptr);
  });
  HVRef<BWProject> made = ProjectEditor::newProject(*panel, dir_);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->projectDir(), dir_ + "/Calc");
  EXPECT_EQ(made->projectTypeName(), names[static_cast<std::size_t>(pick)]);
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(dir_ + "/Calc/BW.project"));
  EXPECT_EQ(panel->accessoryView(), nullptr) << "the pop-up leaves the panel afterwards";
  HVRunLoop::currentRunLoop()->perform([&] {
    panel->nameField()->setStringValue("Never");
    panel->cancel(nullptr);
  });
  EXPECT_EQ(ProjectEditor::newProject(*panel, dir_), nullptr);
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(dir_ + "/Never"));
}

// The application's own menu carries what the project window looks for.
TEST(ProjectWindowMenu, TheMainMenuHasTheToolBarItemAndNewFileInProject) {
  BrimworkFixture fixture;
  const char* argv[] = {"Brimwork", nullptr};
  HVApplicationMain(1, argv);
  HVMenu* menu = HVApplication::sharedApplication()->mainMenu();
  ASSERT_NE(menu, nullptr);
  HVMenuItem* holder = menu->itemWithTag(100);
  ASSERT_NE(holder, nullptr);
  ASSERT_NE(holder->submenu(), nullptr);
  HVMenuItem* toolBar = holder->submenu()->itemWithTag(100);
  ASSERT_NE(toolBar, nullptr);
  EXPECT_EQ(toolBar->action().name(), "toggleToolBar:");
  HVMenuItem* newFile = menu->itemWithTitle("Project")->submenu()->itemWithTitle("New File in Project...");
  ASSERT_NE(newFile, nullptr);
  EXPECT_EQ(newFile->action().name(), "newInProject:");
}

TEST_F(ProjectTest, APaneTakesOverTheWindowFromTheOtherPanes) {
  std::string dir = sample("HelloC");
  Editor* editor = openProject(dir);
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(editor->splitTextIntoTwo(editor->textViewAt(0)), nullptr);
  ASSERT_NE(editor->editFileUsingViewLocationOf(
                dynamic_cast<FileEditor*>(controller_->findOrCreateEditorForFile(dir + "/greet.c")),
                editor->scrollViewAt(1), false),
            nullptr);
  ASSERT_EQ(editor->numScrollViews(), 2);
  HVTextView* greet = editor->textViewAt(1);
  HVTextView* gone = editor->textViewAt(0);
  EXPECT_EQ(editor->takeTextOver(greet), greet);
  ASSERT_EQ(editor->numScrollViews(), 1);
  EXPECT_EQ(editor->textViewAt(0), greet);
  EXPECT_EQ(gone->window(), nullptr) << "the other pane left the window";
  EXPECT_EQ(editor->window()->firstResponder(), greet);
  EXPECT_EQ(editor->takeTextOver(nullptr), nullptr);
  EXPECT_GT(editor->splitView()->docViewAt(1)->frame().size.height, 200) << "the pane has the room";
}
