// The project inspector's panes over copies of the sample projects: what
// they show for the browser's selection and the active project, and what
// they change, read back from BW.project after a save.
#include "projects/tests/ProjectTestSupport.h"

#include "projects/ApplicationInspector.h"
#include "projects/BWFileCell.h"
#include "projects/FileInspector.h"
#include "projects/PathsInspector.h"
#include "projects/ProjectBrowser.h"
#include "projects/ProjectInspector.h"
#include "projects/SubprojectInspector.h"

namespace {

// Shows the tool named "inspector" and puts it in the given mode. In these tests mode 0 gives the
// paths pane, 1 the pane for the project's type and 2 the file pane. The result is null when the
// tool is not a ProjectInspector, and then no mode is set.
ProjectInspector* inspectorOf(Editor* e, int mode) {
  auto* pi = dynamic_cast<ProjectInspector*>(e->projectEditor()->showToolByName("inspector"));
  if (pi) pi->setSelectedMode(mode);
  return pi;
}

// The project as saved, read again from disk.
HVRef<BWProject> saved(Editor* e, const std::string& dir) {
  // A failed save is recorded without stopping the helper, so the parse below still reads whatever
  // the disk holds. The parsed project is a separate object, which lets a test compare the file
  // rather than the editor's memory.
  EXPECT_TRUE(e->projectEditor()->saveProjects());
  return BWProject::parse(dir + "/BW.project");
}

// The browser's selection as a click on its last row makes it.
void select(Editor* e, const std::string& path) {
  // An ASSERT here returns from this helper, not from the test that called it. A wrong path is
  // reported and the click is skipped, so the caller goes on with the old selection.
  ASSERT_TRUE(e->projectBrowser()->browser()->setPath(path));
  e->projectBrowser()->browserClicked(nullptr);
}

// The state flips before the action is sent, so a handler that reads the button sees the new
// value. Anything other than on becomes on.
void click(HVButton* b) {
  b->setState(b->state() == HVOnState ? HVOffState : HVOnState);
  b->sendAction(b->action(), b->target());
}

// Types text into a field and ends the editing, as the user's Return does.
void enter(HVTextField* f, const std::string& text, HVControlTextDelegate* d) {
  // The text has to be in the field before the delegate hears that editing ended, since the
  // delegate reads it from there. Null stands in for the second argument.
  f->setStringValue(text);
  d->controlTextDidEndEditing(f, nullptr);
}

}  // namespace

// Takes one file pane through a header, a source file, two files, a group and a rename. Here
// revertPanel follows each selection, so the pane is loaded from the browser before its controls
// are read.
TEST_F(ProjectTest, TheFileInspectorShowsAndChangesTheSelectedFile) {
  std::string dir = sample("HelloC");
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  ProjectBrowser* pb = e->projectBrowser();
  ProjectInspector* pi = inspectorOf(e, 2);
  ASSERT_NE(pi, nullptr);
  auto* fi = dynamic_cast<FileInspector*>(pi->currentInspector());
  ASSERT_NE(fi, nullptr);
  select(e, "/Headers/greet.h");
  pi->revertPanel();
  EXPECT_EQ(fi->fileNameText()->stringValue(), "greet.h");
  for (HVButton* b : {fi->publicHeader(), fi->projectHeader(), fi->precompiledHeader()}) {
    EXPECT_TRUE(b->isEnabled()) << "a header in none of the lists: enabled, off";
    EXPECT_EQ(b->state(), HVOffState);
  }
  EXPECT_FALSE(fi->localizableResource()->isEnabled());
  // Three clicks run off, on, off, on: greet.h is listed, taken out and listed again. A removal
  // that did nothing, or an addition that did not look for the name first, would leave it in the
  // saved list twice.
  click(fi->publicHeader());
  click(fi->publicHeader());
  click(fi->publicHeader());
  EXPECT_EQ(saved(e, dir)->filesForKey(BW_PublicHeadersKey), std::vector<std::string>{"greet.h"}) << "listed once";
  // A source file has no header switches; no selection and two files say so.
  select(e, "/Other Sources/main.c");
  pi->revertPanel();
  EXPECT_FALSE(fi->publicHeader()->isEnabled());
  // Selects rows 0 to 1 of the group's column directly in the matrix, because setPath can name
  // only one row. The two files selected have no single name to show.
  pb->browser()->matrixInColumn(1)->setSelectionFrom(0, 1, 0, true);
  pi->revertPanel();
  EXPECT_EQ(fi->fileNameText()->stringValue(), "Multiple selection");
  select(e, "/Other Sources");
  pi->revertPanel();
  EXPECT_EQ(fi->fileNameText()->stringValue(), "No file selected");
  // Renaming through the name field: disk, project and browser.
  select(e, "/Other Sources/greet.c");
  pi->revertPanel();
  // renameFile takes the new name from this field, so the field is filled first. Both paths are
  // checked afterwards because a copy would also produce hello.c but leave greet.c behind.
  fi->fileNameText()->setStringValue("hello.c");
  fi->renameFile(nullptr);
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(dir + "/hello.c"));
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(dir + "/greet.c"));
  EXPECT_EQ(pb->getSelectedFiles(), std::vector<std::string>{"hello.c"});
  auto files = saved(e, dir)->filesForKey("OTHER_SOURCES");
  EXPECT_NE(std::find(files.begin(), files.end(), "hello.c"), files.end());
  // A name the project refuses leaves the file as it was.
  fi->fileNameText()->setStringValue("main.c");
  // main.c is already one of the project's sources, so hello.c cannot take its name. The field
  // goes back to the name the file still has.
  fi->renameFile(nullptr);
  EXPECT_EQ(fi->fileNameText()->stringValue(), "hello.c");
}

