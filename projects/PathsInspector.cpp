/*
 * Shows one of four lists (three search orders or the make targets) and the option fields for one
 * system, and writes edits straight into the active project. revert fills every control from the
 * project. switchPaths and switchOS change the shared selection and then call it. Edits to the
 * lists go through currentListForProject and end in touchAndUpdate, which reloads the browser,
 * while option fields are written by storeOptions when editing ends. Browser rows count inherited
 * entries first, so code that turns a row into an index of the project's own list must subtract
 * inherited_, which is set when the browser's rows are made.
 */
#include "projects/PathsInspector.h"

#include "panelor/controls/HVSavePanel.h"

#include <algorithm>

#include "core/BWAlerts.h"
#include "core/BWDefaults.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVString.h"
#include "projects/ProjectEditor.h"

HV_CLASS_DEFINE(PathsInspector, {"findSearch:", HVMethodOf(&PathsInspector::findSearch)},
                {"switchPaths:", HVMethodOf(&PathsInspector::switchPaths)},
                {"switchOS:", HVMethodOf(&PathsInspector::switchOS)},
                {"browserClicked:", HVMethodOf(&PathsInspector::browserClicked)},
                {"addSearch:", HVMethodOf(&PathsInspector::addSearch)},
                {"removeOrRename:", HVMethodOf(&PathsInspector::removeOrRename)})

namespace {

// Which list and which system are shown, the same for every project.
int& listType() {
  // The value is an item index of the list pop-up, and also an index into listKeys(): 0 to 2 are
  // search orders, 3 is the make targets.
  static int type = 0;
  return type;
}
int& osType() {
  // Evaluated once, on the first call. A negative answer, for a system that is not in the list,
  // falls back to the first entry.
  static int os = BWProject::halvaneOSType() < 0 ? 0 : BWProject::halvaneOSType();
  return os;
}

// Makes a fixed caption with an editable field beside it and returns only the field. The delegate
// set here is what brings the end of editing to controlTextDidEndEditing, and so to storeOptions.
HVRef<HVTextField> labelled(HVView* in, const char* label, double y, HVObject* delegate) {
  auto l = HVMake<HVTextField>(HVRect{{4, y}, {118, 20}});
  l->setStringValue(BWLocalized(label));
  l->setEditable(false);
  l->setBezeled(false);
  l->setDrawsBackground(false);
  in->addSubview(l);
  auto f = HVMake<HVTextField>(HVRect{{124, y}, {156, 20}});
  f->setDelegate(delegate);
  in->addSubview(f);
  return f;
}

bool contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

// Null gives an empty list, so callers can pass a project's list without checking whether it
// exists. Values that are not strings are skipped, and row numbers in the browser count only the
// strings.
std::vector<std::string> strings(const HVArray* a) {
  std::vector<std::string> out;
  if (a)
    for (const auto& v : *a)
      if (v.isString()) out.push_back(v.string());
  return out;
}

}  // namespace

// The order must match the titles added to the pop-up in the constructor, because listType()
// indexes both.
const std::vector<std::string>& PathsInspector::listKeys() {
  static const std::vector<std::string> keys{"FRAMEWORKSEARCH", "HEADERSEARCH", "LIBRARYSEARCH", "TARGETS"};
  return keys;
}

