/*
 * Keeps the stack of open projects for one editor window, root first and active project last, and
 * connects it to the tool panels. Edits to a project arrive as change notifications, which mark
 * the window edited, drop the cached file list and are passed on to the tools. Opening or leaving
 * a subproject changes the stack and queues a selection message for the next run loop turn.
 * Adding, removing, renaming and localizing files go through the project's key lists, with alerts
 * for refused names and moves or copies on disk where the key needs them. Saving starts at the
 * root and walks down.
 */
#include "projects/ProjectEditor.h"

#include <algorithm>
#include <cctype>

#include "core/BWAlerts.h"
#include "core/BWGlassanLink.h"
#include "core/BWDefaults.h"
#include "core/BWFileUtils.h"
#include "plinthar/HVException.h"
#include "panelor/HVMenu.h"
#include "panelor/HVMenuItem.h"
#include "panelor/HVApplication.h"
#include "panelor/HVWindow.h"
#include "panelor/controls/HVControl.h"
#include "plinthar/HVBundle.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVPropertyList.h"
#include "plinthar/HVTextEncoding.h"
#include "plinthar/HVRunLoop.h"
#include "projects/BWProject+Files.h"
#include "projects/Editor.h"
#include "projects/FileEditor.h"
#include "projects/ProjectTool.h"

// Selectors are looked up by these strings, so "projectDidChange:" has to match the one passed to
// addObserver in initForEditorAndProject.
HV_CLASS_DEFINE(ProjectEditor, {"showTool:", HVMethodOf(&ProjectEditor::showTool)},
                {"saveActiveProject:", HVMethodOf(&ProjectEditor::saveActiveProject)},
                {"projectDidChange:", HVMethodOf(&ProjectEditor::projectDidChange)})

namespace {

// A slash is not in the set, which lets one check serve both single file names and whole paths.
constexpr const char* kInvalidCharacters = " &<>*?#!\t\n";

// What the tool panels are called in messages.
const char* kToolNames[] = {"build", "find", "loaded files", "inspector", "launcher", "indexer"};

// The cast to unsigned char is needed because std::tolower is undefined for negative values, which
// a plain char can hold for bytes above 127.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool contains(const std::vector<std::string>& list, const std::string& s) {
  return std::find(list.begin(), list.end(), s) != list.end();
}

}  // namespace

// The notification center is given a plain pointer to this object, so the registration has to end
// with it.
ProjectEditor::~ProjectEditor() { HVNotificationCenter::defaultCenter()->removeObserver(this); }

// Looks for a project file beside the given source file. An empty result means there is no file
// name, no project there, or a project that did not parse, and no ProjectEditor is made.
HVRef<ProjectEditor> ProjectEditor::initForEditorAndFile(Editor* editor, FileEditor* file) {
  if (!file || file->fileName().empty()) return {};
  std::string projectFile = HVPathByAppendingComponent(file->directory(), BWProject::projectFileName());
  if (!HVFileManager::defaultManager().fileExistsAtPath(projectFile)) return {};
  HVRef<BWProject> project = BWProject::parse(projectFile);
  if (!project) return {};
  return initForEditorAndProject(editor, project);
}

// Order matters here: the root is in place before observing starts, and observing starts before
// the makefile question, so a change posted while that is answered finds its project on the stack.
HVRef<ProjectEditor> ProjectEditor::initForEditorAndProject(Editor* editor, const HVRef<BWProject>& project) {
  if (!project) return {};
  auto pe = HVMake<ProjectEditor>();
  // The language is written back first and the touched mask cleared after it, so that opening a
  // project does not by itself count as an edit.
  project->setLanguageName(project->languageName());
  project->setTouched(0);
  pe->editor_ = editor;
  pe->setRootProject(project);
  HVNotificationCenter::defaultCenter()->addObserver(pe.get(), HVSelector("projectDidChange:"),
                                                     BWProjectDidChangeNotification);
  pe->upgradeMakefileDirectory();
  return pe;
}

// Asks only when the project type maintains a Makefile and MAKEFILEDIR is absent, empty or not a
// string. Both Update and Don't update store a path, and that stored path is what keeps the
// question from being asked again.
void ProjectEditor::upgradeMakefileDirectory() {
  BWProject* root = rootProject();
  HVRef<BWProjectType> type = root ? root->projectType() : HVRef<BWProjectType>();
  if (!type || !type->maintainsFile("Makefile")) return;
  HVValue dir = root->objectForKey("MAKEFILEDIR");
  if (dir.isString() && !dir.stringValue().empty()) return;
  int answer = BWRunAlertPanel(
      "Project Upgrade",
      "Project %@ uses out-of-date project makefiles.\n\nClick Update to update to newer makefiles that are faster "
      "and more extensible than the previous ones, but are otherwise equivalent.  Updating may cause problems if you "
      "have made makefile changes that aren't documented in the Brimwork help topic \"Customize your "
      "makefiles.\"\n\nClick Postpone to delay this decision until the next time you open this project.",
      "Update", "Don't update", "Postpone", root->projectName());
  // Postpone leaves the question for the next opening.
  if (answer == HVAlertDefaultReturn)
    root->setObject(HVValue(std::string("$(ZARVO_ROOT)/ZarvoDeveloper/Makefiles/bw_makefiles")), "MAKEFILEDIR");
  else if (answer == HVAlertAlternateReturn)
    root->setObject(HVValue(std::string("$(ZARVO_ROOT)/ZarvoDeveloper/Makefiles/project")), "MAKEFILEDIR");
}

// Gives null when the editor is gone or is not an Editor, so callers test the result before
// reaching for its window.
Editor* ProjectEditor::editor() const { return dynamic_cast<Editor*>(editor_.get()); }
std::string ProjectEditor::projectDir() const { return rootProject() ? rootProject()->projectDir() : ""; }

// --- The project stack ---------------------------------------------------------------

BWProject* ProjectEditor::rootProject() const { return projectList_.empty() ? nullptr : projectList_.front().get(); }
// With only the root open, the front and the back of the list are the same project, so the root is
// also the active one.
BWProject* ProjectEditor::activeProject() const { return projectList_.empty() ? nullptr : projectList_.back().get(); }
BWProject* ProjectEditor::projectAt(int index) const {
  return index >= 0 && index < projectCount() ? projectList_[static_cast<std::size_t>(index)].get() : nullptr;
}

// Only pushes. The caller announces the new selection itself, as openProjectForFile does.
void ProjectEditor::addProject(const HVRef<BWProject>& project) {
  projectList_.push_back(project);
  filesCached_ = false;
}

