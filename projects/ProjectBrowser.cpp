/*
 * Runs a column browser over a tree of projects, keys, files, framework folders and symbols, and
 * keeps the editor window in step with its selection. The browser asks for a column's rows, and
 * these are worked out from the cell selected one column to the left, so selection and contents
 * depend on each other from left to right. A click ends in currentFileRevert, which reads the
 * selection back and passes it on to the selected members, the file well, the name field and the
 * window; selectFile goes the other way, turning a file into a browser path. Both rely on the
 * project editor's project count, which has to be set to the right depth before a subproject is
 * opened by its bare name.
 */
#include "projects/ProjectBrowser.h"

#include <algorithm>

#include "core/BWAlerts.h"
#include "core/BWDefaults.h"
#include "core/BWFileUtils.h"
#include "core/EditManager.h"
#include "core/File.h"
#include "panelor/controls/HVTextField.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVString.h"
#include "projects/BWFileCell.h"
#include "core/DocumentationLookup.h"
#include "panelor/HVApplication.h"
#include "panelor/HVWorkspace.h"
#include "projects/BWProject+Files.h"
#include "projects/Editor.h"
#include "projects/FileEditor.h"
#include "projects/ProjectEditor.h"

// Binds selector strings to methods. initForEditor passes "browserClicked:" and "openSelection:"
// as plain strings, so a method renamed here has to be renamed there too.
HV_CLASS_DEFINE(ProjectBrowser, {"browserClicked:", HVMethodOf(&ProjectBrowser::browserClicked)},
                {"openSelection:", HVMethodOf(&ProjectBrowser::openSelection)},
                {"revert:", HVMethodOf(&ProjectBrowser::revert)},
                {"addToProject:", HVMethodOf(&ProjectBrowser::addToProject)},
                {"removeFromProject:", HVMethodOf(&ProjectBrowser::removeFromProject)},
                {"renameFile:", HVMethodOf(&ProjectBrowser::renameFile)},
                {"sortFilesInProject:", HVMethodOf(&ProjectBrowser::sortFilesInProject)},
                {"addSubprojects:", HVMethodOf(&ProjectBrowser::addSubprojects)},
                {"newSubproject:", HVMethodOf(&ProjectBrowser::newSubproject)},
                {"chooseDirs:", HVMethodOf(&ProjectBrowser::chooseDirs)},
                {"changeKey:", HVMethodOf(&ProjectBrowser::changeKey)},
                {"selectSelection:", HVMethodOf(&ProjectBrowser::selectSelection)},
                {"validateMenuItem:", HVMethodOf(&ProjectBrowser::validateMenuItem)})

namespace {

// A linear search for an exact, case-sensitive match, used on the name lists of projects.
bool contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// Both sides of a path comparison have to go through this first; otherwise a project reached
// through a symbolic link would not match the same directory spelled directly.
std::string resolved(const std::string& path) { return HVStandardizingPath(HVResolvingSymlinksInPath(path)); }

}  // namespace

// A comparison of text that does not touch the disk. The directory counts as inside itself, so
// callers who want only what lies below it test for equality too. With dir "/a/proj" the path
// "/a/project/x" shares the prefix, but path[7] is 'e' and not '/', so the answer is false; an
// empty dir contains nothing.
bool BWPathIsInsideDirectory(const std::string& path, const std::string& dir) {
  if (dir.empty() || path.size() < dir.size() || path.compare(0, dir.size(), dir) != 0) return false;
  // The directory's own name must end where the path has a separator.
  return path.size() == dir.size() || dir.back() == '/' || path[dir.size()] == '/';
}

// Cuts the browser's two links back to this object, so a browser that outlives it sends no
// delegate calls or actions here. The browser is null if initForEditor was not run.
ProjectBrowser::~ProjectBrowser() {
  if (browser_) {
    browser_->setDelegate(nullptr);
    browser_->setTarget(nullptr);
  }
}

HVRef<ProjectBrowser> ProjectBrowser::initForEditor(Editor* editor, const HVRect& frame) {
  auto pb = HVMake<ProjectBrowser>();
  pb->editor_ = editor;
  pb->browser_ = HVMake<HVBrowser>(frame);
  HVBrowser* b = pb->browser_.get();
  // The cell class matters to nearly every method here: rows are cast to BWFileCell, and a cell of
  // another class is treated as no cell at all.
  b->setMatrixClass(&HVDraggableCellMatrix::staticClass());
  b->setCellClass(&BWFileCell::staticClass());
  b->setDelegate(pb.get());
  b->setTarget(pb.get());
  b->setAction(HVSelector("browserClicked:"));
  b->setDoubleAction(HVSelector("openSelection:"));
  b->setAllowsMultipleSelection(true);
  b->setHasHorizontalScroller(true);
  b->setMaxVisibleColumns(4);
  b->setMinColumnWidth(140);
  b->setAutoresizingMask(HVViewWidthSizable | HVViewHeightSizable);
  pb->lastAddDirs_["OTHER_LIBS"] = "/usr/lib";
  return pb;
}

// Null when there is no editor or the object held is of another class, so callers test the result
// each time instead of keeping it.
Editor* ProjectBrowser::editor() const { return dynamic_cast<Editor*>(editor_.get()); }
ProjectEditor* ProjectBrowser::projectEditor() const {
  Editor* e = editor();
  return e ? e->projectEditor() : nullptr;
}
EditManager* ProjectBrowser::editManager() const {
  Editor* e = editor();
  return e ? e->editManager() : nullptr;
}

// Keeps the low two bits of what the callback returns, so a value of 6 comes out as 2. Without a
// file or a callback the state is 0.
int ProjectBrowser::isFileIndexed(FileEditor* file) const {
  return file && indexState_ ? (indexState_(file) & 3) : 0;
}

std::vector<HVRef<BWSymbolRecord>> ProjectBrowser::symbolsOfFile(FileEditor* file) const {
  return file && symbols_ ? symbols_(file) : std::vector<HVRef<BWSymbolRecord>>{};
}

// --- Filling columns ------------------------------------------------------------------

