// Changing the project from its browser: adding files through the add
// panel, removing files and subprojects (from the project, or from the disk
// too after a question), renaming through the inspector, sorting a key's
// files and reordering rows by dragging them.
#include <algorithm>
#include <cstdlib>

#include "core/BWAlerts.h"
#include "core/BWDefaults.h"
#include "core/EditManager.h"
#include "bwproject/BWProjectType.h"
#include "panelor/HVMenuItem.h"
#include "panelor/HVPasteboard.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVPopUpButton.h"
#include "panelor/controls/HVSavePanel.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVString.h"
#include "projects/BWFileCell.h"
#include "projects/BWProject+Files.h"
#include "projects/Editor.h"
#include "projects/FileEditor.h"
#include "projects/ProjectBrowser.h"
#include "projects/ProjectEditor.h"
#include "projects/ProjectInspector.h"
#include "projects/ProjectTool.h"
#include "projects/SubprojectAsk.h"

namespace {

// mayDelete passes both paths through this, so a project reached through a link is compared by the
// same real prefix as its files.
std::string resolved(const std::string& path) { return HVStandardizingPath(HVResolvingSymlinksInPath(path)); }

// A path read from the project that may be deleted: it lies inside the
// project's directory once "..", "." and links are resolved.
bool mayDelete(const std::string& path, const BWProject& project) {
  // With the project in "/w/App", "/w/App/../x.c" resolves to "/w/x.c" and is refused. The
  // directory itself is refused too, so a name such as "." cannot take the whole project with it.
  std::string dir = resolved(project.projectDir());
  std::string p = resolved(path);
  return p != dir && BWPathIsInsideDirectory(p, dir);
}

// The installation root above ZarvoLibrary: $HVSTELVAR_ROOT, else "/".
std::string platformRoot() {
  const char* env = std::getenv("HVSTELVAR_ROOT");
  // A value that is unset, empty or not an absolute path counts as absent.
  return env && *env == '/' ? std::string(env) : std::string("/");
}

// Used as the first and second alert buttons, so the default return means the disk as well and the
// alternate return means the project only. Cancel is the third.
constexpr const char* kFromDisk = "...from Project and Disk";
constexpr const char* kProjectOnly = "...from Project only";

// The add panel, its key pop-up and directory switch: made once, shared by the windows.
struct AddPanel {
  HVRef<HVOpenPanel> panel;
  HVRef<HVView> accessory;
  HVRef<HVButton> chooseDirs;
  HVRef<HVPopUpButton> keyPopUp;
};

AddPanel& sharedAddPanel() {
  // Built on the first call and never deleted. Because the windows share it, prepareAddPanel must
  // set the target, delegate and key list again before each run.
  static AddPanel* p = [] {
    auto* a = new AddPanel;
    a->panel = HVMake<HVOpenPanel>();
    a->accessory = HVMake<HVView>(HVRect{{0, 0}, {320, 30}});
    a->chooseDirs = HVMake<HVButton>(HVRect{{4, 4}, {140, 22}});
    a->chooseDirs->setButtonType(HVButtonType::Switch);
    a->chooseDirs->setTitle("Directories");
    a->keyPopUp = HVMake<HVPopUpButton>(HVRect{{150, 2}, {166, 24}});
    a->accessory->addSubview(a->chooseDirs);
    a->accessory->addSubview(a->keyPopUp);
    return a;
  }();
  return *p;
}

}  // namespace

// --- Adding ------------------------------------------------------------------------------

bool ProjectBrowser::addPathsToKey(const std::vector<std::string>& paths, const std::string& given) {
  ProjectEditor* pe = projectEditor();
  BWProject* p = pe ? pe->activeProject() : nullptr;
  if (!p || paths.empty()) return false;
  // Files outside the project have no key of their own to be added under, so they go to CLASSES,
  // as does a call without a key.
  std::string key = given.empty() || given == BWNonProjectFilesKey ? std::string("CLASSES") : given;
  bool added = pe->addPathList(paths, key, p);
  // The columns from the active project's key column on show the new files.
  // Reloading a column drops the ones after it: the selection's path is walked again.
  std::string path = browser_->path();
  browser_->setPath(path);
  return added;
}

