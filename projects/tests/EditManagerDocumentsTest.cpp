// The controller's table of documents, its open routes, closing, untitled
// documents, the zombie sweep, modified files and quitting.
#include <unistd.h>

#include "core/File.h"
#include "editor/FileNameText.h"
#include "editor/GenericText.h"
#include "panelor/controls/HVBrowser.h"
#include "plinthar/HVString.h"
#include "projects/tests/DocumentTestSupport.h"

// Six spellings of one file must lead to one document: a detour through a subfolder, a doubled
// slash, a dot, a link to the file, a link to its folder and a relative name.
TEST_F(DocumentTest, EveryPathToAFileFindsTheSameDocument) {
  std::string path = file("main.c", "int main;\n");
  // The folder must exist for "sub/../main.c" to be a path the system can follow.
  HVFileManager::defaultManager().createDirectoryAtPath(dir_ + "/sub", true);
  ::symlink(path.c_str(), (dir_ + "/link.c").c_str());
  ::symlink(dir_.c_str(), (fixture_->home() + "/srclink").c_str());
  HVTextView* view = open(path);
  ASSERT_NE(view, nullptr);
  FileEditor* doc = docFor(path);
  ASSERT_NE(doc, nullptr);
  std::string cwd = HVFileManager::defaultManager().currentDirectoryPath();
  // The bare name "main.c" only means this file while its folder is the current directory.
  HVFileManager::defaultManager().changeCurrentDirectoryPath(dir_);
  for (const std::string& other : {dir_ + "/sub/../main.c", dir_ + "//main.c", dir_ + "/./main.c",
                                   dir_ + "/link.c", fixture_->home() + "/srclink/main.c", std::string("main.c")}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(controller_->findOrCreateEditorForFile(other), doc);
    EXPECT_EQ(open(other), view) << "the open document's view, no second window";
  }
  // The current directory belongs to the whole process, so it is put back for later tests. The
  // loop uses EXPECT rather than ASSERT, so a mismatch there does not skip this line.
  HVFileManager::defaultManager().changeCurrentDirectoryPath(cwd);
  EXPECT_EQ(controller_->fileEditorTable().size(), 1u);
  EXPECT_EQ(controller_->tornOffWindows().size(), 1u);
  // An empty path names no document and opens nothing, rather than standing for the current
  // directory.
  EXPECT_EQ(controller_->findEditorForFile(""), nullptr);
  EXPECT_EQ(controller_->openFileNamed(""), nullptr);
}

// A project is recognised by its file, by the folder that holds it or by the suffix alone:
// Other.project does not even exist, and still gets the projects' message instead of the one for
// missing files.
TEST_F(DocumentTest, ProjectRoutesAnswerNotYetAndOpenNothing) {
  std::string project = dir_ + "/App";
  HVFileManager::defaultManager().createDirectoryAtPath(project, true);
  writeFile(project + "/BW.project", "{}");
  struct Case {
    std::string path;
    bool viaApplication;
  };
  for (const Case& c : {Case{project + "/BW.project", false}, Case{project, false}, Case{project + "/BW.project", true},
                        Case{dir_ + "/Other.project", false}}) {
    SCOPED_TRACE(c.path);
    // Cleared for each row, so that the count below means one alert per attempt.
    alerts().asked.clear();
    if (c.viaApplication)
      EXPECT_TRUE(app_->openFile(c.path));
    else
      EXPECT_EQ(controller_->openFileNamed(c.path), nullptr);
    ASSERT_EQ(alerts().asked.size(), 1u);
    EXPECT_NE(alerts().asked[0].find("Projects cannot be opened yet"), std::string::npos);
  }
  EXPECT_TRUE(controller_->fileEditorTable().empty());
  EXPECT_TRUE(controller_->editorList().empty());
  // The open panel for projects takes a folder only when it holds a project file.
  HVOpenPanel* panel = controller_->getOpenPanel();
  // With false the panel chooses projects, with true files. The same folder dir_ is therefore
  // turned down first and accepted after the second call.
  controller_->changeOpen(false, panel);
  EXPECT_TRUE(controller_->panelIsValidFilename(panel, project));
  EXPECT_TRUE(controller_->panelIsValidFilename(panel, project + "/BW.project"));
  EXPECT_FALSE(controller_->panelIsValidFilename(panel, dir_));
  controller_->changeOpen(true, panel);
  EXPECT_TRUE(controller_->panelIsValidFilename(panel, dir_));
}

