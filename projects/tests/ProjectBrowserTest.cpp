// The project browser in the first pane of project windows over copies of
// the sample projects: what its columns hold, clicks that open files, the
// selection following the text panes, and changes made through it, checked
// in BW.project on disk.
#include "projects/tests/ProjectTestSupport.h"

#include <unistd.h>
#include <functional>
#include <set>
#include <string>

#include "panelor/text/view/HVTextView.h"
#include "projects/BWFileCell.h"
#include "panelor/HVApplication.h"
#include "panelor/HVDraggingInfo.h"
#include "panelor/HVEvent.h"
#include "panelor/HVMenuItem.h"
#include "plinthar/HVRunLoop.h"
#include "panelor/HVWindow.h"
#include "panelor/HVPasteboard.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVPopUpButton.h"
#include "projects/ProjectBrowser.h"
#include "projects/ProjectTool.h"
#include "projects/SubprojectAsk.h"

namespace {

// Reads the rows from top to bottom. A column without a matrix gives an empty list, so a
// comparison in a test fails instead of following a null pointer.
std::vector<std::string> titles(ProjectBrowser* pb, int column) {
  std::vector<std::string> out;
  HVMatrix* m = pb->browser()->matrixInColumn(column);
  for (int r = 0; m && r < m->numberOfRows(); ++r) out.push_back(pb->cellAt(r, column)->title());
  return out;
}

// A click on the row with that title, as the mouse makes it.
bool click(ProjectBrowser* pb, int column, const std::string& title) {
  HVMatrix* m = pb->browser()->matrixInColumn(column);
  for (int r = 0; m && r < m->numberOfRows(); ++r)
    if (pb->cellAt(r, column)->title() == title) {
      // Rows chosen by an earlier step are cleared first, so that the click leaves this one row
      // selected when columnClicked hands the matrix to the browser.
      m->deselectAllCells();
      m->selectCellAtRow(r, 0);
      pb->browser()->columnClicked(m);
      return true;
    }
  // The title is not in the column, or the column does not exist. The tests wrap the call in
  // ASSERT_TRUE, so they stop here and do not go on with a wrong selection.
  return false;
}

bool has(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// The last path component of the file in the first text view, or an empty string when that view
// belongs to no FileEditor.
std::string shownFile(Editor* e) {
  FileEditor* f = FileEditor::documentOfView(e->textViewAt(0));
  return f ? HVLastPathComponent(f->fileName()) : "";
}

// Runs a step inside a panel's modal loop.
class ModalStep : public HVObject {
  // The run loop schedules a selector on an object, so the step is wrapped in one. The function
  // must be set before act: arrives, since calling an empty std::function throws.
  HV_CLASS(ModalStep, HVObject)
 public:
  std::function<void()> step;
  void act(HVObject*) { step(); }
};

}  // namespace
// Ties the selector name act: to the method, which is how performSelector finds it.
HV_CLASS_DEFINE(ModalStep, {"act:", HVMethodOf(&ModalStep::act)})

TEST(ProjectBrowserPaths, InsideADirectoryNeedsTheSeparator) {
  struct Case {
    const char* path;
    const char* dir;
    bool inside;
  };
  // "/x/proj2/a.c" begins with the characters of "/x/proj", but the next one is "2" and not a
  // separator, so it is outside. A directory counts as inside itself, a slash at its end changes
  // nothing, "/" holds "/a.c", and an empty directory holds nothing.
  for (const Case& c : {Case{"/x/proj/a.c", "/x/proj", true}, Case{"/x/proj", "/x/proj", true},
                        Case{"/x/proj2/a.c", "/x/proj", false}, Case{"/x/proj2", "/x/proj", false},
                        Case{"/x/pro", "/x/proj", false}, Case{"/x/proj/a.c", "/x/proj/", true},
                        Case{"/a.c", "/", true}, Case{"/x/proj/a.c", "", false}}) {
    SCOPED_TRACE(std::string(c.path) + " in " + c.dir);
    EXPECT_EQ(BWPathIsInsideDirectory(c.path, c.dir), c.inside);
  }
}

// Opens each sample and compares the first column, the selected path and the listed files with
// what the project itself reports.
TEST_F(ProjectTest, EachSampleShowsItsKeysAndItsFirstFileSelected) {
  struct Case {
    const char* project;
    const char* path;  // what the browser selects for the file the window shows
    const char* key;
  };
  for (const Case& c : {Case{"HelloC", "/Other Sources/main.c", "Other Sources"},
                        Case{"CalcCxx", "/Classes/main.cpp", "Classes"},
                        Case{"HelloObjC", "/Classes/Greeter.m", "Classes"}}) {
    SCOPED_TRACE(c.project);
    Editor* e = openProject(sample(c.project));
    ASSERT_NE(e, nullptr);
    ProjectBrowser* pb = e->projectBrowser();
    ASSERT_NE(pb, nullptr);
    EXPECT_EQ(e->projectPane(), pb->browser());
    BWProject* p = e->projectEditor()->rootProject();
    // The expected first column is built from the key table of the project's type. The key for
    // files of no project is left out of the loop and added afterwards, so it must come last
    // wherever the table has it.
    std::vector<std::string> expected;
    for (const auto& k : BWProject::getKeysFor(p->projectTypeName()))
      if (k != BWNonProjectFilesKey) expected.push_back(ProjectEditor::printNameForKey(k));
    expected.push_back(ProjectEditor::printNameForKey(BWNonProjectFilesKey));
    EXPECT_EQ(titles(pb, 0), expected) << "the keys, then the files of no project";
    // Browser paths are made of printed names, such as "Other Sources", and not of keys such as
    // OTHER_SOURCES. The key is therefore turned into its printed name before it is compared.
    EXPECT_EQ(pb->browser()->path(), c.path);
    EXPECT_EQ(ProjectEditor::printNameForKey(pb->selectedKeyInActiveProject()), c.key);
    EXPECT_EQ(HVLastPathComponent(pb->selectedFileEditor()->fileName()), HVLastPathComponent(c.path));
    // The key's files, each found on disk.
    for (int r = 0; r < pb->browser()->matrixInColumn(1)->numberOfRows(); ++r) EXPECT_TRUE(pb->cellAt(r, 1)->isValid());
  }
}

// Walks through one window by clicks, and each step starts from the selection the one before has
// left, so their order matters.
TEST_F(ProjectTest, ClickingAFileOpensItAndAKeyFindsTheFilesNamesake) {
  Editor* e = openProject(sample("HelloC"));
  ASSERT_NE(e, nullptr);
  ProjectBrowser* pb = e->projectBrowser();
  ASSERT_TRUE(click(pb, 0, "Other Sources"));
  EXPECT_EQ(titles(pb, 1), (std::vector<std::string>{"main.c", "greet.c"}));
  ASSERT_TRUE(click(pb, 1, "greet.c"));
  EXPECT_EQ(shownFile(e), "greet.c");
  EXPECT_EQ(e->fileNameText()->stringValue(), "greet.c");
  EXPECT_EQ(pb->selectedFile(), "greet.c");
  // The header key while greet.c is current: greet.h.
  ASSERT_TRUE(click(pb, 0, "Headers"));
  EXPECT_EQ(pb->browser()->path(), "/Headers/greet.h");
  EXPECT_EQ(shownFile(e), "greet.h");
  // A key alone names itself; two files are counted.
  ASSERT_TRUE(click(pb, 0, "Supporting Files"));
  EXPECT_EQ(e->fileNameText()->stringValue(), "Supporting Files");
  // The key alone is selected now, so there is no file editor, although greet.h was current a
  // moment ago.
  EXPECT_EQ(pb->selectedFileEditor(), nullptr);
  ASSERT_TRUE(click(pb, 0, "Other Sources"));
  HVMatrix* files = pb->browser()->matrixInColumn(1);
  // Selects rows 0 to 1 together. The matrix is changed directly, so columnClicked must follow for
  // the browser to take up the new selection and for the label to change from a name to a count.
  files->setSelectionFrom(0, 1, 0, true);
  pb->browser()->columnClicked(files);
  EXPECT_EQ(pb->getSelectedFiles(), (std::vector<std::string>{"main.c", "greet.c"}));
  EXPECT_EQ(e->fileNameText()->stringValue(), "2 files");
  EXPECT_EQ(pb->wellFiles().size(), 2u);
}

TEST_F(ProjectTest, KeysHaveTheirSuitcasesAndAKeyWithoutOneTheGenericSuitcase) {
  struct Case {
    const char* key;
    const char* closed;
    const char* open;
  };
  // The open image has the closed one's name with an H at the end. A key that is not known gets
  // the generic pair and not null, so a caller can draw what it is given.
  for (const Case& c : {Case{"CLASSES", "classesSuitcase", "classesSuitcaseH"},
                        Case{"H_FILES", "headersSuitcase", "headersSuitcaseH"},
                        Case{"Project", "projectSuitcase", "projectSuitcaseH"},
                        Case{"NO_SUCH_KEY", "genericSuitcase", "genericSuitcaseH"}}) {
    HVRef<HVImage> closed = ProjectBrowser::imageForKey(c.key);
    HVRef<HVImage> open = ProjectBrowser::openImageForKey(c.key);
    ASSERT_TRUE(closed && open) << c.key;
    EXPECT_EQ(closed->name(), c.closed);
    EXPECT_EQ(open->name(), c.open);
    EXPECT_TRUE(closed->isValid() && open->isValid()) << c.key;
    // The pointers are compared, so a lookup by name must return the very same image object and
    // not an equal copy.
    EXPECT_EQ(HVImage::imageNamed(c.closed), closed) << "found again under its name";
  }
  HVRef<HVImage> small = ProjectBrowser::smallImageForKey("CLASSES");
  ASSERT_NE(small, nullptr);
  EXPECT_DOUBLE_EQ(small->size().width, 36.0);
  EXPECT_DOUBLE_EQ(small->size().height, 36.0);
  // The same object must come back on the second call, so the image is not scaled again each time.
  EXPECT_EQ(ProjectBrowser::smallImageForKey("CLASSES"), small) << "made once";
}

// Follows the well through the selections of the browser, then drops a file on it and checks that
// the file joins the selected key.
TEST_F(ProjectTest, TheWindowsFileWellShowsTheBrowsersSelectionAndTakesFilesForTheSelectedKey) {
  std::string dir = sample("HelloC");
  std::string binary = dir + "/logo.bin";
  // The length is given because the data holds zero bytes: without it the string would end after
  // the first four of its eight bytes. These bytes are what makes the file count as not being text
  // further down.
  writeFile(binary, std::string("\x89PNG\0\0\x01\x02", 8));
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  ProjectBrowser* pb = e->projectBrowser();
  BigFileWell* well = e->fileWell();
  ASSERT_NE(well, nullptr);
  // A key alone: its suitcase, no files.
  ASSERT_TRUE(click(pb, 0, "Other Sources"));
  EXPECT_TRUE(well->files().empty());
  ASSERT_NE(well->image(), nullptr);
  EXPECT_EQ(well->image()->name(), "sourcesSuitcase");
  // One file: its document; two: both, as the stack of files.
  ASSERT_TRUE(click(pb, 1, "main.c"));
  ASSERT_EQ(well->files().size(), 1u);
  // The well holds the same document object as the browser's selection, not a second one for the
  // same file.
  EXPECT_EQ(well->files()[0].get(), pb->selectedFileEditor());
  HVMatrix* files = pb->browser()->matrixInColumn(1);
  files->setSelectionFrom(0, 1, 0, true);
  pb->browser()->columnClicked(files);
  // The well lists full paths in the order of the rows.
  EXPECT_EQ(well->fileNames(), (std::vector<std::string>{dir + "/main.c", dir + "/greet.c"}));
  EXPECT_EQ(well->image()->name(), "Documents_color");
  // The files of no project with none chosen: the project's suitcase.
  ASSERT_TRUE(click(pb, 0, ProjectEditor::printNameForKey(BWNonProjectFilesKey)));
  EXPECT_TRUE(well->files().empty());
  EXPECT_EQ(well->image()->name(), "projectSuitcase");

  // Files dragged over the suitcase open it; dropped, they join the key.
  ASSERT_TRUE(click(pb, 0, "Supporting Files"));
  ASSERT_TRUE(well->fileImage());
  // No dragging info is passed, so the copy answer and the open suitcase come from the selected
  // key alone. Leaving the well must close the suitcase again, or it would look as if files were
  // still over it.
  EXPECT_EQ(well->draggingEntered(nullptr), HVDragOperationCopy);
  EXPECT_EQ(well->image()->name(), "supportingSuitcaseH");
  well->draggingExited(nullptr);
  EXPECT_EQ(well->image()->name(), "supportingSuitcase");
  // The drop is sent to a window number and a point, as it would come from outside, so the window
  // is brought on screen first.
  e->window()->orderFront(nullptr);
  // A point 16 units in from the origin of the well's frame. The frame is in the coordinates of
  // the superview and is used here as a window position, which holds as long as the superview
  // starts at the window's origin.
  HVPoint centre{well->frame().origin.x + 16, well->frame().origin.y + 16};
  ASSERT_TRUE(HVPerformExternalFileDrop(e->window()->windowNumber(), centre, {binary}));
  BWProject* p = e->projectEditor()->activeProject();
  // The file already lies in the project directory, so it is listed by its plain name.
  EXPECT_EQ(p->filesForKey("SUPPORTING_FILES"), std::vector<std::string>{"logo.bin"});
  EXPECT_EQ(well->image()->name(), "supportingSuitcase") << "the key is still selected";

  // A file that is not text is shown as a plain file, not opened.
  ASSERT_TRUE(click(pb, 1, "logo.bin"));
  ASSERT_EQ(well->files().size(), 1u);
  EXPECT_EQ(well->fileNames(), std::vector<std::string>{binary});
  // The well still holds an object for the file, but not a FileEditor, and the browser accordingly
  // reports no selected editor.
  EXPECT_EQ(dynamic_cast<FileEditor*>(well->files()[0].get()), nullptr);
  EXPECT_EQ(pb->selectedFileEditor(), nullptr);
}

// The add panel runs a modal loop of its own, so what happens while it is open can be seen only by
// a step scheduled beforehand.
TEST_F(ProjectTest, DoubleClicksRunTheKeysAddPanelWithItsSuitcaseOpenOrOpenTheWellsFiles) {
  Editor* e = openProject(sample("HelloC"));
  ASSERT_NE(e, nullptr);
  ProjectBrowser* pb = e->projectBrowser();
  BigFileWell* well = e->fileWell();
  ASSERT_TRUE(click(pb, 0, "Headers"));
  ASSERT_TRUE(well->files().empty());
  std::string during, title;
  auto s = HVMake<ModalStep>();
  // Notes the well's image and the panel's title while the panel is open, then cancels it. Without
  // the cancel the modal loop would not end and the test would hang.
  s->step = [&] {
    during = well->image() ? well->image()->name() : "";
    title = ProjectBrowser::addPanel()->title();
    ProjectBrowser::addPanel()->cancel(nullptr);
  };
  // Scheduled for the modal panel mode, so the step waits until the panel's loop runs. It has to
  // be queued before mouseDown, which returns only after the panel has closed.
  HVRunLoop::currentRunLoop()->performSelector(s.get(), HVSelector("act:"), HVValue(), 0, {HVModalPanelRunLoopMode});
  // The last argument is the click count; 2 makes this a double click.
  auto twice = HVEvent::mouseEvent(HVEventType::LeftMouseDown, {20, 17}, 0, 0, e->window()->windowNumber(), 2);
  well->mouseDown(twice.get());
  EXPECT_EQ(title, "Add " + ProjectEditor::printNameForKey("H_FILES"));
  EXPECT_EQ(during, "headersSuitcaseH");
  EXPECT_EQ(well->image()->name(), "headersSuitcase") << "closed again after the panel";
  // A double click on a file opens the well's file in a window of its own.
  ASSERT_TRUE(click(pb, 1, "greet.h"));
  std::size_t before = e->tornOffWindows().size();
  // With a file selected the same command opens a window instead of the panel: there must be
  // exactly one more torn-off window than before.
  pb->openSelection(nullptr);
  ASSERT_EQ(e->tornOffWindows().size(), before + 1);
  EXPECT_NE(e->tornOffWindows().back()->title().find("greet.h"), std::string::npos);
  // A double click in the key column while a file is selected: the key's panel again.
  HVBrowser* b = pb->browser();
  HVRect keys = b->frameOfColumn(0);
  // The middle of the key column, converted to window coordinates by passing no view, because
  // mouse events carry their position in the window.
  HVPoint inKeys = b->convertPointToView({keys.origin.x + keys.size.width / 2, keys.origin.y + keys.size.height / 2}, nullptr);
  // openSelection is given no event, so the double click has to be the latest one the application
  // has handled. It is put into the server's queue and fetched from there before the call.
  fixture_->server()->injectMouse(e->window()->windowNumber(), HVEventType::LeftMouseUp, inKeys, 0, 2);
  ASSERT_TRUE(HVApplication::sharedApplication()->nextEventMatchingMask(HVLeftMouseUpMask, HVDistantFuture,
                                                                        HVDefaultRunLoopMode, true));
  // Emptied so that the title left from the first panel cannot satisfy the check below.
  title.clear();
  // A scheduled step runs once, so it is queued again for the second panel.
  HVRunLoop::currentRunLoop()->performSelector(s.get(), HVSelector("act:"), HVValue(), 0, {HVModalPanelRunLoopMode});
  pb->openSelection(nullptr);
  EXPECT_EQ(title, "Add " + ProjectEditor::printNameForKey("H_FILES")) << "the column under the mouse counts";
}

// Opens files inside and outside the project through the editor and checks that the browser moves
// its selection to match.
TEST_F(ProjectTest, TheBrowserFollowsTheFileTheTextPaneShows) {
  std::string dir = sample("HelloC");
  // A sibling whose name starts with the project's: not part of it.
  std::string sibling = dir + "2";
  HVFileManager::defaultManager().createDirectoryAtPath(sibling, true);
  writeFile(sibling + "/other.c", "int other;\n");
  writeFile(dir + "/notes.txt", "not listed\n");
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  ProjectBrowser* pb = e->projectBrowser();
  e->openFileNamed(dir + "/greet.h");
  EXPECT_EQ(pb->browser()->path(), "/Headers/greet.h");
  EXPECT_EQ(e->fileNameText()->stringValue(), "greet.h");
  // Two ways of not belonging to the project: a file in a directory whose name only begins alike,
  // and a file in the project's own directory that no key lists.
  for (const std::string& outside : {sibling + "/other.c", dir + "/notes.txt"}) {
    SCOPED_TRACE(outside);
    e->openFileNamed(outside);
    EXPECT_EQ(pb->selectedKeyAtLevel(0), BWNonProjectFilesKey) << "outside the project: the non-project list";
    ASSERT_NE(pb->selectedCellInColumn(1), nullptr);
    EXPECT_EQ(pb->selectedCellInColumn(1)->fileEditor()->fileName(), outside);
  }
  // Opening a file outside the project adds it to the list, and the first one stays when the
  // second is opened, so both are there.
  EXPECT_EQ(pb->nonProjectFiles().size(), 2u);
  EXPECT_EQ(titles(pb, 1).size(), 2u);
  // Back in the project: the project file, and clicking a non-project file shows it.
  e->openFileNamed(dir + "/main.c");
  EXPECT_EQ(pb->browser()->path(), "/Other Sources/main.c");
  ASSERT_TRUE(click(pb, 0, "Non Project Files"));
  HVMatrix* m = pb->browser()->matrixInColumn(1);
  // The list keeps the order in which the files were opened, not the alphabet: other.c came before
  // notes.txt and is therefore row 0.
  m->selectCellAtRow(0, 0);
  pb->browser()->columnClicked(m);
  EXPECT_EQ(shownFile(e), "other.c");
}

// Runs the same steps with subprojects in a column of their own and with subprojects listed among
// the keys.
TEST_F(ProjectTest, SubprojectKeyColumnsSitWhereTheInlineDefaultSays) {
  struct Case {
    bool inlined;
    const char* path;
    int keyColumn;
  };
  // Nested, the keys are in column 0, MathLib in column 1 and its own keys in column 2. Inline,
  // MathLib stands in column 0 among the keys, so its keys move to column 1.
  for (const Case& c : {Case{false, "/Subprojects/MathLib", 2}, Case{true, "/MathLib", 1}}) {
    SCOPED_TRACE(c.inlined);
    // Set before the project is opened, so that the browser fills its columns with this layout
    // from the start.
    putDefaultBoolValue("showSubprojectsInline", c.inlined);
    std::string dir = sample("CalcCxx", c.inlined ? "CalcInline" : "CalcNested");
    Editor* e = openProject(dir);
    ASSERT_NE(e, nullptr);
    ProjectBrowser* pb = e->projectBrowser();
    if (c.inlined) {
      EXPECT_TRUE(has(titles(pb, 0), "MathLib")) << "listed among the keys";
    }
    // Selecting the subproject by path also opens it: the project count goes to 2 and MathLib
    // becomes the active project.
    ASSERT_TRUE(pb->browser()->setPath(c.path));
    EXPECT_EQ(e->projectEditor()->projectCount(), 2);
    EXPECT_EQ(e->projectEditor()->activeProject()->projectName(), "MathLib");
    EXPECT_EQ(pb->columnForKeysForProjectCount(), c.keyColumn);
    std::vector<std::string> subKeys = titles(pb, c.keyColumn);
    EXPECT_FALSE(subKeys.empty());
    EXPECT_FALSE(has(subKeys, "Non Project Files")) << "only column 0 has it";
    // A file of the subproject made current selects it through the subproject.
    BWProject* sub = e->projectEditor()->activeProject();
    // Looks for the first key that lists something, so the test does not depend on what MathLib
    // contains. SUBPROJECTS is passed over because its entries are directories and cannot be
    // opened as a text file.
    std::string key, name;
    for (const auto& k : BWProject::getKeysFor(sub->projectTypeName()))
      if (!sub->filesForKey(k).empty() && k != "SUBPROJECTS") {
        key = k, name = sub->filesForKey(k)[0];
        break;
      }
    ASSERT_FALSE(name.empty());
    e->openFileNamed(dir + "/MathLib/" + name);
    // The expected path continues the subproject's own path, for example "/MathLib/" followed by
    // the printed key and the file name in the inline case.
    EXPECT_EQ(pb->browser()->path(), std::string(c.path) + "/" + ProjectEditor::printNameForKey(key) + "/" + name);
    EXPECT_EQ(pb->projectForColumn(pb->browser()->lastColumn()), sub);
  }
  // The inline case ran last, so the default is put back to false for whatever runs next.
  putDefaultBoolValue("showSubprojectsInline", false);
}

// The damage is done before the project is opened: a main.cpp that is listed but gone, and a
// subproject whose project file cannot be read.
TEST_F(ProjectTest, MissingEntriesShowInvalidAndABrokenSubprojectIsReported) {
  std::string dir = sample("CalcCxx");
  // The text stops inside the FILESTABLE dictionary, with both braces still open, so it does not
  // parse although the name and type before it are complete.
  writeFile(dir + "/MathLib/BW.project", "{ PROJECTNAME = MathLib; PROJECTTYPE = Library; FILESTABLE = {");
  ::unlink((dir + "/main.cpp").c_str());
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  ProjectBrowser* pb = e->projectBrowser();
  ASSERT_TRUE(click(pb, 0, "Classes"));
  ASSERT_NE(pb->cellAt(0, 1), nullptr);
  EXPECT_EQ(pb->cellAt(0, 1)->title(), "main.cpp");
  EXPECT_FALSE(pb->cellAt(0, 1)->isValid()) << "a missing file is listed, shown invalid";
  // Cleared after opening, so the alert below must come from filling the Subprojects column.
  alerts().asked.clear();
  ASSERT_TRUE(click(pb, 0, "Subprojects"));
  // The message shortens the directory of the parent project to three dots.
  EXPECT_TRUE(alerts().saw("The project '.../MathLib' could not be opened because"));
  EXPECT_FALSE(pb->cellAt(0, 1)->isValid());
  // Opening it fails quietly: a beep, an empty column.
  ASSERT_TRUE(click(pb, 1, "MathLib"));
  // The count still covers the root project alone, so the broken subproject was not added as an
  // open one.
  EXPECT_EQ(e->projectEditor()->projectCount(), 1);
}

TEST_F(ProjectTest, RemovingFilesFollowsTheAnswerAndBWProjectOnDisk) {
  struct Case {
    int answer;
    bool listed, onDisk;
  };
  // The three answers to the question: the first leaves everything as it was, the second takes the
  // file off the list but keeps it on disk, and the third does both.
  for (const Case& c : {Case{HVAlertOtherReturn, true, true}, Case{HVAlertAlternateReturn, false, true},
                        Case{HVAlertDefaultReturn, false, false}}) {
    SCOPED_TRACE(c.answer);
    // The answer is part of the folder's name, so each case works on a fresh copy and does not see
    // what the case before has removed.
    std::string dir = sample("HelloC", "Hello" + std::to_string(c.answer + 5));
    Editor* e = openProject(dir);
    ASSERT_NE(e, nullptr);
    ProjectBrowser* pb = e->projectBrowser();
    ASSERT_TRUE(click(pb, 0, "Other Sources"));
    ASSERT_TRUE(click(pb, 1, "greet.c"));
    alerts().asked.clear();
    // The question, then the header question of the controller (keep greet.h).
    alerts().script = {c.answer, HVAlertAlternateReturn};
    pb->removeFromProject(nullptr);
    EXPECT_TRUE(alerts().saw("Remove greet.c..."));
    // The removal changes the project in memory; it must be saved before BW.project can be read
    // for the result.
    ASSERT_TRUE(e->projectEditor()->saveProjects());
    std::string saved = readFile(dir + "/BW.project");
    EXPECT_EQ(saved.find("greet.c") != std::string::npos, c.listed) << saved;
    // The header stays listed in all three cases, because its own question is answered with
    // keeping it.
    EXPECT_NE(saved.find("greet.h"), std::string::npos);
    EXPECT_EQ(HVFileManager::defaultManager().fileExistsAtPath(dir + "/greet.c"), c.onDisk);
    EXPECT_EQ(has(titles(pb, 1), "greet.c"), c.listed) << "the column is filled again";
    if (!c.listed) {
      EXPECT_NE(shownFile(e), "greet.c") << "its document closed";
    }
  }
}

// Two limits on deleting: a subproject that is really a link to a folder elsewhere, and a file
// whose edited document will not close.
TEST_F(ProjectTest, RemovingFromDiskStaysInsideTheProjectAndSparesAFileStillOpen) {
  std::string dir = sample("CalcCxx");
  // A subproject that is a link to a folder outside the project.
  std::string outside = fixture_->home() + "/Shared";
  // MathLib is copied out, removed and replaced by a symbolic link of the same name. Its path
  // still looks as if it were in the project, and only following the link shows that the folder is
  // outside.
  HVFileManager::defaultManager().copyPath(dir + "/MathLib", outside);
  HVFileManager::defaultManager().removePath(dir + "/MathLib");
  ASSERT_EQ(::symlink(outside.c_str(), (dir + "/MathLib").c_str()), 0);
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  ProjectBrowser* pb = e->projectBrowser();
  ASSERT_TRUE(click(pb, 0, "Subprojects"));
  ASSERT_TRUE(click(pb, 1, "MathLib"));
  EXPECT_EQ(pb->getSelectedSubprojects(), std::vector<std::string>{"MathLib"});
  alerts().asked.clear();
  // Both answers agree to the removal, so it is the check on the location, and not the user, that
  // keeps the folder.
  alerts().script = {HVAlertDefaultReturn, HVAlertDefaultReturn};
  pb->removeFromProject(nullptr);
  EXPECT_TRUE(alerts().saw("Remove subproject(s)..."));
  EXPECT_TRUE(alerts().saw("lies outside the project directory"));
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(outside + "/BW.project")) << "nothing outside is deleted";
  // The entry leaves the project even though its folder was not deleted, and the root is the one
  // project left open.
  EXPECT_TRUE(e->projectEditor()->rootProject()->filesForKey("SUBPROJECTS").empty());
  EXPECT_EQ(e->projectEditor()->projectCount(), 1);