// Replaces the whole stack, so any open subprojects are dropped together with the old root.
void ProjectEditor::setRootProject(const HVRef<BWProject>& project) {
  projectList_.clear();
  projectList_.push_back(project);
  filesCached_ = false;
  selectedProjectChanged(activeProject(), true);
}

// Can only shorten the stack and never empties it. With three projects open, 1 leaves the root and
// 2 drops the last, while 0, 3 or more are ignored without a message to the tools.
void ProjectEditor::setProjectCount(int count) {
  if (count < 1 || count >= projectCount()) return;
  projectList_.resize(static_cast<std::size_t>(count));
  selectedProjectChanged(activeProject(), true);
}

// The name is resolved against the active project, so nested subprojects have to be opened one
// level at a time. When parsing fails the stack stays as it was.
BWProject* ProjectEditor::openProjectForFile(const std::string& name) {
  BWProject* active = activeProject();
  if (!active) return nullptr;
  HVRef<BWProject> sub = active->parseSubproject(name);
  if (!sub) return nullptr;
  sub->setLanguageName(sub->languageName());
  addProject(sub);
  selectedProjectChanged(activeProject(), true);
  return sub.get();
}

void ProjectEditor::openSubProjectsForDir(const std::string& directory) {
  // Going back to the root first means the walk below starts from a known place, whatever was open
  // before.
  setProjectCount(1);
  BWProject* root = rootProject();
  if (!root) return;
  auto rootParts = HVPathComponents(HVStandardizingPath(root->projectDir()));
  auto parts = HVPathComponents(HVStandardizingPath(directory));
  // The directory must lie strictly below the root. The size test comes first because std::equal
  // reads as many parts as the root has, and a shorter path would be read past its end.
  if (parts.size() <= rootParts.size() || !std::equal(rootParts.begin(), rootParts.end(), parts.begin())) return;
  // Each component beyond the root names one subproject of the level above. For a root /a/P and
  // directory /a/P/X/Y, X is opened from P, then Y from X. If Y is not a subproject or bundle,
  // there is a beep and X stays open.
  for (std::size_t i = rootParts.size(); i < parts.size(); ++i) {
    auto key = activeProject()->keyForFile(parts[i]);
    if (!key || !BWProject::keyIsSubprojOrBundle(*key) || !openProjectForFile(parts[i])) {
      HVBeep();
      return;
    }
  }
}

bool ProjectEditor::touchedProjectList() const {
  for (const auto& p : projectList_)
    if (p->touched() != 0) return true;
  return false;
}

void ProjectEditor::projectWasTouched(BWProject* project, int mask) {
  // The observer is not tied to one project, so changes of projects opened elsewhere arrive here
  // too and are dropped unless they are on this stack.
  bool onStack = std::any_of(projectList_.begin(), projectList_.end(), [&](const auto& p) { return p.get() == project; });
  if (!onStack) return;
  filesCached_ = false;
  updateDocEdited();
  for (auto it = projectTools_.rbegin(); it != projectTools_.rend(); ++it)
    for (auto& tool : *it) tool->projectWasTouched(project, mask);
}

void ProjectEditor::projectDidChange(HVNotification* n) {
  if (!n) return;
  // The cast filters out notifications that carry no object or an object that is not a project.
  auto* project = dynamic_cast<BWProject*>(n->object().isObject() ? n->object().object().get() : nullptr);
  if (project) projectWasTouched(project, project->touched());
}

// --- Saving ------------------------------------------------------------------------

void ProjectEditor::updateDocEdited() {
  // Only ever turns the edited mark on. It is cleared in saveProjectAndSubprojects, once nothing
  // on the stack is touched.
  Editor* e = editor();
  if (e && e->window() && touchedProjectList()) e->window()->setDocumentEdited(true);
}

// An untouched or null project counts as saved, so a walk over the tree does not stop at it. False
// means it has changes that could not be written.
bool ProjectEditor::saveProject(BWProject* project, bool block) {
  if (!project || project->touched() == 0) return true;
  if (!BWProjectFiles::canSave(*project)) return false;
  // A blocking save answers what the write came to, not only that it ran.
  return BWProjectFiles::saveProjectFiles(*project, this, block);
}

// Saves the parent before its subprojects and stops at the first failure, leaving the rest of the
// tree unsaved. Here a null project is a failure, unlike in saveProject.
bool ProjectEditor::saveProjectAndSubprojects(BWProject* project) {
  if (!project) return false;
  if (!saveProject(project, true)) return false;
  auto subs = project->subprojects();
  for (auto it = subs.rbegin(); it != subs.rend(); ++it)
    if (!saveProjectAndSubprojects(it->get())) return false;
  Editor* e = editor();
  // Each level of the recursion makes this test, but it succeeds only after the last touched
  // project on the stack has been written.
  if (e && e->window() && !touchedProjectList()) e->window()->setDocumentEdited(false);
  return true;
}

bool ProjectEditor::saveProjects() { return saveProjectAndSubprojects(rootProject()); }

void ProjectEditor::saveActiveProject(HVObject*) {
  // The save covers the whole tree from the root. updateDocEdited afterwards marks the window
  // again if a failed save left something touched.
  saveProjects();
  updateDocEdited();
}

// --- Closing -------------------------------------------------------------------------

bool ProjectEditor::close(HVObject*) {
  // Returns whether the window may close. Cancel stops it, Save makes the answer depend on the
  // save, and Don't save goes on to the question about a running build.
  if (touchedProjectList()) {
    if (Editor* e = editor(); e && e->window()) e->window()->makeKeyAndOrderFront(nullptr);
    int answer = BWRunAlertPanel("Close", "%@ or one of its subprojects has been edited.", "Save", "Don't save",
                                 "Cancel", rootProject()->projectName());
    if (answer == HVAlertOtherReturn) return false;
    if (answer == HVAlertDefaultReturn) return saveProjects();
  }
  // Index 0 is the Maker. It is created if need be, and a missing one or an idle one lets the
  // close go ahead.
  ProjectTool* maker = driverForTool(0, true);
  if (!maker || !maker->isBuilding()) return true;
  displayTool(0);
  if (BWRunAlertPanel("Close", "%@ is being built.", "Abort", "Cancel", nullptr, rootProject()->projectName()) !=
      HVAlertDefaultReturn)
    return false;
  // Reached only after Abort was chosen, so the build is ended before the caller is told it may
  // close.
  maker->abortAndClose();
  return true;
}

