// The project browser in the first pane of project windows over copies of
// the sample projects: what its columns hold, clicks that open files, the
// selection following the text panes, and changes made through it, checked
// in BW.project on disk.
#include "projects/tests/ProjectTestSupport.h"

#include <unistd.h>

#include "panelor/text/view/HVTextView.h"
#include "projects/BWFileCell.h"
#include "projects/ProjectBrowser.h"

namespace {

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
      m->deselectAllCells();
      m->selectCellAtRow(r, 0);
      pb->browser()->columnClicked(m);
      return true;
    }
  return false;
}

bool has(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

std::string shownFile(Editor* e) {
  FileEditor* f = FileEditor::documentOfView(e->textViewAt(0));
  return f ? HVLastPathComponent(f->fileName()) : "";
}

}  // namespace

TEST(ProjectBrowserPaths, InsideADirectoryNeedsTheSeparator) {
  struct Case {
    const char* path;
    const char* dir;
    bool inside;
  };
  for (const Case& c : {Case{"/x/proj/a.c", "/x/proj", true}, Case{"/x/proj", "/x/proj", true},
                        Case{"/x/proj2/a.c", "/x/proj", false}, Case{"/x/proj2", "/x/proj", false},
                        Case{"/x/pro", "/x/proj", false}, Case{"/x/proj/a.c", "/x/proj/", true},
                        Case{"/a.c", "/", true}, Case{"/x/proj/a.c", "", false}}) {
    SCOPED_TRACE(std::string(c.path) + " in " + c.dir);
    EXPECT_EQ(BWPathIsInsideDirectory(c.path, c.dir), c.inside);
  }
}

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
    std::vector<std::string> expected;
    for (const auto& k : BWProject::getKeysFor(p->projectTypeName()))
      if (k != BWNonProjectFilesKey) expected.push_back(ProjectEditor::printNameForKey(k));
    expected.push_back(ProjectEditor::printNameForKey(BWNonProjectFilesKey));
    EXPECT_EQ(titles(pb, 0), expected) << "the keys, then the files of no project";
    EXPECT_EQ(pb->browser()->path(), c.path);
    EXPECT_EQ(ProjectEditor::printNameForKey(pb->selectedKeyInActiveProject()), c.key);
    EXPECT_EQ(HVLastPathComponent(pb->selectedFileEditor()->fileName()), HVLastPathComponent(c.path));
    // The key's files, each found on disk.
    for (int r = 0; r < pb->browser()->matrixInColumn(1)->numberOfRows(); ++r) EXPECT_TRUE(pb->cellAt(r, 1)->isValid());
  }
}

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
  EXPECT_EQ(pb->selectedFileEditor(), nullptr);
  ASSERT_TRUE(click(pb, 0, "Other Sources"));
  HVMatrix* files = pb->browser()->matrixInColumn(1);
  files->setSelectionFrom(0, 1, 0, true);
  pb->browser()->columnClicked(files);
  EXPECT_EQ(pb->getSelectedFiles(), (std::vector<std::string>{"main.c", "greet.c"}));
  EXPECT_EQ(e->fileNameText()->stringValue(), "2 files");
  EXPECT_EQ(pb->wellFiles().size(), 2u);
}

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
  for (const std::string& outside : {sibling + "/other.c", dir + "/notes.txt"}) {
    SCOPED_TRACE(outside);
    e->openFileNamed(outside);
    EXPECT_EQ(pb->selectedKeyAtLevel(0), BWNonProjectFilesKey) << "outside the project: the non-project list";
    ASSERT_NE(pb->selectedCellInColumn(1), nullptr);
    EXPECT_EQ(pb->selectedCellInColumn(1)->fileEditor()->fileName(), outside);
  }
  EXPECT_EQ(pb->nonProjectFiles().size(), 2u);
  EXPECT_EQ(titles(pb, 1).size(), 2u);
  // Back in the project: the project file, and clicking a non-project file shows it.
  e->openFileNamed(dir + "/main.c");
  EXPECT_EQ(pb->browser()->path(), "/Other Sources/main.c");
  ASSERT_TRUE(click(pb, 0, "Non Project Files"));
  HVMatrix* m = pb->browser()->matrixInColumn(1);
  m->selectCellAtRow(0, 0);
  pb->browser()->columnClicked(m);
  EXPECT_EQ(shownFile(e), "other.c");
}

