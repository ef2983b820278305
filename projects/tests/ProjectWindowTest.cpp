// Project windows over the sample projects: what a window shows, the project
// stack, files held and closing.
#include "panelor/HVMenu.h"
#include "panelor/HVMenuItem.h"
#include "projects/tests/ProjectTestSupport.h"

#include "editor/CodeEditText.h"
#include "editor/EditBrowserCell.h"
#include "editor/EditDivider.h"
#include "editor/FileWell.h"
#include "editor/MarginView.h"
#include "core/Preferences.h"
#include "dps/HVFont.h"
#include "panelor/text/view/HVTextView.h"

// The three windows stay open from one pass of the loop to the next, so the last check can count
// three of them. The checks inside the loop look at the front of the controller's list, where the
// project opened last must stand.
TEST_F(ProjectTest, EachSampleOpensInAWindowWithItsPanes) {
  struct Case {
    const char* project;
    const char* firstFile;
  };
  for (const Case& c : {Case{"HelloC", "main.c"}, Case{"CalcCxx", "main.cpp"}, Case{"HelloObjC", "Greeter.m"}}) {
    SCOPED_TRACE(c.project);
    std::string dir = sample(c.project);
    // Both routes a user takes: the command line's open and the open panel's.
    ASSERT_TRUE(app_->openFile(dir + "/BW.project"));
    // The project is already open from the line above. This second open, by directory instead of
    // by file, must find the window that shows it. If the two spellings of the path were taken for
    // different projects, there would be two windows and the final count would be six.
    Editor* editor = openProject(dir);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(controller_->firstEditor(), editor) << "the same window, not a second one";
    ASSERT_NE(editor->window(), nullptr);
    EXPECT_TRUE(editor->window()->isVisible());
    EXPECT_EQ(editor->projectEditor()->rootProject()->projectName(), c.project);
    ASSERT_NE(editor->toolBar(), nullptr);
    // Tag 0 is the build button. Another test in this file clicks the item with that tag and
    // expects the build panel's message.
    EXPECT_NE(editor->toolBar()->itemWithTag(0), nullptr);
    // Read from the tool bar file: each button names a tool and is enabled.
    for (const auto& button : editor->toolBar()->items()) {
      EXPECT_FALSE(editor->toolBar()->imageNameOfItem(button.get()).empty()) << button->title();
      EXPECT_TRUE(button->isEnabled()) << button->title();
    }
    // Pane 0 is the project, pane 1 the first source file.
    EXPECT_EQ(editor->splitView()->docViewAt(0), editor->projectPane());
    // Two numberings are in play: the split view counts the project pane as 0, while the scroll
    // views and text views count file panes alone. Text view 0 is therefore the pane at index 1 of
    // the split view.
    ASSERT_EQ(editor->numScrollViews(), 1);
    EXPECT_NE(dynamic_cast<CodeEditText*>(editor->textViewAt(0)), nullptr) << "files show in the code view";
    FileEditor* shown = FileEditor::documentOfView(editor->textViewAt(0));
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(HVLastPathComponent(shown->fileName()), c.firstFile);
    EXPECT_EQ(editor->fileNameText()->stringValue(), c.firstFile);
    EXPECT_NE(editor->statusField()->stringValue().find(c.project), std::string::npos);
    // An edited file here means one the window holds, changed or not. The file just opened counts
    // as one, although the window carries no edited mark.
    EXPECT_TRUE(editor->hasEditedFile(shown));
    EXPECT_EQ(editor->firstFile(), shown);
    EXPECT_FALSE(editor->window()->isDocumentEdited());
  }
  EXPECT_EQ(controller_->editorList().size(), 3u);
}

TEST_F(ProjectTest, AProjectThatDoesNotParseOpensNoWindowAndSaysWhy) {
  std::string dir = dir_ + "/Broken";
  HVFileManager::defaultManager().createDirectoryAtPath(dir, true);
  // Braces and parentheses balance and each entry has its semicolon, so the refusal does not come
  // from a text that is cut short.
  writeFile(dir + "/BW.project", "{ PROJECTNAME = Broken; FILESTABLE = { OTHER_SOURCES = (\"a;b.c\"); }; }");
  EXPECT_EQ(openProject(dir), nullptr);
  EXPECT_TRUE(alerts().saw("Could not open the project"));
  // The failure leaves no half-opened window in the controller's list.
  EXPECT_TRUE(controller_->editorList().empty());
}

TEST_F(ProjectTest, SubprojectsGoOnTheStackAndComeOff) {
  std::string dir = sample("CalcCxx");
  Editor* editor = openProject(dir);
  ASSERT_NE(editor, nullptr);
  ProjectEditor* pe = editor->projectEditor();
  // The stack starts with the root project alone. Opening a listed subproject pushes it, so the
  // count goes from 1 to 2, the active project becomes the top entry and the root stays at the
  // bottom.
  ASSERT_NE(pe->openProjectForFile("MathLib"), nullptr);
  EXPECT_EQ(pe->projectCount(), 2);
  EXPECT_EQ(pe->activeProject()->projectName(), "MathLib");
  EXPECT_EQ(pe->rootProject()->projectName(), "CalcCxx");
  EXPECT_EQ(pe->openProjectForFile("NoSuchLib"), nullptr) << "not listed: not pushed";
  EXPECT_EQ(pe->projectCount(), 2);
  // Cutting the count back to 1 pops whatever lies above the root, so the active project and the
  // root are the same object again.
  pe->setProjectCount(1);
  EXPECT_EQ(pe->activeProject(), pe->rootProject());
  // Descending by directory, and stopping at a component that is no subproject.
  pe->openSubProjectsForDir(dir + "/MathLib");
  EXPECT_EQ(pe->projectCount(), 2);
  // Given the root's own directory, the call takes MathLib off again. It makes the stack match the
  // directory and does not merely push onto what is there, so the count falls from 2 to 1.
  pe->openSubProjectsForDir(dir);
  EXPECT_EQ(pe->projectCount(), 1);
  pe->openSubProjectsForDir(dir + "/Elsewhere/Deeper");
  EXPECT_EQ(pe->projectCount(), 1);
  // The files of the tree include the subproject's.
  bool sawSubprojectFile = false;
  // The stack holds just the root at this point, so a MathLib path in the list shows that the
  // files are gathered from the project tree and not from the projects currently on the stack.
  for (const auto& f : pe->filesInProject())
    if (f.find("/MathLib/") != std::string::npos) sawSubprojectFile = true;
  EXPECT_TRUE(sawSubprojectFile);
}