PathsInspector::PathsInspector() {
  HVView* v = contentView();
  searchType_ = HVMake<HVPopUpButton>(HVRect{{4, 334}, {180, 22}});
  for (const char* t : {"Framework Search Order", "Header Search Order", "Library Search Order", "Make Targets"})
    searchType_->addItemWithTitle(BWLocalized(t));
  searchType_->setTarget(this);
  searchType_->setAction(HVSelector("switchPaths:"));
  v->addSubview(searchType_);
  // Items follow BWProject::OSList() in order, so the selected index can be used directly as the
  // system number passed to prefixString.
  osPopUp_ = HVMake<HVPopUpButton>(HVRect{{188, 334}, {92, 22}});
  for (const auto& os : BWProject::OSList()) osPopUp_->addItemWithTitle(ProjectEditor::printNameForKey(os));
  osPopUp_->setTarget(this);
  osPopUp_->setAction(HVSelector("switchOS:"));
  v->addSubview(osPopUp_);
  browser_ = HVMake<HVBrowser>(HVRect{{4, 230}, {276, 100}});
  browser_->setMatrixClass(&HVDraggableCellMatrix::staticClass());
  browser_->setMaxVisibleColumns(1);
  browser_->setDelegate(this);
  browser_->setTarget(this);
  browser_->setAction(HVSelector("browserClicked:"));
  v->addSubview(browser_);
  text_ = HVMake<HVTextField>(HVRect{{4, 204}, {276, 20}});
  text_->setDelegate(this);
  v->addSubview(text_);
  add_ = HVMake<HVButton>(HVRect{{4, 178}, {80, 22}});
  add_->setTitle(BWLocalized("Add"));
  add_->setTarget(this);
  add_->setAction(HVSelector("addSearch:"));
  v->addSubview(add_);
  remove_ = HVMake<HVButton>(HVRect{{90, 178}, {80, 22}});
  remove_->setTitle(BWLocalized("Remove"));
  remove_->setTarget(this);
  remove_->setAction(HVSelector("removeOrRename:"));
  v->addSubview(remove_);
  // Opens the panel of findSearch. revert disables this button for targets.
  set_ = HVMake<HVButton>(HVRect{{176, 178}, {80, 22}});
  set_->setTitle(BWLocalized("Set..."));
  set_->setTarget(this);
  set_->setAction(HVSelector("findSearch:"));
  v->addSubview(set_);
  compiler_ = labelled(v, "Compiler Options:", 150, this);
  linker_ = labelled(v, "Linker Options:", 126, this);
  install_ = labelled(v, "Install In:", 102, this);
  publicHeaders_ = labelled(v, "Public Headers In:", 78, this);
  build_ = labelled(v, "Build Directory:", 54, this);
  make_ = labelled(v, "Build Tool:", 30, this);
  info_ = HVMake<HVTextField>(HVRect{{4, 4}, {276, 20}});
  info_->setEditable(false);
  info_->setBezeled(false);
  info_->setDrawsBackground(false);
  v->addSubview(info_);
}

PathsInspector::~PathsInspector() {
  // The browser may outlive the pane if something else still holds it. Clearing the delegate keeps
  // it from calling back into a destroyed object.
  if (browser_) browser_->setDelegate(nullptr);
}

int PathsInspector::selectedOS() const { return osType(); }

// The pointer leads into the project's own storage, so it can go stale once the list is changed
// through the project. Callers copy the list before they call setObject and fetch it again
// afterwards. Null means no project, an index out of range, or a list that does not exist while
// create is false.
HVArray* PathsInspector::currentListForProject(BWProject* project, bool create) const {
  if (!project) return nullptr;
  int type = listType();
  if (type >= 0 && type <= 2) return project->fileListForKey(listKeys()[static_cast<std::size_t>(type)], create);
  if (type != 3) return nullptr;
  // Targets belong to the root alone, so a subproject shows and edits the root's list.
  BWProject* root = project->rootProject();
  HVValue targets = root->objectForKey("TARGETS");
  if (!targets.isArray()) {
    if (!create) return nullptr;
    root->setObject(HVValue(HVArray()), "TARGETS");
  }
  // The dictionary hands out const access only. The entry is known to exist and to be an array
  // here, since it was either found so or just set.
  return const_cast<HVArray*>(&root->dictionary().at("TARGETS").array());
}

std::vector<std::string> PathsInspector::currentListForProjectAndSupers(BWProject* project) const {
  std::vector<BWProject*> chain;
  for (BWProject* p = project; p; p = p->superProject()) chain.push_back(p);
  std::vector<std::string> all;
  // Targets have no inherited part: the root's list is returned alone and every row counts as the
  // project's own.
  if (listType() == 3) return strings(currentListForProject(project, false));
  // The chain was gathered from the project upwards, so it is walked backwards. With A in the root
  // and B, C in its subproject, the result is A, B, C. Duplicates are kept, which the subtraction
  // in browserCreateRowsForColumn relies on.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it)
    for (const auto& s : strings(currentListForProject(*it, false))) all.push_back(s);
  return all;
}

void PathsInspector::browserCreateRowsForColumn(HVBrowser*, int column, HVMatrix* m) {
  if (column != 0) return;
  BWProject* p = activeProject();
  std::vector<std::string> all = currentListForProjectAndSupers(p);
  int own = static_cast<int>(strings(currentListForProject(p, false)).size());
  // With A inherited and B, C its own, this is 3 - 2 = 1: row 0 is inherited and rows 1 and 2 are
  // entries 0 and 1 of the project's list.
  inherited_ = static_cast<int>(all.size()) - own;
  for (std::size_t i = 0; i < all.size(); ++i) {
    m->addRow();
    auto* cell = dynamic_cast<HVBrowserCell*>(m->cellAtRow(static_cast<int>(i), 0));
    cell->setStringValue(all[i]);
    cell->setLeaf(true);
    // Inherited rows show in grey.
    cell->setEnabled(static_cast<int>(i) >= inherited_);
  }
}