TEST_F(DocumentTest, FilesThatCannotBeShownAreRefusedAndLeaveTheTable) {
  HVFileManager::defaultManager().createDirectoryAtPath(dir_ + "/folder.rtfd", true);
  struct Case {
    std::string path;
    const char* message;
  };
  // One path with nothing there and one that exists but is a device, each with its own message.
  for (const Case& c : {Case{dir_ + "/missing.c", "does not exist"}, Case{"/dev/null", "is not an editable file"}}) {
    SCOPED_TRACE(c.path);
    alerts().asked.clear();
    alerts().script = {HVAlertDefaultReturn};  // OK / Cancel
    EXPECT_EQ(open(c.path), nullptr);
    EXPECT_TRUE(alerts().saw(c.message));
    // open() has already answered null, but the document is taken out of the table by a sweep that
    // waits for the event loop. Without this run the next check would come too early.
    app_->run();  // the deferred sweep
    EXPECT_EQ(controller_->findEditorForFile(c.path), nullptr);
  }
  // "Edit anyway" opens a new file there; saving creates it.
  alerts().script = {HVAlertAlternateReturn};
  HVTextView* view = open(dir_ + "/new.c");
  ASSERT_NE(view, nullptr);
  ASSERT_TRUE(type(view, 0, u"new\n"));
  // The file does not exist until this save, although the document and its view do.
  EXPECT_TRUE(docFor(dir_ + "/new.c")->save(view));
  EXPECT_EQ(readFile(dir_ + "/new.c"), "new\n");
}

TEST_F(DocumentTest, UntitledDocumentsAreNamedInThePrivateDirectoryWithoutReuse) {
  // Made ahead of time, because a file has to lie there before the first name is asked for.
  HVFileManager::defaultManager().createDirectoryAtPath(autosaveDir(), true);
  writeFile(autosaveDir() + "/UNTITLED-1", "someone's");
  // The first name has no number. The next would be UNTITLED-1, which is taken on disk, so the
  // count goes on to 2.
  EXPECT_EQ(controller_->generateNewFilename(), autosaveDir() + "/UNTITLED");
  EXPECT_EQ(controller_->generateNewFilename(), autosaveDir() + "/UNTITLED-2") << "an existing name is skipped";
  EXPECT_EQ(modeOf(autosaveDir()), 0700u);
  controller_->newDocument(nullptr);
  auto docs = controller_->fileEditors();
  ASSERT_EQ(docs.size(), 1u);
  auto* doc = dynamic_cast<FileEditor*>(docs[0].get());
  // Number 3, although neither UNTITLED nor UNTITLED-2 was ever written: a name once handed out is
  // not given again, even if no file came of it.
  EXPECT_EQ(doc->fileName(), autosaveDir() + "/UNTITLED-3");
  EXPECT_TRUE(doc->isNewFile());
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(doc->fileName())) << "no file is left behind";
  EXPECT_EQ(readFile(autosaveDir() + "/UNTITLED-1"), "someone's");
}

// The default button saves and closes, the alternate one closes and drops the edit, the other one
// cancels. With "edited " typed before "old", only the first leaves "edited old" on disk.
TEST_F(DocumentTest, ClosingAModifiedFileAsksAndEachAnswerDoesWhatItSays) {
  struct Case {
    int answer;
    bool closes;
    const char* onDisk;
  };
  int n = 0;
  for (const Case& c : {Case{HVAlertDefaultReturn, true, "edited old\n"}, Case{HVAlertAlternateReturn, true, "old\n"},
                        Case{HVAlertOtherReturn, false, "old\n"}}) {
    SCOPED_TRACE(c.answer);
    // A new name for each row, c1.c to c3.c, so that no row meets the document or the bytes of
    // another.
    std::string path = file(HVFormat("c%d.c", ++n), "old\n");
    HVTextView* view = open(path);
    ASSERT_TRUE(type(view, 0, u"edited "));
    FileEditor* doc = docFor(path);
    // An autosave copy exists when the file is closed, as it would after some minutes of work.
    doc->saveBackupFile(nullptr);
    alerts().script = {c.answer};
    EXPECT_EQ(controller_->removeFileNamed(path), c.closes);
    EXPECT_TRUE(alerts().saw("Save changes to"));
    // A document that closed must be gone from the table, and one whose closing was cancelled must
    // still be there.
    EXPECT_EQ(controller_->findEditorForFile(path) != nullptr, !c.closes);
    EXPECT_EQ(readFile(path), c.onDisk);
  }
}