  // A file whose document refuses to close stays on disk.
  std::string hello = sample("HelloC");
  Editor* h = openProject(hello);
  ASSERT_NE(h, nullptr);
  ProjectBrowser* hb = h->projectBrowser();
  ASSERT_TRUE(click(hb, 0, "Other Sources"));
  ASSERT_TRUE(click(hb, 1, "main.c"));
  // The insertion makes the document differ from its file, so closing it has to ask first.
  h->textViewAt(0)->insertText("/* edited */");
  ASSERT_TRUE(hb->selectedFileEditor()->docEdited());
  alerts().asked.clear();
  // The first answer agrees to removing the file from disk, and the later ones refuse. A refused
  // close must stop the deletion, or the edits would lose their file.
  alerts().script = {HVAlertDefaultReturn, HVAlertOtherReturn, HVAlertOtherReturn};
  hb->removeFromProject(nullptr);
  // The lambda joins the alerts that were shown into the failure message. It runs only when the
  // expectation fails.
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(hello + "/main.c")) << [&] {
    std::string all;
    for (const auto& a : alerts().asked) all += a + " | ";
    return all;
  }();
}

// The order of a key's files is changed twice, by the sort command and by a drag, and is checked
// in memory, in the column and finally on disk.
TEST_F(ProjectTest, SortingAndDraggingReorderTheKeyInBWProject) {
  std::string dir = sample("HelloC");
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  ProjectBrowser* pb = e->projectBrowser();
  BWProject* p = e->projectEditor()->rootProject();
  ASSERT_TRUE(click(pb, 0, "Other Sources"));
  ASSERT_TRUE(click(pb, 1, "main.c"));
  EXPECT_TRUE(pb->validateAction("sortFilesInProject:"));
  pb->sortFilesInProject(nullptr);
  EXPECT_EQ(p->filesForKey("OTHER_SOURCES"), (std::vector<std::string>{"greet.c", "main.c"}));
  EXPECT_EQ(titles(pb, 1), (std::vector<std::string>{"greet.c", "main.c"}));
  // main.c moved from row 0 to row 1, so the selection must follow the name and not the row
  // number.
  EXPECT_EQ(pb->getSelectedFiles(), std::vector<std::string>{"main.c"}) << "the selection is kept";
  EXPECT_FALSE(pb->validateAction("sortFilesInProject:")) << "already sorted";
  // Dragging main.c back to the top: the matrix has moved the rows already.
  HVMatrix* m = pb->browser()->matrixInColumn(1);
  // The range of rows the drag may cover goes in by pointer, here the whole column, 0 to 1, and
  // the delegate may narrow it.
  int lo = 0, hi = m->numberOfRows() - 1;
  ASSERT_TRUE(pb->matrixShouldDragCell(m, m->cellAtRow(1, 0), 1, &lo, &hi));
  // The references keep both cells alive during the exchange. The first putCell takes the old row
  // 0 out of the matrix, and without a reference of its own that cell could be freed before it is
  // put back in row 1.
  HVRef<HVCell> a(m->cellAtRow(0, 0)), b(m->cellAtRow(1, 0));
  m->putCell(b, 0, 0);
  m->putCell(a, 1, 0);
  // Reports the move from row 1 to row 0. Exchanging the cells only changes what is shown; this
  // call is what carries the new order into the project.
  pb->matrixDidDragCell(m, b.get(), 1, 0);
  EXPECT_EQ(p->filesForKey("OTHER_SOURCES"), (std::vector<std::string>{"main.c", "greet.c"}));
  // Keys cannot be dragged.
  EXPECT_FALSE(pb->matrixShouldDragCell(pb->browser()->matrixInColumn(0), pb->cellAt(0, 0), 0, &lo, &hi));
  ASSERT_TRUE(e->projectEditor()->saveProjects());
  std::string saved = readFile(dir + "/BW.project");
  // Compares where the two names first appear in the saved text, which shows their order in the
  // list.
  EXPECT_LT(saved.find("main.c"), saved.find("greet.c")) << saved;
}