// Sets both buttons from the selected row and the text. With rows A (inherited), B, C: row 0
// disables the remove button, row 1 with text B gives "Remove", row 1 with a new text D gives
// "Rename", and row 1 with text C disables it, as a rename would make a duplicate. The title
// matters beyond display, because removeOrRename chooses its action by it.
void PathsInspector::enableButtons(const std::string& text) {
  int row = browser_->selectedRowInColumn(0);
  std::vector<std::string> own = strings(currentListForProject(activeProject(), false));
  std::vector<std::string> all = currentListForProjectAndSupers(activeProject());
  if (row >= 0 && row < inherited_) {
    remove_->setTitle(BWLocalized("Rename"));
    remove_->setEnabled(false);
  } else if (row >= 0 && row < static_cast<int>(all.size()) && all[static_cast<std::size_t>(row)] == text) {
    remove_->setTitle(BWLocalized("Remove"));
    remove_->setEnabled(true);
  } else if (row >= 0 && !text.empty() && !contains(own, text)) {
    remove_->setTitle(BWLocalized("Rename"));
    remove_->setEnabled(true);
  } else {
    remove_->setEnabled(false);
  }
  // Only the project's own entries block adding, so a path that is merely inherited can still be
  // added to the project itself.
  add_->setEnabled(!text.empty() && !contains(own, text));
}

void PathsInspector::touchAndUpdate() {
  // The reload comes first because enableButtons reads inherited_, which is renewed when the rows
  // are made.
  browser_->loadColumnZero();
  text_->selectText(nullptr);
  enableButtons(text_->stringValue());
}

void PathsInspector::browserClicked(HVObject*) {
  if (HVCell* c = browser_->selectedCellInColumn(0)) text_->setStringValue(c->stringValue());
  text_->selectText(nullptr);
  enableButtons(text_->stringValue());
}

void PathsInspector::findSearch(HVObject*) {
  auto panel = HVMake<HVOpenPanel>();
  panel->setCanChooseDirectories(true);
  panel->setAllowsMultipleSelection(true);
  if (panel->runModalForDirectory("", "", {}) == HVOKButton) addFoundPaths(panel->filenames());
}

void PathsInspector::addFoundPaths(const std::vector<std::string>& paths) {
  BWProject* p = activeProject();
  // Passing true makes a missing list, so the first path can be added to a project that had none.
  HVArray* list = p ? currentListForProject(p, true) : nullptr;
  if (!list) return;
  for (std::string path : paths) {
    // "/a/b/" loses its slash; "/" and "/a/" keep theirs.
    if (path.size() > 1 && path.back() == '/' && std::count(path.begin(), path.end(), '/') > 2) path.pop_back();
    // Fetched again on each round because the previous addition may have replaced the list. It
    // also lets the check see paths just added, so the same path chosen twice is added once.
    list = currentListForProject(p, true);
    if (!list || contains(strings(list), path) || !ProjectEditor::isValidFileName(path, true, "Paths Inspector")) continue;
    if (listType() == 3) {
      // The list points into the root's dictionary, which setObject overwrites, so the new array
      // is built in a copy.
      HVArray copy = *list;
      copy.emplace_back(path);
      p->rootProject()->setObject(HVValue(copy), "TARGETS");
    } else {
      p->addFile(path, listKeys()[static_cast<std::size_t>(listType())]);
    }
  }
  touchAndUpdate();
}