bool ProjectEditor::applicationShouldTerminate(HVObject*) {
  // Every tool may veto quitting, and they are asked before the user is, so a refusal costs no
  // needless question about saving.
  for (auto it = projectTools_.rbegin(); it != projectTools_.rend(); ++it)
    for (auto& tool : *it)
      if (!tool->applicationShouldTerminate()) return false;
  if (!touchedProjectList()) return true;
  int answer = BWRunAlertPanel("Quit", "%@ or one of its subprojects has been edited.", "Save", "Don't save", "Cancel",
                               rootProject()->projectName());
  if (answer == HVAlertOtherReturn) return false;
  if (answer == HVAlertDefaultReturn) {
    // The window comes forward before saving, so messages from the save appear with the project
    // they concern.
    if (Editor* e = editor(); e && e->window()) e->window()->makeKeyAndOrderFront(nullptr);
    return saveProjects();
  }
  return true;
}

// --- Tools -----------------------------------------------------------------------------

const std::vector<std::string>& ProjectEditor::toolClassNames() {
  // The position in this list is the tool index used throughout: it selects the slot in
  // projectTools_ and the text in kToolNames, so those orders must change together.
  static const std::vector<std::string> names{"Maker", "Finder", "FilesList", "ProjectInspector", "Launcher", "Indexer"};
  return names;
}

// The position found is the tool index, so the order has to follow toolClassNames: "inspector"
// gives 3, the slot of ProjectInspector. An unknown name gives no index.
std::optional<int> ProjectEditor::toolIndexForName(const std::string& name) {
  static const std::vector<std::string> names{"build", "find", "loadedFiles", "inspector", "launcher"};
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return static_cast<int>(i);
  return std::nullopt;
}

// Returns the front tool of a kind, making one on first use when create is set. Null covers a bad
// index, a class that is not registered, and a class that is not a ProjectTool.
ProjectTool* ProjectEditor::driverForTool(int index, bool create) {
  if (index < 0 || index >= 6) return nullptr;
  auto& tools = projectTools_[static_cast<std::size_t>(index)];
  if (!tools.empty()) return tools.front().get();
  if (!create) return nullptr;
  const HVClass* cls = HVClass::named(toolClassNames()[static_cast<std::size_t>(index)]);
  if (!cls || !cls->isSubclassOf(ProjectTool::staticClass())) return nullptr;
  // This reference keeps the new object alive until the list below has taken its own.
  HVRef<HVObject> made = cls->createInstance();
  auto* tool = dynamic_cast<ProjectTool*>(made.get());
  if (!tool) return nullptr;
  tools.push_back(HVRef<ProjectTool>(tool));
  tool->setProjectEditor(this);
  return tool;
}

// The newcomer goes to the front, which makes it the one driverForTool returns. Tools already
// there stay behind it and still get the messages sent to whole lists.
void ProjectEditor::adoptTool(int index, const HVRef<ProjectTool>& tool) {
  if (index < 0 || index >= 6 || !tool) return;
  auto& tools = projectTools_[static_cast<std::size_t>(index)];
  tools.insert(tools.begin(), tool);
  tool->setProjectEditor(this);
}

ProjectTool* ProjectEditor::displayTool(int index) {
  ProjectTool* tool = driverForTool(index, true);
  // An index in range without a tool is a panel whose class could not be made, which the user is
  // told. An index out of range returns null silently.
  if (!tool) {
    if (index >= 0 && index < 6)
      BWRunAlertPanel(nullptr, "The %@ panel is not available yet in this version of Brimwork.", "OK", nullptr,
                      nullptr, std::string(kToolNames[index]));
    return nullptr;
  }
  // A tool that keeps its window shows in its own, and the others share one window per class.
  HVWindow* w = tool->keepsWindow() ? tool->window() : ProjectTool::sharedWindow(tool->hvClass());
  tool->putInWindow(w, isDefaultTrue("toolsBecomeKeyOnlyIfNeeded") ? 3 : 2);
  return tool;
}

ProjectTool* ProjectEditor::showToolByName(const std::string& name) {
  auto index = toolIndexForName(name);
  if (!index) {
    HVLogLine(HVFormat("Can not show tool with name: %@", name));
    return nullptr;
  }
  return displayTool(*index);
}

void ProjectEditor::showTool(HVObject* sender) {
  // A tool bar button or an item of the Tools menu: its tag is the kind.
  int tag = -1;
  if (auto* control = dynamic_cast<HVControl*>(sender))
    tag = control->tag();
  else if (auto* item = dynamic_cast<HVMenuItem*>(sender))
    tag = item->tag();
  // A sender that is neither a control nor a menu item leaves the tag at -1, and so does nothing.
  if (tag != -1) displayTool(tag);
}

// Refreshes just the front tool of each kind that already exists. Nothing is created here, unlike
// in displayTool, and a tool without a window is passed over.
void ProjectEditor::updateTools() {
  for (std::size_t i = 0; i < projectTools_.size(); ++i)
    if (!projectTools_[i].empty()) {
      ProjectTool* tool = projectTools_[i].front().get();
      if (HVWindow* w = tool->keepsWindow() ? tool->window() : ProjectTool::sharedWindow(tool->hvClass()))
        tool->putInWindow(w, 0);
    }
}

// Only the front tool of each kind follows the selection; updateAllTools and updateForFile reach
// all of them.
void ProjectEditor::selectedFileChanged(HVObject* file) {
  for (auto it = projectTools_.rbegin(); it != projectTools_.rend(); ++it)
    if (!it->empty()) it->front()->selectedFileChanged(file);
}

// Several delayed calls within one run loop turn collapse into one. If files A, B and C are
// selected in a row, the first call schedules the block, the others replace pendingFile_, and the
// tools hear only of C.
void ProjectEditor::selectedFileChanged(HVObject* file, bool delay) {
  if (!delay) return selectedFileChanged(file);
  pendingFile_ = file;
  if (fileChangePending_) return;
  fileChangePending_ = true;
  // The block may run after this object is destroyed, so it holds a weak reference and checks it.
  HVWeak<ProjectEditor> self(this);
  HVRunLoop::mainRunLoop()->perform([self] {
    ProjectEditor* pe = self.get();
    if (!pe) return;
    // The flag is cleared before the tools are told, so a selection change made by one of them can
    // schedule a new turn.
    pe->fileChangePending_ = false;
    pe->selectedFileChanged(pe->pendingFile_.get());
  });
}

// Coalesces like the delayed selectedFileChanged. The stack methods rely on this:
// openSubProjectsForDir may open several levels, yet the tools are told once, after the last.
void ProjectEditor::selectedProjectChanged(BWProject* project, bool delay) {
  if (!delay) return selectedProjectChanged(project);
  pendingProject_ = project;
  if (projectChangePending_) return;
  projectChangePending_ = true;
  HVWeak<ProjectEditor> self(this);
  HVRunLoop::mainRunLoop()->perform([self] {
    ProjectEditor* pe = self.get();
    if (!pe) return;
    pe->projectChangePending_ = false;
    pe->selectedProjectChanged(pe->pendingProject_.get());
  });
}