// Adds a file from outside the project directory and looks for it in the directory, in the column
// and in the saved project.
TEST_F(ProjectTest, AddedFilesAreCopiedListedAndShown) {
  std::string dir = sample("HelloC");
  std::string elsewhere = fixture_->home() + "/elsewhere";
  HVFileManager::defaultManager().createDirectoryAtPath(elsewhere, true);
  writeFile(elsewhere + "/extra.c", "int extra;\n");
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  ProjectBrowser* pb = e->projectBrowser();
  ASSERT_TRUE(click(pb, 0, "Other Sources"));
  EXPECT_TRUE(pb->validateAction("addToProject:"));
  // The full path of the source is passed with the key that is selected, and the file is
  // afterwards found under its plain name in the project directory.
  EXPECT_TRUE(pb->addPathsToKey({elsewhere + "/extra.c"}, pb->selectedKeyInActiveProject()));
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(dir + "/extra.c"));
  EXPECT_TRUE(has(titles(pb, 1), "extra.c"));
  ASSERT_TRUE(e->projectEditor()->saveProjects());
  EXPECT_NE(readFile(dir + "/BW.project").find("extra.c"), std::string::npos);
}

TEST_F(ProjectTest, TheAddPanelFollowsItsKey) {
  std::string dir = sample("HelloC");
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  ProjectBrowser* pb = e->projectBrowser();
  BWProject* p = e->projectEditor()->rootProject();
  // The panel and its controls are reached through the class and not through this browser, so
  // settings left by one key stay until prepareAddPanel sets them for the next.
  HVOpenPanel* panel = ProjectBrowser::addPanel();
  HVButton* dirs = ProjectBrowser::addPanelDirectorySwitch();
  struct Case {
    const char* key;
    bool directories, switchOn, switchEnabled, filtered;
    std::string startsIn;
  };
  std::string frameworks = "/ZarvoLibrary/Frameworks";
  // For subprojects directories are chosen and the switch is on but locked. Other sources alone
  // leave the switch to the user and set no filter on file types. The remaining keys take filtered
  // files, and the libraries start in the system's directory instead of the project's.
  for (const Case& c : {Case{"SUBPROJECTS", true, true, false, false, dir}, Case{"OTHER_SOURCES", false, false, true, false, dir},
                        Case{"H_FILES", false, false, false, true, dir},
                        Case{"OTHER_LIBS", false, false, false, true, "/usr/lib"},
                        Case{"NON_PROJECT_FILES", false, false, false, true, dir}}) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(pb->prepareAddPanel(c.key, p), c.startsIn);
    EXPECT_EQ(panel->canChooseDirectories(), c.directories);
    EXPECT_EQ(dirs->state() == HVOnState, c.switchOn);
    EXPECT_EQ(dirs->isEnabled(), c.switchEnabled);
    EXPECT_EQ(!panel->filterTypes().empty(), c.filtered);
  }
  // Refers to the last case of the loop, NON_PROJECT_FILES, whose panel carries the title of the
  // classes.
  EXPECT_EQ(panel->title(), "Add " + ProjectEditor::printNameForKey("CLASSES")) << "files of no project go to the classes";
  EXPECT_EQ(HVLastPathComponent(pb->prepareAddPanel("FRAMEWORKS", p)), "Frameworks");
  // For other sources the switch lets directories be chosen and is kept for the next run.
  pb->prepareAddPanel("OTHER_SOURCES", p);
  dirs->setState(HVOnState);
  // Setting the state does not send the switch's action, so the action is called by hand as a
  // click would do it.
  pb->chooseDirs(dirs);
  EXPECT_TRUE(panel->canChooseDirectories());
  pb->prepareAddPanel("OTHER_SOURCES", p);
  EXPECT_TRUE(panel->canChooseDirectories()) << "the switch was kept";
  // Choosing another key in the pop-up sets the panel up for it.
  HVPopUpButton* keys = ProjectBrowser::addPanelKeyPopUp();
  std::vector<std::string> all = pb->getKeysForProject(p);
  // The index is looked up in the browser's list of keys, so this relies on the pop-up showing the
  // keys in that same order.
  keys->selectItemAtIndex(static_cast<int>(std::find(all.begin(), all.end(), "SUBPROJECTS") - all.begin()));
  pb->changeKey(keys);
  EXPECT_TRUE(panel->canChooseDirectories());
  EXPECT_FALSE(dirs->isEnabled());
}