TEST_F(ProjectTest, FilesHeldMoveToTheTopAndRemovingShowsTheNext) {
  std::string dir = sample("HelloC");
  Editor* editor = openProject(dir);
  ASSERT_NE(editor, nullptr);
  HVTextView* greet = editor->openFileNamed(dir + "/greet.c");
  ASSERT_NE(greet, nullptr);
  FileEditor* greetDoc = FileEditor::documentOfView(greet);
  EXPECT_EQ(editor->firstFile(), greetDoc);
  EXPECT_EQ(editor->numScrollViews(), 1) << "the file replaces the one in the pane";
  EXPECT_EQ(editor->fileNameText()->stringValue(), "greet.c");
  // main.c has left the pane but the window still holds it, so the controller finds its document.
  // The cast is needed because the lookup answers a more general type than FileEditor.
  FileEditor* mainDoc = dynamic_cast<FileEditor*>(controller_->findEditorForFile(dir + "/main.c"));
  ASSERT_NE(mainDoc, nullptr);
  // The window holds greet.c first and main.c after it. Leaving greet.c out gives main.c, the same
  // file the pane falls back to when greet.c is removed below.
  EXPECT_EQ(editor->nextFileSans(greetDoc), mainDoc);
  ASSERT_TRUE(editor->removeFileEditor(greetDoc));
  EXPECT_FALSE(editor->hasEditedFile(greetDoc));
  EXPECT_EQ(FileEditor::documentOfView(editor->textViewAt(0)), mainDoc) << "the pane shows the next file";
  EXPECT_FALSE(editor->removeFileEditor(greetDoc)) << "not held any more";
  // A tear-off window shows a file once, and closing it lets the view go.
  HVTextView* torn = editor->editFileInNewWindow(mainDoc);
  ASSERT_NE(torn, nullptr);
  // main.c is in the window's pane as well at this moment, yet editFile answers the view in the
  // tear-off. A caller can't take for granted that the view it gets back lies in the project
  // window.
  EXPECT_EQ(editor->editFile(mainDoc), torn) << "the tear-off is brought forward";
  ASSERT_EQ(editor->tornOffWindows().size(), 1u);
  editor->tornOffWindows()[0]->performClose(nullptr);
  EXPECT_TRUE(editor->tornOffWindows().empty());
  // Closing a view and letting go of a file are separate things: the tear-off is gone, but the
  // window still holds main.c. It leaves the window's list through removeFileEditor.
  EXPECT_TRUE(editor->hasEditedFile(mainDoc));
  // Closing the only pane leaves none; the next file opened gets a new one.
  editor->closeView(editor->scrollViewAt(0));
  EXPECT_EQ(editor->numScrollViews(), 0);
  EXPECT_NE(editor->editFile(mainDoc), nullptr);
  EXPECT_EQ(editor->numScrollViews(), 1);
  EXPECT_EQ(editor->projectEditor()->rootProject()->projectName(), "HelloC") << "the same project controller";
  // The last file going leaves the empty placeholder in the pane.
  ASSERT_TRUE(editor->removeFileEditor(mainDoc));
  FileEditor* shown = FileEditor::documentOfView(editor->textViewAt(0));
  ASSERT_NE(shown, nullptr);
  EXPECT_TRUE(shown->isEmpty());
  // The placeholder is a document like the others and takes first place in the window's list, so
  // code that asks for the first file still gets one after the last real file has gone.
  EXPECT_EQ(editor->firstFile(), shown);
}

TEST_F(ProjectTest, ClosingAModifiedProjectFollowsTheAnswer) {
  // The field closes says whether the controller's list is empty after the answer. The field
  // written says whether the project file on disk names the added source.
  struct Case {
    int answer;
    bool closes;
    bool written;
  };
  // Save, Close anyway, Cancel.
  for (const Case& c : {Case{HVAlertDefaultReturn, true, true}, Case{HVAlertAlternateReturn, true, false},
                        Case{HVAlertOtherReturn, false, false}}) {
    SCOPED_TRACE(c.answer);
    // Every answer gets a directory name of its own, so a project file saved by one case is not
    // what the next case opens and reads.
    std::string dir = sample("HelloC", "HelloC" + std::to_string(c.answer + 2));
    Editor* editor = openProject(dir);
    ASSERT_NE(editor, nullptr);
    // Closing takes the editor off the controller's list. This reference keeps the object alive
    // until the end of the pass, whatever the list does with its own.
    HVRef<Editor> keep(editor);
    writeFile(dir_ + "/extra.c", "int extra(void) { return 1; }\n");
    // Adding the file changes the project in memory and marks the window. Nothing has to be on
    // disk yet, which is why the later look at the project file can tell Save from Close anyway.
    ASSERT_TRUE(editor->projectEditor()->addPathList({dir_ + "/extra.c"}, "OTHER_SOURCES",
                                                     editor->projectEditor()->rootProject()));
    EXPECT_TRUE(editor->window()->isDocumentEdited());
    alerts().asked.clear();
    // The scripted answer has to be in place before performClose, because the question is put and
    // answered within that call.
    alerts().script = {c.answer};
    editor->window()->performClose(nullptr);
    EXPECT_TRUE(alerts().saw("The project is modified."));
    EXPECT_EQ(controller_->editorList().empty(), c.closes);
    // The file is read back from disk, so this sees what was written and not what the project
    // holds in memory. After Close anyway the name extra.c must be missing.
    EXPECT_EQ(readFile(dir + "/BW.project").find("extra.c") != std::string::npos, c.written);
    if (!c.closes) {
      // Going on after Cancel: close without saving.
      alerts().script = {HVAlertAlternateReturn};
      editor->window()->performClose(nullptr);
      EXPECT_TRUE(controller_->editorList().empty());
    }
  }
}