// One pane serves two projects in turn: first the root, which gets two header paths and a compiler
// option, then MathLib, where those two paths show up as inherited. The second half depends on
// what the first half added.
TEST_F(ProjectTest, ThePathsInspectorEditsSearchOrdersAndOptions) {
  std::string dir = sample("CalcCxx");
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  ProjectInspector* pi = inspectorOf(e, 0);
  auto* paths = dynamic_cast<PathsInspector*>(pi->currentInspector());
  ASSERT_NE(paths, nullptr);
  paths->searchType()->selectItemAtIndex(1);  // header search order
  // switchPaths is called by hand after the index is set. It moves the pane to the chosen list, so
  // that addSearch writes to HEADERSEARCH.
  paths->switchPaths(nullptr);
  paths->searchText()->setStringValue("/opt/include");
  paths->addSearch(nullptr);
  // A path from the platform's own folders is offered its prefix.
  paths->searchText()->setStringValue("/ZarvoLibrary/Headers");
  // The answer has to be waiting before addSearch asks. Accepting turns "/ZarvoLibrary/Headers"
  // into "$(ZARVO_ROOT)/ZarvoLibrary/Headers", the second entry expected below.
  alerts().script = {HVAlertDefaultReturn};
  paths->addSearch(nullptr);
  // A blank is refused by name.
  alerts().asked.clear();
  paths->searchText()->setStringValue("/my dir");
  paths->addSearch(nullptr);
  EXPECT_TRUE(alerts().saw("It contains the invalid character"));
  EXPECT_EQ(e->projectEditor()->rootProject()->filesForKey("HEADERSEARCH"),
            (std::vector<std::string>{"/opt/include", "$(ZARVO_ROOT)/ZarvoLibrary/Headers"}));
  // Options of the chosen system; an emptied field takes the key away.
  EXPECT_EQ(paths->makeField()->stringValue(), "make") << "the project's own build tool";
  paths->compilerOptions()->setStringValue("-O2 -Wall");
  paths->storeOptions();
  // The key is built from the option's name and the system type, so the option is stored for that
  // system rather than under the plain COMPILEROPTIONS.
  std::string key = BWProject::prefixString("COMPILEROPTIONS", BWProject::halvaneOSType());
  EXPECT_EQ(saved(e, dir)->objectForKey(key).stringValue(), "-O2 -Wall");
  paths->compilerOptions()->setStringValue("");
  paths->storeOptions();
  // isNone tells a missing key from one that holds an empty string, so this checks that the key
  // itself is gone from the file.
  EXPECT_TRUE(saved(e, dir)->objectForKey(key).isNone());

  // In the subproject the root's paths come first, grey, and cannot be removed.
  select(e, "/Subprojects/MathLib");
  pi->revertPanel();
  // The two are the paths added to the root above: /opt/include and the one with the prefix.
  // MathLib has none of its own yet, so the list below also has 2 rows.
  EXPECT_EQ(paths->inheritedPathsCount(), 2);
  EXPECT_EQ(paths->info()->stringValue(), "MathLib");
  HVBrowser* list = paths->searchBrowser();
  ASSERT_EQ(list->matrixInColumn(0)->numberOfRows(), 2);
  EXPECT_FALSE(list->matrixInColumn(0)->cellAtRow(0, 0)->isEnabled());
  // Selecting a row in code is followed by the click handler, which is where the pane brings its
  // remove button in line with the row.
  list->selectRowInColumn(0, 0);
  paths->browserClicked(nullptr);
  EXPECT_FALSE(paths->removeButton()->isEnabled());
  EXPECT_FALSE(paths->buildField()->isEditable()) << "the root's build directory";
  paths->searchText()->setStringValue("inc");
  paths->addSearch(nullptr);
  // The new path goes to the active project alone. Had the inherited paths been copied along, this
  // list would hold three entries instead of one.
  EXPECT_EQ(e->projectEditor()->activeProject()->filesForKey("HEADERSEARCH"), std::vector<std::string>{"inc"});
  // Inherited rows come first, so a project's own path number n sits at row inheritedPathsCount +
  // n. With 2 inherited paths, "inc" is at 2 + 0 = 2.
  list->selectRowInColumn(2, 0);
  paths->browserClicked(nullptr);
  EXPECT_EQ(paths->removeButton()->title(), "Remove");
  paths->removeOrRename(nullptr);
  EXPECT_TRUE(e->projectEditor()->activeProject()->filesForKey("HEADERSEARCH").empty());
  paths->searchType()->selectItemAtIndex(0);
  paths->switchPaths(nullptr);
}