BWFileCell* ProjectBrowser::newRow(HVMatrix* m) {
  // The row is appended, so its cell is found at the last index. Callers use the returned cell at
  // once, so the matrix must make BWFileCell cells, as initForEditor asks.
  m->addRow();
  return dynamic_cast<BWFileCell*>(m->cellAtRow(m->numberOfRows() - 1, 0));
}

void ProjectBrowser::loadRows(HVMatrix* m) {
  // Filled at once: the browser finds rows by their titles.
  for (const auto& c : m->cells())
    if (auto* cell = dynamic_cast<BWFileCell*>(c.get())) cell->load(this);
}

// The browser's request for one column. Column 0 lists the root project; any other column depends
// on the kind of the cell selected just left of it, and stays empty if nothing is selected there.
// Rows are first filled by kind and then loaded together at the end.
void ProjectBrowser::browserCreateRowsForColumn(HVBrowser* b, int column, HVMatrix* m) {
  if (b != browser_.get()) return;
  ProjectEditor* pe = projectEditor();
  if (!pe || !pe->rootProject()) return;
  if (column == 0) {
    // Column 0 belongs to the root, so the chain of open projects is cut back to one before its
    // keys are listed.
    pe->setProjectCount(1);
    fillKeyColumn(m, 0, pe->rootProject());
    loadRows(m);
    return;
  }
  BWFileCell* sel = selectedCellInColumn(column - 1);
  if (!sel) return;
  switch (sel->kind()) {
    case BWFileCell::Kind::Key:
      // The key belongs to the nearest subproject selected at or left of it, and the project count
      // is set to the same depth.
      fillFileColumn(m, sel->key(), projectForColumn(column - 1));
      pe->setProjectCount(projectCountForColumn(column - 1));
      break;
    case BWFileCell::Kind::Subproject: {
      // The count must cover just the projects above the chosen one, because openProjectForFile
      // gets a bare name. For a subproject selected in column 0 this asks for column -1, whose
      // loop does not run, and gives 1: the root alone.
      pe->setProjectCount(projectCountForColumn(column - 2));
      BWProject* sub = pe->openProjectForFile(sel->subproject());
      if (!sub) {
        HVBeep();
        break;
      }
      fillKeyColumn(m, column, sub);
      break;
    }
    case BWFileCell::Kind::Symbol:
      fillSymbolColumn(m, symbolColumnFile(column - 2), sel->symbol());
      break;
    case BWFileCell::Kind::Framework:
      fillFrameworkFolders(m, sel->framework());
      break;
    case BWFileCell::Kind::Folder:
      // The set of extensions is handed from folder cell to folder cell, so the filter chosen in
      // fillFrameworkFolders holds at every depth.
      fillFolderContents(m, sel->file(), pe->rootProject(), sel->types());
      break;
    case BWFileCell::Kind::File:
    case BWFileCell::Kind::FileEditor:
      fillSymbolColumn(m, sel->fileEditor(), nullptr);
      break;
  }
  loadRows(m);
}

// The keys that get a row of their own. When subprojects or frameworks are shown inline their key
// is dropped, since fillKeyColumn lists the members directly. selectFile searches this same list,
// so it cannot settle on a key that has no row.
std::vector<std::string> ProjectBrowser::getKeysForProject(BWProject* project) const {
  if (!project) return {};
  std::vector<std::string> keys = BWProject::getKeysFor(project->projectTypeName());
  // The files of no project are listed once, at the end of column 0.
  std::erase(keys, std::string(BWNonProjectFilesKey));
  if (isDefaultTrue("showSubprojectsInline")) std::erase(keys, std::string("SUBPROJECTS"));
  if (isDefaultTrue("showFrameworksInline")) std::erase(keys, std::string("FRAMEWORKS"));
  return keys;
}

int ProjectBrowser::fillKeyColumn(HVMatrix* m, int column, BWProject* project) {
  for (const auto& key : getKeysForProject(project)) {
    BWFileCell* cell = newRow(m);
    cell->setKey(key);
    cell->setProject(project);
  }
  if (isDefaultTrue("showSubprojectsInline"))
    for (const auto& name : project->filesForKey("SUBPROJECTS")) {
      BWFileCell* cell = newRow(m);
      cell->setSubproject(name);
      // A subproject that cannot be parsed keeps its row, with a null project and marked invalid,
      // so the user still sees that it is listed.
      HVRef<BWProject> sub = project->parseSubproject(name);
      cell->setProject(sub.get());
      cell->setIsValid(sub != nullptr);
    }
  if (isDefaultTrue("showFrameworksInline"))
    for (const auto& name : project->filesForKey("FRAMEWORKS")) newRow(m)->setFramework(name);
  // This has to remain the last row of column 0: selectTrueNonProjectFile selects it by position,
  // not by looking for its key.
  if (column == 0) {
    BWFileCell* cell = newRow(m);
    cell->setKey(BWNonProjectFilesKey);
    cell->setProject(project);
  }
  return m->numberOfRows();
}

int ProjectBrowser::fillFileColumn(HVMatrix* m, const std::string& key, BWProject* project) {
  // Handled before the project is tested, because these files come from this object's own list and
  // need no project.
  if (key == BWNonProjectFilesKey) {
    for (const auto& f : nonProjectFiles_) newRow(m)->setFileEditor(f.get());
    return m->numberOfRows();
  }
  if (!project) return 0;
  auto& fm = HVFileManager::defaultManager();
  for (const auto& name : project->filesForKey(key)) {
    BWFileCell* cell = newRow(m);
    if (key == "FRAMEWORKS") {
      cell->setFramework(name);
      continue;
    }
    cell->setProject(project);
    // Library names are taken as written and get no check on disk, unlike the ordinary files
    // below.
    if (key == "OTHER_LIBS") {
      cell->setFile(name);
    } else if (key == "SUBPROJECTS") {
      cell->setSubproject(name);
      std::string dir = HVPathByAppendingComponent(project->projectDir(), name);
      HVRef<BWProject> sub = project->parseSubproject(name);
      // The alert is for a project file that exists but does not parse. If the directory holds no
      // project file, the row is just marked invalid, without a panel.
      if (!sub && fm.fileExistsAtPath(HVPathByAppendingComponent(dir, BWProject::projectFileName())))
        BWRunAlertPanel(nullptr, "The project '.../%@' could not be opened because %@.", "Cancel", nullptr, nullptr,
                        HVLastPathComponent(dir), project->errorMessage());
      cell->setProject(sub.get());
      cell->setIsValid(sub != nullptr);
    } else {
      cell->setFile(name);
      // The list holds names relative to the project, so the check is made on the path worked out
      // for the name. An unreadable file keeps its row.
      cell->setIsValid(fm.isReadableFileAtPath(BWProjectFiles::pathForFile(*project, name)));
    }
  }
  return m->numberOfRows();
}