HVOpenPanel* ProjectBrowser::addPanel() { return sharedAddPanel().panel.get(); }
HVButton* ProjectBrowser::addPanelDirectorySwitch() { return sharedAddPanel().chooseDirs.get(); }
HVPopUpButton* ProjectBrowser::addPanelKeyPopUp() { return sharedAddPanel().keyPopUp.get(); }

// Readies the shared panel for this window and this key and returns the directory to open it in.
// addKeys_ runs parallel to the pop-up's items, and revertAddPanel and addToKey turn the selected
// index back into a key through it.
std::string ProjectBrowser::prepareAddPanel(const std::string& given, BWProject* p) {
  AddPanel& a = sharedAddPanel();
  addKeys_ = getKeysForProject(p);
  std::string key = given == BWNonProjectFilesKey ? std::string("CLASSES") : given;
  a.chooseDirs->setTarget(this);
  a.chooseDirs->setAction(HVSelector("chooseDirs:"));
  a.keyPopUp->setTarget(this);
  a.keyPopUp->setAction(HVSelector("changeKey:"));
  a.keyPopUp->removeAllItems();
  // Collects the names the project already lists under these keys. panelShouldShowFilename hides
  // them.
  exclusions_.clear();
  for (const auto& k : addKeys_) {
    a.keyPopUp->addItemWithTitle(ProjectEditor::printNameForKey(k));
    for (const auto& n : p->filesForKey(k)) exclusions_.insert(n);
  }
  auto at = std::find(addKeys_.begin(), addKeys_.end(), key);
  // A key the project does not offer selects the first item instead.
  a.keyPopUp->selectItemAtIndex(at == addKeys_.end() ? 0 : static_cast<int>(at - addKeys_.begin()));
  a.panel->setAllowsMultipleSelection(true);
  a.panel->setDelegate(this);
  a.panel->setAccessoryView(a.accessory);
  // Works from the pop-up's selection, so it has to come after the item is selected.
  revertAddPanel();
  // Libraries and frameworks each remember a directory of their own; all other keys share one. The
  // starting values below apply until a run of the panel ends with OK.
  std::string dirKey = key == "OTHER_LIBS" || key == "FRAMEWORKS" ? key : "PROJECT";
  if (!lastAddDirs_.count(dirKey)) {
    if (dirKey == "OTHER_LIBS") lastAddDirs_[dirKey] = "/usr/lib";
    else if (dirKey == "FRAMEWORKS")
      lastAddDirs_[dirKey] = HVPathByAppendingComponent(platformRoot(), "ZarvoLibrary/Frameworks");
    else lastAddDirs_[dirKey] = p->projectDir();
  }
  return lastAddDirs_[dirKey];
}