TEST_F(DocumentTest, ADocumentLeavesTheTableWhenNothingHoldsIt) {
  std::string a = file("a.c", "a\n"), b = file("b.c", "b\n");
  HVTextView* va = open(a);
  HVTextView* vb = open(b);
  // Only b.c is edited; this is the one difference that decides which document may go.
  ASSERT_TRUE(type(vb, 0, u"edited "));
  // Its window goes: the unedited document goes too; unsaved work is kept.
  HVRef<HVWindow> wa(va->window()), wb(vb->window());
  wa->close();
  // The window of b.c is only hidden, not closed.
  wb->orderOut(nullptr);
  // Called directly to ask for the sweep, which then runs from the event loop in the next line.
  controller_->editorDidDealloc(nullptr);
  app_->run();
  EXPECT_EQ(controller_->findEditorForFile(a), nullptr);
  EXPECT_NE(controller_->findEditorForFile(b), nullptr);
  // What remains is the window of b.c, which still counts while it is hidden.
  EXPECT_TRUE(controller_->tornOffWindows().size() == 1u);
}

TEST_F(DocumentTest, SavingSomethingThatIsNoFileIsRefusedAndEverythingElseGoesOn) {
  std::string path = file("k.c", "k\n");
  HVTextView* view = open(path);
  ASSERT_TRUE(type(view, 0, u"x"));
  // An object with no file behind it, as a list of things to save might hold.
  auto stray = HVMake<HVObject>();
  EXPECT_FALSE(controller_->attemptToSaveFile(stray.get()));
  EXPECT_TRUE(alerts().saw("cannot save"));
  // The refusal must not stand in the way of the next save: the same call with a real document
  // writes "xk" over "k".
  EXPECT_TRUE(controller_->attemptToSaveFile(docFor(path)));
  EXPECT_EQ(readFile(path), "xk\n");
}

TEST_F(DocumentTest, ModifiedFilesListNewOnesOnlyWhenAsked) {
  std::string path = file("m.c", "m\n");
  ASSERT_TRUE(type(open(path), 0, u"x"));
  controller_->newDocument(nullptr);
  // The first untitled name of a fresh home, so it carries no number.
  auto* untitled = dynamic_cast<FileEditor*>(controller_->findEditorForFile(autosaveDir() + "/UNTITLED"));
  ASSERT_NE(untitled, nullptr);
  // Both documents are edited now, so the lists below differ only in whether new files are wanted.
  ASSERT_TRUE(type(untitled->anyTextObject(), 0, u"draft"));
  EXPECT_EQ(controller_->numModifiedFiles(), 2);
  EXPECT_EQ(controller_->modifiedFilesIncludingNewFiles(true).size(), 2u);
  // With false the untitled document is left out, though its draft is unsaved; callers that must
  // not lose it have to pass true.
  auto notNew = controller_->modifiedFilesIncludingNewFiles(false);
  ASSERT_EQ(notNew.size(), 1u);
  EXPECT_EQ(notNew[0].get(), docFor(path));
}