// Lists the entries whose extension is in types, plus directories without an extension so that the
// user can go deeper. With types {"h"}, "Foo.h" becomes a file row, a directory "sys" a folder
// row, and a plain file "README" is dropped. A folder that cannot be read gives no rows.
int ProjectBrowser::fillFolderContents(HVMatrix* m, const std::string& folder, BWProject* project,
                                       const std::set<std::string>& types) {
  auto& fm = HVFileManager::defaultManager();
  auto names = fm.directoryContentsAtPath(folder);
  if (!names) return 0;
  std::vector<std::string> kept;
  for (const auto& n : *names) {
    std::string ext = HVPathExtension(n);
    bool dir = false;
    if (types.count(ext) || (ext.empty() && fm.fileExistsAtPath(HVPathByAppendingComponent(folder, n), &dir) && dir))
      kept.push_back(n);
  }
  std::sort(kept.begin(), kept.end(),
            [](const std::string& a, const std::string& b) { return HVCaseInsensitiveCompare(a, b) < 0; });
  for (const auto& n : kept) {
    BWFileCell* cell = newRow(m);
    std::string path = HVPathByAppendingComponent(folder, n);
    // The extension decides before the directory test does, so a directory such as "Guide.rtfd" is
    // a file row when "rtfd" is in types, and is not opened as a folder.
    if (types.count(HVPathExtension(n))) {
      cell->setFile(path);
    } else {
      cell->setFolder(path);
      cell->setTypes(types);
    }
    cell->setProject(project);
  }
  return m->numberOfRows();
}

int ProjectBrowser::fillFrameworkFolders(HVMatrix* m, const std::string& framework) {
  ProjectEditor* pe = projectEditor();
  BWProject* root = pe ? pe->rootProject() : nullptr;
  if (!root) return 0;
  std::string path = frameworkPath(framework);
  struct Folder {
    const char* name;
    std::set<std::string> types;
  };
  auto& fm = HVFileManager::defaultManager();
  // browserPathForFrameworkFile goes through the same three folders to build a path to these rows,
  // so the two lists must agree. Folders that do not exist get no row.
  for (const Folder& f : {Folder{"Headers", {"h"}}, Folder{"PrivateHeaders", {"h"}},
                          Folder{"Resources/Documentation", {"rtf", "rtfd", "hlp"}}}) {
    std::string dir = HVPathByAppendingComponent(path, f.name);
    if (!fm.fileExistsAtPath(dir)) continue;
    BWFileCell* cell = newRow(m);
    cell->setFolder(dir);
    cell->setTypes(f.types);
    cell->setProject(root);
  }
  return m->numberOfRows();
}

// --- Selection queries ------------------------------------------------------------------

BWFileCell* ProjectBrowser::cellAt(int row, int column) const {
  HVMatrix* m = browser_->matrixInColumn(column);
  return m ? dynamic_cast<BWFileCell*>(m->cellAtRow(row, 0)) : nullptr;
}

BWFileCell* ProjectBrowser::selectedCellInColumn(int column) const {
  return dynamic_cast<BWFileCell*>(browser_->selectedCellInColumn(column));
}

BWProject* ProjectBrowser::selectedProject() const {
  ProjectEditor* pe = projectEditor();
  return pe ? pe->activeProject() : nullptr;
}

// Walks left from the column to the nearest selected subproject that has a project; if there is
// none, the root is the answer. The column is first limited to the last one loaded, so a larger
// number does no harm.
BWProject* ProjectBrowser::projectForColumn(int column) const {
  for (int c = std::min(column, browser_->lastColumn()); c >= 0; --c)
    if (BWFileCell* s = selectedCellInColumn(c); s && s->isSubproject() && s->getProject()) return s->getProject();
  ProjectEditor* pe = projectEditor();
  return pe ? pe->rootProject() : nullptr;
}

// Starts at 1 for the root and adds one for each subproject selected up to and including the
// column. A column below 0 therefore gives 1.
int ProjectBrowser::projectCountForColumn(int column) const {
  int n = 1;
  for (int c = 0; c <= std::min(column, browser_->lastColumn()); ++c)
    if (BWFileCell* s = selectedCellInColumn(c); s && s->isSubproject()) ++n;
  return n;
}

// Walks left, so the file is still found when the selection is in one of the symbol columns to its
// right. The result is -1 if no file is selected.
int ProjectBrowser::columnForSelectedFile() const {
  for (int c = browser_->selectedColumn(); c >= 0; --c)
    if (BWFileCell* s = selectedCellInColumn(c); s && s->isFileOrFileEditor()) return c;
  return -1;
}

// The column with the keys of the innermost open project. Shown inline, each subproject adds one
// column; otherwise it adds two, one for the subproject key and one for the names below it. With
// three projects open that is column 2 inline, and 2 * 3 - 2 = 4 otherwise.
int ProjectBrowser::columnForKeysForProjectCount() const {
  ProjectEditor* pe = projectEditor();
  int count = pe ? pe->projectCount() : 1;
  return isDefaultTrue("showSubprojectsInline") ? count - 1 : 2 * count - 2;
}

// Tests isFile, where columnForSelectedFile also accepts file editor cells, so a row of the
// non-project list does not count here.
HVMatrix* ProjectBrowser::fileMatrix() const {
  for (int c = browser_->selectedColumn(); c >= 0; --c)
    if (BWFileCell* s = selectedCellInColumn(c); s && s->isFile()) return browser_->matrixInColumn(c);
  return nullptr;
}

