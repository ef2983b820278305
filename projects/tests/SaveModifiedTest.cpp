// The save-modified panel: its rows, its buttons and what each answer does.
#include <functional>

#include "core/File.h"
#include "core/ShortNamer.h"
#include "projects/SaveModified.h"
#include "projects/tests/DocumentTestSupport.h"

namespace {
// Runs a step inside the panel's modal loop.
class PanelStep : public HVObject {
  HV_CLASS(PanelStep, HVObject)
 public:
  // Must be set before the selector fires, since calling an empty std::function throws.
  std::function<void()> step;
  void act(HVObject*) { step(); }
};
}  // namespace
// Ties the name "act:" to the method, which is how the run loop reaches it from a selector.
HV_CLASS_DEFINE(PanelStep, {"act:", HVMethodOf(&PanelStep::act)})

class SaveModifiedTest : public DocumentTest {
 protected:
  // Runs the shared panel for the controller as quitting does, doing `step`
  // once it is up.
  int run(std::function<void(SaveModified*)> step) {
    // One panel serves all the tests, so the delegate and verb are set again on each run rather
    // than relied on from before.
    SaveModified* panel = SaveModified::sharedInstance();
    auto s = HVMake<PanelStep>();
    s->step = [=] { step(panel); };
    // Queued before runModal, which blocks until the panel is answered. Asking for the modal mode
    // alone keeps the step from running in an ordinary pass of the loop, before the panel is up.
    HVRunLoop::currentRunLoop()->performSelector(s.get(), HVSelector("act:"), HVValue(), 0,
                                                 {HVModalPanelRunLoopMode});
    controller_->setUpShortNamer();
    // The delegate comes before the extra text because setting it clears the verb, as
    // ButtonsNameTheVerb shows; in the other order the "anyway" button would be missing.
    panel->setDelegate(controller_, controller_);
    panel->setExtraText("quit");
    panel->setStrict();
    // The answers seen in these tests are 1 for saved, 0 for cancelled, -1 for going on without
    // saving and -2 when a save failed.
    int result = panel->runModal();
    controller_->clearShortNamer();
    return result;
  }
};

TEST_F(SaveModifiedTest, ButtonsNameTheVerb) {
  SaveModified* panel = SaveModified::sharedInstance();
  // Made from its interface file: the two rows of buttons are its own.
  EXPECT_TRUE(panel->madeFromInterfaceFile());
  EXPECT_EQ(panel->panel()->title(), "Save Modified Files");
  EXPECT_EQ(panel->panelButtons().front()->action().name(), "cancel:");
  panel->setDelegate(controller_, controller_);
  // With no verb there is no button for going on without saving.
  EXPECT_EQ(panel->panelButtons().size(), 2u);
  panel->setExtraText("quit");
  auto buttons = panel->panelButtons();
  // An assertion, not an expectation, because the lines below index three buttons.
  ASSERT_EQ(buttons.size(), 3u);
  EXPECT_EQ(buttons[0]->title(), "Cancel");
  // The verb "quit" is capitalised where it opens a title and left as given inside one, as in
  // "Save and quit".
  EXPECT_EQ(buttons[1]->title(), "Quit anyway");
  EXPECT_EQ(buttons[2]->title(), "Save and quit");
  EXPECT_EQ(panel->fixButtons(), buttons[2]);
  panel->setDelegate(controller_, controller_);
  // Setting the delegate again, even to the same object, drops the verb and its third button.
  EXPECT_EQ(panel->panelButtons().size(), 2u);
}