// Adds a second subproject, Part, to a sample, then renames it twice: to a free name, where
// folder, root project and subproject must all follow, and to a name whose folder exists, where
// nothing may change.
TEST_F(ProjectTest, TheSubprojectInspectorRenamesTheSubprojectAndItsFolder) {
  std::string dir = sample("CalcCxx");
  HVFileManager::defaultManager().createDirectoryAtPath(dir + "/Part", true);
  writeFile(dir + "/Part/BW.project", "{ PROJECTNAME = Part; PROJECTTYPE = Subproject; FILESTABLE = { CLASSES = (); }; }");
  // The lambda reads the old text before writeFile replaces the file. It swaps the 7 letters of
  // the first "MathLib" for "MathLib" and "Part", giving the list a second entry. If the name were
  // not found, replace would throw.
  writeFile(dir + "/BW.project", [&] {
    std::string s = readFile(dir + "/BW.project");
    return s.replace(s.find("MathLib"), 7, "MathLib,\n            Part");
  }());
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  // The subproject is selected before the inspector is shown, so that mode 1 picks the pane for a
  // subproject and not the one for the root's type.
  select(e, "/Subprojects/Part");
  ProjectInspector* pi = inspectorOf(e, 1);
  auto* si = dynamic_cast<SubprojectInspector*>(pi->currentInspector());
  ASSERT_NE(si, nullptr);
  EXPECT_EQ(si->nameField()->stringValue(), "Part");
  EXPECT_EQ(si->languageField(), nullptr) << "a type without resource keys has no language row";
  // An invalid name is put back with a beep and refused.
  HVTextView editor(HVRect{{0, 0}, {100, 20}});
  editor.setString(u"a b");
  EXPECT_FALSE(si->controlTextShouldEndEditing(si->nameField(), &editor));
  EXPECT_EQ(si->nameField()->stringValue(), "Part");
  alerts().script = {HVAlertDefaultReturn};  // "Rename project folder too ?": Yes
  enter(si->nameField(), "Piece", si);
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(dir + "/Piece/BW.project"));
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(dir + "/Part"));
  // No save comes before this parse: the rename itself must already have written the root's file,
  // or it would still name a folder that is gone. Part's own file is checked only after the save
  // below.
  HVRef<BWProject> root = BWProject::parse(dir + "/BW.project");
  ASSERT_NE(root, nullptr);
  // The new name takes the old one's place in the list, so the order of the subprojects stays as
  // it was.
  EXPECT_EQ(root->filesForKey("SUBPROJECTS"), (std::vector<std::string>{"MathLib", "Piece"}));
  ASSERT_TRUE(e->projectEditor()->saveProjects());
  EXPECT_NE(readFile(dir + "/Piece/BW.project").find("PROJECTNAME = Piece"), std::string::npos);
  // A folder name already taken stops the rename.
  HVFileManager::defaultManager().createDirectoryAtPath(dir + "/Taken", true);
  select(e, "/Subprojects/Piece");
  ASSERT_EQ(pi->currentInspector(), si);
  EXPECT_EQ(si->nameField()->stringValue(), "Piece");
  alerts().asked.clear();
  alerts().script = {HVAlertDefaultReturn};
  enter(si->nameField(), "Taken", si);
  EXPECT_TRUE(alerts().saw("already exists"));
  EXPECT_EQ(si->nameField()->stringValue(), "Piece");
}