void PathsInspector::addSearch(HVObject*) {
  BWProject* p = activeProject();
  if (!p) return;
  std::string text = text_->stringValue();
  for (const char* root : {"/ZarvoDeveloper", "/ZarvoLibrary", "/LocalLibrary", "/LocalDeveloper"})
    if (text.rfind(root, 0) == 0) {
      if (BWRunAlertPanel("Paths", "For portability reasons, this path should be prefixed with %@.", "Prefix",
                          "Don't prefix", nullptr, "$(ZARVO_ROOT)") == HVAlertDefaultReturn) {
        // "/LocalLibrary/Headers" becomes "$(ZARVO_ROOT)/LocalLibrary/Headers". The test is for a
        // leading match only, and the loop stops at the first match, so the question is asked at
        // most once.
        text = "$(ZARVO_ROOT)" + text;
        text_->setStringValue(text);
      }
      break;
    }
  HVArray* list = currentListForProject(p, true);
  if (list && !contains(strings(list), text) && ProjectEditor::isValidFileName(text, true, "Paths Inspector")) {
    if (listType() == 3) {
      HVArray copy = *list;
      copy.emplace_back(text);
      p->rootProject()->setObject(HVValue(copy), "TARGETS");
    } else {
      p->addFile(text, listKeys()[static_cast<std::size_t>(listType())]);
    }
  }
  touchAndUpdate();
  // Own entries come after inherited ones and additions go to the end, so a path just added is in
  // the last row.
  int last = browser_->matrixInColumn(0) ? browser_->matrixInColumn(0)->numberOfRows() - 1 : -1;
  if (last >= 0) browser_->selectRowInColumn(last, 0);
}

void PathsInspector::renameSearch(HVObject*) {
  BWProject* p = activeProject();
  // With one inherited row, browser row 2 is entry 1 of the project's list. No selection or an
  // inherited row gives a negative number, which is refused below.
  int row = browser_->selectedRowInColumn(0) - inherited_;
  std::vector<std::string> own = strings(currentListForProject(p, false));
  std::string text = text_->stringValue();
  if (!p || row < 0 || row >= static_cast<int>(own.size()) ||
      !ProjectEditor::isValidFileName(text, true, "Paths Inspector"))
    return;
  own[static_cast<std::size_t>(row)] = text;
  HVArray replaced;
  for (const auto& s : own) replaced.emplace_back(s);
  if (listType() == 3) {
    p->rootProject()->setObject(HVValue(replaced), "TARGETS");
  } else {
    const std::string& key = listKeys()[static_cast<std::size_t>(listType())];
    // addFile is given no position, so replacing one entry in place means removing them all and
    // adding them back in order: B, C with C renamed to D goes back as B, D. The loop runs over a
    // copy made by strings(), not over the list being emptied.
    for (const auto& s : strings(currentListForProject(p, false))) p->removeFile(s, key);
    for (const auto& s : own) p->addFile(s, key);
  }
  touchAndUpdate();
}

void PathsInspector::removeSearch(HVObject*) {
  BWProject* p = activeProject();
  // The same conversion from browser row to own entry as in renameSearch.
  int row = browser_->selectedRowInColumn(0) - inherited_;
  std::vector<std::string> own = strings(currentListForProject(p, false));
  if (!p || row < 0 || row >= static_cast<int>(own.size())) return;
  if (listType() == 3) {
    own.erase(own.begin() + row);
    HVArray rest;
    for (const auto& s : own) rest.emplace_back(s);
    p->rootProject()->setObject(HVValue(rest), "TARGETS");
  } else {
    p->removeFile(own[static_cast<std::size_t>(row)], listKeys()[static_cast<std::size_t>(listType())]);
  }
  touchAndUpdate();
}

void PathsInspector::removeOrRename(HVObject* sender) {
  // The title was set by enableButtons for the current row and text, so both places must use the
  // same localized word.
  if (remove_->title() == BWLocalized("Remove")) removeSearch(sender);
  else renameSearch(sender);
}

void PathsInspector::matrixDidDragCell(HVMatrix* m, HVCell*, int, int) {
  BWProject* p = activeProject();
  if (!p) return;
  std::vector<std::string> order;
  // The matrix already holds the new order, so it is read back from the first own row on and no
  // reload is needed. Inherited rows belong to other projects and are left out.
  for (int r = inherited_; r < m->numberOfRows(); ++r) order.push_back(m->cellAtRow(r, 0)->stringValue());
  HVArray list;
  for (const auto& s : order) list.emplace_back(s);
  if (listType() == 3) {
    p->rootProject()->setObject(HVValue(list), "TARGETS");
    return;
  }
  const std::string& key = listKeys()[static_cast<std::size_t>(listType())];
  for (const auto& s : strings(currentListForProject(p, false))) p->removeFile(s, key);
  for (const auto& s : order) p->addFile(s, key);
}

void PathsInspector::controlTextDidChange(HVControl* control, HVTextView* editor) {
  // Takes the text from the editor, which has what was typed so far, and converts it to the UTF-8
  // that the lists are compared in.
  if (control == text_.get() && editor) enableButtons(HVUTF8FromUTF16(editor->string()));
}