// Covers the two questions the panel asks about a name: whether to show it at all, and whether to
// accept it once it is chosen.
TEST_F(ProjectTest, TheAddPanelHidesListedNamesAndRefusesWrongSubprojects) {
  std::string dir = sample("CalcCxx");
  std::string other = sample("HelloC");
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  ProjectBrowser* pb = e->projectBrowser();
  BWProject* p = e->projectEditor()->rootProject();
  HVOpenPanel* panel = ProjectBrowser::addPanel();
  pb->prepareAddPanel("CLASSES", p);
  // The path is not that of the project's main.cpp; the last component is enough to hide it, since
  // two files of that name could not both lie in the project directory.
  EXPECT_FALSE(pb->panelShouldShowFilename(panel, "/anywhere/main.cpp")) << "listed already";
  EXPECT_TRUE(pb->panelShouldShowFilename(panel, "/anywhere/other.cpp"));
  alerts().asked.clear();
  // A name with a space is refused, and the user is told why by an alert.
  EXPECT_FALSE(pb->panelIsValidFilename(panel, "/anywhere/bad name.cpp"));
  EXPECT_FALSE(alerts().asked.empty()) << "a bad name is told";
  EXPECT_TRUE(pb->panelIsValidFilename(panel, "/anywhere/good.cpp"));
  // Subprojects: only types the project allows.
  pb->prepareAddPanel("SUBPROJECTS", p);
  std::vector<std::string> allowed = BWProject::subProjectTypesForProjectType(p->projectTypeName());
  // Makes sure the sample is fit for this test: if its type allowed tools inside it, the refusal
  // below would prove nothing.
  ASSERT_EQ(std::find(allowed.begin(), allowed.end(), "Tool"), allowed.end());
  alerts().asked.clear();
  EXPECT_FALSE(pb->panelIsValidFilename(panel, other)) << "a tool inside a tool";
  EXPECT_TRUE(alerts().saw("It is not possible to add this type of subproject."));
  // A path with no project behind it is refused too, before there is a type to compare.
  EXPECT_FALSE(pb->panelIsValidFilename(panel, fixture_->home() + "/no-project-here"));
  // MathLib is accepted although the project lists it already, because this check is about the
  // type; listed names are dealt with when the panel decides what to show.
  EXPECT_TRUE(pb->panelIsValidFilename(panel, dir + "/MathLib"));
}