TEST_F(ProjectTest, AFailedSaveKeepsTheWindowOpenAndTheProjectTouched) {
  std::string dir = sample("HelloC");
  Editor* editor = openProject(dir);
  ASSERT_NE(editor, nullptr);
  ProjectEditor* pe = editor->projectEditor();
  writeFile(dir_ + "/extra.c", "int extra(void) { return 1; }\n");
  ASSERT_TRUE(pe->addPathList({dir_ + "/extra.c"}, "OTHER_SOURCES", pe->rootProject()));
  putDefaultValue("FileWriterTool", "/bin/false");  // the makefile cannot be generated
  // Two alerts come up in this order during one close: the question about the modified project,
  // then the report that the write failed. Each takes the next answer of the script.
  alerts().script = {HVAlertDefaultReturn, HVAlertDefaultReturn};  // Save, then OK
  editor->window()->performClose(nullptr);
  EXPECT_TRUE(alerts().saw("Write failed for"));
  EXPECT_EQ(controller_->editorList().size(), 1u) << "a failed save does not close the window";
  // The project stays touched after the failure, so the change still counts as unsaved and a later
  // close asks again instead of dropping it.
  EXPECT_NE(pe->rootProject()->touched(), 0);
  EXPECT_TRUE(editor->window()->isDocumentEdited());
  // The writer tool still fails, so this second attempt fails as well. Here the caller learns it
  // from the return value and not from the state of the window.
  EXPECT_FALSE(pe->saveProjects()) << "a blocking save answers what the write came to";
  // Closing without saving needs no write, so it is the way out while the tool keeps failing.
  alerts().script = {HVAlertAlternateReturn};
  editor->window()->performClose(nullptr);
  EXPECT_TRUE(controller_->editorList().empty());
}

TEST_F(ProjectTest, ToolPanelsThatAreNotBuiltSaySo) {
  Editor* editor = openProject(sample("HelloC"));
  ASSERT_NE(editor, nullptr);
  alerts().asked.clear();
  // The click counts as carried out even though no panel appears; what the user gets is the
  // message.
  EXPECT_TRUE(editor->toolBar()->performClickOnItemWithTag(0));
  EXPECT_TRUE(alerts().saw("The build panel is not available yet"));
  alerts().asked.clear();
  EXPECT_EQ(editor->projectEditor()->showToolByName("launcher"), nullptr);
  EXPECT_TRUE(alerts().saw("The launcher panel is not available yet"));
  alerts().asked.clear();
  // A null answer has two meanings: the launcher is a known tool without a panel and raises a
  // message, while this name is unknown and passes silently. The list of alerts was emptied just
  // before so that the two can be told apart.
  EXPECT_EQ(editor->projectEditor()->showToolByName("indexer"), nullptr) << "the indexer has no name to show it by";
  EXPECT_TRUE(alerts().asked.empty());
}

TEST_F(ProjectTest, NewProjectsAreMadeWhereThePathSays) {
  // The pop-up's index is into the list it shows.
  auto shown = ProjectEditor::newProjectTypeNames();
  ASSERT_FALSE(shown.empty());
  // A choice in the pop-up is turned back into a type by its index. The list leaves out
  // Subproject, so looking the index up in a fuller list could give the wrong type. One past the
  // last entry answers an empty name instead of reading outside the list.
  for (int i = 0; i < static_cast<int>(shown.size()); ++i) EXPECT_EQ(ProjectEditor::newProjectTypeAt(i), shown[i]);
  EXPECT_EQ(ProjectEditor::newProjectTypeAt(static_cast<int>(shown.size())), "");
  EXPECT_EQ(std::find(shown.begin(), shown.end(), "Subproject"), shown.end());

  // The project takes its name from the directory and not from the last component of the path: a
  // path ending in Foo/BW.project gives the project Foo, kept in the directory Foo.
  HVRef<BWProject> made = ProjectEditor::createNewProjectAt(dir_ + "/Foo/BW.project", "Tool");
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->projectName(), "Foo");
  EXPECT_EQ(made->projectDir(), dir_ + "/Foo");
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(dir_ + "/Foo/BW.project"));
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(dir_ + "/Foo/Makefile"));
  alerts().asked.clear();
  Editor* editor = openProject(dir_ + "/Foo");
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->numScrollViews(), 1) << "a project without files shows the empty pane";
  EXPECT_FALSE(alerts().saw("out-of-date project makefiles")) << "a new project starts on the newer makefiles";
  // Opening a freshly made project must not change it, or the user would be asked to save
  // something never edited.
  EXPECT_FALSE(editor->window()->isDocumentEdited());

  alerts().asked.clear();
  // The name is checked before anything is created, so a refused project leaves no directory
  // behind.
  EXPECT_EQ(ProjectEditor::createNewProjectAt(dir_ + "/Bad#Name", "Tool"), nullptr);
  EXPECT_TRUE(alerts().saw("It contains the invalid character: '#'"));
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(dir_ + "/Bad#Name"));
}