// Brings the panel in line with the key now selected in the pop-up: its title, whether directories
// can be chosen and which extensions are shown. It runs before the panel opens and again whenever
// the pop-up or the switch is used.
void ProjectBrowser::revertAddPanel() {
  AddPanel& a = sharedAddPanel();
  ProjectEditor* pe = projectEditor();
  BWProject* p = pe ? pe->activeProject() : nullptr;
  int index = a.keyPopUp->indexOfSelectedItem();
  std::string key = index >= 0 && index < static_cast<int>(addKeys_.size()) ? addKeys_[static_cast<std::size_t>(index)] : "";
  // Cleared first, so that changing from subprojects to another key also ends the type check in
  // panelIsValidFilename.
  checkSubprojectTypes_ = false;
  validSubprojectTypes_.clear();
  a.panel->setTitle(HVFormat(BWLocalized("Add %@"), ProjectEditor::printNameForKey(key)));
  if (key == "SUBPROJECTS") {
    // A subproject is a directory, so the switch is forced on and locked.
    a.panel->setCanChooseDirectories(true);
    a.chooseDirs->setState(HVOnState);
    a.chooseDirs->setEnabled(false);
    a.panel->setFilterTypes({});
    checkSubprojectTypes_ = true;
    if (p) validSubprojectTypes_ = BWProject::subProjectTypesForProjectType(p->projectTypeName());
  } else if (key == "OTHER_SOURCES" || key == "OTHER_RESOURCES") {
    // The switch keeps its state between runs for these keys.
    if (!a.chooseDirs->isEnabled()) {
      // A disabled switch means the previous key had forced its state, so it starts from off. If
      // it is enabled, the state is the user's own choice and stays.
      a.chooseDirs->setState(HVOffState);
      a.chooseDirs->setEnabled(true);
    }
    a.panel->setCanChooseDirectories(a.chooseDirs->state() == HVOnState);
    a.panel->setFilterTypes({});
  } else {
    a.panel->setCanChooseDirectories(false);
    a.chooseDirs->setState(HVOffState);
    a.chooseDirs->setEnabled(false);
    // Only files with the extensions known for this key can be picked.
    a.panel->setFilterTypes(BWProject::extensionListForKey(key));
  }
}

// The controls have already taken their new state, and revertAddPanel reads it from them, so the
// sender is not needed.
void ProjectBrowser::chooseDirs(HVObject*) { revertAddPanel(); }
void ProjectBrowser::changeKey(HVObject*) { revertAddPanel(); }

bool ProjectBrowser::panelShouldShowFilename(HVSavePanel*, const std::string& path) {
  // Compares the last path component only, so a file of the same name in another folder is hidden
  // as well.
  return !exclusions_.count(HVLastPathComponent(path));
}

bool ProjectBrowser::panelIsValidFilename(HVSavePanel*, const std::string& path) {
  if (checkSubprojectTypes_) {
    // The type is known only from the project itself, so the chosen path is parsed. One that does
    // not parse is refused with the same message as one of the wrong type.
    HVRef<BWProject> sub = BWProject::parse(path);
    if (!sub || std::find(validSubprojectTypes_.begin(), validSubprojectTypes_.end(), sub->projectTypeName()) ==
                    validSubprojectTypes_.end()) {
      BWRunAlertPanel(nullptr, "It is not possible to add this type of subproject.", "OK", nullptr, nullptr);
      return false;
    }
  }
  return ProjectEditor::isValidFileName(HVLastPathComponent(path), true, nullptr);
}

void ProjectBrowser::addToProject(HVObject*) {
  ProjectEditor* pe = projectEditor();
  if (BWProject* p = pe ? pe->activeProject() : nullptr) addToKey(selectedKeyInActiveProject(), p);
}

void ProjectBrowser::addSubprojects(HVObject*) {
  ProjectEditor* pe = projectEditor();
  if (BWProject* p = pe ? pe->activeProject() : nullptr) addToKey("SUBPROJECTS", p);
}

void ProjectBrowser::addToKey(const std::string& key, BWProject* p) {
  AddPanel& a = sharedAddPanel();
  std::string dir = prepareAddPanel(key, p);
  std::string dirKey = key == "OTHER_LIBS" || key == "FRAMEWORKS" ? key : "PROJECT";
  // Runs until the user answers. The key may change meanwhile through the pop-up, which is why it
  // is read again below instead of using the argument.
  int answer = a.panel->runModalForDirectory(dir, "", a.panel->filterTypes());
  // The panel outlives this run and may next serve another window, so it must not keep this
  // browser as its delegate. The cleanup comes before the test for cancel, so it happens either
  // way.
  exclusions_.clear();
  a.panel->setDelegate(nullptr);
  if (answer != HVOKButton) return;
  // Remembered under the key the panel was opened with, even if another was chosen in it. A
  // cancelled run leaves the old directory.
  lastAddDirs_[dirKey] = a.panel->directory();
  int index = a.keyPopUp->indexOfSelectedItem();
  if (index < 0 || index >= static_cast<int>(addKeys_.size())) return;
  addPathsToKey(a.panel->filenames(), addKeys_[static_cast<std::size_t>(index)]);
}