void ProjectEditor::updateAllTools() {
  for (auto it = projectTools_.rbegin(); it != projectTools_.rend(); ++it)
    for (auto& tool : *it) tool->updateSelf();
}

void ProjectEditor::updateForFile(HVObject* file) {
  for (auto it = projectTools_.rbegin(); it != projectTools_.rend(); ++it)
    for (auto& tool : *it) tool->updateForFile(file);
}

void ProjectEditor::didRemoveFileEditor(HVObject* file) {
  for (auto it = projectTools_.rbegin(); it != projectTools_.rend(); ++it)
    for (auto& tool : *it) tool->didRemoveFileEditor(file);
}

// Sets titles of the form "Project - Tool", and skips tools that have no window at the moment.
void ProjectEditor::updateToolsTitles() {
  BWProject* root = rootProject();
  if (!root) return;
  for (auto& tools : projectTools_)
    for (auto& tool : tools)
      if (HVWindow* w = tool->window()) w->setTitle(HVFormat("%@ - %@", root->projectName(), tool->title()));
}

void ProjectEditor::selectedProjectChanged(BWProject* project) {
  // The active project is read at delivery, so after a delayed call the tools get the top of the
  // stack as it is by then.
  for (auto it = projectTools_.rbegin(); it != projectTools_.rend(); ++it)
    if (!it->empty()) it->front()->selectedProjectChanged(activeProject());
  HVNotificationCenter::defaultCenter()->post(BWSelectedProjectDidChangeNotification,
                                              HVValue(HVRef<HVObject>(project)));
}

// --- New projects -----------------------------------------------------------------------

std::vector<std::string> ProjectEditor::newProjectTypeNames() { return BWProjectType::rootProjectTypeNames(); }

std::string ProjectEditor::newProjectTypeAt(int index) {
  // The index is into the list the pop-up shows, not the framework's full list.
  auto names = newProjectTypeNames();
  return index >= 0 && index < static_cast<int>(names.size()) ? names[static_cast<std::size_t>(index)] : "";
}

// Makes a project on disk and saves it, returning an empty reference on any failure that stops it.
// The result is not put on this editor's stack.
HVRef<BWProject> ProjectEditor::createNewProjectAt(const std::string& path, const std::string& typeName) {
  if (!isValidPathName(path, true, "New Project")) return {};
  std::string dir = path;
  // The path may name the project file or its directory. A path to the project file inside /a/Foo
  // is reduced to /a/Foo, which gives the name Foo and the parent /a.
  if (HVLastPathComponent(dir) == BWProject::projectFileName()) dir = HVPathByDeletingLastComponent(dir);
  std::string name = HVLastPathComponent(dir);
  // The name is tested apart from the path because a path that is not empty can still have an
  // empty last component.
  if (!isValidFileName(name, true, "New Project")) return {};
  std::string parent = HVPathByDeletingLastComponent(dir);
  HVRef<BWProjectType> type = BWProjectType::projectTypeNamed(typeName);
  if (!type) {
    BWRunAlertPanel("New Project", "There is no project type %@.", "OK", nullptr, nullptr, typeName);
    return {};
  }
  HVRef<BWProject> project;
  try {
    project = type->instantiateProjectNamed(name, parent, false);
  } catch (const HVException& e) {
    BWRunAlertPanel(e.name().c_str(), "%@", "OK", nullptr, nullptr, e.reason());
    return {};
  }
  if (!project) return {};
  auto& fm = HVFileManager::defaultManager();
  if (type->maintainsFile("Makefile")) {
    // A new project starts on the newer makefiles: it is never asked to upgrade.
    HVValue makefileDir = project->objectForKey("MAKEFILEDIR");
    if (!makefileDir.isString() || makefileDir.stringValue().empty())
      project->setObject(HVValue(std::string("$(ZARVO_ROOT)/ZarvoDeveloper/Makefiles/bw_makefiles")), "MAKEFILEDIR");
    // A template is copied only when it exists and the project has no such file yet, so nothing is
    // overwritten. A failed copy beeps, but the project is still made.
    for (const char* part : {"preamble", "postamble"}) {
      std::string from = HVFormat("/ZarvoDeveloper/Makefiles/project/Makefile.%@.template", std::string(part));
      std::string to = HVPathByAppendingComponent(project->projectDir(), HVFormat("Makefile.%@", std::string(part)));
      if (fm.fileExistsAtPath(from) && !fm.fileExistsAtPath(to) && !fm.copyPath(from, to)) HVBeep();
    }
  }
  // The directory English.lproj is renamed to the project's own language, for example when that is
  // French. An existing directory for that language is left alone.
  if (project->languageName() != "English") {
    std::string english = HVPathByAppendingComponent(project->projectDir(), "English.lproj");
    if (fm.fileExistsAtPath(english) && !fm.fileExistsAtPath(project->languageDir()) &&
        !fm.movePath(english, project->languageDir()))
      HVBeep();
  }
  // Marks the file lists as changed ahead of the save, keeping whatever bits are already set.
  project->setTouched(project->touched() | BWTouchedFiles);
  if (!BWProjectFiles::saveProjectFiles(*project, nullptr, true)) return {};
  return project;
}

// --- Keys ----------------------------------------------------------------------------------

std::optional<std::string> ProjectEditor::keyForSubkey(const std::string& key) const {
  // Finds the top key that is, or has among its subkeys, the given key. The search runs from the
  // end, so when several match, the last in the type's list wins.
  BWProject* p = activeProject();
  if (!p) return std::nullopt;
  auto keys = BWProject::getKeysFor(p->projectTypeName());
  for (auto it = keys.rbegin(); it != keys.rend(); ++it)
    if (*it == key || contains(BWProject::subkeyListForKey(*it), key)) return *it;
  return std::nullopt;
}

std::optional<std::string> ProjectEditor::keyForExtension(const std::string& extension) const {
  BWProject* p = activeProject();
  if (!p) return std::nullopt;
  // Also searched from the end: if two keys accept the same extension, the later one is chosen.
  auto keys = BWProject::getKeysFor(p->projectTypeName());
  for (auto it = keys.rbegin(); it != keys.rend(); ++it)
    if (contains(BWProject::extensionListForKey(*it), extension)) return *it;
  return std::nullopt;
}

bool ProjectEditor::isKeyLocalizable(const std::string& key, const BWProject& project) const {
  return typeListHolds(project, "Localizable_Keys", key);
}

bool ProjectEditor::isDefaultLocalizable(const std::string& key, const BWProject& project) const {
  return typeListHolds(project, "Default_Localizable_Keys", key);
}

