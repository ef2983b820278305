// The project window's commands: the tool panels they reach, moving between
// panes, and the new-file panel.
#include "panelor/HVApplication.h"
#include "panelor/HVMenu.h"
#include "panelor/HVMenuItem.h"
#include "panelor/controls/HVPopUpButton.h"
#include "panelor/controls/HVSavePanel.h"
#include "panelor/text/view/HVTextView.h"
#include "core/DocumentationReference.h"
#include "plinthar/HVArchiver.h"
#include "plinthar/HVRunLoop.h"
#include "projects/Editor+Index.h"
#include "projects/ProjectTool.h"
#include "projects/SaveInProject.h"
#include "projects/tests/ProjectTestSupport.h"

namespace {

// A panel that writes down the commands it hears.
class RecordingPanel : public ProjectTool {
  // Plays both the build and the launch panel. Commands arrive by method name through the table
  // below, and each adds a word to one list, so the order can be checked as well as the arrival.
  HV_CLASS(RecordingPanel, ProjectTool)
 public:
  void build() { heard.push_back("build"); }
  void clean() { heard.push_back("clean"); }
  void interrupt() { heard.push_back("interrupt"); }
  void next(bool forward) { heard.push_back(forward ? "next" : "previous"); }
  // Tells whether the sender came through unchanged. With expectedSender left null, a null sender
  // counts as the expected one, so a test sets it before it runs the command.
  void run(HVObject* sender) { heard.push_back(sender == expectedSender ? "run from the menu" : "run"); }
  void debug(HVObject*) { heard.push_back("debug"); }
  std::vector<std::string> heard;
  HVObject* expectedSender = nullptr;
};
// Maps the names that are sent to the methods above. "build", "clean" and "interrupt" take no
// argument, while the names ending in a colon carry one.
HV_CLASS_DEFINE(RecordingPanel, {"build", HVMethodOf(&RecordingPanel::build)},
                {"clean", HVMethodOf(&RecordingPanel::clean)},
                {"interrupt", HVMethodOf(&RecordingPanel::interrupt)},
                {"gotoNextListItem:", HVMethodOf(&RecordingPanel::next)}, {"run:", HVMethodOf(&RecordingPanel::run)},
                {"debug:", HVMethodOf(&RecordingPanel::debug)})

}  // namespace

// Sends the commands twice: first with no panels, where all but interrupt must raise an alert,
// then with recording panels in place, where they must arrive in order.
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
    // Two commands share each message, so the record is emptied every round. Otherwise the second
    // command would pass on the alert of the first.
    alerts().asked.clear();
    (editor->*m.command)(nullptr);
    EXPECT_TRUE(alerts().saw(m.message));
  }
  alerts().asked.clear();
  editor->interrupt(nullptr);
  EXPECT_TRUE(alerts().asked.empty()) << "nothing to stop without a build panel";

  auto maker = HVMake<RecordingPanel>(), launcher = HVMake<RecordingPanel>();
  // The first argument is the tool's place in the project editor: 0 is where the build commands
  // look and 4 where run and debug look.
  editor->projectEditor()->adoptTool(0, maker);
  editor->projectEditor()->adoptTool(4, launcher);
  editor->build(nullptr);
  // The setting that hides the panel must not keep the command from it: "clean" is still expected
  // in the list. The setting is put back to false before the next command.
  putDefaultBoolValue("HideBuildPanel", true);
  editor->buildClean(nullptr);
  putDefaultBoolValue("HideBuildPanel", false);
  editor->interrupt(nullptr);
  editor->nextItemCommand(nullptr);
  editor->prevItemCommand(nullptr);
  EXPECT_EQ(maker->heard, (std::vector<std::string>{"build", "clean", "interrupt", "next", "previous"}));
  // A bare object will do as the sender, since only its identity is compared.
  auto menuItem = HVMake<HVObject>();
  launcher->expectedSender = menuItem.get();
  editor->run(menuItem.get());
  editor->debug(nullptr);
  EXPECT_TRUE(launcher->heard.empty()) << "the launch panel comes forward first; the command follows";
  // run and debug arrive on a later pass of the run loop, unlike the build commands checked above.
  // The wait ends once both are in, or after 5 seconds.
  HVRunLoop::currentRunLoop()->runUntil([&] { return launcher->heard.size() == 2; }, 5.0);
  EXPECT_EQ(launcher->heard, (std::vector<std::string>{"run from the menu", "debug"}));
}