// --- Removing ---------------------------------------------------------------------------------

void ProjectBrowser::removeFromProject(HVObject*) {
  ProjectEditor* pe = projectEditor();
  BWProject* p = pe ? pe->activeProject() : nullptr;
  if (!p) return;
  auto& fm = HVFileManager::defaultManager();
  std::string key = selectedKeyInActiveProject();
  // Selected files are dealt with first; subprojects are looked at only when no file is selected.
  std::vector<std::string> names = getSelectedFiles();
  if (!names.empty()) {
    int onDisk = 0;
    // Libraries, frameworks and files outside the project are never counted. onDisk stays 0 for
    // them, so they are taken off the list without a question and fromDisk stays false.
    if (key != BWNonProjectFilesKey && key != "OTHER_LIBS" && key != "FRAMEWORKS")
      for (const auto& n : names)
        if (fm.fileExistsAtPath(HVPathByAppendingComponent(BWProjectFiles::dirForFile(*p, n), n))) ++onDisk;
    bool fromDisk = false;
    if (onDisk > 0) {
      int answer = onDisk == 1 ? BWRunAlertPanel("Remove", "Remove %@...", kFromDisk, kProjectOnly, "Cancel", names[0])
                               : BWRunAlertPanel("Remove", "Remove files...", kFromDisk, kProjectOnly, "Cancel");
      // Nothing has been changed up to this point, so Cancel leaves both project and disk as they
      // were.
      if (answer == HVAlertOtherReturn) return;
      fromDisk = answer == HVAlertDefaultReturn;
    }
    // Keeps the project alive while documents close and the browser changes its selection.
    HVRef<BWProject> hold(p);
    // The project's list changes first. The returned entries, not the selected names, are what the
    // open documents are looked up by and what is deleted.
    std::vector<std::string> removed = pe->removeFileList(names, key, p);
    EditManager* em = editManager();
    for (auto it = removed.rbegin(); it != removed.rend(); ++it) {
      HVObject* doc = em ? em->findEditorForFile(*it) : nullptr;
      // A document that refuses to close keeps its file on disk.
      bool closed = true;
      if (doc) {
        // Closing comes before deleting, so the answer can still keep the file.
        closed = em->removeFileEditor(doc);
      } else if (Editor* e = editor()) {
        if (FileEditor* first = e->firstFile()) selectFile(first);
      }
      if (!fromDisk || !closed) continue;
      if (!mayDelete(*it, *p)) {
        BWRunAlertPanel("Remove", "%@ lies outside the project directory and was not deleted.", "OK", nullptr,
                        nullptr, *it);
        continue;
      }
      // Reached only if the disk was chosen, any open document closed, and the path lies inside
      // the project.
      fm.removePath(*it);
    }
    // The files stand one column to the right of the keys. Only that column is reloaded, and only
    // if it is showing.
    int fileColumn = columnForKeysForProjectCount() + 1;
    if (fileColumn <= browser_->lastColumn()) browser_->reloadColumn(fileColumn);
    currentFileRevert();
    return;
  }
  std::vector<std::string> subs = getSelectedSubprojects();
  if (subs.empty()) return;
  // A subproject's row belongs to the project of the column to its left.
  BWProject* parent = projectForColumn(browser_->selectedColumn() - 1);
  if (!parent) return;
  // One directory found is enough to ask. The single answer then applies to all selected
  // subprojects.
  bool anyOnDisk = std::any_of(subs.rbegin(), subs.rend(), [&](const std::string& s) {
    return fm.fileExistsAtPath(HVPathByAppendingComponent(parent->projectDir(), s));
  });
  bool fromDisk = false;
  if (anyOnDisk) {
    int answer = BWRunAlertPanel("Remove", "Remove subproject(s)...", kFromDisk, kProjectOnly, "Cancel");
    if (answer == HVAlertOtherReturn) return;
    fromDisk = answer == HVAlertDefaultReturn;
  }
  HVRef<BWProject> hold(parent);
  int count = pe->projectCount();
  // The subprojects below the parent leave the stack before they leave the project.
  for (int i = 0; i < pe->projectCount(); ++i)
    if (pe->projectAt(i) == parent) {
      // Keeps entries 0 to i: with the parent at 1 in a stack of four, two remain. The count has
      // to drop before the removal below, while the parent is still found in the stack.
      pe->setProjectCount(i + 1);
      break;
    }
  for (auto it = subs.rbegin(); it != subs.rend(); ++it) {
    auto key = parent->keyForFile(*it);
    // A name the parent does not list is passed over, and its directory is left alone too.
    if (!key) continue;
    parent->removeFile(*it, *key);
    std::string dir = HVPathByAppendingComponent(parent->projectDir(), *it);
    // The project entry is already gone here, so a directory refused below stays on disk but no
    // longer belongs to the project.
    if (!fromDisk) continue;
    if (!mayDelete(dir, *parent)) {
      BWRunAlertPanel("Remove", "%@ lies outside the project directory and was not deleted.", "OK", nullptr, nullptr,
                      dir);
      continue;
    }
    fm.removePath(dir);
  }
  // Never goes below one, so the root stays. With three projects and the parent at 0, the loop
  // above left one, and min(2, 1) = 1 keeps it.
  pe->setProjectCount(std::max(1, std::min(count - 1, pe->projectCount())));
  // Subprojects shown inline share the column of the keys; otherwise they have the next one. Later
  // columns are dropped before this one is reloaded, as they may show a removed subproject.
  int c = std::max(0, columnForKeysForProjectCount() + (isDefaultTrue("showSubprojectsInline") ? 0 : 1));
  if (c <= browser_->lastColumn()) {
    browser_->setLastColumn(c);
    browser_->reloadColumn(c);
  }
  currentFileRevert();
}