TEST_F(ProjectTest, TheEditedMarkFollowsChangesAndThreadedSaves) {
  putDefaultBoolValue("AutoSaveProjects", true);
  std::string dir = sample("HelloC");
  Editor* editor = openProject(dir);
  ASSERT_NE(editor, nullptr);
  ProjectEditor* pe = editor->projectEditor();
  writeFile(dir_ + "/extra.c", "int extra;\n");
  ASSERT_TRUE(pe->addPathList({dir_ + "/extra.c"}, "OTHER_SOURCES", pe->rootProject()));
  // The mark is still up at this point: the save may already be running on its own thread, but
  // this thread has not gone back to its run loop since the change.
  EXPECT_TRUE(editor->window()->isDocumentEdited());
  // The change starts a save on the save thread; its end clears the mark.
  ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return !editor->window()->isDocumentEdited(); }, 10.0));
  // The project file is read after the mark has gone, because until then the save thread may not
  // have finished writing it.
  EXPECT_NE(readFile(dir + "/BW.project").find("extra.c"), std::string::npos);
  EXPECT_EQ(pe->rootProject()->touched(), 0);
  putDefaultBoolValue("AutoSaveProjects", false);
}

TEST_F(ProjectTest, TheToolBarComesAndGoesAndTheSplitViewTakesItsRoom) {
  Editor* editor = openProject(sample("HelloC"));
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(editor->toolBarShown());
  // The height is noted with the bar shown. Hiding the bar must add exactly the bar's standard
  // height, and showing it again must bring back this value, so no room is lost or gained over a
  // round trip.
  double withBar = editor->splitView()->frame().size.height;
  editor->toggleToolBar(nullptr);
  EXPECT_FALSE(editor->toolBarShown());
  EXPECT_DOUBLE_EQ(editor->splitView()->frame().size.height, withBar + HVToolBar::standardHeight());
  // The toggle also writes the user default, as the second toggle does with the opposite value at
  // the end of the test.
  EXPECT_FALSE(isDefaultTrue("ShowToolBar"));
  // The menu item (tag 100 in the submenu of the item tagged 100) follows on the next pass.
  auto main = HVMake<HVMenu>("Brimwork");
  HVMenuItem* windows = main->addItem("Windows", HVSelector(), "");
  windows->setTag(100);
  auto sub = HVMake<HVMenu>("Windows");
  sub->addItem("Miniaturize Window", HVSelector("performMiniaturize:"), "m");
  HVMenuItem* item = sub->addItem("Hide Tool Bar", HVSelector("toggleToolBar:"), "");
  item->setTag(100);
  main->setSubmenu(sub, windows);
  app_->setMainMenu(main);
  // The title changes while the run loop turns, not inside the toggle itself. The wait ends as
  // soon as the title is right or after two seconds, and the check that follows reports a title
  // that never changed.
  HVRunLoop::currentRunLoop()->runUntil([&] { return item->title() == "Show Tool Bar"; }, 2.0);
  EXPECT_EQ(item->title(), "Show Tool Bar");
  editor->toggleToolBar(nullptr);
  HVRunLoop::currentRunLoop()->runUntil([&] { return item->title() == "Hide Tool Bar"; }, 2.0);
  EXPECT_EQ(item->title(), "Hide Tool Bar");
  EXPECT_TRUE(editor->toolBarShown());
  EXPECT_DOUBLE_EQ(editor->splitView()->frame().size.height, withBar);
  EXPECT_TRUE(isDefaultTrue("ShowToolBar"));
}

TEST_F(ProjectTest, EditedFilesAreNotRenamedAndSaveAllCountsWhatItSaved) {
  std::string dir = sample("HelloC");
  Editor* editor = openProject(dir);
  ASSERT_NE(editor, nullptr);
  HVTextView* view = editor->textViewAt(0);
  ASSERT_TRUE(type(view, 0, u"// edited\n"));
  alerts().asked.clear();
  // The refusal comes before anything is touched: the file keeps its name on disk and the project
  // stays unmodified, as the next checks show. The same call succeeds at the end, once the file
  // has been saved.
  EXPECT_FALSE(editor->renameFile("main.c", "start.c"));
  EXPECT_TRUE(alerts().saw("Cannot rename modified files, please save it first."));
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(dir + "/main.c"));
  EXPECT_EQ(editor->projectEditor()->rootProject()->touched(), 0);
  editor->saveAllModified(nullptr);
  EXPECT_EQ(editor->messageText(), "Number of files saved: 1");
  // A search backwards that may start no later than position 0 finds the text just at the
  // beginning, so a result of 0 means the saved file starts with the typed line.
  EXPECT_EQ(readFile(dir + "/main.c").rfind("// edited\n", 0), 0u);
  EXPECT_TRUE(editor->renameFile("main.c", "start.c"));
}

TEST_F(ProjectTest, FilesStayWhileAWindowListsThemAndGoWithIt) {
  std::string dir = sample("HelloC");
  Editor* editor = openProject(dir);
  ASSERT_NE(editor, nullptr);
  FileEditor* mainDoc = dynamic_cast<FileEditor*>(controller_->findEditorForFile(dir + "/main.c"));
  ASSERT_NE(mainDoc, nullptr);
  ASSERT_NE(editor->openFileNamed(dir + "/greet.c"), nullptr);  // main.c leaves the pane
  // This call asks for unused documents to be let go, and the work is done when the application
  // runs. That is why the check comes after the run and not directly after this line.
  controller_->editorDidDealloc(nullptr);
  app_->run();  // the sweep
  EXPECT_EQ(controller_->findEditorForFile(dir + "/main.c"), mainDoc) << "the window still lists it";
  HVTextView* again = editor->openFileNamed(dir + "/main.c");
  EXPECT_EQ(again, editor->textViewAt(0));
  EXPECT_EQ(FileEditor::documentOfView(editor->textViewAt(0)), mainDoc) << "the same document, not a second";
  editor->window()->performClose(nullptr);
  EXPECT_TRUE(controller_->editorList().empty());
  // Closing the window ends its hold on the files, but the table is emptied in a later pass, so
  // the application has to run once more before it can be checked.
  app_->run();
  EXPECT_TRUE(controller_->fileEditorTable().empty()) << "nothing holds the files of a closed window";
}