TEST_F(ProjectTest, NextAndPreviousBufferGoRoundThePanes) {
  Editor* editor = openProject(sample("HelloC"));
  ASSERT_NE(editor, nullptr);
  // Each split adds a pane, so two splits give three, with indexes 0 to 2. Three are needed to
  // tell a step to the next pane from a jump to the far end.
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
    // Pane 1 is made first before each round. The first command ends in pane 0, so without this
    // the second would pass even if it did nothing.
    editor->setFirstToText(1);
    (editor->*command)(inProjectPane);
    EXPECT_EQ(w->firstResponder(), editor->textViewAt(0)) << "from the project pane to the first";
  }
}

// Runs the panel three times: a class with its header, a refused name followed by a good one, and
// a cancel. newInProject returns the editor when a file was made and null when the panel was
// cancelled.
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
    // The handler is called by hand after the box is set in code. It is part of the path that
    // keeps the choice as a default, checked below.
    panel->createHeaderChangedState(panel->createHeader());
    panel->add(nullptr);
  });
  EXPECT_EQ(editor->newInProject(nullptr), editor);
  std::string first = BWProject::extensionListForKey("CLASSES").front();
  // "Shape" becomes "Shape." and the first extension of the CLASSES list, here taken from the
  // project class and not spelled out. The header goes under a key of its own, H_FILES.
  EXPECT_TRUE(listed("CLASSES", "Shape." + first));
  EXPECT_TRUE(listed("H_FILES", "Shape.h"));
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(dir + "/Shape." + first));
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(dir + "/Shape.h"));
  EXPECT_TRUE(isDefaultTrue("saveInProjectAutoCreateHeader")) << "the check box's state is kept";

  // Another key turns the header off; a name already in the project keeps the panel up.
  HVRunLoop::currentRunLoop()->perform([&] {
    panel->matrix()->selectCellAtRow(0, 3);
    // The selection is made in code, so the matrix's handler is called to bring the header box in
    // line with the new key.
    panel->suitcaseDidSelect(panel->matrix());
    EXPECT_EQ(panel->selectedKey(), "OTHER_SOURCES");
    EXPECT_FALSE(panel->createHeader()->isEnabled());
    // The box was on for the class before and its state was kept, but under a key without headers
    // that choice must not count.
    EXPECT_FALSE(panel->createsHeader());
    panel->nameField()->setStringValue("main");
    alerts().asked.clear();
    // "main" becomes main.c, which the sample already lists, so add raises the alert and leaves
    // the panel running. The same session then takes "util".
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
  // The panel is shared, so the editor it ran for has to be let go after a cancel as well.
  EXPECT_EQ(panel->runningEditor(), nullptr);
}

// Prepares the panel without running it and counts its columns. Four are there whatever keys are
// passed, and optional keys of the project are added after them.
TEST_F(ProjectTest, TheNewFilePanelShowsTheOptionalKeysOfTheProjectOnly) {
  Editor* editor = openProject(sample("HelloC"));
  ASSERT_NE(editor, nullptr);
  SaveInProject* panel = SaveInProject::shared();
  // Four fixed columns and two optional keys give 4 + 2 = 6. CLASSES and H_FILES are among the
  // fixed ones and add nothing.
  panel->prepare(editor, {"CLASSES", "H_FILES", "DOCUMENTATION", "HELP_RESOURCES"}, "HELP_RESOURCES");
  EXPECT_EQ(panel->columnsInUse(), 6);
  EXPECT_EQ(panel->matrix()->numberOfColumns(), 6);
  EXPECT_EQ(panel->keyAt(4), "DOCUMENTATION");
  EXPECT_EQ(panel->selectedKey(), "HELP_RESOURCES") << "the project pane's key is preselected";
  EXPECT_FALSE(panel->createHeader()->isEnabled());
  panel->prepare(editor, {"CLASSES", "HELP_RESOURCES"}, "NO_SUCH_KEY");
  // With DOCUMENTATION left out the optional keys close up, so HELP_RESOURCES moves from index 5
  // to index 4. An index says nothing about a key unless the last prepare is known.
  EXPECT_EQ(panel->columnsInUse(), 5);
  EXPECT_EQ(panel->keyAt(4), "HELP_RESOURCES");
  panel->prepare(editor, {"CLASSES"}, "");
  EXPECT_EQ(panel->matrix()->numberOfColumns(), 4);
  // An index past the last column gives an empty key instead of failing. An empty preselection
  // falls back to CLASSES.
  EXPECT_EQ(panel->keyAt(4), "");
  EXPECT_EQ(panel->selectedKey(), "CLASSES");
  // No modal run ends this session, so it is closed by hand; the shared panel would otherwise stay
  // prepared for this editor.
  panel->finish();
}

TEST_F(ProjectTest, TheNewProjectPanelMakesAProjectOfTheTypeItsPopUpShows) {
  auto names = ProjectEditor::newProjectTypeNames();
  ASSERT_GE(names.size(), 2u);
  // The last type is picked, and with at least two types it cannot be the first. A panel that
  // ignored the pop-up and used the first item would be caught.
  int pick = static_cast<int>(names.size()) - 1;
  auto panel = HVMake<HVSavePanel>();
  // Queued first because newProject blocks while the panel is up. The pop-up can be checked only
  // during that time, as it is taken out of the panel afterwards.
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
  // The same panel runs again and is cancelled, which must give null and leave no folder for the
  // name that was typed.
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
  // The tag 100 is used twice, on a top menu item and on an item in its submenu, so the search
  // goes in two steps. Renumbering either one would hide the tool bar command from such a search.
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
  // Both views are noted before the takeover, because the indexes shift: greet is at 1 now and at
  // 0 once the other pane is gone.
  HVTextView* greet = editor->textViewAt(1);
  HVTextView* gone = editor->textViewAt(0);
  EXPECT_EQ(editor->takeTextOver(greet), greet);
  ASSERT_EQ(editor->numScrollViews(), 1);
  EXPECT_EQ(editor->textViewAt(0), greet);
  EXPECT_EQ(gone->window(), nullptr) << "the other pane left the window";
  EXPECT_EQ(editor->window()->firstResponder(), greet);
  EXPECT_EQ(editor->takeTextOver(nullptr), nullptr);
  // Index 1 of the split view is the part that holds the text, below the project pane. Its height
  // shows that the pane left over got the space of the one removed.
  EXPECT_GT(editor->splitView()->docViewAt(1)->frame().size.height, 200) << "the pane has the room";
}

namespace {

// A build panel whose build runs until its interrupt: stops it.
class RunningBuild : public ProjectTool {
  // Reports a running build until interrupt is called, and notes that it was. This lets a test
  // tell a close that stopped the build from one that merely went ahead.
  HV_CLASS(RunningBuild, ProjectTool)
 public:
  bool isBuilding() const override { return building; }
  void interrupt(HVObject*) {
    building = false;
    aborted = true;
  }
  bool building = true, aborted = false;
};
// Closing a project sends "interrupt:" with an argument, while the editor's own command above
// reached the panel as "interrupt" without one. A panel that serves both needs both names.
HV_CLASS_DEFINE(RunningBuild, {"interrupt:", HVMethodOf(&RunningBuild::interrupt)})

}  // namespace

// The two answers are tried on a project without changes, where the question about the build comes
// up. The last part has unsaved changes, where the question about saving takes its place.
TEST_F(ProjectTest, ClosingTheProjectWhileItBuildsAsksToAbort) {
  struct Case {
    int answer;
    bool closes;
  };
  for (const Case& c : {Case{HVAlertDefaultReturn, true}, Case{HVAlertAlternateReturn, false}}) {
    SCOPED_TRACE(c.answer);
    // The answer is worked into the folder's name, so each round opens a copy of its own and does
    // not meet the project of the round before.
    Editor* editor = openProject(sample("HelloC", "Building" + std::to_string(c.answer + 2)));
    ASSERT_NE(editor, nullptr);
    auto maker = HVMake<RunningBuild>();
    editor->projectEditor()->adoptTool(0, maker);
    alerts().asked.clear();
    alerts().script = {c.answer};
    EXPECT_EQ(editor->projectEditor()->close(nullptr), c.closes);
    EXPECT_TRUE(alerts().saw("HelloC is being built."));
    EXPECT_EQ(maker->aborted, c.closes) << "Abort stops the build; Cancel leaves it running";
  }
  // A modified project saved on the way out is not asked about its build.
  std::string dir = sample("HelloC", "SavedWhileBuilding");
  Editor* editor = openProject(dir);
  ASSERT_NE(editor, nullptr);
  editor->projectEditor()->adoptTool(0, HVMake<RunningBuild>());
  writeFile(dir_ + "/extra.c", "int extra(void) { return 1; }\n");
  // Adding a file without saving is what makes the project modified. The scripted default answer
  // then saves it, and the file on disk must name extra.c.
  ASSERT_TRUE(editor->projectEditor()->addPathList({dir_ + "/extra.c"}, "OTHER_SOURCES",
                                                   editor->projectEditor()->rootProject()));
  alerts().asked.clear();
  alerts().script = {HVAlertDefaultReturn};
  EXPECT_TRUE(editor->projectEditor()->close(nullptr));
  EXPECT_TRUE(alerts().saw("HelloC or one of its subprojects has been edited."));
  EXPECT_FALSE(alerts().saw("is being built"));
  EXPECT_NE(readFile(dir + "/BW.project").find("extra.c"), std::string::npos);
}

namespace {

// A panel that writes down the selections it hears of.
class SelectionPanel : public ProjectTool {
  // Overrides the tool's notifications and keeps what they pass. The pointers are not owned, so
  // they may be compared but not used once their object could be gone.
  HV_CLASS(SelectionPanel, ProjectTool)
 public:
  void selectedFileChanged(HVObject* file) override { files.push_back(file); }
  void selectedProjectChanged(BWProject* project) override { projects.push_back(project); }
  void updateSelf() override { ++refreshed; }
  void didRemoveFileEditor(HVObject* file) override { removed.push_back(file); }
  std::vector<HVObject*> files;
  std::vector<BWProject*> projects;
  std::vector<HVObject*> removed;
  int refreshed = 0;
};
HV_CLASS_DEFINE(SelectionPanel)

}  // namespace

// Puts two such panels into the project editor and checks that both are told, and that several
// changes made before the run loop turns reach them as one.
TEST_F(ProjectTest, ToolsHearOfSelectionsOnceOnTheNextPass) {
  Editor* editor = openProject(sample("CalcCxx"));
  ASSERT_NE(editor, nullptr);
  ProjectEditor* pe = editor->projectEditor();
  // The condition is never true, so this runs the full 0.1 seconds. The panels are added
  // afterwards and do not hear of changes still pending from the opening.
  HVRunLoop::currentRunLoop()->runUntil([] { return false; }, 0.1);  // the opening's own changes
  auto finder = HVMake<SelectionPanel>(), inspector = HVMake<SelectionPanel>();
  pe->adoptTool(1, finder);
  pe->adoptTool(3, inspector);
  auto a = HVMake<HVObject>(), b = HVMake<HVObject>();
  pe->selectedFileChanged(a.get(), true);
  pe->selectedFileChanged(b.get(), true);
  EXPECT_TRUE(finder->files.empty()) << "a delayed change waits for the run loop";
  ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return !finder->files.empty(); }, 5.0));
  // The wait above stops at the first message. This extra 0.1 seconds gives a second, unwanted one
  // time to arrive before the lists are compared.
  HVRunLoop::currentRunLoop()->runUntil([] { return false; }, 0.1);
  EXPECT_EQ(finder->files, std::vector<HVObject*>{b.get()}) << "the later request replaces the pending one";
  EXPECT_EQ(inspector->files, std::vector<HVObject*>{b.get()});
  // Descending into a subproject tells the tools of the new active project.
  ASSERT_NE(pe->openProjectForFile("MathLib"), nullptr);
  // Opening MathLib makes it active, and cutting the count to 1 goes back to the root in the same
  // pass. The panel hears once, of the root, and not of the stop on the way.
  pe->setProjectCount(1);
  ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return !finder->projects.empty(); }, 5.0));
  HVRunLoop::currentRunLoop()->runUntil([] { return false; }, 0.1);
  EXPECT_EQ(finder->projects, std::vector<BWProject*>{pe->rootProject()});
  pe->updateAllTools();
  EXPECT_EQ(finder->refreshed + inspector->refreshed, 2);
  // A file leaving the window is told to every tool.
  FileEditor* held = editor->firstFile();
  ASSERT_NE(held, nullptr);
  // Holds a reference across the removal, so that the pointers the panels recorded still belong to
  // a live object when they are compared.
  HVRef<FileEditor> keep(held);
  ASSERT_TRUE(editor->removeFileEditor(held));
  EXPECT_EQ(finder->removed, std::vector<HVObject*>{held});
  EXPECT_EQ(inspector->removed, std::vector<HVObject*>{held});
}