// Renames an application, edits its document types and reads both back from disk. The project is
// written by hand so that its main file, Old_main.m, carries the project's name.
TEST_F(ProjectTest, TheApplicationInspectorKeepsItsAttributesAndDocumentTypes) {
  std::string dir = fixture_->home() + "/App";
  HVFileManager::defaultManager().createDirectoryAtPath(dir, true);
  writeFile(dir + "/BW.project",
            "{ PROJECTNAME = Old; PROJECTTYPE = Application; LANGUAGE = English;"
            " FILESTABLE = { OTHER_LINKED = (Old_main.m); }; }");
  writeFile(dir + "/Old_main.m", "int main(void) { return 0; }\n");
  writeFile(dir + "/New_main.m.keep", "");
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  ProjectInspector* pi = inspectorOf(e, 1);
  auto* ai = dynamic_cast<ApplicationInspector*>(pi->currentInspector());
  ASSERT_NE(ai, nullptr);
  EXPECT_EQ(ai->nameField()->stringValue(), "Old");
  std::vector<std::string> systems = ai->osTypePopup()->itemTitles();
  EXPECT_EQ(systems.size(), 3u) << "only systems with icon types";
  // Renaming the application carries its main file along: Old_main.m becomes New_main.m on disk,
  // and the saved OTHER_LINKED list must name the new file as well.
  enter(ai->nameField(), "New", ai);
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(dir + "/New_main.m"));
  // Document types: two rows never share an extension; a wrong icon type is refused.
  ai->addExtension(nullptr);
  ai->addExtension(nullptr);
  HVTableView* t = ai->extensionsTable();
  HVTableColumn* ext = t->tableColumnWithIdentifier("Extension");
  HVTableColumn* image = t->tableColumnWithIdentifier("Image");
  ai->tableViewSetObjectValue(t, HVValue(std::string("note")), ext, 0);
  // Row 1 first tries the extension that row 0 holds, then gets one of its own. The rows saved at
  // the end are "note" and "sheet".
  ai->tableViewSetObjectValue(t, HVValue(std::string("note")), ext, 1);
  ai->tableViewSetObjectValue(t, HVValue(std::string("sheet")), ext, 1);
  alerts().asked.clear();
  ai->tableViewSetObjectValue(t, HVValue(std::string("note.txt")), image, 0);
  EXPECT_TRUE(alerts().saw("The icon is not of the correct type"));
  // This test writes no note.png, so the type is judged by the name and the name alone is stored
  // in the row.
  ai->tableViewSetObjectValue(t, HVValue(std::string("note.png")), image, 0);
  EXPECT_EQ(ai->tableViewObjectValue(t, image, 0).stringValue(), "note.png");
  HVRef<BWProject> back = saved(e, dir);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->projectName(), "New");
  EXPECT_EQ(back->filesForKey("OTHER_LINKED"), std::vector<std::string>{"New_main.m"});
  HVArray& types = back->docExtensionsForOSType(ai->selectedOSType());
  ASSERT_EQ(types.size(), 2u);
  EXPECT_EQ(types[0].dictionary().at("Extension").stringValue(), "note");
  EXPECT_EQ(types[0].dictionary().at("Image").stringValue(), "note.png");
  EXPECT_EQ(types[1].dictionary().at("Extension").stringValue(), "sheet");
  // The system's icon of an extension is drawn, with no file made for it.
  bool before = HVFileManager::defaultManager().fileExistsAtPath("/tmp/bw.txt");
  EXPECT_NE(ApplicationInspector::imageForExtension("txt"), nullptr);
  if (!before) {
    EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath("/tmp/bw.txt"));
  }
}