// --- Renaming and sorting ---------------------------------------------------------------------

void ProjectBrowser::renameFile(HVObject*) {
  // The name is edited in the inspector: this only brings it up, switches its mode and selects the
  // name field's text, so the rename itself happens there.
  ProjectEditor* pe = projectEditor();
  auto* inspector = pe ? dynamic_cast<ProjectInspector*>(pe->showToolByName("inspector")) : nullptr;
  if (!inspector) {
    HVLog("Could not find Project Inspector tool");
    return;
  }
  inspector->setSelectedMode(2);
  inspector->selectFileName();
}

void ProjectBrowser::sortFilesInProject(HVObject*) {
  ProjectEditor* pe = projectEditor();
  BWProject* p = pe ? pe->activeProject() : nullptr;
  std::string key = selectedKeyInActiveProject();
  // An already sorted key returns early, so the project is not marked as changed for nothing.
  if (!p || key.empty() || pe->keyIsSorted(key, *p)) return;
  // Taken before the list is rebuilt, so the same files can be selected again at the end.
  std::vector<std::string> selected = getSelectedFiles();
  std::vector<std::string> names = p->filesForKey(key);
  // Stable and without regard to case: "b.m", "A.m", "a.m" becomes "A.m", "a.m", "b.m", with names
  // that differ only in case keeping their order.
  std::stable_sort(names.begin(), names.end(),
                   [](const std::string& a, const std::string& b) { return HVCaseInsensitiveCompare(a, b) < 0; });
  // Through the project, so that it knows it changed.
  for (const auto& n : names) p->removeFile(n, key);
  for (const auto& n : names) p->addFile(n, key);
  showKeyAndSelectFiles(key, selected);
}

// --- New subprojects --------------------------------------------------------------------------

SubprojectAsk* ProjectBrowser::subprojectAsk() {
  // Made on first use and kept for the windows to share.
  // Never destroyed: windows may still use it while the program exits.
  static auto* ask = new HVRef<SubprojectAsk>(HVMake<SubprojectAsk>());
  return ask->get();
}