TEST_F(ProjectTest, SubprojectKeyColumnsSitWhereTheInlineDefaultSays) {
  struct Case {
    bool inlined;
    const char* path;
    int keyColumn;
  };
  for (const Case& c : {Case{false, "/Subprojects/MathLib", 2}, Case{true, "/MathLib", 1}}) {
    SCOPED_TRACE(c.inlined);
    putDefaultBoolValue("showSubprojectsInline", c.inlined);
    std::string dir = sample("CalcCxx", c.inlined ? "CalcInline" : "CalcNested");
    Editor* e = openProject(dir);
    ASSERT_NE(e, nullptr);
    ProjectBrowser* pb = e->projectBrowser();
    if (c.inlined) {
      EXPECT_TRUE(has(titles(pb, 0), "MathLib")) << "listed among the keys";
    }
    ASSERT_TRUE(pb->browser()->setPath(c.path));
    EXPECT_EQ(e->projectEditor()->projectCount(), 2);
    EXPECT_EQ(e->projectEditor()->activeProject()->projectName(), "MathLib");
    EXPECT_EQ(pb->columnForKeysForProjectCount(), c.keyColumn);
    std::vector<std::string> subKeys = titles(pb, c.keyColumn);
    EXPECT_FALSE(subKeys.empty());
    EXPECT_FALSE(has(subKeys, "Non Project Files")) << "only column 0 has it";
    // A file of the subproject made current selects it through the subproject.
    BWProject* sub = e->projectEditor()->activeProject();
    std::string key, name;
    for (const auto& k : BWProject::getKeysFor(sub->projectTypeName()))
      if (!sub->filesForKey(k).empty() && k != "SUBPROJECTS") {
        key = k, name = sub->filesForKey(k)[0];
        break;
      }
    ASSERT_FALSE(name.empty());
    e->openFileNamed(dir + "/MathLib/" + name);
    EXPECT_EQ(pb->browser()->path(), std::string(c.path) + "/" + ProjectEditor::printNameForKey(key) + "/" + name);
    EXPECT_EQ(pb->projectForColumn(pb->browser()->lastColumn()), sub);
  }
  putDefaultBoolValue("showSubprojectsInline", false);
}

TEST_F(ProjectTest, MissingEntriesShowInvalidAndABrokenSubprojectIsReported) {
  std::string dir = sample("CalcCxx");
  writeFile(dir + "/MathLib/BW.project", "{ PROJECTNAME = MathLib; PROJECTTYPE = Library; FILESTABLE = {");
  ::unlink((dir + "/main.cpp").c_str());
  Editor* e = openProject(dir);
  ASSERT_NE(e, nullptr);
  ProjectBrowser* pb = e->projectBrowser();
  ASSERT_TRUE(click(pb, 0, "Classes"));
  ASSERT_NE(pb->cellAt(0, 1), nullptr);
  EXPECT_EQ(pb->cellAt(0, 1)->title(), "main.cpp");
  EXPECT_FALSE(pb->cellAt(0, 1)->isValid()) << "a missing file is listed, shown invalid";
  alerts().asked.clear();
  ASSERT_TRUE(click(pb, 0, "Subprojects"));
  EXPECT_TRUE(alerts().saw("The project '.../MathLib' could not be opened because"));
  EXPECT_FALSE(pb->cellAt(0, 1)->isValid());
  // Opening it fails quietly: a beep, an empty column.
  ASSERT_TRUE(click(pb, 1, "MathLib"));
  EXPECT_EQ(e->projectEditor()->projectCount(), 1);
}