// Makes one subproject under a new name, then tries the name of one that exists and cancels.
TEST_F(ProjectTest, ANewSubprojectIsMadeListedAndNeverOverwrittenUnasked) {
  std::string dir = sample("CalcCxx");
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  ProjectBrowser* pb = e->projectBrowser();
  BWProject* p = e->projectEditor()->rootProject();
  EXPECT_TRUE(pb->validateAction("newSubproject:"));
  // The user types the name into the panel and confirms.
  auto answer = [](const std::string& name) {
    // newSubproject does not return while its panel is open, so the answer is queued on the run
    // loop first and carried out by the panel's loop. The name is captured by value, because the
    // block runs after answer has returned.
    HVRunLoop::currentRunLoop()->perform([name] {
      SubprojectAsk* ask = ProjectBrowser::subprojectAsk();
      ask->nameField()->setStringValue(name);
      ask->ok(nullptr);
    });
  };
  answer("Parser");
  pb->newSubproject(nullptr);
  // Its folder takes the subproject extension unless the default says not to.
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(dir + "/Parser.subproj/BW.project"));
  std::vector<std::string> subs = p->filesForKey("SUBPROJECTS");
  EXPECT_NE(std::find(subs.begin(), subs.end(), "Parser.subproj"), subs.end());
  ASSERT_TRUE(e->projectEditor()->saveProjects());
  EXPECT_NE(readFile(dir + "/BW.project").find("Parser.subproj"), std::string::npos);
  // Read again from disk, so the file that was written must itself parse. The new project has the
  // language of its parent.
  HVRef<BWProject> made = BWProject::parse(dir + "/Parser.subproj");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->languageName(), p->languageName());
  // MathLib exists: "Cancel" leaves it and the project as they were.
  std::string before = readFile(dir + "/MathLib/BW.project");
  alerts().asked.clear();
  // This answer stands for Cancel in the question about overwriting.
  alerts().script = {HVAlertOtherReturn};
  answer("MathLib");
  pb->newSubproject(nullptr);
  EXPECT_TRUE(alerts().saw("A project already exists in " + dir + "/MathLib."));
  EXPECT_EQ(readFile(dir + "/MathLib/BW.project"), before);
  subs = p->filesForKey("SUBPROJECTS");
  // Exactly one entry: the cancelled command has neither removed MathLib nor listed it a second
  // time.
  EXPECT_EQ(std::count(subs.begin(), subs.end(), "MathLib"), 1);
}