void ProjectBrowser::newSubproject(HVObject*) {
  ProjectEditor* pe = projectEditor();
  BWProject* p = pe ? pe->activeProject() : nullptr;
  if (!p) return;
  SubprojectAsk* ask = subprojectAsk();
  HVRef<BWProject> hold(p);
  std::string name;
  // Asks until the name is usable or the user gives up. An invalid name and "Try again" both go
  // round once more.
  for (;;) {
    if (!ask->runItModalWithSuperproject(p)) return;
    name = ask->getSubprojectName();
    if (!ProjectEditor::isValidFileName(name, true, "New Subproject")) continue;
    std::string dir = HVPathByAppendingComponent(p->projectDir(), name);
    // Only a directory that holds a project file counts as taken; a plain folder of that name is
    // accepted without a question.
    if (!HVFileManager::defaultManager().fileExistsAtPath(HVPathByAppendingComponent(dir, "BW.project"))) break;
    int answer = BWRunAlertPanel("New Subproject", "A project already exists in %@.", "Overwrite", "Try again",
                                 "Cancel", dir);
    // Overwrite only leaves the loop. Nothing is deleted here; the new project is made over what
    // is there.
    if (answer == HVAlertDefaultReturn) break;
    if (answer == HVAlertOtherReturn) return;
  }
  HVRef<BWProjectType> type = BWProjectType::projectTypeNamed(ask->getSelectedProjectType());
  if (!type) return;
  HVRef<BWProject> made;
  try {
    // The last argument asks for the type's extension on the directory name unless the user turned
    // that off. The directory can therefore differ from the typed name, and the code below takes
    // it from the made project.
    made = type->instantiateProjectNamed(name, p->projectDir(), !isDefaultTrue("disableSubprojectExtensions"));
  } catch (const HVException& e) {
    BWRunAlertPanel(e.name().c_str(), "%@", "OK", nullptr, nullptr, e.reason());
    return;
  }
  if (!made) return;
  made->setLanguageName(p->languageName());
  if (BWProjectFiles::shouldWriteMakeFile(*made)) {
    auto& fm = HVFileManager::defaultManager();
    for (const char* file : {"Makefile.preamble", "Makefile.postamble"}) {
      std::string from = HVFormat("/ZarvoDeveloper/Makefiles/project/%@.template", file);
      std::string to = HVPathByAppendingComponent(made->projectDir(), file);
      // Copied only when the template exists and the project has no such file yet, so a makefile
      // part already in the directory is kept.
      if (fm.fileExistsAtPath(from) && !fm.fileExistsAtPath(to)) fm.copyPath(from, to);
    }
  }
  // Written to disk before the parent lists it, so the parent never names a subproject that has no
  // project file yet.
  pe->saveProject(made.get(), true);
  p->addFile(HVLastPathComponent(made->projectDir()), "SUBPROJECTS");
  // Reloading column 0 drops the columns after it, so the path is noted first and walked again.
  std::string path = browser_->path();
  browser_->reloadColumn(0);
  browser_->setPath(path);
}

// --- Services ------------------------------------------------------------------------------------

HVObject* ProjectBrowser::validRequestorForSendType(const std::string& sendType, const std::string&) {
  // Offers the selection to services only as file names, and only while a file is selected. Null
  // tells the caller that this browser has nothing to send.
  return sendType == HVFilenamesPboardType && !selectedFile_.empty() ? editor() : nullptr;
}

bool ProjectBrowser::writeSelectionToPasteboard(HVPasteboard* pb, const std::vector<std::string>& types) {
  ProjectEditor* pe = projectEditor();
  BWProject* p = pe ? pe->activeProject() : nullptr;
  if (!pb || !p || selectedFile_.empty() ||
      std::find(types.begin(), types.end(), HVFilenamesPboardType) == types.end())
    return false;
  pb->declareTypes({HVFilenamesPboardType}, nullptr);
  // The file names type holds a list, so even the single path goes in as an array of one.
  return pb->setPropertyList(HVValue::makeArray({HVValue(BWProjectFiles::pathForFile(*p, selectedFile_))}),
                             HVFilenamesPboardType);
}