TEST_F(ProjectTest, TheFrameworkPaneKeepsAVersionName) {
  std::string dir = sample("HelloC");
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  ProjectInspector* pi = inspectorOf(e, 0);
  ASSERT_NE(pi, nullptr);
  // The pane is made directly because HelloC is not a project that brings it up. setTool is the
  // one link to a project it gets here, so it has to come before revert.
  auto fw = HVMake<FrameworkInspector>();
  fw->setTool(pi);
  fw->revert();
  EXPECT_EQ(fw->versionField()->stringValue(), "A") << "no version name stored";
  EXPECT_EQ(fw->currentActiveSwitch()->state(), HVOffState);
  enter(fw->versionField(), "B", fw.get());
  // The switch was off, so one click turns it on. It is stored as the string "YES", not as a
  // number or a flag.
  click(fw->currentActiveSwitch());
  // An emptied name is refused and the stored one shown again.
  enter(fw->versionField(), "", fw.get());
  EXPECT_EQ(fw->versionField()->stringValue(), "B");
  HVRef<BWProject> back = saved(e, dir);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->objectForKey("DEPLOY_WITH_VERSION_NAME").stringValue(), "B");
  EXPECT_EQ(back->objectForKey("CURRENTLY_ACTIVE_VERSION").stringValue(), "YES");
}

TEST_F(ProjectTest, TheInspectorModeIsSharedAndTheFilePaneFollowsOnlyFiles) {
  std::string dir = sample("HelloC");
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  ProjectInspector* pi = inspectorOf(e, 2);
  ASSERT_NE(pi, nullptr);
  auto* fi = dynamic_cast<FileInspector*>(pi->currentInspector());
  ASSERT_NE(fi, nullptr);
  // No revertPanel follows here, unlike in the first test: the selection by itself has to refresh
  // the pane.
  select(e, "/Other Sources/main.c");
  EXPECT_EQ(fi->fileNameText()->stringValue(), "main.c") << "a file selected in the browser reverts the file pane";
  // The text serves as a marker. If the project change reverted the pane, "main.c" would replace
  // it.
  fi->fileNameText()->setStringValue("typed");
  pi->selectedProjectChanged(e->projectEditor()->rootProject());
  EXPECT_EQ(fi->fileNameText()->stringValue(), "typed") << "a project change leaves the file pane alone";
  // Renaming from the browser shows the file pane, whatever mode was shown.
  pi->setSelectedMode(0);
  EXPECT_EQ(ProjectInspector::selectedMode(), 0);
  e->projectBrowser()->renameFile(nullptr);
  EXPECT_EQ(ProjectInspector::selectedMode(), 2);
  EXPECT_EQ(pi->currentInspector(), fi);
  EXPECT_EQ(pi->modePopUp()->indexOfSelectedItem(), 2);
  // A type whose inspector class does not exist shows nothing (logged).
  pi->setSelectedMode(1);
  // currentInspector can be null while the inspector is showing, so code that uses the current
  // pane has to allow for that.
  EXPECT_EQ(pi->currentInspector(), nullptr);
  // The mode is read through the class and is not tied to this inspector, so it is put back to 0
  // rather than left at a mode without a pane.
  pi->setSelectedMode(0);
}