TEST_F(ProjectTest, TheProjectPaneHeightIsKeptUnderOneKey) {
  putDefaultValue("ProjectBrowserHeight", "120");
  Editor* editor = openProject(sample("HelloC"));
  ASSERT_NE(editor, nullptr);
  HVView* stub = editor->splitView()->stubViewFor(editor->projectPane());
  ASSERT_NE(stub, nullptr);
  EXPECT_DOUBLE_EQ(stub->frame().size.height, 120.0);
  // What a resize writes is what the next window reads.
  putDefaultValue("ProjectBrowserHeight", "0");
  // The default was set to 0 just before, so the 120 read afterwards cannot be left over from the
  // start of the test. The pane still has its height of 120, and this call writes it back.
  editor->windowDidResize(editor->window());
  EXPECT_EQ(getDefaultIntValue("ProjectBrowserHeight"), 120);
}

TEST_F(ProjectTest, APaneSplitsIntoTwoOnTheSameFileAndDividersNameTheirFile) {
  std::string dir = sample("HelloC");
  Editor* editor = openProject(dir);
  ASSERT_NE(editor, nullptr);
  HVTextView* first = editor->textViewAt(0);
  // The divider's index is that of the pane below it: 1 is above the first file pane and 2 above
  // the second, since the project pane takes place 0 in the split view.
  auto* divider = dynamic_cast<EditDivider*>(editor->splitView()->dividerAt(1));
  ASSERT_NE(divider, nullptr);
  EXPECT_EQ(divider->title(), "main.c");
  // The command is sent without naming a view, so it acts on the one that has the keyboard.
  // Without this step there might be no current view to split.
  editor->window()->makeFirstResponder(first);
  ASSERT_TRUE(editor->respondsToSelector(HVSelector("splitIntoTwo:")));
  editor->perform(HVSelector("splitIntoTwo:"), HVValue());
  ASSERT_EQ(editor->numScrollViews(), 2) << "the command splits the current view";
  HVTextView* second = editor->textViewAt(1);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(FileEditor::documentOfView(editor->textViewAt(1)), FileEditor::documentOfView(first));
  // The text goes into the lower pane and is looked for in the upper one, which proves that the
  // two views share their text and are not copies that merely started out equal.
  ASSERT_TRUE(type(second, 0, u"/* both */\n"));
  EXPECT_EQ(first->string().rfind(u"/* both */\n", 0), 0u) << "one text behind both panes";
  auto* lower = dynamic_cast<EditDivider*>(editor->splitView()->dividerAt(2));
  ASSERT_NE(lower, nullptr);
  EXPECT_EQ(lower->title(), "main.c");
  // A pane that is too low is not split.
  editor->scrollViewAt(1)->setFrameSize({editor->scrollViewAt(1)->frame().size.width, 29.9});
  // A refused split answers null, leaves the number of panes alone and puts its reason in the
  // message of the view that was asked.
  EXPECT_EQ(editor->splitTextIntoTwo(second), nullptr);
  EXPECT_EQ(dynamic_cast<CodeEditText*>(second)->messageText(), "View is too small to split.");
  EXPECT_EQ(editor->numScrollViews(), 2);
  // A full divider's close button closes the pane below it.
  editor->closeViewBelow(lower);
  EXPECT_EQ(editor->numScrollViews(), 1);
}

TEST_F(ProjectTest, ClosingWithAModifiedFileAsksThroughTheSaveModifiedPanel) {
  Editor* editor = openProject(sample("HelloC"));
  ASSERT_NE(editor, nullptr);
  ASSERT_TRUE(type(editor->textViewAt(0), 0, u"x"));
  // The panel is reached through a function shared by the whole program. It is kept here and put
  // back at the end, because the replacement refers to local variables that are gone once the test
  // returns.
  auto real = BWDocuments().runSaveModified;
  std::vector<std::string> verbs;
  int answer = 0;
  BWDocuments().runSaveModified = [&](BWModifiedFiles* delegate, HVObject*, const std::string& verb, bool strict) {
    verbs.push_back(verb);
    EXPECT_TRUE(strict);
    EXPECT_EQ(delegate->modifiedFilesIncludingNewFiles(false).size(), 1u);
    return answer;
  };
  // Cancelled (0) and a failed save (-2) keep the window; not saved (-1) closes it.
  for (int a : {0, -2}) {
    answer = a;
    editor->window()->performClose(nullptr);
    EXPECT_EQ(controller_->editorList().size(), 1u) << a;
  }
  answer = -1;
  editor->window()->performClose(nullptr);
  EXPECT_TRUE(controller_->editorList().empty());
  // Three closes put the question three times: a close that was cancelled or failed to save is not
  // remembered, and the next one starts afresh.
  EXPECT_EQ(verbs, (std::vector<std::string>{"close", "close", "close"}));
  BWDocuments().runSaveModified = real;
}