// --- Dragging rows ------------------------------------------------------------------------------

bool ProjectBrowser::matrixShouldDragCell(HVMatrix* m, HVCell* c, int, int* minIndex, int* maxIndex) {
  auto* cell = dynamic_cast<BWFileCell*>(c);
  if (!cell) return false;
  if (cell->isSymbol()) {
    // Dragging a symbol selects its whole text instead.
    if (BWSymbolRecord* r = cell->symbol()) selectExtent(r->fullExtent, r->fileTime);
    return false;
  }
  if (cell->isSubproject()) {
    // Subprojects can stand in the same column as other rows. The limits are narrowed to the first
    // and last subproject row so that one cannot be dropped among the others.
    auto isSub = [&](int r) {
      auto* x = dynamic_cast<BWFileCell*>(m->cellAtRow(r, 0));
      return x && x->isSubproject();
    };
    for (int r = 0; r < m->numberOfRows(); ++r)
      if (isSub(r)) {
        *minIndex = r;
        break;
      }
    for (int r = m->numberOfRows() - 1; r >= 1; --r)
      if (isSub(r)) {
        *maxIndex = r;
        break;
      }
    return true;
  }
  // Files and frameworks move within the limits the caller passed in. Other rows, such as keys,
  // stay put.
  return cell->isFile() || cell->isFramework();
}

// Reads the new order back from the rows after a drag and stores it in the project. The rows have
// already moved, so nothing is reloaded.
void ProjectBrowser::matrixDidDragCell(HVMatrix* m, HVCell* c, int, int) {
  auto* cell = dynamic_cast<BWFileCell*>(c);
  int column = browser_->columnOfMatrix(m);
  if (!cell || column < 0) return;
  BWProject* project = nullptr;
  std::string key;
  if (cell->isSubproject() || cell->isFramework()) {
    // Subprojects and frameworks have a fixed key and belong to the project of the column to the
    // left. Files take their key from the row selected in that column.
    project = projectForColumn(column - 1);
    key = cell->isSubproject() ? "SUBPROJECTS" : "FRAMEWORKS";
  } else if (cell->isFile()) {
    project = projectForColumn(column);
    key = selectedKeyAtLevel(column - 1);
  }
  if (!project || key.empty()) return;
  BWDebugLog("moving item for key: %@ of project: %@", key, project->projectDir());
  std::vector<std::string> old = project->filesForKey(key);
  std::vector<std::string> order;
  // Rows of other kinds may come first, so the reading starts at the first row of the dragged
  // kind.
  int r = 0;
  auto sameKind = [&](BWFileCell* x) { return x && x->kind() == cell->kind(); };
  while (r < m->numberOfRows() && !sameKind(dynamic_cast<BWFileCell*>(m->cellAtRow(r, 0)))) ++r;
  // Stops once as many names are gathered as the key holds. With a, b, c stored and c dragged to
  // the top, the result is c, a, b.
  for (; r < m->numberOfRows() && order.size() < old.size(); ++r) {
    auto* x = dynamic_cast<BWFileCell*>(m->cellAtRow(r, 0));
    if (!sameKind(x)) continue;  // only names of the dragged kind go back into the list
    order.push_back(x->isSubproject() ? x->subproject() : x->isFramework() ? x->framework() : x->file());
  }
  // Fewer names than stored means the rows do not show the whole list, and writing them back would
  // lose files. An unchanged order is not written, so the project does not count as changed.
  if (order.size() != old.size() || order == old) return;
  // As in sortFilesInProject, the list is emptied and refilled through the project. old is a copy,
  // so removing does not disturb the loop.
  for (const auto& n : old) project->removeFile(n, key);
  for (const auto& n : order) project->addFile(n, key);
}