TEST_F(DocumentTest, QuittingAsksOnlyWhatItMust) {
  struct Answer {
    int panel;  // what the save-modified panel answers; 99: it must not run
  };
  int panelRuns = 0, panelAnswer = 0;
  // Takes the place of the panel. It checks its arguments at every run, counts the runs and
  // returns whatever the test has set.
  BWDocuments().runSaveModified = [&](BWModifiedFiles* delegate, HVObject*, const std::string& verb, bool strict) {
    ++panelRuns;
    EXPECT_EQ(verb, "quit");
    EXPECT_TRUE(strict);
    EXPECT_FALSE(delegate->modifiedFilesIncludingNewFiles(true).empty());
    return panelAnswer;
  };
  // Nothing modified, no confirmation wanted: quits without a word.
  EXPECT_TRUE(controller_->applicationShouldTerminate(app_));
  // With nothing modified the panel is not even started.
  EXPECT_EQ(panelRuns, 0);
  EXPECT_TRUE(alerts().asked.empty());
  // Nothing modified, confirmation wanted: "Cancel" keeps it running.
  putDefaultBoolValue("alwaysPromptWhenQuitting", true);
  // The preference set above stays on for the rest of the test, which matters for the last check.
  alerts().script = {HVAlertAlternateReturn};
  EXPECT_FALSE(controller_->applicationShouldTerminate(app_));
  EXPECT_TRUE(alerts().saw("Quit Brimwork?"));
  // Modified: only the panel; cancel (0) and a failed save (-2) keep it running.
  std::string path = file("q.c", "q\n");
  ASSERT_TRUE(type(open(path), 0, u"x"));
  FileEditor* doc = docFor(path);
  // Writes the autosave file, whose presence tells afterwards whether quitting was really carried
  // out.
  doc->saveBackupFile(nullptr);
  for (int stop : {0, -2}) {
    panelAnswer = stop;
    alerts().asked.clear();
    EXPECT_FALSE(controller_->applicationShouldTerminate(app_));
    EXPECT_TRUE(alerts().asked.empty());
    // A quit that was called off must leave the autosave file, since the unsaved work is still
    // open.
    EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(doc->backupPath()));
  }
  // Going on without saving: quits, and the autosave files go.
  panelAnswer = -1;
  // Noted before quitting, so that the check afterwards does not have to ask the document.
  std::string backup = doc->backupPath();
  EXPECT_TRUE(controller_->applicationShouldTerminate(app_));
  EXPECT_TRUE(controller_->terminating());
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(backup));
  // Two runs that stopped the quit and one that let it go on; the two quits with nothing modified
  // added none.
  EXPECT_EQ(panelRuns, 3);
  // The preference still wants a confirmation, but the panel has already asked, so "Quit
  // Brimwork?" must not follow it.
  EXPECT_TRUE(alerts().asked.empty()) << "no second question after the panel";
}

TEST(EditManagerArguments, FilesOfTheCommandLine) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> files;
  };
  // The program's name is dropped and options are skipped. -AutosaveDelay takes the word after it
  // along, so "5" is no file, while -debug stands alone and the a.c after it is kept. Relative
  // names come back as typed.
  const Case cases[] = {
      {{"Brimwork"}, {}},
      {{"Brimwork", "a.c", "/b/c.h"}, {"a.c", "/b/c.h"}},
      {{"Brimwork", "-debug", "a.c"}, {"a.c"}},
      {{"Brimwork", "-AutosaveDelay", "5", "a.c"}, {"a.c"}},
  };
  for (const Case& c : cases) EXPECT_EQ(EditManager::fileArguments(c.args), c.files);
}