// The lists belong to the project type, not to the single project. A list that is absent or not an
// array holds nothing, so the answer is false.
bool ProjectEditor::typeListHolds(const BWProject& project, const char* list, const std::string& key) {
  HVDictionary info = BWProject::infoTableFor(project.projectTypeName());
  auto it = info.find(list);
  if (it == info.end() || !it->second.isArray()) return false;
  for (const auto& v : it->second.array())
    if (v.isString() && v.string() == key) return true;
  return false;
}

// Reads a .strings resource in either of two forms. A missing file, unreadable data or a failed
// parse all give an empty optional, and a failed parse is also logged.
std::optional<HVDictionary> ProjectEditor::loadStringsNamed(const std::string& name) {
  HVRef<HVBundle> bundle = HVBundle::mainBundle();
  std::string path = bundle ? bundle->pathForResource(name, "strings") : "";
  if (path.empty()) return std::nullopt;
  std::optional<HVData> data = HVFileManager::defaultManager().contentsAtPath(path);
  if (!data) return std::nullopt;
  std::string_view bytes(reinterpret_cast<const char*>(data->bytes.data()), data->bytes.size());
  std::u16string text = HVDecodeText(bytes).text;
  // The decoded text serves only to find the first character that is not white space. An opening
  // brace means a property list, anything else a strings file; both parsers get the original
  // bytes.
  std::size_t first = text.find_first_not_of(u" \t\r\n");
  try {
    if (first != std::u16string::npos && text[first] == u'{') {
      HVValue list = HVPropertyListFromData(bytes);
      if (!list.isDictionary()) return std::nullopt;
      return list.dictionary();
    }
    return HVStringsFileFromData(bytes);
  } catch (const HVException& e) {
    HVLogLine(HVFormat("Cannot read %@: %@", path, e.reason()));
    return std::nullopt;
  }
}

std::string ProjectEditor::printNameForKey(const std::string& key) {
  // Loaded once, at the first call, and kept for the life of the process. If the table cannot be
  // read it stays empty and each key is shown as itself.
  static const HVDictionary names = loadStringsNamed("KeyToPrintname").value_or(HVDictionary{});
  auto it = names.find(key);
  return it != names.end() && it->second.isString() ? it->second.string() : key;
}

int ProjectEditor::runModalWithTitle(const std::string& title, const std::string& text, const std::string& yes,
                                     const std::string& no, const std::string& cancel) {
  // An empty label becomes a null one, which is how the panel calls here leave a button out. The
  // pointers stay good because the strings belong to the caller.
  auto button = [](const std::string& s) { return s.empty() ? nullptr : s.c_str(); };
  // The text is shown as it stands, never read as a format.
  return BWRunAlertPanel(title.empty() ? nullptr : title.c_str(), "%@", button(yes), button(no), button(cancel), text);
}

int ProjectEditor::runModalWithTitle(const std::string& title, const std::string& text, bool no, bool cancel) {
  return runModalWithTitle(title, text, "OK", no ? "No" : "", cancel ? "Cancel" : "");
}

// --- Names -------------------------------------------------------------------------------------

long ProjectEditor::indexOfInvalidCharacter(const std::string& name, char* character) {
  // Has three outcomes: -1 for an empty name, kNotFound for a good one, else the position of the
  // first bad character. "my file.c" gives 2 and stores a space. The character is written only in
  // the last case.
  if (name.empty()) return -1;
  std::size_t at = name.find_first_of(kInvalidCharacters);
  if (at == std::string::npos) return kNotFound;
  if (character) *character = name[at];
  return static_cast<long>(at);
}

namespace {

// A tab or line break would be invisible in the alert, so it is spelled out as an escape.
std::string shown(char c) {
  if (c == '\t') return "\\t";
  if (c == '\n') return "\\n";
  return std::string(1, c);
}

bool checkName(const std::string& name, bool alert, const char* title, const char* emptyText, const char* badText) {
  char c = 0;
  long at = ProjectEditor::indexOfInvalidCharacter(name, &c);
  // kNotFound is the good result and is tested first, so that the test below for a negative value
  // means an empty name only.
  if (at == ProjectEditor::kNotFound) return true;
  if (alert) {
    if (at < 0)
      BWRunAlertPanel(title, emptyText, "OK", nullptr, nullptr);
    else
      BWRunAlertPanel(title, badText, "OK", nullptr, nullptr, name, shown(c));
  }
  return false;
}

}  // namespace

bool ProjectEditor::isValidFileName(const std::string& name, bool showAlertOnError, const char* title) {
  return checkName(name, showAlertOnError, title, "A null or empty file name is invalid.",
                   "The file name '%@' is invalid.\nIt contains the invalid character: '%@'");
}

bool ProjectEditor::isValidPathName(const std::string& name, bool showAlertOnError, const char* title) {
  return checkName(name, showAlertOnError, title, "A null or empty path name is invalid.",
                   "The path '%@' is invalid.\nIt contains the invalid character: '%@'");
}

// --- Project files -------------------------------------------------------------------------------

bool ProjectEditor::keyIsSorted(const std::string& key, const BWProject& project) const {
  // Ignores case, and an empty list counts as sorted, so files put into a new key start out in
  // order. The comparison must agree with the one in sortKey.
  auto files = project.filesForKey(key);
  return std::is_sorted(files.begin(), files.end(),
                        [](const std::string& a, const std::string& b) { return lower(a) < lower(b); });
}

namespace {

// Sorts the project's own list in place. Names that differ only in case keep their relative order,
// and an entry that is not a string sorts as an empty name.
void sortKey(BWProject* project, const std::string& key) {
  HVArray* list = project->fileListForKey(key);
  if (!list) return;
  std::stable_sort(list->begin(), list->end(), [](const HVValue& a, const HVValue& b) {
    return lower(a.isString() ? a.string() : "") < lower(b.isString() ? b.string() : "");
  });
}

}  // namespace

bool ProjectEditor::addPathList(const std::vector<std::string>& paths, const std::string& key, BWProject* project) {
  if (!project) return false;
  // Asked before anything is added, since the new files would upset the order. A list the user has
  // arranged by hand is thereby left in that arrangement.
  bool sorted = keyIsSorted(key, *project);
  bool added = false;
  for (const std::string& path : paths) {
    std::string name = HVLastPathComponent(path);
    if (name == BWProject::projectFileName()) {
      BWRunAlertPanel("Add Files", "Adding 'BW.project' would replace the project file", "Cancel", nullptr, nullptr);
      return false;
    }
    // Headers are not listed as classes; addDirFileKey brings Foo.h along when Foo.m is added.
    if (key == "CLASSES" && HVPathExtension(name) == "h") continue;
    if (addDirFileKey(HVPathByDeletingLastComponent(path), name, key, project)) added = true;
  }
  if (added && sorted) {
    sortKey(project, key);
    // Adding a class may also have added its header to H_FILES, so that list is sorted as well.
    if (key == "CLASSES") sortKey(project, "H_FILES");
  }
  if (added) filesCached_ = false;
  return added;
}