TEST_F(ProjectTest, RemovingFilesFollowsTheAnswerAndBWProjectOnDisk) {
  struct Case {
    int answer;
    bool listed, onDisk;
  };
  for (const Case& c : {Case{HVAlertOtherReturn, true, true}, Case{HVAlertAlternateReturn, false, true},
                        Case{HVAlertDefaultReturn, false, false}}) {
    SCOPED_TRACE(c.answer);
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
    ASSERT_TRUE(e->projectEditor()->saveProjects());
    std::string saved = readFile(dir + "/BW.project");
    EXPECT_EQ(saved.find("greet.c") != std::string::npos, c.listed) << saved;
    EXPECT_NE(saved.find("greet.h"), std::string::npos);
    EXPECT_EQ(HVFileManager::defaultManager().fileExistsAtPath(dir + "/greet.c"), c.onDisk);
    EXPECT_EQ(has(titles(pb, 1), "greet.c"), c.listed) << "the column is filled again";
    if (!c.listed) {
      EXPECT_NE(shownFile(e), "greet.c") << "its document closed";
    }
  }
}

TEST_F(ProjectTest, RemovingFromDiskStaysInsideTheProjectAndSparesAFileStillOpen) {
  std::string dir = sample("CalcCxx");
  // A subproject that is a link to a folder outside the project.
  std::string outside = fixture_->home() + "/Shared";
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
  alerts().script = {HVAlertDefaultReturn, HVAlertDefaultReturn};
  pb->removeFromProject(nullptr);
  EXPECT_TRUE(alerts().saw("Remove subproject(s)..."));
  EXPECT_TRUE(alerts().saw("lies outside the project directory"));
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(outside + "/BW.project")) << "nothing outside is deleted";
  EXPECT_TRUE(e->projectEditor()->rootProject()->filesForKey("SUBPROJECTS").empty());
  EXPECT_EQ(e->projectEditor()->projectCount(), 1);

  // A file whose document refuses to close stays on disk.
  std::string hello = sample("HelloC");
  Editor* h = openProject(hello);
  ASSERT_NE(h, nullptr);
  ProjectBrowser* hb = h->projectBrowser();
  ASSERT_TRUE(click(hb, 0, "Other Sources"));
  ASSERT_TRUE(click(hb, 1, "main.c"));
  h->textViewAt(0)->insertText("/* edited */");
  ASSERT_TRUE(hb->selectedFileEditor()->docEdited());
  alerts().asked.clear();
  alerts().script = {HVAlertDefaultReturn, HVAlertOtherReturn, HVAlertOtherReturn};
  hb->removeFromProject(nullptr);
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(hello + "/main.c")) << [&] {
    std::string all;
    for (const auto& a : alerts().asked) all += a + " | ";
    return all;
  }();
}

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
  EXPECT_EQ(pb->getSelectedFiles(), std::vector<std::string>{"main.c"}) << "the selection is kept";
  EXPECT_FALSE(pb->validateAction("sortFilesInProject:")) << "already sorted";
  // Dragging main.c back to the top: the matrix has moved the rows already.
  HVMatrix* m = pb->browser()->matrixInColumn(1);
  int lo = 0, hi = m->numberOfRows() - 1;
  ASSERT_TRUE(pb->matrixShouldDragCell(m, m->cellAtRow(1, 0), 1, &lo, &hi));
  HVRef<HVCell> a(m->cellAtRow(0, 0)), b(m->cellAtRow(1, 0));
  m->putCell(b, 0, 0);
  m->putCell(a, 1, 0);
  pb->matrixDidDragCell(m, b.get(), 1, 0);
  EXPECT_EQ(p->filesForKey("OTHER_SOURCES"), (std::vector<std::string>{"main.c", "greet.c"}));
  // Keys cannot be dragged.
  EXPECT_FALSE(pb->matrixShouldDragCell(pb->browser()->matrixInColumn(0), pb->cellAt(0, 0), 0, &lo, &hi));
  ASSERT_TRUE(e->projectEditor()->saveProjects());
  std::string saved = readFile(dir + "/BW.project");
  EXPECT_LT(saved.find("main.c"), saved.find("greet.c")) << saved;
}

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
  EXPECT_TRUE(pb->addPathsToKey({elsewhere + "/extra.c"}, pb->selectedKeyInActiveProject()));
  EXPECT_TRUE(HVFileManager::defaultManager().fileExistsAtPath(dir + "/extra.c"));
  EXPECT_TRUE(has(titles(pb, 1), "extra.c"));
  ASSERT_TRUE(e->projectEditor()->saveProjects());
  EXPECT_NE(readFile(dir + "/BW.project").find("extra.c"), std::string::npos);
}