TEST_F(SaveModifiedTest, SavingOnlyTheChosenFiles) {
  std::string a = file("a.c", "a\n"), b = file("b.c", "b\n");
  ASSERT_TRUE(type(open(a), 0, u"x"));
  ASSERT_TRUE(type(open(b), 0, u"y"));
  std::vector<std::string> names;
  std::vector<int> iconsBefore, iconsAfter;
  // A cell of another type yields -1, so it fails the comparison instead of dereferencing null.
  auto icons = [](SaveModified* p) {
    std::vector<int> out;
    for (int row = 0; row < int(p->items().size()); ++row) {
      auto* cell = dynamic_cast<SaveFileCell*>(p->saveMatrix()->cellAtRow(row, 0));
      out.push_back(cell ? cell->imageIndex() : -1);
    }
    return out;
  };
  // Capturing by reference works because the step runs inside runModal, before this call returns.
  int result = run([&](SaveModified* p) {
    iconsBefore = icons(p);
    // Writes a picture of the panel when the variable is set; otherwise the test goes on without
    // it.
    if (const char* shot = std::getenv("BW_SAVE_MODIFIED_SHOT")) {
      p->panel()->display();
      fixture_->server()->writeWindowPNG(p->panel()->windowNumber(), shot);
    }
    for (int row = 0; row < int(p->items().size()); ++row) names.push_back(p->saveMatrix()->cellAtRow(row, 0)->stringValue());
    EXPECT_EQ(p->saveMatrix()->selectedCells().size(), 2u) << "every row starts selected";
    // Keep only the row of b.c.
    p->saveMatrix()->deselectAllCells();
    // items() and the matrix rows share an index, so the row for b.c is found by its file name and
    // not by an assumed position.
    for (int row = 0; row < int(p->items().size()); ++row)
      if (BWFileNameOf(p->items()[row].get()) == docFor(b)->fileName()) p->saveMatrix()->selectCellAtRow(row, 0);
    p->save(nullptr);
    // Read again within the step: the saved file still has its row, so the change from 1 to 0 can
    // be seen.
    iconsAfter = icons(p);
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(names, (std::vector<std::string>{"a.c", "b.c"}));
  // The rows' file icons are darkened while unsaved; the saved one is not.
  EXPECT_EQ(iconsBefore, (std::vector<int>{1, 1}));
  EXPECT_EQ(iconsAfter, (std::vector<int>{1, 0}));
  EXPECT_EQ(readFile(a), "a\n");
  // "y" typed at position 0 of "b\n" gives "yb\n", while a.c, deselected, keeps its old bytes on
  // disk and stays edited.
  EXPECT_EQ(readFile(b), "yb\n");
  EXPECT_TRUE(docFor(a)->docEdited());
  EXPECT_FALSE(docFor(b)->docEdited());
}

TEST_F(SaveModifiedTest, AFailedSaveAnswersMinusTwoEvenWhenOthersSaved) {
  std::string a = file("a.c", "a\n");
  ASSERT_TRUE(type(open(a), 0, u"x"));
  // A file whose external editor is gone cannot be saved.
  struct Failing : BWModifiedFiles {
    EditManager* c;
    // Held as a member so that each call lists the same object and it lives as long as the
    // delegate.
    HVRef<File> stray = HVMake<File>();
    std::vector<HVRef<HVObject>> modifiedFilesIncludingNewFiles(bool n) override {
      auto list = c->modifiedFilesIncludingNewFiles(n);
      stray->setFileName("/elsewhere/x.c");
      stray->setDocumentEdited(true);
      list.push_back(stray);
      return list;
    }
    bool attemptToSaveFile(HVObject* f) override { return c->attemptToSaveFile(f); }
    void showFile(HVObject*) override {}
    bool anyModified() override { return true; }
    std::string shortNameForFile(HVObject* f) override { return BWFileNameOf(f); }
    HVObject* fileForShortName(const std::string&) override { return nullptr; }
  } failing;
  failing.c = controller_;
  SaveModified* panel = SaveModified::sharedInstance();
  auto s = HVMake<PanelStep>();
  // The run helper is not used here because it would install the controller as the delegate in
  // place of this one.
  s->step = [&] { panel->save(nullptr); };
  HVRunLoop::currentRunLoop()->performSelector(s.get(), HVSelector("act:"), HVValue(), 0, {HVModalPanelRunLoopMode});
  panel->setDelegate(&failing, controller_);
  // One failure decides the answer, although a.c was written, so the caller does not go on and
  // lose the other file.
  EXPECT_EQ(panel->runModal(), -2);
  EXPECT_EQ(readFile(a), "xa\n");
}

TEST_F(SaveModifiedTest, CancelSavesNothingAndGoingOnRemovesTheAutosaves) {
  std::string a = file("a.c", "a\n"), b = file("b.c", "b\n");
  ASSERT_TRUE(type(open(a), 0, u"x"));
  ASSERT_TRUE(type(open(b), 0, u"y"));
  // Autosaves are written up front, so the checks below can tell whether each answer keeps or
  // removes them.
  for (auto* d : {docFor(a), docFor(b)}) d->saveBackupFile(nullptr);
  std::string ba = docFor(a)->backupPath(), bb = docFor(b)->backupPath();
  // Cancelling leaves both the file on disk and its autosave alone, so the same edits are still
  // there for the second run.
  EXPECT_EQ(run([](SaveModified* p) { p->cancel(nullptr); }), 0);
  EXPECT_EQ(readFile(a), "a\n");
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(ba));
  // Going on without saving, with one row deselected: both autosaves go.
  EXPECT_EQ(run([](SaveModified* p) {
              // Clears every row. Unlike saving, going on without saving takes no notice of the
              // selection, so both autosaves are still removed.
              p->saveMatrix()->deselectAllCells();
              p->noSave(nullptr);
            }),
            -1);
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(ba));
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(bb));
  EXPECT_EQ(readFile(b), "b\n");
}