// Checks what the browser offers to services: the type it can send, who answers for it, and what
// is written to the pasteboard.
TEST_F(ProjectTest, TheSelectedFileIsOfferedByItsFullPath) {
  std::string dir = sample("HelloC");
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  ProjectBrowser* pb = e->projectBrowser();
  ASSERT_TRUE(click(pb, 0, "Other Sources"));
  ASSERT_TRUE(click(pb, 1, "greet.c"));
  // The editor is named as the requestor, not the browser, and for the string type there is none.
  EXPECT_EQ(pb->validRequestorForSendType(HVFilenamesPboardType, ""), e);
  EXPECT_EQ(pb->validRequestorForSendType(HVStringPboardType, ""), nullptr);
  HVRef<HVPasteboard> board = HVPasteboard::pasteboardWithUniqueName();
  // A request without the filenames type writes nothing and returns false. When it is one of
  // several types the write succeeds, so its place in the list does not matter.
  EXPECT_FALSE(pb->writeSelectionToPasteboard(board.get(), {HVStringPboardType}));
  ASSERT_TRUE(pb->writeSelectionToPasteboard(board.get(), {HVStringPboardType, HVFilenamesPboardType}));
  std::optional<HVValue> written = board->propertyListForType(HVFilenamesPboardType);
  // The optional is tested before the array, since reading a missing property list would be
  // undefined.
  ASSERT_TRUE(written && written->isArray());
  const HVValue& list = *written;
  ASSERT_EQ(list.array().size(), 1u);
  EXPECT_EQ(list.array()[0].string(), dir + "/greet.c");
}