// The nearest column, going left, whose selected cell is a key. It is null when an inline
// subproject or framework is chosen with no key to its left, which is why the selected key can be
// empty.
HVMatrix* ProjectBrowser::typeMatrix() const {
  for (int c = browser_->selectedColumn(); c >= 0; --c)
    if (BWFileCell* s = selectedCellInColumn(c); s && s->isKey()) return browser_->matrixInColumn(c);
  return nullptr;
}

std::string ProjectBrowser::selectedKeyInActiveProject() const {
  HVMatrix* m = typeMatrix();
  auto* cell = m ? dynamic_cast<BWFileCell*>(m->selectedCell()) : nullptr;
  return cell ? cell->key() : std::string();
}

std::string ProjectBrowser::selectedFileInActiveProject() const {
  HVMatrix* m = fileMatrix();
  auto* cell = m ? dynamic_cast<BWFileCell*>(m->selectedCell()) : nullptr;
  return cell ? cell->file() : std::string();
}

std::string ProjectBrowser::selectedKeyAtLevel(int column) const {
  BWFileCell* s = selectedCellInColumn(column);
  return s ? s->key() : std::string();
}

// A column is named after the key selected to its left; column 0 has nothing to its left and gets
// the fixed name "Project".
std::string ProjectBrowser::keyForColumn(int column) const {
  return column == 0 ? std::string("Project") : selectedKeyAtLevel(column - 1);
}

// Starts at the last loaded column and falls back to "Project", while selectedKeyInActiveProject
// starts at the selected column and falls back to an empty string.
std::string ProjectBrowser::upperSelectedKey() const {
  for (int c = browser_->lastColumn(); c >= 0; --c)
    if (BWFileCell* s = selectedCellInColumn(c); s && s->isKey()) return s->key();
  return "Project";
}

bool ProjectBrowser::anyFileSelected() const { return selectedCellInColumn(browser_->lastColumn()) != nullptr; }

// Collects highlighted names from the selected column leftwards. Files and folders give their path
// or name, frameworks their name, and symbols nothing. A folder chosen under a framework therefore
// gives two entries, the framework and then the folder, while a file in that folder gives only
// itself.
std::vector<std::string> ProjectBrowser::getSelectedFiles() const {
  std::vector<std::string> names;
  for (int c = browser_->selectedColumn(); c >= 0; --c) {
    HVMatrix* m = browser_->matrixInColumn(c);
    if (!m) continue;
    bool stop = false;
    for (int r = m->numberOfRows() - 1; r >= 0; --r) {
      auto* cell = dynamic_cast<BWFileCell*>(m->cellAtRow(r, 0));
      if (!cell || !cell->isHighlighted()) continue;
      if (cell->isFile() || cell->isFolder()) names.push_back(cell->file());
      else if (cell->isFramework()) names.push_back(cell->framework());
      // A file or key ends the walk, but only once its column has been read to the top, so a
      // selection of several files in that column is complete.
      if (cell->isFile() || cell->isKey()) stop = true;
    }
    if (stop) break;
  }
  // Each column was read from its bottom row up; the list reads top down.
  std::reverse(names.begin(), names.end());
  return names;
}

// Looks at one column only: the rightmost with a highlighted cell. Columns further right, such as
// the one just opened by a click on a subproject, have no highlight and are passed over. If the
// column found has no highlighted subproject, the list is empty.
std::vector<std::string> ProjectBrowser::getSelectedSubprojects() const {
  std::vector<std::string> names;
  for (int c = browser_->lastColumn(); c >= 0; --c) {
    HVMatrix* m = browser_->matrixInColumn(c);
    bool any = false;
    for (int r = 0; m && r < m->numberOfRows(); ++r) {
      auto* cell = dynamic_cast<BWFileCell*>(m->cellAtRow(r, 0));
      if (!cell || !cell->isHighlighted()) continue;
      any = true;
      if (cell->isSubproject()) names.push_back(cell->subproject());
    }
    if (any) break;
  }
  return names;
}

FileEditor* ProjectBrowser::selectedFileEditor() const { return dynamic_cast<FileEditor*>(selectedFileEditor_.get()); }

// Builds the path down to the project that holds the last component, and leaves that component out
// for the caller to add. With "/" as separator, {"A", "B", "x.c"} gives "/A/B/" inline; otherwise
// the printed name of the subproject key comes before A and again before B.
std::string ProjectBrowser::pathFromSubprojectComponents(const std::vector<std::string>& components) const {
  std::string path = browser_->pathSeparator();
  bool inlineSubprojects = isDefaultTrue("showSubprojectsInline");
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    if (!inlineSubprojects) path += ProjectEditor::printNameForKey("SUBPROJECTS") + browser_->pathSeparator();
    path += components[i] + browser_->pathSeparator();
  }
  return path;
}

// --- Selection commands -------------------------------------------------------------------

void ProjectBrowser::ensureColumn() {
  // Callers go on to set a path or read the matrix of column 0, so that column has to exist first.
  if (!browser_->isLoaded()) browser_->loadColumnZero();
}

std::string ProjectBrowser::shortName(FileEditor* file) const {
  Editor* e = editor();
  std::string name = e && file ? e->shortNameForFile(file) : std::string();
  // A file told apart by nothing else goes by its name.
  if (file && (name.empty() || name == file->fileName())) name = HVLastPathComponent(file->fileName());
  return name;
}

void ProjectBrowser::setFileField(const std::string& text) {
  if (Editor* e = editor(); e && e->fileNameText()) e->fileNameText()->setStringValue(text);
}

void ProjectBrowser::wellShowFile(FileEditor* file) {
  // Recorded before the well is looked for, so the list is right even when the editor has no well.
  wellFiles_ = {file->fileName()};
  if (BigFileWell* well = editor() ? editor()->fileWell() : nullptr) well->setFile(file);
}

void ProjectBrowser::wellShowPaths(const std::vector<std::string>& paths) {
  wellFiles_ = paths;
  BigFileWell* well = editor() ? editor()->fileWell() : nullptr;
  if (!well) return;
  std::vector<HVRef<HVObject>> items;
  for (const auto& path : paths) {
    auto item = HVMake<File>();
    item->setFileName(path);
    items.emplace_back(item);
  }
  well->setFiles(items);
}