TEST_F(SaveModifiedTest, ClickingARowShowsItsFileAndKeepsThePanel) {
  std::string a = file("a.c", "a\n");
  HVTextView* view = open(a);
  ASSERT_TRUE(type(view, 0, u"x"));
  // The window is hidden first, so finding it visible at the end proves that the row's action
  // brought it up. The temporary reference holds the window during the call.
  HVRef<HVWindow>(view->window())->orderOut(nullptr);
  bool visibleAfter = false;
  int result = run([&](SaveModified* p) {
    p->saveMatrix()->selectCellAtRow(0, 0);
    p->selectFile(nullptr);
    // Taken before cancel, which ends the modal loop: selecting a file by itself must leave the
    // panel up.
    visibleAfter = p->panel()->isVisible();
    p->cancel(nullptr);
  });
  EXPECT_EQ(result, 0);
  EXPECT_TRUE(visibleAfter);
  EXPECT_TRUE(view->window()->isVisible()) << "the file was brought up";
}

namespace {
// A window closing its files, one of which stays open elsewhere.
class ClosingWindow : public HVObject, public BWModifiedFiles {
  HV_CLASS(ClosingWindow, HVObject)
 public:
  EditManager* controller = nullptr;
  HVObject* staying = nullptr;
  // Compared by identity, so staying has to be the very document object that the controller lists.
  bool keepsFileOpen(HVObject* file) { return file == staying; }
  std::vector<HVRef<HVObject>> modifiedFilesIncludingNewFiles(bool n) override {
    return controller->modifiedFilesIncludingNewFiles(n);
  }
  bool attemptToSaveFile(HVObject* f) override { return controller->attemptToSaveFile(f); }
  void showFile(HVObject*) override {}
  bool anyModified() override { return true; }
  std::string shortNameForFile(HVObject* f) override { return BWFileNameOf(f); }
  HVObject* fileForShortName(const std::string&) override { return nullptr; }
};
}  // namespace
// keepsFileOpen: overrides nothing in BWModifiedFiles, so it has to be registered here to be found
// by its selector.
HV_CLASS_DEFINE(ClosingWindow, {"keepsFileOpen:", HVMethodOf(&ClosingWindow::keepsFileOpen)})

TEST_F(SaveModifiedTest, GoingOnWithoutSavingKeepsTheAutosaveOfAFileThatStaysOpen) {
  std::string a = file("a.c", "a\n"), b = file("b.c", "b\n");
  ASSERT_TRUE(type(open(a), 0, u"x"));
  ASSERT_TRUE(type(open(b), 0, u"y"));
  for (auto* d : {docFor(a), docFor(b)}) d->saveBackupFile(nullptr);
  std::string ba = docFor(a)->backupPath(), bb = docFor(b)->backupPath();
  // The panel is handed raw pointers to this object, so the local reference has to last until
  // runModal returns.
  auto window = HVMake<ClosingWindow>();
  window->controller = controller_;
  window->staying = docFor(b);
  SaveModified* panel = SaveModified::sharedInstance();
  auto s = HVMake<PanelStep>();
  s->step = [&] { panel->noSave(nullptr); };
  HVRunLoop::currentRunLoop()->performSelector(s.get(), HVSelector("act:"), HVValue(), 0, {HVModalPanelRunLoopMode});
  // Both arguments are the window, so the object asked about open files is the one closing them
  // and not the controller.
  panel->setDelegate(window.get(), window.get());
  panel->setExtraText("close");
  EXPECT_EQ(panel->runModal(), -1);
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(ba)) << "a.c closes";
  // The autosave holds the edited text, not the "b\n" on disk: removing it would lose the only
  // written copy of an edit still in progress.
  EXPECT_EQ(readFile(bb), "yb\n") << "b.c stays open, edited: its autosave stays";
}