TEST_F(ProjectTest, TheWindowAnswersItsCodeViews) {
  std::string dir = sample("CalcCxx");
  Editor* editor = openProject(dir);
  ASSERT_NE(editor, nullptr);
  auto* view = dynamic_cast<CodeEditText*>(editor->textViewAt(0));
  ASSERT_NE(view, nullptr);
  EXPECT_TRUE(editor->isInEditor(view));
  // MathLib has to be on the stack before its headers can be found by bare name; the lookup below
  // goes through the stacked projects.
  ASSERT_NE(editor->projectEditor()->openProjectForFile("MathLib"), nullptr);
  // Quoted includes are looked for in the projects on the stack, the deepest first.
  auto headers = editor->projectEditor()->activeProject()->filesForKey("H_FILES");
  ASSERT_FALSE(headers.empty());
  EXPECT_EQ(editor->fullPathForFile(headers[0], false), dir + "/MathLib/" + headers[0]);
  // With true as the second argument the very same name is not found, so that flag keeps the
  // lookup out of the project's own directories.
  EXPECT_EQ(editor->fullPathForFile(headers[0], true), std::nullopt);
  EXPECT_EQ(editor->fullPathForFile("nosuch.h", false), std::nullopt);
  // The other view: the only pane is split and the file shows below; from
  // the lower pane the other view wraps round to the upper one.
  FileEditor* shown = FileEditor::documentOfView(view);
  std::string header = dir + "/MathLib/" + headers[0];
  EXPECT_TRUE(editor->openFile(header, view, true));
  ASSERT_EQ(editor->numScrollViews(), 2);
  EXPECT_EQ(editor->textViewAt(0), view);
  EXPECT_EQ(FileEditor::documentOfView(view), shown);
  ASSERT_NE(FileEditor::documentOfView(editor->textViewAt(1)), nullptr);
  EXPECT_EQ(FileEditor::documentOfView(editor->textViewAt(1))->fileName(), header);
  EXPECT_TRUE(editor->tornOffWindows().empty());
  auto* lower = dynamic_cast<CodeEditText*>(editor->textViewAt(1));
  ASSERT_NE(lower, nullptr);
  std::string source = dir + "/main.cpp";
  ASSERT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(source));
  // The request comes from the lower pane, so the other view is the upper one. The number of panes
  // stays at two: the window is split for a second view just when there is none yet.
  EXPECT_TRUE(editor->openFile(source, lower, true));
  ASSERT_EQ(editor->numScrollViews(), 2);
  EXPECT_EQ(FileEditor::documentOfView(editor->textViewAt(0))->fileName(), source);
  EXPECT_EQ(FileEditor::documentOfView(editor->textViewAt(1))->fileName(), header);
  // A tear-off's view is not one of the window's: the file opens in the window.
  auto* torn = dynamic_cast<CodeEditText*>(editor->editFileInNewWindow(FileEditor::documentOfView(lower), false));
  ASSERT_NE(torn, nullptr);
  EXPECT_FALSE(editor->isInEditor(torn));
  // The view passed in belongs to a tear-off, so there is no other view to work out from it. The
  // file goes to the window's panes, and neither the panes nor the tear-offs grow in number.
  EXPECT_TRUE(editor->openFile(source, torn, true));
  EXPECT_EQ(editor->numScrollViews(), 2);
  EXPECT_EQ(editor->tornOffWindows().size(), 1u);
  EXPECT_EQ(FileEditor::documentOfView(editor->firstTextObject())->fileName(), source);
}

TEST_F(ProjectTest, ThePromptStaysUpUntilItsAnswerIsTaken) {
  Editor* editor = openProject(sample("HelloC"));
  ASSERT_NE(editor, nullptr);
  std::vector<std::string> offered;
  // The prompt does not return until it has been answered. The answering steps are therefore
  // queued on the run loop first and run while the prompt is up; placed after the call they would
  // never be reached.
  HVRunLoop::currentRunLoop()->perform([&] {
    HVTextField* text = controller_->promptText();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->stringValue(), "greet.c");
    // A second prompt is turned down at once with false, and its callback has no say. The first
    // prompt stays as it was, as the steps below go on to use its text field.
    EXPECT_FALSE(editor->prompt("Again:", "", "Nested", [](const std::string&) { return true; }))
        << "one prompt at a time";
    text->setStringValue("nope");
    editor->prompted(nullptr);  // refused: still up
    EXPECT_NE(HVApplication::sharedApplication()->modalWindow(), nullptr);
    text->setStringValue("main.c");
    editor->prompted(nullptr);
  });
  // The callback decides whether the prompt may close. For "nope" it answers false and the panel
  // stays; for "main.c" it answers true and the call returns true. Both texts end up in the list,
  // in that order.
  EXPECT_TRUE(editor->prompt("File:", "greet.c", "Open", [&](const std::string& t) {
    offered.push_back(t);
    return t == "main.c";
  }));
  EXPECT_EQ(offered, (std::vector<std::string>{"nope", "main.c"}));
  EXPECT_EQ(controller_->promptText()->window()->title(), "Open");
  // Cancel answers nothing.
  HVRunLoop::currentRunLoop()->perform([&] { editor->cancelPrompt(nullptr); });
  // Cancelling gives false even though this callback would accept any text.
  EXPECT_FALSE(editor->prompt("File:", "", "Open", [](const std::string&) { return true; }));
}

TEST_F(ProjectTest, AProjectWithoutAMakefileDirectoryIsAskedAboutNewerMakefiles) {
  struct Case {
    int answer;
    const char* makefileDir;  // "" when it stays unset
  };
  // Update, Don't update, Postpone.
  for (const Case& c : {Case{HVAlertDefaultReturn, "$(ZARVO_ROOT)/ZarvoDeveloper/Makefiles/bw_makefiles"},
                        Case{HVAlertAlternateReturn, "$(ZARVO_ROOT)/ZarvoDeveloper/Makefiles/project"},
                        Case{HVAlertOtherReturn, ""}}) {
    SCOPED_TRACE(c.answer);
    std::string dir = sample("HelloC", "Old" + std::to_string(c.answer + 2));
    std::string text = readFile(dir + "/BW.project");
    std::size_t at = text.find("    MAKEFILEDIR");
    ASSERT_NE(at, std::string::npos);
    // The position is that of the indentation, so the whole line goes, including its newline. With
    // the line starting at 10 and its newline at 40, the length is 40 + 1 - 10 = 31, which takes
    // out positions 10 to 40.
    text.erase(at, text.find('\n', at) + 1 - at);
    writeFile(dir + "/BW.project", text);
    alerts().asked.clear();
    alerts().script = {c.answer};
    Editor* editor = openProject(dir);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(alerts().saw("Project HelloC uses out-of-date project makefiles."));
    HVValue value = editor->projectEditor()->rootProject()->objectForKey("MAKEFILEDIR");
    // An unset key gives a value that is not a string, so it is turned into an empty text here to
    // compare with the Postpone case.
    EXPECT_EQ(value.isString() ? value.stringValue() : "", c.makefileDir);
    EXPECT_EQ(editor->window()->isDocumentEdited(), *c.makefileDir != '\0') << "an answer is a change to save";
    // The answer is saved before the window closes. The second opening then reads it from disk,
    // and that is what decides whether the question comes again.
    ASSERT_TRUE(editor->projectEditor()->saveProjects());
    HVRef<Editor> keep(editor);
    editor->window()->performClose(nullptr);
    ASSERT_TRUE(controller_->editorList().empty());
    // The next opening asks again only when the answer was Postpone.
    alerts().asked.clear();
    alerts().script = {HVAlertOtherReturn};
    Editor* again = openProject(dir);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(alerts().saw("uses out-of-date project makefiles"), *c.makefileDir == '\0');
    HVRef<Editor> keepAgain(again);
    // This answers the question about a modified project, should the close ask it, so that every
    // pass ends with no window open.
    alerts().script = {HVAlertAlternateReturn};
    again->window()->performClose(nullptr);
    ASSERT_TRUE(controller_->editorList().empty());
  }
  alerts().asked.clear();
  ASSERT_NE(openProject(sample("HelloC")), nullptr);
  EXPECT_FALSE(alerts().saw("out-of-date")) << "a project naming its makefile directory is not asked";
}