// Checks that these commands are enabled according to the key and the present state of the
// selected file.
TEST_F(ProjectTest, PublicAndLocalizableCommandsAnswerForTheSelectedHeader) {
  std::string dir = sample("HelloC");
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  ProjectBrowser* pb = e->projectBrowser();
  BWProject* p = e->projectEditor()->rootProject();
  ASSERT_TRUE(click(pb, 0, "Headers"));
  ASSERT_TRUE(click(pb, 1, "greet.h"));
  std::vector<std::string> publicKeys = BWProject::getPublicKeysFor(p->projectTypeName());
  // Whether headers can be public depends on the project's type, so the expected answer is taken
  // from the type's table and not fixed here.
  bool headersPublic = std::find(publicKeys.begin(), publicKeys.end(), "H_FILES") != publicKeys.end();
  EXPECT_EQ(pb->validateAction("makeFilesPublic:"), headersPublic);
  EXPECT_FALSE(pb->validateAction("makeFilesPrivate:")) << "nothing is public yet";
  if (headersPublic) {
    // Marking the file turns both checks round: what is public already can only be made private.
    p->makeFilePublic("greet.h", true);
    EXPECT_FALSE(pb->validateAction("makeFilesPublic:"));
    EXPECT_TRUE(pb->validateAction("makeFilesPrivate:"));
  }
  EXPECT_FALSE(pb->validateAction("makeFilesLocalizable:")) << "headers are no resources";
}