void ProjectBrowser::wellShowKey(const std::string& key) {
  wellFiles_.clear();
  if (BigFileWell* well = editor() ? editor()->fileWell() : nullptr) {
    well->setFiles({});
    // The open suitcase is named too, so the well finds it when files are dragged over it.
    openImageForKey(key);
    well->setImage(imageForKey(key));
  }
}

// Shows the open picture while the command runs, then puts the normal one back. The command is
// chosen by comparing printed names, so callers convert the key with printNameForKey first.
void ProjectBrowser::openSuitcaseWithKeyPrintName(const std::string& name) {
  BigFileWell* well = editor() ? editor()->fileWell() : nullptr;
  if (well)
    if (HVRef<HVImage> open = well->openImage()) well->setImage(open);
  if (name == ProjectEditor::printNameForKey(BWNonProjectFilesKey)) {
    if (EditManager* em = editManager()) em->openFile(nullptr);
    // Files the panel opened are in the well now; it keeps the open picture.
    if (well && !well->fileNames().empty()) return;
  } else {
    addToProject(nullptr);
  }
  if (well)
    if (HVRef<HVImage> normal = well->normalImage()) well->setImage(normal);
}

void ProjectBrowser::showFileInWindow(FileEditor* file) {
  if (Editor* e = editor()) e->editFile(file, true);
}

void ProjectBrowser::removeNonProjectFile(FileEditor* file) {
  // Matches the object and not its name; a file that is not in the list changes nothing.
  std::erase_if(nonProjectFiles_, [&](const auto& f) { return f.get() == file; });
}

// Finds the browser row for a file. The path below the root is split, each directory must be a
// subproject listed by the one above, and the last part must be listed under a visible key. If any
// of these steps fails, the file is handed to selectNonProjectFile.
void ProjectBrowser::selectFile(FileEditor* file) {
  if (!file) return;
  // Choosing the current file again does nothing, unless revert has raised forceReload_ to have
  // the columns built again.
  if (!forceReload_ && file == selectedFileEditor()) return;
  ProjectEditor* pe = projectEditor();
  if (!pe || !pe->rootProject()) return;
  if (file->isEmpty()) {
    // The window shows no file: keep the selection down to the nearest key or subproject.
    int c = browser_->lastColumn();
    for (; c >= 0; --c) {
      BWFileCell* s = selectedCellInColumn(c);
      if (s && (s->isKey() || s->isSubproject())) break;
      if (HVMatrix* m = browser_->matrixInColumn(c)) m->deselectAllCells();
    }
    // Keeps one column beyond the key or subproject found, which is the list it opens. If none was
    // found c is -1 and the columns stay as they are.
    if (c >= 0) browser_->setLastColumn(c + 1);
    currentFileRevert();
    return;
  }
  // Set before the search, so the window shows the right file even if the search ends among the
  // non-project files.
  selectedFileEditor_ = file;
  setFileField(shortName(file));
  wellShowFile(file);
  std::string root = resolved(pe->rootProject()->projectDir());
  std::string path = resolved(file->canonicalName());
  if (!BWPathIsInsideDirectory(path, root) || path == root) {
    selectNonProjectFile(file);
    return;
  }
  // Cuts off the root and its separator. For root "/w/App" and path "/w/App/Sub/a.c" the cut is at
  // 6 + 1, leaving "Sub" and "a.c". If the root already ends in '/', no further character is
  // skipped.
  std::vector<std::string> parts = HVPathComponents(path.substr(root.size() + (root.back() == '/' ? 0 : 1)));
  ensureColumn();
  // The walk opens subprojects by bare name, one below the other, so it has to begin with the root
  // as the only open project.
  pe->setProjectCount(1);
  BWProject* project = pe->rootProject();
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (!contains(project->filesForKey("SUBPROJECTS"), parts[i]) || !(project = pe->openProjectForFile(parts[i]))) {
      selectNonProjectFile(file);
      return;
    }
  }
  const std::string& name = parts.back();
  std::string key;
  // The first key in display order that lists the name wins, so a name listed under two keys is
  // shown under the earlier one.
  for (const auto& k : getKeysForProject(project))
    if (contains(project->filesForKey(k), name)) {
      key = k;
      break;
    }
  if (key.empty()) {
    selectNonProjectFile(file);
    return;
  }
  const std::string& sep = browser_->pathSeparator();
  std::string browserPath = pathFromSubprojectComponents(parts) + ProjectEditor::printNameForKey(key) + sep + name;
  browser_->setPath(browserPath);
  // Read after setPath, because both values come from the new selection. The file now has a row in
  // the project, so it leaves the non-project list.
  selectedKey_ = selectedKeyInActiveProject();
  selectedProject_ = pe->activeProject();
  removeNonProjectFile(file);
}

std::string ProjectBrowser::frameworkPath(const std::string& framework) const {
  ProjectEditor* pe = projectEditor();
  BWProject* root = pe ? pe->rootProject() : nullptr;
  if (!root) return "";
  if (HVIsAbsolutePath(framework)) return framework;
  // A name: found in the project's framework search order or the system's
  // framework folders, else taken below the root project.
  return DocumentationLookup::shared().fullPathForFramework(framework, root).value_or(
      HVPathByAppendingComponent(root->projectDir(), framework));
}

// Turns a file inside one of the root project's frameworks into a browser path. For framework
// "Foo", its file "Resources/Documentation/Guide.rtf" becomes "/Foo/Documentation/Guide.rtf"
// inline, or "/Frameworks/Foo/Documentation/Guide.rtf" otherwise: the folder goes by its last
// component. The result is empty if no framework holds the file.
std::string ProjectBrowser::browserPathForFrameworkFile(const std::string& path) const {
  ProjectEditor* pe = projectEditor();
  BWProject* root = pe ? pe->rootProject() : nullptr;
  if (!root) return "";
  std::string file = resolved(path);
  for (const auto& name : root->filesForKey("FRAMEWORKS")) {
    std::string dir = frameworkPath(name);
    for (const char* folder : {"Headers", "PrivateHeaders", "Resources/Documentation"}) {
      std::string inside = resolved(HVPathByAppendingComponent(dir, folder));
      if (file == inside || !BWPathIsInsideDirectory(file, inside)) continue;
      std::string framework = isDefaultTrue("showFrameworksInline") ? "/" + name : "/Frameworks/" + name;
      return framework + "/" + HVLastPathComponent(folder) + file.substr(inside.size());
    }
  }
  return "";
}