TEST_F(DocumentTest, MenuCommandsReachTheFileOfTheKeyWindow) {
  std::string a = file("a.c", "a\n"), b = file("b.c", "b\n");
  HVTextView* va = open(a);
  HVTextView* vb = open(b);
  ASSERT_TRUE(type(va, 0, u"1"));
  ASSERT_TRUE(type(vb, 0, u"2"));
  // Both files are edited, so the key window alone decides which one the command saves.
  va->window()->makeKeyAndOrderFront(nullptr);
  // With no target given, the action looks for its receiver starting from the key window.
  ASSERT_TRUE(app_->sendAction(HVSelector("save:"), nullptr, nullptr));
  EXPECT_EQ(readFile(a), "1a\n");
  EXPECT_EQ(readFile(b), "b\n") << "only the key window's file";
  vb->window()->makeKeyAndOrderFront(nullptr);
  alerts().script = {HVAlertDefaultReturn};  // Revert
  ASSERT_TRUE(app_->sendAction(HVSelector("revertToSaved:"), nullptr, nullptr));
  EXPECT_EQ(vb->string(), u"b\n");
  // Close: unedited now, it closes without a question, window and all.
  HVRef<HVWindow> wb(vb->window());
  // The question about reverting is still on record and would spoil the check that closing asks
  // nothing.
  alerts().asked.clear();
  ASSERT_TRUE(app_->sendAction(HVSelector("close:"), nullptr, nullptr));
  EXPECT_TRUE(alerts().asked.empty());
  // The document goes at once here, with no run of the event loop in between.
  EXPECT_EQ(controller_->findEditorForFile(b), nullptr);
  EXPECT_FALSE(wb->isVisible());
  // Closing the window of an edited file asks; Cancel keeps both.
  ASSERT_TRUE(type(va, 0, u"3"));
  va->window()->makeKeyAndOrderFront(nullptr);
  // The third button, Cancel.
  alerts().script = {HVAlertOtherReturn};
  // The window's own way of closing, which must ask the same question as the menu command.
  va->window()->performClose(nullptr);
  EXPECT_TRUE(alerts().saw("Save changes to"));
  EXPECT_TRUE(va->window()->isVisible());
  EXPECT_NE(controller_->findEditorForFile(a), nullptr);
}

namespace {
// Lets a lambda be called by selector, which is how the run loop takes work for one particular
// mode.
class OpenStep : public HVObject {
  HV_CLASS(OpenStep, HVObject)
 public:
  // Must be set before act: is sent, as calling an empty function throws.
  std::function<void()> step;
  void act(HVObject*) { step(); }
};
}  // namespace
HV_CLASS_DEFINE(OpenStep, {"act:", HVMethodOf(&OpenStep::act)})

TEST_F(DocumentTest, TheOpenPanelOpensTheChosenFilesInWindows) {
  std::string a = file("a.c", "a\n"), b = file("b.c", "b\n");
  HVTextView* va = open(a);
  ASSERT_NE(va, nullptr);
  HVOpenPanel* panel = controller_->getOpenPanel();
  auto step = HVMake<OpenStep>();
  std::string shownDirectory;
  // Plays the user inside the running panel: notes the folder it starts in, picks b.c and
  // confirms.
  step->step = [&] {
    shownDirectory = panel->directory();
    HVBrowser* browser = panel->browser();
    browser->setPath(b);
    panel->ok(nullptr);
  };
  // Queued for the modal panel mode alone, so it waits until the panel is running. It has to be
  // queued first, because genericOpen() returns only once the panel has closed.
  HVRunLoop::currentRunLoop()->performSelector(step.get(), HVSelector("act:"), HVValue(), 0, {HVModalPanelRunLoopMode});
  EXPECT_TRUE(controller_->genericOpen(true));
  EXPECT_EQ(shownDirectory, dir_) << "the panel starts at the key window's file";
  FileEditor* doc = docFor(b);
  ASSERT_NE(doc, nullptr);
  ASSERT_NE(doc->anyTextObject(), nullptr);
  EXPECT_NE(doc->anyTextObject()->window(), nullptr);
  EXPECT_EQ(doc->anyTextObject()->string(), u"b\n");
  // Cancel opens nothing; a second panel while one runs only beeps.
  auto cancel = HVMake<OpenStep>();
  // Starts as true, so that the false expected below can only come from the nested call.
  bool nestedAnswer = true;
  cancel->step = [&] {
    // Made while the first panel is still running; it must return at once and leave that panel
    // usable, as the cancel in the next line needs it.
    nestedAnswer = controller_->genericOpen(true);
    panel->cancel(nullptr);
  };
  HVRunLoop::currentRunLoop()->performSelector(cancel.get(), HVSelector("act:"), HVValue(), 0,
                                               {HVModalPanelRunLoopMode});
  EXPECT_FALSE(controller_->genericOpen(true));
  EXPECT_FALSE(nestedAnswer);
  // a.c and b.c: neither the cancelled panel nor the nested one added a document.
  EXPECT_EQ(controller_->fileEditorTable().size(), 2u);
}