// Drops files on one icon well and checks that each lands in the field or row last worked in. The
// files lie in a folder outside the project, so that copying them in can be seen.
TEST_F(ProjectTest, AFileDroppedOnTheIconWellGoesWhereTheUserWasEditing) {
  std::string dir = fixture_->home() + "/Drop";
  HVFileManager::defaultManager().createDirectoryAtPath(dir, true);
  writeFile(dir + "/BW.project", "{ PROJECTNAME = Drop; PROJECTTYPE = Application; LANGUAGE = English; FILESTABLE = {}; }");
  std::string art = fixture_->home() + "/art";
  HVFileManager::defaultManager().createDirectoryAtPath(art, true);
  // The words inside are no image, yet the drop is accepted as an icon below, so the type check
  // goes by the file's name and not by its contents.
  writeFile(art + "/drop.png", "not really a picture");
  writeFile(art + "/drop.txt", "words");
  writeFile(art + "/Help.rtf", "{\\rtf1 help}");
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  ProjectInspector* pi = inspectorOf(e, 1);
  auto* ai = dynamic_cast<ApplicationInspector*>(pi->currentInspector());
  ASSERT_NE(ai, nullptr);
  BWProject* p = e->projectEditor()->rootProject();
  auto drop = [&](const std::string& path) {
    ai->draggableImageViewImageWasSetTo(ai->iconWell(), path);
    // The condition is never true, so the loop runs its full 0.05 seconds. This lets work that the
    // drop puts off until a later pass finish before the checks.
    HVRunLoop::currentRunLoop()->runUntil([] { return false; }, 0.05);
  };
  alerts().asked.clear();
  drop(art + "/drop.png");
  EXPECT_TRUE(alerts().saw("Click one of the following first")) << "nowhere chosen yet";
  EXPECT_EQ(p->appIconFileForOSType(ai->selectedOSType()), "");
  // The icon field: a wrong type is refused, a right one copied in and named.
  ai->controlTextDidBeginEditing(ai->appIconField(), nullptr);
  alerts().asked.clear();
  drop(art + "/drop.txt");
  EXPECT_TRUE(alerts().saw("The icon is not of the correct type"));
  drop(art + "/drop.png");
  EXPECT_EQ(ai->appIconField()->stringValue(), "drop.png");
  EXPECT_EQ(p->appIconFileForOSType(ai->selectedOSType()), "drop.png");
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(dir + "/drop.png")) << "copied into the project";
  // The help field takes any file, listed among the other resources.
  ai->controlTextDidBeginEditing(ai->appHelpField(), nullptr);
  drop(art + "/Help.rtf");
  EXPECT_EQ(p->appHelpFileForOSType(ai->selectedOSType()), "Help.rtf");
  auto resources = p->filesForKey("OTHER_RESOURCES");
  EXPECT_NE(std::find(resources.begin(), resources.end(), "Help.rtf"), resources.end());
  // A document type's row.
  ai->addExtension(nullptr);
  HVTableView* t = ai->extensionsTable();
  ai->tableViewSetObjectValue(t, HVValue(std::string("note")), t->tableColumnWithIdentifier("Extension"), 0);
  t->selectRow(0, false);
  // Called by hand after the row is selected, so that row 0 replaces the help field as the target.
  // The picture is in the project already from the icon drop, and the row must still take its
  // name.
  ai->tableViewSelectionDidChange(t);
  drop(art + "/drop.png");
  EXPECT_EQ(ai->tableViewObjectValue(t, t->tableColumnWithIdentifier("Image"), 0).stringValue(), "drop.png");
  HVRef<BWProject> back = saved(e, dir);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->appIconFileForOSType(ai->selectedOSType()), "drop.png");
}

TEST_F(ProjectTest, ThePathsInspectorTakesFoldersChosenInThePanel) {
  std::string dir = sample("HelloC");
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  ProjectInspector* pi = inspectorOf(e, 0);
  auto* paths = dynamic_cast<PathsInspector*>(pi->currentInspector());
  ASSERT_NE(paths, nullptr);
  paths->searchType()->selectItemAtIndex(1);  // header search order
  paths->switchPaths(nullptr);
  EXPECT_TRUE(paths->setButton()->isEnabled());
  alerts().asked.clear();
  // Five paths go in and three stay: "/usr/include/" and "/opt/x/" lose their last slash, "/" is
  // kept whole, "/usr/include" now repeats the first, and "/my dir" has a blank.
  paths->addFoundPaths({"/usr/include/", "/opt/x/", "/", "/usr/include", "/my dir"});
  EXPECT_EQ(e->projectEditor()->rootProject()->filesForKey("HEADERSEARCH"),
            (std::vector<std::string>{"/usr/include", "/opt/x", "/"}))
      << "trailing slashes dropped below the top, each path once, bad names refused";
  EXPECT_TRUE(alerts().saw("It contains the invalid character"));
  EXPECT_EQ(paths->searchBrowser()->matrixInColumn(0)->numberOfRows(), 3);
  paths->searchType()->selectItemAtIndex(3);  // build targets: names only
  paths->switchPaths(nullptr);
  EXPECT_FALSE(paths->setButton()->isEnabled());
  paths->searchType()->selectItemAtIndex(0);
  paths->switchPaths(nullptr);
}