void ProjectBrowser::selectNonProjectFile(FileEditor* file) {
  if (!file) return;
  auto known = frameworksFiles_.find(file->fileName());
  std::string path = known != frameworksFiles_.end() ? known->second : browserPathForFrameworkFile(file->fileName());
  // The path, remembered or just worked out, counts only if the browser can follow it. It is
  // stored after that success; otherwise the file goes to the non-project list.
  if (!path.empty() && browser_->setPath(path)) {
    frameworksFiles_[file->fileName()] = path;
    wellShowFile(file);
    selectedFileEditor_ = file;
    return;
  }
  selectTrueNonProjectFile(file);
}

void ProjectBrowser::selectSelection(HVObject*) {
  ProjectEditor* pe = projectEditor();
  BWProject* p = pe ? pe->activeProject() : nullptr;
  // selectedFile_ is empty after a key or a non-project file was chosen, so the command beeps in
  // those cases.
  if (!p || selectedFile_.empty()) {
    HVBeep();
    return;
  }
  HVWorkspace::sharedWorkspace()->selectFile(BWProjectFiles::pathForFile(*p, selectedFile_),
                                             BWProjectFiles::dirForFile(*p, selectedFile_));
}

// Puts the file in the non-project list if it is new there, opens that list in column 1 and
// selects the file's row.
void ProjectBrowser::selectTrueNonProjectFile(FileEditor* file) {
  bool fresh = std::none_of(nonProjectFiles_.begin(), nonProjectFiles_.end(),
                            [&](const auto& f) { return f.get() == file; });
  if (fresh) nonProjectFiles_.emplace_back(file);
  ensureColumn();
  HVMatrix* zero = browser_->matrixInColumn(0);
  if (!zero || zero->numberOfRows() == 0) return;
  BWFileCell* sel = selectedCellInColumn(0);
  // If the last row of column 0 is not selected yet, selecting it builds column 1 with the new
  // file in it. If it is selected already, column 1 is stale only when the file is new or a reload
  // is forced, or it may not exist yet; then it is reloaded or added.
  if (!sel || sel->key() != BWNonProjectFilesKey) {
    int last = zero->numberOfRows() - 1;
    browser_->selectRowInColumn(last, 0);
    zero->scrollCellToVisible(last, 0);
  } else if (forceReload_ || fresh || browser_->lastColumn() < 1) {
    if (browser_->lastColumn() >= 1) browser_->reloadColumn(1);
    else browser_->addColumn();
  }
  HVMatrix* one = browser_->matrixInColumn(1);
  for (int r = 0; one && r < one->numberOfRows(); ++r)
    if (BWFileCell* cell = cellAt(r, 1); cell && cell->fileEditor() == file) {
      one->deselectAllCells();
      browser_->selectRowInColumn(r, 1);
      one->scrollCellToVisible(r, 0);
      break;
    }
  // A non-project file has no key or name within a project, so both are cleared.
  selectedKey_.clear();
  selectedFile_.clear();
}

// Accepts a directory or a file, for which its directory is used. The walk stops at the first
// component that is not a listed subproject, so a plain directory deep inside a project leads to
// that project. A path outside the root gives null; the root itself is returned without moving the
// selection.
BWProject* ProjectBrowser::selectProjectNamed(const std::string& given) {
  ProjectEditor* pe = projectEditor();
  if (!pe || !pe->rootProject()) return nullptr;
  std::string path = given;
  bool dir = false;
  if (HVFileManager::defaultManager().fileExistsAtPath(path, &dir) && !dir) path = HVPathByDeletingLastComponent(path);
  path = resolved(path);
  std::string root = resolved(pe->rootProject()->projectDir());
  if (!BWPathIsInsideDirectory(path, root)) return nullptr;
  ensureColumn();
  pe->setProjectCount(1);
  BWProject* project = pe->rootProject();
  if (path == root) return project;
  std::vector<std::string> names;
  for (const auto& p : HVPathComponents(path.substr(root.size() + (root.back() == '/' ? 0 : 1)))) {
    if (!contains(project->filesForKey("SUBPROJECTS"), p)) break;
    names.push_back(p);
    BWProject* next = pe->openProjectForFile(p);
    if (!next) break;
    project = next;
  }
  // Show the innermost project reached.
  std::string browserPath = pathFromSubprojectComponents(names) ;
  // pathFromSubprojectComponents leaves out the last name, so it is added here: {"A", "B"} gives
  // "/A/" and then "/A/B" when inline.
  if (!names.empty()) {
    if (!isDefaultTrue("showSubprojectsInline"))
      browserPath += ProjectEditor::printNameForKey("SUBPROJECTS") + browser_->pathSeparator();
    browserPath += names.back();
  }
  browser_->setPath(browserPath);
  return pe->activeProject();
}

// Selects a key in the innermost open project and then the given files under it. The order counts:
// columns to the right are dropped, the key's row is selected, and only then is a column added,
// since its rows are worked out from that selection.
void ProjectBrowser::showKeyAndSelectFiles(const std::string& key, const std::vector<std::string>& names) {
  int kc = columnForKeysForProjectCount();
  HVMatrix* keys = browser_->matrixInColumn(kc);
  if (!keys) return;
  browser_->setLastColumn(kc);
  for (int r = 0; r < keys->numberOfRows(); ++r)
    if (BWFileCell* cell = cellAt(r, kc); cell && cell->key() == key) {
      keys->selectCellAtRow(r, 0);
      keys->scrollCellToVisible(r, 0);
      break;
    }
  browser_->addColumn();
  if (!names.empty()) {
    HVMatrix* files = browser_->matrixInColumn(kc + 1);
    if (files) {
      files->deselectAllCells();
      int first = -1;
      // The names are taken backwards, so first ends as the row of the earliest name that was
      // found, not the topmost row. With "a.c" in row 3 and "b.c" in row 1, the names {"a.c",
      // "b.c"} leave 3. Names without a row are skipped.
      for (auto it = names.rbegin(); it != names.rend(); ++it)
        for (int r = files->numberOfRows() - 1; r >= 0; --r)
          if (BWFileCell* cell = cellAt(r, kc + 1); cell && cell->file() == *it) {
            cell->setHighlighted(true);
            first = r;
            break;
          }
      if (first >= 0) {
        files->setSelectionFrom(first, first, first, true);
        files->scrollCellToVisible(first, 0);
      }
    }
  }
  currentFileRevert();
}