bool ProjectEditor::copyInto(const std::string& fromDir, const std::string& toDir, const std::string& name) {
  // The directories are compared by inode, so two spellings of one directory count as the same.
  // The file is then already in place and is not copied onto itself.
  if (ZRsameInodes(fromDir, toDir)) return true;
  if (ZRCopyFile(fromDir, toDir, name)) return true;
  HVBeep();
  BWRunAlertPanel("Adding File", "Could not copy %@ into %@.", "OK", nullptr, nullptr,
                  HVPathByAppendingComponent(fromDir, name), toDir);
  return false;
}

// Adds one file after the checks on its name. Libraries and frameworks are listed without being
// copied, localizable files may go to the language directory, and the rest go to the project
// directory. The result is true only if the file was listed.
bool ProjectEditor::addDirFileKey(const std::string& directory, const std::string& name, const std::string& key,
                                  BWProject* project) {
  if (!project) return false;
  if (!isValidFileName(name, true, "Adding File")) return false;
  // The framework's own rule for the key: nothing a makefile or shell reads specially.
  std::string problem = BWProject::keyIsSubprojOrBundle(key) ? BWProject::problemWithProjectName(name)
                                                             : BWProject::problemWithFileName(name, key);
  if (!problem.empty()) {
    BWRunAlertPanel("Adding File", "The file name '%@' cannot be used: %@.", "OK", nullptr, nullptr, name, problem);
    return false;
  }
  // A file may be listed once in a project. Being in another category is reported, while being in
  // this one already is passed over quietly.
  if (auto existing = project->keyForFile(name)) {
    if (*existing != key)
      BWRunAlertPanel("Adding File", "%@ is already in the '%@' category.", "OK", nullptr, nullptr, name,
                      printNameForKey(*existing));
    return false;
  }
  // Libraries are listed by their short name: libfoo.a loses its extension and the first three
  // letters and becomes foo, and Foo.lib becomes Foo. A framework keeps its full name. Since the
  // file stays where it is, its directory is offered for the search order.
  if (key == "OTHER_LIBS" || key == "FRAMEWORKS") {
    std::string reduced = name;
    std::string ext = HVPathExtension(name);
    if (name.rfind("lib", 0) == 0 && (ext == "a" || ext == "dylib" || ext == "so"))
      reduced = HVPathByDeletingExtension(name).substr(3);
    else if (lower(ext) == "lib")
      reduced = HVPathByDeletingExtension(name);
    if (!project->addFileToFront(reduced, key)) return false;
    BWGlassanLink::shared().brimworkDidAddFile(reduced, project->projectDir(), key);
    askToAddToSearchOrder(directory, ext == "framework" ? "FRAMEWORKSEARCH" : "LIBRARYSEARCH", project);
    return true;
  }
  auto extensions = BWProject::extensionListForKey(key);
  // A key without an extension list, or with "*" in it, takes any file, and SUBPROJECTS is not
  // checked.
  if (key != "SUBPROJECTS" && !extensions.empty() && !contains(extensions, "*") &&
      !contains(extensions, HVPathExtension(name))) {
    std::string list;
    for (const auto& e : extensions) list += (list.empty() ? "" : ", ") + e;
    BWRunAlertPanel("Adding File",
                    "'%@' does not belong to the '%@' suitcase. It should have one of the following extensions: %@",
                    "OK", nullptr, nullptr, name, printNameForKey(key), "(" + list + ")");
    return false;
  }
  if (isKeyLocalizable(key, *project)) {
    // Into the language directory when the key is localizable by default
    // and the project has one, else beside the project; no header comes along.
    std::string languageDir = project->languageDir();
    // A file already in the language directory stays there and is marked localizable. One already
    // in the project directory stays and is not. Only a file from elsewhere is copied.
    bool fromLanguageDir = ZRsameInodes(directory, languageDir);
    bool localizable = fromLanguageDir;
    std::string place = directory;
    if (!fromLanguageDir && !ZRsameInodes(directory, project->projectDir())) {
      bool isDir = false;
      localizable = isDefaultLocalizable(key, *project) &&
                    HVFileManager::defaultManager().fileExistsAtPath(languageDir, &isDir) && isDir;
      place = localizable ? languageDir : project->projectDir();
      if (!copyInto(directory, place, name)) return false;
    }
    if (!project->addFile(name, key)) {
      BWRunAlertPanel("Adding File", "%@", "OK", nullptr, nullptr, project->errorMessage());
      return false;
    }
    // The mark is set by name, so the file is listed first.
    project->makeFileLocalizable(name, localizable);
    BWGlassanLink::shared().brimworkDidAddFile(name, place, key);
    return true;
  }
  // A source file brings its header when one lies beside it.
  std::string header;
  auto superKey = keyForSubkey(key);
  auto sourceKeys = BWProject::getSourceKeysFor(project->projectTypeName());
  // Only source keys look for a header, and one that is listed already is not taken again. For
  // Foo.m the candidate is Foo.h in the same directory.
  if (key != "H_FILES" && superKey && contains(sourceKeys, *superKey) && HVPathExtension(name) != "h") {
    std::string candidate = HVPathByDeletingExtension(name) + ".h";
    if (HVFileManager::defaultManager().fileExistsAtPath(HVPathByAppendingComponent(directory, candidate)) &&
        !project->keyForFile(candidate))
      header = candidate;
  }
  // Copy first: a file that could not be copied is not listed.
  if (!copyInto(directory, project->projectDir(), name)) return false;
  // A header that cannot be copied or listed does not stop its source from being added.
  if (!header.empty() && copyInto(directory, project->projectDir(), header) && project->addFile(header, "H_FILES"))
    BWGlassanLink::shared().brimworkDidAddFile(header, project->projectDir(), "H_FILES");
  if (!project->addFile(name, key)) {
    BWRunAlertPanel("Adding File", "%@", "OK", nullptr, nullptr, project->errorMessage());
    return false;
  }
  BWGlassanLink::shared().brimworkDidAddFile(name, project->projectDir(), key);
  return true;
}

// Collects the directories from the project itself outward through its parents, so the nearest
// project's entries come first. Duplicates are kept.
std::vector<std::string> ProjectEditor::searchOrder(const std::string& searchKey, const BWProject& project) {
  std::vector<std::string> order;
  for (const BWProject* p = &project; p; p = p->superProject()) {
    HVValue list = p->objectForKey(searchKey);
    if (!list.isArray()) continue;
    for (const auto& v : list.array())
      if (v.isString()) order.push_back(v.string());
  }
  return order;
}