TEST_F(ProjectTest, TheMarginShowsInPanesAndTearOffsWhileTheDebuggerRuns) {
  Editor* editor = openProject(sample("HelloC"));
  ASSERT_NE(editor, nullptr);
  FileEditor* file = editor->firstFile();
  ASSERT_NE(file, nullptr);
  // The tear-off is made before the debugger starts, so it has to be told of the change later. The
  // split made further down covers the other case, a view created while the debugger is already
  // running.
  HVTextView* tearOff = editor->editFileInNewWindow(file, false);
  ASSERT_NE(tearOff, nullptr);
  // The margin belongs to the scroll view around the text, so the search climbs from the text view
  // through its superviews. A null view, or one without such a scroll view, is reported as a
  // failure and counts as not shown.
  auto marginShown = [](HVTextView* view) {
    for (HVView* v = view ? view->superview() : nullptr; v; v = v->superview())
      if (auto* sync = dynamic_cast<SyncScrollView*>(v)) return sync->verticalRulerIsVisible();
    ADD_FAILURE() << "a pane without a margin";
    return false;
  };
  EXPECT_FALSE(marginShown(editor->textViewAt(0)));
  editor->setDebuggerRunning(true);
  EXPECT_TRUE(editor->debuggerRunning());
  EXPECT_TRUE(marginShown(editor->textViewAt(0)));
  EXPECT_TRUE(marginShown(tearOff));
  HVTextView* split = editor->splitTextIntoTwo(editor->textViewAt(0));
  ASSERT_NE(split, nullptr);
  EXPECT_TRUE(marginShown(split)) << "a new pane follows the debugger";
  editor->setDebuggerRunning(false);
  for (HVTextView* v : {editor->textViewAt(0), editor->textViewAt(1), tearOff}) EXPECT_FALSE(marginShown(v));
}

TEST_F(ProjectTest, FileWellsInTheWindowShowTheIndexStateItAnswers) {
  Editor* editor = openProject(sample("HelloC"));
  ASSERT_NE(editor, nullptr);
  FileEditor* file = editor->firstFile();
  ASSERT_NE(file, nullptr);
  // The well is never handed the editor; it is just placed in the window's content view. The state
  // it shows therefore has to come by way of the window it sits in.
  auto well = HVMake<FileWell>(HVRect{{0, 0}, {20, 20}});
  editor->window()->contentView()->addSubview(well);
  well->setFile(file);
  EXPECT_EQ(editor->isFileIndexed(file), 0) << "nothing is known of a file without an index";
  EXPECT_EQ(well->image(), EditBrowserCell::defaultImageForState(0, false));
  int state = 0;
  // The source refers to the variable and does not copy it, so changing the variable in the loop
  // changes the answer. The well's image follows without the file being set again.
  editor->setFileIndexStateSource([&](FileEditor* f) { return f == file ? state : 0; });
  for (int s : {1, 2, 3}) {
    SCOPED_TRACE(s);
    state = s;
    EXPECT_EQ(editor->isFileIndexed(file), s);
    EXPECT_EQ(well->image(), EditBrowserCell::defaultImageForState(s, false));
  }
  auto other = HVMake<HVObject>();
  EXPECT_EQ(editor->isFileIndexed(other.get()), 0) << "only documents have an index state";
}

TEST_F(ProjectTest, TearOffsTakeTheirSizeFromTheDefaultsAndGoWithTheMiniaturizedWindow) {
  Editor* editor = openProject(sample("HelloC"));
  ASSERT_NE(editor, nullptr);
  FileEditor* file = editor->firstFile();
  ASSERT_NE(file, nullptr);
  putDefaultIntValue("TearOffWinColsNum", 80);
  putDefaultIntValue("TearOffWinRowsNum", 30);
  HVSize wide = Editor::tearOffWindowSize();
  putDefaultIntValue("TearOffWinColsNum", 40);
  putDefaultIntValue("TearOffWinRowsNum", 10);
  HVSize narrow = Editor::tearOffWindowSize();
  HVRef<HVFont> font = Preferences::plainTextFont();
  ASSERT_NE(font, nullptr);
  // Taking the difference of two sizes removes whatever both have in common, such as borders. What
  // remains is 80 - 40 = 40 columns of the letter n in width and 30 - 10 = 20 lines in height.
  EXPECT_NEAR(wide.width - narrow.width, 40 * font->advancementForGlyph(U'n').width, 0.01);
  EXPECT_NEAR(wide.height - narrow.height, 20 * font->lineHeight(), 0.01);
  HVTextView* torn = editor->editFileInNewWindow(file, true);
  ASSERT_NE(torn, nullptr);
  HVWindow* tearOff = editor->tornOffWindows().back().get();
  // The defaults last written were 40 columns and 10 rows, so the new tear-off must have the
  // narrow size.
  EXPECT_NEAR(tearOff->contentView()->frame().size.width, narrow.width, 0.01);
  EXPECT_NEAR(tearOff->contentView()->frame().size.height, narrow.height, 0.01);
  // The tear-off goes away with the miniaturized project window and comes back with it.
  editor->window()->miniaturize(nullptr);
  EXPECT_FALSE(tearOff->isVisible());
  editor->window()->deminiaturize(nullptr);
  EXPECT_TRUE(tearOff->isVisible());
}