// Makes the window follow the browser's selection. It works out the selected key, file and project
// afresh, then shows a single file, several files or a key in the well and name field, opening a
// single file only if it is text. Callers change the selection first and call this last.
void ProjectBrowser::currentFileRevert() {
  ProjectEditor* pe = projectEditor();
  Editor* e = editor();
  if (!pe || !e) return;
  // All four are reset before the cases below, so a case that opens no file leaves no editor from
  // the previous selection behind.
  selectedKey_ = selectedKeyInActiveProject();
  selectedFile_.clear();
  selectedFileEditor_ = nullptr;
  selectedProject_ = pe->activeProject();
  BWProject* p = pe->activeProject();
  if (selectedKey_ == BWNonProjectFilesKey) {
    BWFileCell* cell = selectedCellInColumn(1);
    if (!cell || !cell->isFileEditor()) {
      wellShowKey("Project");
      setFileField(p ? p->projectName() : "");
    } else if (FileEditor* f = cell->fileEditor()) {
      selectedFileEditor_ = f;
      showFileInWindow(f);
      wellShowFile(f);
      setFileField(shortName(f));
    }
  } else {
    std::vector<std::string> names = getSelectedFiles();
    if (!names.empty()) selectedFile_ = names.front();
    if (names.size() == 1 && !selectedKey_.empty() && p) {
      const std::string& name = names.front();
      // Rows from framework folders hold absolute paths, which are used as they are; names from a
      // project list are resolved through the project.
      std::string path = HVIsAbsolutePath(name) ? name : BWProjectFiles::pathForFile(*p, name);
      std::string ext = HVPathExtension(path);
      bool source = contains(BWProject::getSourceKeysFor(p->projectTypeName()), selectedKey_);
      EditManager* em = editManager();
      // Files under a source key are opened without looking into them, as are rtf and rtfd.
      // Anything else must pass the text test, so an image goes to the well and is not opened for
      // editing.
      if (!source && ext != "rtf" && ext != "rtfd" && !ZRIsAsciiFile(path)) {
        // Not text: shown, not opened.
        wellShowPaths({path});
        setFileField(HVLastPathComponent(path));
      } else if (auto* f = em ? dynamic_cast<FileEditor*>(em->findOrCreateEditorForFile(path)) : nullptr) {
        selectedFileEditor_ = f;
        showFileInWindow(f);
        wellShowFile(f);
        setFileField(shortName(f));
      }
    } else if (names.size() > 1 && p) {
      std::vector<std::string> paths;
      for (const auto& n : names) paths.push_back(HVIsAbsolutePath(n) ? n : BWProjectFiles::pathForFile(*p, n));
      wellShowPaths(paths);
      setFileField(HVFormat("%@ files", std::to_string(names.size())));
    } else if (selectedKey_.empty()) {
      // Also reached with one name but no key, for example when an inline framework is selected;
      // the project is shown then.
      if (p) {
        wellShowKey("Project");
        setFileField(p->projectName());
      } else {
        wellShowPaths({});
      }
    } else {
      wellShowKey(selectedKey_);
      setFileField(ProjectEditor::printNameForKey(selectedKey_));
    }
  }
  pe->selectedFileChanged(nullptr);
  // The symbols (and the divider's place) of the file now shown follow its caret.
  if (HVTextView* v = selectedFileEditor_ ? e->firstTextObject() : nullptr) {
    // The position handed on must stay on the caret's line. With the caret at 10 on an ordinary
    // character it is 11; if character 10 is the newline it stays 10, as 11 would already belong
    // to the next line. At the end of the text it is one past the caret.
    long caret = v->selectedRange().location;
    selectSymbolAt(caret < static_cast<long>(v->string().size()) && v->string()[caret] == u'\n' ? caret : caret + 1);
  }
}

// When this runs the browser has the new selection, but selectedKey_, selectedProject_ and the
// selected editor still describe the previous one. The cases compare the two to carry the choice
// over, and then currentFileRevert brings the members up to date, so it has to come last.
void ProjectBrowser::browserClicked(HVObject*) {
  int column = browser_->selectedColumn();
  BWFileCell* cell = selectedCellInColumn(column);
  if (!cell) return;
  switch (cell->kind()) {
    case BWFileCell::Kind::Key: {
      // The current file's namesake under the new key (x.c -> x.h).
      std::string key = selectedKeyInActiveProject();
      FileEditor* current = selectedFileEditor();
      int last = browser_->lastColumn();
      // Applies when the key really changed and its file column is open. Coming from "/w/x.c" the
      // stem is "x", and the first row whose title has that stem, such as "x.h", is selected. If
      // none matches, just the key stays selected.
      if (!key.empty() && current && key != selectedKey_ && last > column) {
        std::string stem = HVPathByDeletingExtension(HVLastPathComponent(current->fileName()));
        HVMatrix* m = browser_->matrixInColumn(last);
        for (int r = 0; m && r < m->numberOfRows(); ++r)
          if (BWFileCell* f = cellAt(r, last);
              f && HVPathByDeletingExtension(HVLastPathComponent(f->title())) == stem) {
            browser_->selectRowInColumn(r, last);
            m->scrollCellToVisible(r, 0);
            break;
          }
      }
      currentFileRevert();
      break;
    }
    case BWFileCell::Kind::Subproject: {
      ProjectEditor* pe = projectEditor();
      // On entering another project, the key that was selected before is selected again in the new
      // key column. Keys of subprojects or bundles are left out.
      if (!selectedKey_.empty() && pe && pe->activeProject() != selectedProject_.get() &&
          !BWProject::keyIsSubprojOrBundle(selectedKey_)) {
        int last = browser_->lastColumn();
        HVMatrix* m = browser_->matrixInColumn(last);
        for (int r = m ? m->numberOfRows() - 1 : -1; r >= 0; --r)
          if (BWFileCell* k = cellAt(r, last); k && k->key() == selectedKey_) {
            browser_->selectRowInColumn(r, last);
            m->scrollCellToVisible(r, 0);
            break;
          }
      }
      currentFileRevert();
      break;
    }
    case BWFileCell::Kind::File:
    case BWFileCell::Kind::FileEditor:
      currentFileRevert();
      break;
    case BWFileCell::Kind::Symbol:
      symbolClicked(cell);
      break;
    // Folder and framework clicks open their column in the browser but leave the current file and
    // the well unchanged.
    default:
      break;
  }
}