// --- Menu validation ---------------------------------------------------------------------------

bool ProjectBrowser::validateAction(const std::string& action) const {
  ProjectEditor* pe = projectEditor();
  BWProject* p = pe ? pe->activeProject() : nullptr;
  std::string key = selectedKeyInActiveProject();
  if (action == "renameFile:") {
    // A selected symbol counts as well, as long as exactly one file is selected.
    BWFileCell* sel = selectedCellInColumn(browser_->selectedColumn());
    return getSelectedFiles().size() == 1 && sel && (sel->isFileOrFileEditor() || sel->isSymbol());
  }
  if (action == "selectAll:") return !key.empty() && !BWProject::keyIsSubprojOrBundle(key);
  if (action == "addToProject:") return !key.empty();
  if (action == "newSubproject:") {
    // One key that can hold subprojects is enough, whichever key is selected.
    for (const auto& k : getKeysForProject(p))
      if (BWProject::keyIsSubprojOrBundle(k)) return true;
    return false;
  }
  if (action == "openInWorkspace:" || action == "selectInWorkspace:")
    return anyFileSelected() && !BWProject::keyIsSubprojOrBundle(upperSelectedKey());
  if (action == "makeFilesLocalizable:" || action == "makeFilesNotLocalizable:" || action == "makeFilesPublic:" ||
      action == "makeFilesPrivate:") {
    int last = browser_->lastColumn();
    if (!p || key.empty() || !selectedCellInColumn(last)) return false;
    bool localizing = action == "makeFilesLocalizable:" || action == "makeFilesNotLocalizable:";
    // The project type decides which keys can be localized or made public; for other keys the
    // commands are disabled.
    std::vector<std::string> keys = localizing ? BWProject::getResourceKeysFor(p->projectTypeName())
                                               : BWProject::getPublicKeysFor(p->projectTypeName());
    if (std::find(keys.begin(), keys.end(), key) == keys.end()) return false;
    // A command is enabled if it would change at least one selected file. For
    // "makeFilesNotLocalizable:" this is true, so one file that is localizable now suffices; for
    // "makeFilesLocalizable:" it is false, so one that is not yet localizable does.
    bool wantOn = action == "makeFilesNotLocalizable:" || action == "makeFilesPrivate:";
    for (const auto& n : getSelectedFiles())
      if ((localizing ? p->isLocalizable(n) : p->isPublic(n)) == wantOn) return true;
    return false;
  }
  // A list of fewer than two names has no order to change.
  if (action == "sortFilesInProject:")
    return p && !key.empty() && !pe->keyIsSorted(key, *p) && p->filesForKey(key).size() >= 2;
  // Actions without a rule of their own are allowed.
  return true;
}

bool ProjectBrowser::validateMenuItem(HVMenuItem* item) {
  if (!item) return false;
  // Actions carried out by a tool panel are answered by that panel; the others go to
  // validateAction.
  const std::string action = item->action().name();
  int tool = -1;
  bool create = true;
  if (action == "run:" || action == "debug:")
    tool = 4, create = false;  // the launch panel is not made for a menu check
  else if (action == "build:" || action == "interrupt:" || action == "buildClean:" || action == "nextItemCommand:" ||
           action == "prevItemCommand:")
    tool = 0;
  else if (action == "indexFile:" || action == "indexSubproject:" || action == "purgeIndices:")
    tool = 5;
  if (tool < 0) return validateAction(action);
  ProjectEditor* pe = projectEditor();
  // Without a panel the item is disabled. For run and debug that is the case until the launch
  // panel has been made some other way.
  ProjectTool* panel = pe ? pe->driverForTool(tool, create) : nullptr;
  if (!panel || !panel->respondsToSelector("validateMenuItem:")) return false;
  HVValue answer = panel->perform("validateMenuItem:", HVValue(HVRef<HVObject>(item)));
  // An answer that is not a number counts as no.
  return answer.isNumber() && answer.boolValue();
}