TEST_F(DocumentTest, UndoAndRedoFollowTheEditedStateOfTheKeyWindowsFile) {
  std::string path = file("u.c", "base\n");
  HVTextView* view = open(path);
  FileEditor* doc = docFor(path);
  // The clock's value before the edit; the test relies only on its growing, not on the size of the
  // step.
  int before = controller_->currentTime();
  ASSERT_TRUE(type(view, 0, u"typed "));
  EXPECT_GT(controller_->currentTime(), before) << "edits are stamped by the one edit clock";
  EXPECT_TRUE(doc->docEdited());
  // Undo and redo are sent without a target, so the window has to be key to receive them.
  view->window()->makeKeyAndOrderFront(nullptr);
  ASSERT_TRUE(app_->sendAction(HVSelector("undo:"), nullptr, nullptr));
  EXPECT_EQ(view->string(), u"base\n");
  EXPECT_FALSE(doc->docEdited()) << "back at the text on disk";
  ASSERT_TRUE(app_->sendAction(HVSelector("redo:"), nullptr, nullptr));
  EXPECT_EQ(view->string(), u"typed base\n");
  EXPECT_TRUE(doc->docEdited());
  ASSERT_TRUE(doc->save(view));
  ASSERT_TRUE(app_->sendAction(HVSelector("undo:"), nullptr, nullptr));
  // Saving moves the point that counts as unedited. The text is "base" again, as it was at first,
  // but the disk now holds "typed base".
  EXPECT_TRUE(doc->docEdited()) << "the saved text is the edited one now";
}

TEST_F(DocumentTest, ATearOffIsMadeOnceAndBroughtForwardAfterwards) {
  std::string a = file("a.c", "a\n"), b = file("b.c", "b\n");
  controller_->openFileInTearOff(a);
  ASSERT_EQ(controller_->tornOffWindows().size(), 1u);
  HVWindow* wa = docFor(a)->firstTearOff()->window();
  open(b);
  // Without this, the later check that the window of a.c is key would pass even if nothing had
  // been brought forward.
  EXPECT_NE(app_->keyWindow(), wa);
  controller_->openFileInTearOff(a);
  // One window for a.c and one for b.c.
  EXPECT_EQ(controller_->tornOffWindows().size(), 2u) << "no second window for a.c";
  EXPECT_EQ(app_->keyWindow(), wa);
  EXPECT_EQ(docFor(a)->textObjects().size(), 1u);
}

TEST_F(DocumentTest, TheControllersFieldEditorsCompleteFileNamesOrTakeTextAsTyped) {
  // Empty, as only its name matters: it is the one file here that begins with "uniq".
  file("unique-name.c", "");
  struct Case {
    const char* what;
    HVRef<HVTextView> editor;
    bool fileNames;
    std::string afterSpace;
  } cases[] = {
      {"file names", controller_->makeFileNameFieldEditor(), true, dir_ + "/unique-name.c"},
      {"panel fields", controller_->makeGenericTextFieldEditor(), false, dir_ + "/uniq "},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Stops at a missing editor, which the lines below would otherwise use.
    ASSERT_TRUE(c.editor);
    EXPECT_TRUE(c.editor->isFieldEditor());
    EXPECT_TRUE(c.editor->isSelectable());
    EXPECT_FALSE(c.editor->usesFontPanel());
    EXPECT_NE(dynamic_cast<GenericText*>(c.editor.get()), nullptr);
    auto* names = dynamic_cast<FileNameText*>(c.editor.get());
    // Both editors are GenericText, but only the first may be the kind that completes names; in a
    // panel's field a space has to stay a space.
    EXPECT_EQ(names != nullptr, c.fileNames);
    if (names) {
      EXPECT_EQ(names->internalCompletion(), 0);  // the file system
    }
    // The start of the name goes in first and the space by itself, since the space is what sets
    // off the completion. "uniq" then grows to "unique-name.c" in one editor and becomes "uniq "
    // in the other.
    c.editor->insertText(dir_ + "/uniq");
    c.editor->insertText(std::string(" "));  // a space completes a file name
    EXPECT_EQ(HVUTF8FromUTF16(c.editor->string()), c.afterSpace);
  }
}