std::vector<std::string> ProjectEditor::accumulatedKey(const std::string& searchKey, const BWProject& project) {
  std::vector<std::string> order = searchOrder(searchKey, project);
  // The standard directories follow the projects' own entries. The environment variable counts
  // only if it is an absolute path; unset, empty or relative values fall back to "/".
  if (searchKey == "FRAMEWORKSEARCH") {
    const char* env = std::getenv("HVSTELVAR_ROOT");
    std::string root = env && *env == '/' ? std::string(env) : std::string("/");
    order.push_back(HVPathByAppendingComponent(root, "LocalLibrary/Frameworks"));
    order.push_back(HVPathByAppendingComponent(root, "ZarvoLibrary/Frameworks"));
  } else if (searchKey == "LIBRARYSEARCH") {
    for (const char* dir : {"/lib", "/usr/lib", "/usr/local/lib"}) order.emplace_back(dir);
  }
  return order;
}

// Returns true only when the directory was added. A directory already known, or a refusal, gives
// false, which is not an error. The project must not be null.
bool ProjectEditor::askToAddToSearchOrder(const std::string& directory, const std::string& searchKey,
                                          BWProject* project) {
  std::string dir = HVStandardizingPath(directory);
  // A known entry matches as written, after standardizing, or taken relative to the project: with
  // a project in /a/P, the entry libs covers /a/P/libs.
  for (const auto& known : accumulatedKey(searchKey, *project))
    if (known == directory || HVStandardizingPath(known) == dir ||
        HVStandardizingPath(HVPathByAppendingComponent(project->projectDir(), known)) == dir)
      return false;
  const char* question = searchKey == "FRAMEWORKSEARCH" ? "Add %@ to your Framework Search Order?"
                                                        : "Add %@ to your Library Search Order?";
  if (BWRunAlertPanel(nullptr, question, "Add", "Do not add", nullptr, directory) != HVAlertDefaultReturn) return false;
  // Only the project's own list is extended. Inherited and standard directories took part in the
  // test above but are not written into it.
  HVValue own = project->objectForKey(searchKey);
  HVArray list = own.isArray() ? own.array() : HVArray();
  list.push_back(HVValue(directory));
  project->setObject(HVValue(list), searchKey);
  updateTools();
  return true;
}

// Returns the full paths of what was removed, so the caller can still find the files once the
// project no longer lists them.
std::vector<std::string> ProjectEditor::removeFileList(const std::vector<std::string>& names, const std::string& key,
                                                       BWProject* project) {
  std::vector<std::string> removed;
  if (!project) return removed;
  static const std::vector<std::string> headerKeys{"H_FILES", "PROJECT_HEADERS", "PUBLIC_HEADERS",
                                                   "PRECOMPILED_HEADERS"};
  auto listedAsHeader = [&](const std::string& n) {
    for (const auto& k : headerKeys)
      if (contains(project->filesForKey(k), n)) return true;
    return false;
  };
  std::vector<std::string> candidates;
  for (const auto& n : names) {
    // A header is offered only for a file in CLASSES or OTHER_SOURCES, and not if the caller
    // already named it. Removing Foo.m and Foo.c together offers Foo.h once.
    if (HVPathExtension(n) == "h") continue;
    auto k = project->keyForFile(n);
    if (!k || (*k != "CLASSES" && *k != "OTHER_SOURCES")) continue;
    std::string h = HVPathByDeletingExtension(n) + ".h";
    if (listedAsHeader(h) && !contains(candidates, h) && !contains(names, h)) candidates.push_back(h);
  }
  auto removeHeader = [&](const std::string& h) {
    // The path is worked out while the header is still listed, since the removal below takes it
    // out of every header list that holds it.
    std::string path = BWProjectFiles::pathForFile(*project, h);
    for (const auto& k : headerKeys)
      if (contains(project->filesForKey(k), h) && project->removeFile(h, k))
        BWGlassanLink::shared().brimworkDidRemoveFile(h, project->projectDir(), k);
    removed.push_back(path);
  };
  // All questions come before the first removal. Refusing keeps the headers, but the named files
  // are still removed.
  if (!candidates.empty()) {
    int answer = candidates.size() == 1
                     ? BWRunAlertPanel(nullptr, "Also remove %@?", "Remove", "Do not remove", nullptr, candidates[0])
                     : BWRunAlertPanel(nullptr, "Also remove corresponding header files?", "Remove", "Do not remove",
                                       nullptr);
    if (answer == HVAlertDefaultReturn)
      for (const auto& h : candidates) removeHeader(h);
  }
  for (const auto& n : names) {
    // A name in H_FILES goes through removeHeader whatever key was passed, so it does not linger
    // in the public, project or precompiled lists.
    if (contains(project->filesForKey("H_FILES"), n)) {
      removeHeader(n);
      continue;
    }
    if (!contains(project->filesForKey(key), n)) continue;
    std::string path = BWProjectFiles::pathForFile(*project, n);
    if (project->removeFile(n, key)) {
      removed.push_back(path);
      BWGlassanLink::shared().brimworkDidRemoveFile(n, project->projectDir(), key);
    }
  }
  filesCached_ = false;
  return removed;
}

bool ProjectEditor::makeFilesLocalizable(const std::vector<std::string>& names, bool localizable,
                                         const std::string& key, BWProject* project) {
  if (!project || !isKeyLocalizable(key, *project)) return false;
  auto& fm = HVFileManager::defaultManager();
  std::string languageDir = project->languageDir(), projectDir = project->projectDir();
  std::vector<std::string> changed;
  // Only files under this key whose mark differs are taken, so repeating a call moves nothing and
  // returns true.
  for (const auto& name : names)
    if (project->keyForFile(name) == key && project->isLocalizable(name) != localizable) changed.push_back(name);
  if (changed.empty()) return true;
  if (localizable && !fm.fileExistsAtPath(languageDir) && !fm.createDirectoryAtPath(languageDir, true)) {
    HVBeep();
    return true;
  }
  std::vector<std::string> moved;
  for (const auto& name : changed) {
    // Making files localizable moves them from the project directory to the language directory,
    // and the opposite call moves them back.
    std::string from = HVPathByAppendingComponent(localizable ? projectDir : languageDir, name);
    std::string to = HVPathByAppendingComponent(localizable ? languageDir : projectDir, name);
    // The mark follows the file: one that stays where it was keeps its mark.
    if (fm.fileExistsAtPath(to) || !fm.movePath(from, to)) {
      HVBeep();
      continue;
    }
    project->makeFileLocalizable(name, localizable);
    moved.push_back(name);
    // What was built from it in its old place is stale.
    std::string built = buildDirForProject(project, !localizable);
    // The old built copy lies on the side the file has left: in the plain build directory if it
    // has just become localizable, else in the .lproj one. A project that is not on the stack has
    // no known build directory, so nothing is deleted.
    if (!built.empty() && fm.fileExistsAtPath(HVPathByAppendingComponent(built, name)))
      fm.removePath(HVPathByAppendingComponent(built, name));
  }
  for (auto it = moved.rbegin(); it != moved.rend(); ++it)
    BWGlassanLink::shared().brimworkDidMakeFile(*it, projectDir, key, localizable);
  filesCached_ = false;
  return true;
}