TEST_F(ProjectTest, ProjectWindowsCascadeAndKeepTheirFrame) {
  Editor* first = openProject(sample("HelloC"));
  Editor* second = openProject(sample("CalcCxx"));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  HVRect a = first->window()->frame(), b = second->window()->frame();
  EXPECT_NE(a.origin.x, b.origin.x) << "the second window does not cover the first";
  EXPECT_GT(b.origin.x, a.origin.x);
  // The vertical axis points up, so a smaller top edge means the second window sits lower.
  // Together with the larger x it is shifted to the right and down.
  EXPECT_LT(HVMaxY(b), HVMaxY(a));
  second->window()->setFrameOrigin({150, 90});
  // The move is reported by hand here, and this notice is what has to put the frame in the
  // defaults.
  second->windowDidMove(second->window());
  auto saved = getDefaultValue("HVWindow Frame EditorWindow");
  EXPECT_TRUE(saved.has_value()) << "the frame is kept under EditorWindow";
}

TEST_F(ProjectTest, AFileIsInsertedFromThePromptAtTheSelection) {
  std::string dir = sample("HelloC");
  Editor* editor = openProject(dir);
  ASSERT_NE(editor, nullptr);
  writeFile(dir_ + "/snippet.txt", "/* inserted */\n");
  HVTextView* view = editor->textViewAt(0);
  ASSERT_NE(view, nullptr);
  view->setSelectedRange({0, 0});
  // As the call below waits for the prompt's answer, the text is filled in and confirmed from a
  // block that runs during the wait.
  HVRunLoop::currentRunLoop()->perform([&] {
    HVTextField* text = controller_->promptText();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->stringValue(), dir + "/main.c") << "it starts from the view's file";
    text->setStringValue(dir_ + "/snippet.txt");
    editor->prompted(nullptr);
  });
  editor->promptForAndInsertFileIn(view);
  EXPECT_EQ(controller_->promptText()->window()->title(), "Insert File");
  // The selection was empty at position 0, so the inserted line comes first and the old beginning
  // of the file follows directly behind it.
  EXPECT_EQ(view->string().rfind(u"/* inserted */\n#include", 0), 0u);
  // What the window shows, most recent first, and what it holds besides.
  HVTextView* greet = editor->openFileNamed(dir + "/greet.c");
  ASSERT_NE(greet, nullptr);
  FileEditor* greetDoc = FileEditor::documentOfView(greet);
  // The pane has gone over to greet.c by now, but the view still leads to main.c: a text view
  // stays with its document when another file takes its place in the pane.
  FileEditor* mainDoc = FileEditor::documentOfView(view);
  EXPECT_EQ(editor->visibleFiles(), std::vector<FileEditor*>{greetDoc});
  EXPECT_EQ(editor->firstNonVisibleFile(), mainDoc) << "main.c left the pane for greet.c";
  HVTextView* torn = editor->editFileInNewWindow(mainDoc);
  // What the window answers is the scroll view and not the text view, so the text has to be
  // reached through its document view.
  auto* pane = dynamic_cast<HVScrollView*>(Editor::textObjectForWindow(editor->tornOffWindows().back().get()));
  ASSERT_NE(pane, nullptr);
  EXPECT_EQ(pane->documentView(), torn);
}

TEST_F(ProjectTest, FilesAreLoadedWithoutShowingAndShownBesideOrInTheCurrentPane) {
  std::string dir = sample("HelloC");
  Editor* editor = openProject(dir);
  ASSERT_NE(editor, nullptr);
  HVTextView* mainView = editor->textViewAt(0);
  FileEditor* mainDoc = FileEditor::documentOfView(mainView);
  editor->loadFileNamed(dir + "/greet.c");
  auto* greetDoc = dynamic_cast<FileEditor*>(controller_->findEditorForFile(dir + "/greet.c"));
  ASSERT_NE(greetDoc, nullptr);
  EXPECT_TRUE(editor->hasEditedFile(greetDoc));
  // The window holds greet.c ahead of main.c but shows main.c alone. The first file not shown is
  // therefore the one just loaded, and loading it has left the pane unchanged.
  EXPECT_EQ(editor->firstNonVisibleFile(), greetDoc) << "held, most recent, not shown";
  EXPECT_EQ(FileEditor::documentOfView(editor->textViewAt(0)), mainDoc);
  // A pane for greet.c before main.c's, then one for greet.h after it.
  HVTextView* above = editor->splitTextWithFile(mainView, greetDoc, false);
  ASSERT_NE(above, nullptr);
  ASSERT_EQ(editor->numScrollViews(), 2);
  EXPECT_EQ(editor->textViewAt(0), above);
  EXPECT_EQ(editor->textViewAt(1), mainView);
  // The current view's pane takes the next file opened.
  editor->window()->makeFirstResponder(mainView);
  // main.c is put at the front of the window's files and its view has the keyboard, so both signs
  // of what is current point to the second pane. greet.h then replaces main.c there, and greet.c
  // stays above.
  editor->pushToTop(mainDoc);
  HVTextView* header = editor->editFileNamed(dir + "/greet.h");
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(editor->textViewAt(0), above) << "the other pane keeps its file";
  EXPECT_EQ(FileEditor::documentOfView(editor->textViewAt(1))->fileName(), dir + "/greet.h");
}