// Builds a small framework with an index and two documents, then looks symbols up by name and kind
// and opens one of them.
TEST_F(ProjectTest, DocumentationIsLookedUpKindByKindAndOpensAtItsDescription) {
  Editor* editor = openProject(sample("HelloC"));
  ASSERT_NE(editor, nullptr);
  // A framework of the project with a documentation index beside its reference.
  std::string frameworks = fixture_->home() + "/Frameworks";
  std::string reference = frameworks + "/DocKit.framework/Resources/Documentation/Reference";
  for (const char* sub : {"/Classes", "/Methods"})
    ASSERT_TRUE(HVFileManager::defaultManager().createDirectoryAtPath(reference + sub, true));
  writeFile(reference + "/Classes/Widget.txt", "Widget\n\nHV_DEV_DOCFOR:objc_class:Widget\nA widget.\n");
  writeFile(reference + "/Methods/Widget.txt", "HV_DEV_DOCFOR:objc_method:Widget\n");
  // The index maps "kind:name" to a path relative to the Reference folder. Widget is entered under
  // two kinds with different documents, so a lookup that ignored the kind would return the wrong
  // one.
  ASSERT_TRUE(HVArchiver::archiveRootObject(HVValue(HVDictionary{{"objc_class:Widget", HVValue("Classes/Widget.txt")},
                                                                 {"objc_method:Widget", HVValue("Methods/Widget.txt")},
                                                                 {"function:DocKitInit", HVValue("Classes/Widget.txt")}}),
                                            reference + "/.BW.index"));
  BWProject* root = editor->projectEditor()->rootProject();
  // The search path is set before the framework is added by its bare name, so that its folder can
  // be found there.
  root->setObject(HVValue(HVArray{HVValue(frameworks)}), "FRAMEWORKSEARCH");
  ASSERT_TRUE(root->addFile("DocKit.framework", "FRAMEWORKS")) << root->errorMessage();

  struct Case {
    const char* symbol;
    int kind;
    const char* document;  // "" when there is none
  };
  // Kind 0 finds a class as well as a function, so it is not bound to one kind. Kind 2 finds
  // nothing for DocKitInit although the name is in the index, so a given kind has to match.
  for (const Case& c : {Case{"Widget", 0, "Classes/Widget.txt"}, Case{"Widget", 1024, "Methods/Widget.txt"},
                        Case{"DocKitInit", 0, "Classes/Widget.txt"}, Case{"DocKitInit", 2, ""},
                        Case{"Gadget", 0, ""}}) {
    SCOPED_TRACE(std::string(c.symbol) + " " + std::to_string(c.kind));
    HVRef<DocumentationReference> ref = editor->docExistsFor(c.symbol, c.kind);
    EXPECT_EQ(ref ? ref->keyName() : "", c.document);
  }
  EXPECT_FALSE(editor->showDocFor("Gadget"));
  ASSERT_TRUE(editor->showDocFor("Widget"));
  auto* doc = dynamic_cast<FileEditor*>(controller_->findEditorForFile(reference + "/Classes/Widget.txt"));
  ASSERT_NE(doc, nullptr);
  ASSERT_FALSE(doc->textObjects().empty());
  // The file starts with "Widget", 6 characters, and two line ends, so the line for
  // objc_class:Widget begins at 6 + 2 = 8.
  EXPECT_EQ(doc->textObjects().front()->selectedRange().location, 8u) << "the view is at the class's description";
}