bool ProjectEditor::isKeyPublic(const std::string& key, const BWProject& project) const {
  return typeListHolds(project, "Public_Keys", key);
}

bool ProjectEditor::makeFilesPublic(const std::vector<std::string>& names, bool isPublic, const std::string& key,
                                    BWProject* project) {
  if (!project || !isKeyPublic(key, *project)) return false;
  // Changes only files listed under this key whose public mark differs.
  for (const auto& name : names)
    if (project->keyForFile(name) == key && project->isPublic(name) != isPublic) project->makeFilePublic(name, isPublic);
  return true;
}

std::string ProjectEditor::buildDirForProject(const BWProject* project, bool loc) const {
  BWProject* root = rootProject();
  if (!root || !project) return "";
  // The root's build directory, then a directory per subproject down the stack.
  std::string dir = root->buildDir();
  // With the root building in /b and a subproject directory Sub on the stack, the result is
  // /b/Sub, or /b/Sub/French.lproj when loc is set and the language is French. A project that is
  // not on the stack gives an empty string.
  for (const auto& p : projectList_) {
    if (p.get() != root) dir = HVPathByAppendingComponent(dir, HVLastPathComponent(p->projectDir()));
    if (p.get() == project) return loc ? HVPathByAppendingComponent(dir, p->languageName() + ".lproj") : dir;
  }
  return "";
}

// Has two uses. Without take it only answers whether every path suits the key; with take it adds
// those that do. The open flag lets any file through when the key has no extension list.
bool ProjectEditor::chooseFiles(const std::vector<std::string>& paths, BWProject* project, const std::string& key,
                                bool take, bool open) {
  if (!project) return false;
  std::vector<std::string> extensions = BWProject::extensionListForKey(key);
  auto suits = [&](const std::string& path) {
    std::string ext = HVPathExtension(path);
    if (contains(extensions, ext) || contains(extensions, "*")) return true;
    // A header chosen along with its class is accepted for CLASSES: Foo.h passes if Foo.m or a
    // like source in the same directory is among the paths. addPathList then leaves it to come in
    // with that source.
    if (key == "CLASSES" && ext == "h") {
      std::string base = path.substr(0, path.size() - 2);
      for (const char* classExt : {".m", ".c", ".cc", ".cpp"})
        if (contains(paths, base + classExt)) return true;
    }
    return open && extensions.empty();
  };
  std::vector<std::string> chosen;
  for (const auto& path : paths)
    if (suits(path)) chosen.push_back(path);
  if (!take) return chosen.size() == paths.size();
  // Having nothing suitable to add counts as success, and the beep is kept for files that suited
  // but were not added.
  if (chosen.empty() || addPathList(chosen, key, project)) return true;
  HVBeep();
  return false;
}

// Renames the entry in the active project's lists. The file on disk is not moved here.
bool ProjectEditor::renameFile(const std::string& oldName, const std::string& newName) {
  BWProject* project = activeProject();
  if (!project) return false;
  // The new name must be unused in every key, since a name is listed once per project. This also
  // refuses renaming a file to its present name.
  if (project->keyForFile(newName)) {
    BWRunAlertPanel(nullptr, "File '%@' already exists.", "OK", nullptr, nullptr, newName);
    return false;
  }
  // The file's own key, whatever the window has selected.
  auto key = project->keyForFile(oldName);
  if (!key) return false;
  if (!isValidFileName(newName, true, "Rename")) return false;
  std::string problem = BWProject::problemWithFileName(newName, *key);
  if (!problem.empty()) {
    BWRunAlertPanel("Rename", "The file name '%@' cannot be used: %@.", "OK", nullptr, nullptr, newName, problem);
    return false;
  }
  HVArray* list = project->fileListForKey(*key);
  if (!list) return false;
  // In place, so the file keeps its position in the list.
  for (auto& v : *list)
    if (v.isString() && v.string() == oldName) v = HVValue(newName);
  // A header can be in these lists besides its main key, so they are changed too. The main key is
  // skipped because its entry has just been replaced in place.
  for (const char* k : {"PUBLIC_HEADERS", "PROJECT_HEADERS", "PRECOMPILED_HEADERS"})
    if (k != *key && contains(project->filesForKey(k), oldName)) {
      project->removeFile(oldName, k);
      project->addFile(newName, k);
    }
  // The localizable mark is held by name, so it is taken from the old name and given to the new
  // one.
  bool localizable = project->isLocalizable(oldName);
  if (localizable) {
    project->makeFileLocalizable(oldName, false);
    project->makeFileLocalizable(newName, true);
  }
  // The list was edited directly through its pointer, so the change is marked and announced by
  // hand. This editor receives the notice as well.
  project->setTouched(project->touched() | BWTouchedFiles);
  HVNotificationCenter::defaultCenter()->post(BWProjectDidChangeNotification, HVValue(HVRef<HVObject>(project)));
  filesCached_ = false;
  return true;
}

// Appends to out and then descends into the subprojects, so a project's own files come before
// theirs. Within one key the files come in reverse list order. A subproject that cannot be parsed
// is skipped.
void ProjectEditor::gatherFiles(BWProject* project, std::vector<std::string>& out) {
  for (const char* key : {"H_FILES", "CLASSES", "OTHER_SOURCES", "OTHER_LINKED"}) {
    auto files = project->filesForKey(key);
    for (auto it = files.rbegin(); it != files.rend(); ++it) out.push_back(BWProjectFiles::pathForFile(*project, *it));
  }
  for (const auto& name : project->filesForKey("SUBPROJECTS"))
    if (auto sub = project->parseSubproject(name)) gatherFiles(sub.get(), out);
}

const std::vector<std::string>& ProjectEditor::filesInProject() {
  // Walking the tree parses the subprojects, so the result is kept until a change clears
  // filesCached_. The returned reference is to the member itself, and its contents change when the
  // list is next gathered.
  if (!filesCached_) {
    filesInProject_.clear();
    if (BWProject* root = rootProject()) gatherFiles(root, filesInProject_);
    filesCached_ = true;
  }
  return filesInProject_;
}