// Acts on the double-clicked column: a key runs its suitcase command, any other cell opens the
// files in the well.
void ProjectBrowser::openSelection(HVObject*) {
  // The column the double click was in, from the last visible one leftwards.
  int column = browser_->firstVisibleColumn();
  HVApplication* app = HVApplication::sharedApplicationIfAny();
  // The event's location counts only if it happened in the browser's window, and is converted to
  // the browser's coordinates before it is compared with the column frames. Without such an event
  // the selected column is used.
  if (HVEvent* event = app ? app->currentEvent() : nullptr; event && event->window() == browser_->window()) {
    HVPoint at = browser_->convertPointFromView(event->locationInWindow(), nullptr);
    for (int c = browser_->lastVisibleColumn(); c >= browser_->firstVisibleColumn(); --c)
      if (HVMouseInRect(at, browser_->frameOfColumn(c), browser_->isFlipped())) {
        column = c;
        break;
      }
  } else {
    column = browser_->selectedColumn();
  }
  // The cell must be fetched after this call, because revert can rebuild the columns and with them
  // the cells.
  if (isDefaultTrue("paranoidBrowser")) revert(nullptr);
  BWFileCell* cell = selectedCellInColumn(column);
  if (cell && cell->isKey()) {
    openSuitcaseWithKeyPrintName(ProjectEditor::printNameForKey(cell->key()));
    return;
  }
  // The well's files: source files in windows of their own, others by the desktop.
  if (Editor* e = editor(); e && e->fileWell()) e->fileWell()->openFiles();
}

// The same command as a double click on a key, but started from the selected column; for other
// cells nothing happens.
void ProjectBrowser::suitcaseWantsToOpen() {
  BWFileCell* cell = selectedCellInColumn(browser_->selectedColumn());
  if (cell && cell->isKey()) openSuitcaseWithKeyPrintName(ProjectEditor::printNameForKey(cell->key()));
}

// Builds the browser again around what it shows now: by selecting the current file again, else by
// following the current path again, else by loading the first column. The well and the selected
// members are refreshed afterwards.
void ProjectBrowser::revert(HVObject*) {
  if (FileEditor* f = selectedFileEditor()) {
    // Without this flag selectFile would return at once, as the file is already the current one.
    // It stays raised for the symbol selection and is lowered right after.
    forceReload_ = true;
    selectFile(f);
    if (Editor* e = editor())
      if (HVTextView* v = e->firstTextObject()) selectSymbolAt(v->selectedRange().location + 1);
    forceReload_ = false;
  } else if (browser_->isLoaded()) {
    // Every column again, down the same path (a column reloaded drops the ones after it).
    std::string path = browser_->path();
    browser_->setPath(path);
  } else {
    browser_->loadColumnZero();
  }
  if (Editor* e = editor(); e && e->fileWell()) e->fileWell()->revert();
  currentFileRevert();
}

// Refreshes the one row that shows the file, searching from the right and stopping at the first
// match. Column 0 is not searched, since it holds keys, subprojects and frameworks but no files.
void ProjectBrowser::updateForFile(FileEditor* file, bool reload) {
  if (!file) return;
  // Comes before the row is loaded and the symbol column rebuilt, so that both work with the file
  // as read again.
  if (reload && reread_) reread_(file);
  for (int c = browser_->lastColumn(); c >= 1; --c) {
    HVMatrix* m = browser_->matrixInColumn(c);
    for (int r = 0; m && r < m->numberOfRows(); ++r)
      if (BWFileCell* cell = cellAt(r, c); cell && cell->isFileOrFileEditor() && cell->fileEditor() == file) {
        // Loading asks the index state, whose news may reload this column
        // and free its cells: both are held until done here.
        HVRef<HVMatrix> keepMatrix(m);
        HVRef<BWFileCell> keepCell(cell);
        cell->load(this);
        m->setNeedsDisplay(true);
        // The symbols of the current file come (or go) with its index state,
        // and are listed again when the server read the file again.
        if (reload && file == selectedFileEditor() && cell->isHighlighted()) {
          // Asked after the load, which may have changed the answer. A leaf has no symbols to
          // show, so the columns to its right go. Otherwise an open symbol column is cut back to
          // the first level and reloaded, or a missing one is added.
          if (cell->isLeaf()) {
            browser_->setLastColumn(c);
          } else {
            if (browser_->lastColumn() > c) {
              browser_->setLastColumn(c + 1);
              browser_->reloadColumn(c + 1);
            } else {
              browser_->addColumn();
            }
            if (Editor* e = editor(); HVTextView* v = e ? e->firstTextObject() : nullptr) {
              std::u16string text = v->string();
              long p = static_cast<long>(v->selectedRange().location);
              // The same rule as in currentFileRevert: step one on unless the caret is on a
              // newline, so the position stays on the caret's line.
              if (p >= static_cast<long>(text.size()) || text[static_cast<std::size_t>(p)] != u'\n') ++p;
              forceReload_ = true;
              selectSymbolAt(p);
              forceReload_ = false;
            }
          }
        }
        // The well's tab shows the file's index state.
        if (Editor* e = editor(); e && e->fileWell() && file == selectedFileEditor()) e->fileWell()->revert();
        return;
      }
  }
}