namespace {

// An index server that hands out one project and one source and writes down
// what it is told.
class StandInSource : public HVObject {
  HV_CLASS(StandInSource, HVObject)
 public:
  // The three arguments arrive as one list in the order of the method's name, so index 2 is the
  // reload flag. As text it gives "changed 1" or "changed 0".
  void contentsChanged(const HVValue& a) { heard.push_back("changed " + std::to_string(a.at(2).boolValue())); }
  std::vector<std::string> heard;
};
HV_CLASS_DEFINE(StandInSource,
                {"fileContentsChangedTo:withModificationTime:reload:", HVMethodOf(&StandInSource::contentsChanged)})

class StandInProject : public HVObject {
  HV_CLASS(StandInProject, HVObject)
 public:
  void projectFileHasChanged() { ++reread; }
  int reread = 0;
};
HV_CLASS_DEFINE(StandInProject, {"projectFileHasChanged", HVMethodOf(&StandInProject::projectFileHasChanged)})

class StandInServer : public HVObject {
  HV_CLASS(StandInServer, HVObject)
 public:
  // A method with one argument gets the value itself, while openSource, with two, gets a list and
  // reads the path at index 0.
  HVValue openProject(const HVValue& dir) {
    opened.push_back(dir.stringValue());
    return HVValue(HVRef<HVObject>(project));
  }
  HVValue openSource(const HVValue& a) {
    sources.push_back(a.at(0).stringValue());
    return HVValue(HVRef<HVObject>(source));
  }
  HVRef<StandInProject> project = HVMake<StandInProject>();
  HVRef<StandInSource> source = HVMake<StandInSource>();
  std::vector<std::string> opened, sources;
};
HV_CLASS_DEFINE(StandInServer, {"openProject:", HVMethodOf(&StandInServer::openProject)},
                {"openSourceFor:inProject:", HVMethodOf(&StandInServer::openSource)})

}  // namespace