void PathsInspector::controlTextDidEndEditing(HVControl* control, HVTextView*) {
  // The search text is stored only through the buttons, so leaving that field changes nothing in
  // the project.
  if (control != text_.get()) storeOptions();
}

void PathsInspector::storeOptions() {
  BWProject* p = activeProject();
  if (!p) return;
  int os = selectedOS();
  // An empty value removes the key rather than storing an empty string, and an unchanged value is
  // not set again, so leaving a field untouched does not count as a change to the project.
  auto store = [&](BWProject* project, const char* setting, const std::string& value) {
    std::string key = BWProject::prefixString(setting, os);
    if (key.empty()) return;
    if (value.empty()) project->removeObjectForKey(key);
    else if (project->objectForKey(key).stringValue() != value) project->setObject(HVValue(value), key);
  };
  store(p, "COMPILEROPTIONS", compiler_->stringValue());
  store(p, "LINKEROPTIONS", linker_->stringValue());
  // revert makes this field editable only when the shown project is the one that owns the setting.
  // For others it merely shows that project's value.
  if (install_->isEditable()) store(p->nonAggregateRootProject(), "INSTALLDIR", install_->stringValue());
  BWProject* root = p->rootProject();
  if (p == root) {
    store(root, "BUILDDIR", build_->stringValue());
    // A framework's headers directory follows from its install directory and is shown, not stored:
    // "/Lib" and the name Foo give "/Lib/Foo.framework/Headers".
    if (p->projectTypeName() == "Framework")
      publicHeaders_->setStringValue(HVFormat("%@/%@.framework/Headers", install_->stringValue(), p->projectName()));
    else
      store(root, "PUBLICHEADERSDIR", publicHeaders_->stringValue());
    store(root, "BUILDTOOL", make_->stringValue());
  }
}

void PathsInspector::revert() {
  BWProject* p = activeProject();
  if (!p) return;
  int os = selectedOS();
  searchType_->selectItemAtIndex(listType());
  osPopUp_->selectItemAtIndex(os);
  // Targets are names, not folders to pick.
  set_->setEnabled(listType() != 3);
  auto value = [&](BWProject* project, const char* setting) {
    return project->objectForKey(BWProject::prefixString(setting, os)).stringValue();
  };
  BWProject* root = p->rootProject();
  BWProject* install = p->nonAggregateRootProject();
  compiler_->setStringValue(value(p, "COMPILEROPTIONS"));
  linker_->setStringValue(value(p, "LINKEROPTIONS"));
  install_->setStringValue(value(install, "INSTALLDIR"));
  // Fields whose value comes from a project further up are shown but locked, and storeOptions
  // applies matching conditions.
  install_->setEditable(install == p);
  build_->setStringValue(value(root, "BUILDDIR"));
  build_->setEditable(p == root);
  bool framework = p->projectTypeName() == "Framework";
  // Reads install_, so that field must be filled before this line.
  publicHeaders_->setStringValue(framework
                                     ? HVFormat("%@/%@.framework/Headers", install_->stringValue(), p->projectName())
                                     : value(root, "PUBLICHEADERSDIR"));
  publicHeaders_->setEditable(p == root && !framework);
  std::string tool = value(root, "BUILDTOOL");
  if (tool.empty()) {
    // Without a stored tool the user's default is shown, and failing that the fixed path.
    auto make = getDefaultValue("Make");
    tool = make && !make->empty() ? *make : "/bin/gnumake";
  }
  make_->setStringValue(tool);
  make_->setEditable(p == root);
  browser_->loadColumnZero();
  enableButtons(text_->stringValue());
  if (p == root) {
    info_->setStringValue(HVLastPathComponent(p->projectDir()));
  } else {
    std::string rootDir = root->projectDir();
    std::string dir = p->projectDir();
    // The slash is part of the comparison: below a root "/w/App", "/w/App/Core" shows as "Core",
    // while "/w/AppX" keeps its full path.
    info_->setStringValue(dir.compare(0, rootDir.size() + 1, rootDir + "/") == 0 ? dir.substr(rootDir.size() + 1) : dir);
  }
}

void PathsInspector::switchPaths(HVObject*) {
  // Must be set before revert, which reads it to choose the list.
  listType() = searchType_->indexOfSelectedItem();
  text_->selectText(nullptr);
  revert();
}

void PathsInspector::switchOS(HVObject*) {
  osType() = osPopUp_->indexOfSelectedItem();
  revert();
}