// Files of a framework lie outside the project directory, but they belong under the Frameworks key
// when the project lists that framework.
TEST_F(ProjectTest, AFrameworkHeaderOutsideTheProjectIsShownInItsFramework) {
  std::string dir = sample("HelloC");
  std::string fw = fixture_->home() + "/Kit.framework";
  HVFileManager::defaultManager().createDirectoryAtPath(fw + "/Headers", true);
  writeFile(fw + "/Headers/kit.h", "int kit(void);\n");
  std::string loose = fixture_->home() + "/loose.h";
  writeFile(loose, "int loose;\n");
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  ProjectBrowser* pb = e->projectBrowser();
  // The framework by name, found in the project's framework search order.
  BWProject* root = e->projectEditor()->rootProject();
  // The home directory becomes the search order, so the bare name Kit.framework leads to the
  // folder made above.
  root->setObject(HVValue::makeArray({HVValue(fixture_->home())}), "FRAMEWORKSEARCH");
  root->addFile("Kit.framework", "FRAMEWORKS");
  // The path starts with the printed key and the framework's listed name and goes on with the part
  // inside the framework, Headers/kit.h. An empty string means the file is in none of the listed
  // frameworks.
  EXPECT_EQ(pb->browserPathForFrameworkFile(fw + "/Headers/kit.h"), "/Frameworks/Kit.framework/Headers/kit.h");
  EXPECT_EQ(pb->browserPathForFrameworkFile(fw + "/Headersx/kit.h"), "") << "a folder that only starts alike";
  EXPECT_EQ(pb->browserPathForFrameworkFile(loose), "");
  // The editor is taken from the controller without showing it in the window, so the selection
  // changes below come from selectNonProjectFile alone.
  auto* kit = dynamic_cast<FileEditor*>(controller_->findOrCreateEditorForFile(fw + "/Headers/kit.h"));
  ASSERT_NE(kit, nullptr);
  pb->selectNonProjectFile(kit);
  EXPECT_EQ(pb->selectedKeyAtLevel(0), "FRAMEWORKS");
  EXPECT_EQ(pb->wellFiles(), std::vector<std::string>{fw + "/Headers/kit.h"});
  EXPECT_TRUE(pb->nonProjectFiles().empty()) << "not listed with the files of no project";
  auto* other = dynamic_cast<FileEditor*>(controller_->findOrCreateEditorForFile(loose));
  ASSERT_NE(other, nullptr);
  pb->selectNonProjectFile(other);
  // loose.h is in no framework, so the same call falls back to the files of no project.
  EXPECT_EQ(pb->selectedKeyAtLevel(0), BWNonProjectFilesKey);
}

// Three resources tell the rule apart: one present in the language folder, one present only
// outside it, and one that is not localized.
TEST_F(ProjectTest, LocalizedFilesAreFoundInTheLanguageFolder) {
  std::string dir = fixture_->home() + "/Talk";
  HVFileManager::defaultManager().createDirectoryAtPath(dir + "/English.lproj", true);
  // Words.strings and Gone.strings are named as localizable and Plain.txt is not. The language,
  // English, gives the folder its name, English.lproj.
  writeFile(dir + "/BW.project",
            "{ PROJECTNAME = Talk; PROJECTTYPE = Application; LANGUAGE = English;"
            " LOCALIZABLE_FILES = (Words.strings, Gone.strings);"
            " FILESTABLE = { OTHER_RESOURCES = (Words.strings, Gone.strings, Plain.txt); }; }");
  writeFile(dir + "/English.lproj/Words.strings", "\"hello\" = \"hello\";\n");
  // A file of the same name in the project directory, so that looking in the wrong place would
  // find something and show up in the path checked at the end.
  writeFile(dir + "/Words.strings", "not this one\n");
  writeFile(dir + "/Gone.strings", "only outside the language folder\n");
  writeFile(dir + "/Plain.txt", "plain\n");
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  ProjectBrowser* pb = e->projectBrowser();
  ASSERT_TRUE(click(pb, 0, ProjectEditor::printNameForKey("OTHER_RESOURCES")));
  EXPECT_EQ(titles(pb, 1), (std::vector<std::string>{"Words.strings", "Gone.strings", "Plain.txt"}));
  EXPECT_TRUE(pb->cellAt(0, 1)->isValid());
  EXPECT_FALSE(pb->cellAt(1, 1)->isValid()) << "a localized file is looked for in the language folder only";
  EXPECT_TRUE(pb->cellAt(2, 1)->isValid());
  ASSERT_TRUE(click(pb, 1, "Words.strings"));
  FileEditor* shown = pb->selectedFileEditor();
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->fileName(), dir + "/English.lproj/Words.strings");
}

namespace {
// A panel that enables only the commands it is told to.
class ValidatingPanel : public ProjectTool {
  // Stands in for a real panel and answers from a set of action names, so a test decides the
  // outcome and can see that the browser passes it on.
  HV_CLASS(ValidatingPanel, ProjectTool)
 public:
  // Without an item the answer is no, and the test on the pointer must come first because the
  // action is read from it.
  bool validateMenuItem(HVMenuItem* item) { return item && enabled.count(item->action().name()) > 0; }
  std::set<std::string> enabled;
};
HV_CLASS_DEFINE(ValidatingPanel, {"validateMenuItem:", HVMethodOf(&ValidatingPanel::validateMenuItem)})
}  // namespace

// First asks without panels, then installs one for each group of commands and checks that the
// browser hands the question on.
TEST_F(ProjectTest, RunBuildAndIndexMenuChecksAreAnsweredByTheirPanels) {
  Editor* e = openProject(sample("HelloC"));
  ASSERT_NE(e, nullptr);
  ProjectBrowser* pb = e->projectBrowser();
  auto item = [](const char* action) { return HVMake<HVMenuItem>("", HVSelector(action), ""); };
  for (const char* action : {"run:", "debug:"})
    EXPECT_FALSE(pb->validateMenuItem(item(action).get())) << action << " without a launch panel";
  // Passing false asks for the panel without making one; otherwise this check would itself create
  // what it looks for. The number 4 is the slot the launch panel is installed in below.
  EXPECT_FALSE(e->projectEditor()->driverForTool(4, false)) << "a menu check makes no launch panel";
  auto launcher = HVMake<ValidatingPanel>(), maker = HVMake<ValidatingPanel>(), indexer = HVMake<ValidatingPanel>();
  // Each panel enables some of its commands and not others, so an answer that ignored the panel
  // would be wrong for at least one of them.
  launcher->enabled = {"run:"};
  maker->enabled = {"build:", "nextItemCommand:"};
  indexer->enabled = {"purgeIndices:"};
  // The slots matter: run: and debug: are answered by the panel in slot 4, the build commands and
  // the stepping through items by slot 0, and the index commands by slot 5.
  e->projectEditor()->adoptTool(4, launcher);
  e->projectEditor()->adoptTool(0, maker);
  e->projectEditor()->adoptTool(5, indexer);
  struct Case {
    const char* action;
    bool enabled;
  } cases[] = {
      {"run:", true},          {"debug:", false},           {"build:", true},        {"interrupt:", false},
      {"buildClean:", false},  {"nextItemCommand:", true},  {"prevItemCommand:", false},
      {"indexFile:", false},   {"indexSubproject:", false}, {"purgeIndices:", true},
      {"removeFromProject:", true},  // not a panel's: the browser's own check
  };
  // For example, debug: goes to the launch panel, whose set holds run: alone, so the result is
  // false.
  for (const Case& c : cases) EXPECT_EQ(pb->validateMenuItem(item(c.action).get()), c.enabled) << c.action;
  EXPECT_FALSE(pb->validateMenuItem(nullptr));
}