// Puts a server object in place of the index server and follows what it is told before the project
// is open there, on saves with the setting on and off, on a revert and on a project save.
TEST_F(ProjectTest, TheIndexServerHearsOfSavedFilesAndTheSavedProject) {
  std::string dir = sample("HelloC");
  Editor* editor = openProject(dir);
  ASSERT_NE(editor, nullptr);
  auto server = HVMake<StandInServer>();
  BWIndexServer().getQvServer = [&](bool) -> HVObject* { return server.get(); };
  // The hook is global and its lambda refers to the local server. This object is declared after
  // the server, so it is destroyed first and clears the hook in time, also when an ASSERT leaves
  // the test early.
  struct Restore {
    ~Restore() { BWIndexServer().getQvServer = nullptr; }
  } restore;
  // Nothing is told while the window's project is not open at the server.
  FileEditor* mainFile = dynamic_cast<FileEditor*>(controller_->findEditorForFile(dir + "/main.c"));
  ASSERT_NE(mainFile, nullptr);
  editor->fileEditorWasSaved(mainFile);
  EXPECT_TRUE(server->source->heard.empty());
  // Passing true opens the project at the server. From here on saves are reported, which the
  // silent save above shows is not so before.
  ASSERT_NE(EditorIndex::forEditor(editor)->getQvProject(true), nullptr);
  struct Case {
    bool updateOnSave;
    const char* heard;
  };
  for (const Case& c : {Case{true, "changed 1"}, Case{false, "changed 0"}}) {
    putDefaultBoolValue("UpdateOnSave", c.updateOnSave);
    server->source->heard.clear();
    // Typing makes the document modified, so that each round has something to save. One save must
    // give exactly one message, with the setting as its reload flag.
    ASSERT_TRUE(type(editor->textViewAt(0), 0, u"/* saved */\n"));
    ASSERT_TRUE(mainFile->attemptToSave());
    EXPECT_EQ(server->source->heard, std::vector<std::string>{c.heard});
  }
  EXPECT_EQ(server->sources.back(), dir + "/main.c");
  server->source->heard.clear();
  editor->fileDidRevert(mainFile);
  EXPECT_EQ(server->source->heard.size(), 1u);
  // A saved project is read again by the server.
  writeFile(dir_ + "/extra.c", "int extra;\n");
  ASSERT_TRUE(editor->projectEditor()->addPathList({dir_ + "/extra.c"}, "OTHER_SOURCES",
                                                   editor->projectEditor()->rootProject()));
  // The count is taken after the file was added, so the difference covers the save alone. The wait
  // ends at the first reread, and the check then asks for exactly one.
  int before = server->project->reread;
  ASSERT_TRUE(editor->projectEditor()->saveProjects());
  HVRunLoop::currentRunLoop()->runUntil([&] { return server->project->reread > before; }, 5.0);
  EXPECT_EQ(server->project->reread, before + 1);
}
