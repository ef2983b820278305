/*
 * Runs indexing for a project window: it opens the root project at the index server, starts loads,
 * and turns the server's callbacks into status text, messages and a state number whose changes are
 * posted as notifications. Each live window has one EditorIndex in a shared list; it holds its
 * window weakly and the server's project strongly. A load opens the project through getQvProject,
 * sets state 1 and then asks the server; sourceWillLoad, sourcesDidLoad and projectDidLoad report
 * back, and IndexProgress works out the text and the next state. When the server goes,
 * senderIsInvalid drops the project and returns to state 0.
 */
#include "projects/Editor+Index.h"

#include <algorithm>
#include <filesystem>

#include "core/BWAlerts.h"
#include "core/EditManager.h"
#include "plinthar/HVException.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVPath.h"
#include "projects/Editor.h"
#include "projects/FileEditor.h"
#include "projects/IndexProgress.h"
#include "projects/ProjectEditor.h"

HV_CLASS_DEFINE(EditorIndex)

BWIndexServerAccess& BWIndexServer() {
  static auto* access = new BWIndexServerAccess;  // the application's one link; never destroyed
  return *access;
}

namespace {

// The index sides of the live project windows.
std::vector<HVRef<EditorIndex>>& windowsIndex() {
  static auto* list = new std::vector<HVRef<EditorIndex>>;  // never destroyed: windows may go during exit
  return *list;
}

// Asks a server object for a string by selector. A null object, an answer that is not a string and
// a raised HVException all give "", so callers need only test for empty.
std::string stringOf(HVObject* object, const char* selector) {
  if (!object) return "";
  try {
    HVValue v = object->perform(selector);
    return v.isString() ? v.stringValue() : "";
  } catch (const HVException&) {
    return "";
  }
}

// Null also when the controller's editor for the path is not a FileEditor, so callers can pass the
// server's paths on unchecked.
FileEditor* openFileEditor(Editor* editor, const std::string& path) {
  if (!editor || path.empty()) return nullptr;
  EditManager* em = editor->editManager();
  return em ? dynamic_cast<FileEditor*>(em->findEditorForFile(path)) : nullptr;
}

}  // namespace

EditorIndex* EditorIndex::forEditor(Editor* editor) {
  if (!editor) return nullptr;
  auto& list = windowsIndex();
  // Entries whose window has gone are cleared here, at the next lookup for any window. Until then
  // such an object can still receive server callbacks, which is why the methods test editor()
  // before using it.
  list.erase(std::remove_if(list.begin(), list.end(), [](const HVRef<EditorIndex>& e) { return !e->editor(); }),
             list.end());
  for (auto& e : list)
    if (e->editor() == editor) return e.get();
  auto made = HVMake<EditorIndex>();
  made->editor_ = editor;
  // The list owns the object; the pointer returned is good until the window has gone and a later
  // lookup clears the entry.
  list.push_back(made);
  return made.get();
}

Editor* EditorIndex::editor() const { return dynamic_cast<Editor*>(editor_.get()); }

BWIndexerPanel* EditorIndex::indexer(bool create) const {
  Editor* e = editor();
  ProjectEditor* pe = e ? e->projectEditor() : nullptr;
  // Progress reports pass create as false and do without the panel when this answers null.
  return pe ? dynamic_cast<BWIndexerPanel*>(pe->driverForTool(BWIndexerToolIndex, create)) : nullptr;
}

std::string EditorIndex::expand(const std::string& text) const {
  BWIndexerPanel* panel = indexer(false);
  return panel ? panel->expandMessageWithWarnings(text) : text;
}

void EditorIndex::showStatus(const std::string& text) {
  // Empty text clears the field and is not looked up as a localized string.
  if (Editor* e = editor()) e->setStatus(text.empty() ? text : BWLocalized(text));
}

void EditorIndex::showMessage(const std::string& text) {
  lastMessage_ = text;
  if (Editor* e = editor()) e->showMessage(text);
}

void EditorIndex::setIndexingState(int state) {
  // Every end of indexing is told (a file indexed again ends in the state
  // it was in); a beginning only from none, a loss only once.
  int was = indexingState_;
  // Stored before the notification is posted, so an observer that reads indexingState() gets the
  // new value.
  indexingState_ = state;
  // For example, 0 to 1 posts a beginning and 3 to 3 posts a finish again, while 3 to 1, 1 to 1
  // and 0 to 0 change or keep the number without posting.
  if ((state == 1 && was != 0) || (state == 0 && was == 0)) return;
  Editor* e = editor();
  HVValue object = e && e->projectEditor() ? HVValue(HVRef<HVObject>(e->projectEditor())) : HVValue();
  const char* name = state == 0   ? BWProjectDidLoseIndexingNotification
                     : state == 1 ? BWProjectDidBeginIndexingNotification
                                  : BWProjectDidFinishIndexingNotification;
  HVNotificationCenter::defaultCenter()->post(name, object);
}

HVObject* EditorIndex::getQvProject(bool connect) {
  // A project once opened is answered without asking the server again, until senderIsInvalid
  // clears it.
  if (qvProject_ || !connect) return qvProject_.get();
  Editor* e = editor();
  ProjectEditor* pe = e ? e->projectEditor() : nullptr;
  BWProject* root = pe ? pe->rootProject() : nullptr;
  if (!root || !BWIndexServer().getQvServer) return nullptr;
  HVObject* server = BWIndexServer().getQvServer(true);
  if (!server) return nullptr;
  try {
    HVValue p = server->perform("openProject:", HVValue(root->projectDir()));
    // Any other answer leaves the member null, so the next call with connect tries to open the
    // project again.
    if (p.isObject()) qvProject_ = p.object();
  } catch (const HVException& ex) {
    HVLog("Exception from projectServer: %@", ex.reason());
  }
  return qvProject_.get();
}

// Null stands for every failure here: no project, an empty path, no server, an exception or an
// answer that is not an object.
HVRef<HVObject> EditorIndex::getQvSourceForFile(const std::string& path, bool connect) {
  HVObject* project = getQvProject(connect);
  if (!project || path.empty() || !BWIndexServer().getQvServer) return nullptr;
  HVObject* server = BWIndexServer().getQvServer(false);
  if (!server) return nullptr;
  try {
    HVValue s = server->perform("openSourceFor:inProject:", HVValue::makeArray({path, HVValue(HVRef<HVObject>(project))}));
    return s.isObject() ? s.object() : nullptr;
  } catch (const HVException& ex) {
    HVLog("Exception from projectServer: %@", ex.reason());
    return nullptr;
  }
}

bool EditorIndex::loadProject(bool) {
  HVObject* project = getQvProject(true);
  if (!project) return false;
  std::string text = HVFormat(BWLocalized("Indexing project %@ ..."), stringOf(project, "projectName"));
  if (Editor* e = editor()) e->setStatus(text);
  if (BWIndexerPanel* panel = indexer(false)) panel->showStatus(text);
  // Set before the request goes out, so a callback that arrives during the call finds state 1 and
  // the state it sets is not overwritten afterwards.
  setIndexingState(1);
  try {
    project->perform("loadProjectDataInBackground::", HVValue::makeArray({true, true}));
  } catch (const HVException& ex) {
    HVLog("Exception from projectServer: %@", ex.reason());
    // The request was refused, so state 1 is taken back; this posts the loss of indexing, even if
    // the project was indexed before the attempt.
    setIndexingState(0);
    return false;
  }
  // True means only that loading was requested; its outcome comes later through projectDidLoad.
  return true;
}

void EditorIndex::doIndexProject() {
  Editor* e = editor();
  if (!e) return;
  if (e->anyModified() && BWDocuments().runSaveModified) {
    int result = BWDocuments().runSaveModified(e, e, "index", false);
    // Results 0 and -2 stop here with nothing loaded; any other goes on. With no modified files
    // the question is not asked at all.
    if (result == 0 || result == -2) return;
  }
  loadProject(true);
}

void EditorIndex::doIndexFile() {
  Editor* e = editor();
  FileEditor* file = e ? e->firstFile() : nullptr;
  if (!file) return;
  HVValue object = e->projectEditor() ? HVValue(HVRef<HVObject>(e->projectEditor())) : HVValue();
  // Posted directly, so indexingState_ keeps its value while one file is read: a project in state
  // 3 stays in 3, where setIndexingState(1) would change the number and post nothing.
  HVNotificationCenter::defaultCenter()->post(BWProjectDidBeginIndexingNotification, object);
  if (HVRef<HVObject> source = getQvSourceForFile(file->fileName(), true)) {
    try {
      source->perform("loadInBackground:", HVValue(true));
    } catch (const HVException& ex) {
      HVLog("Exception from projectServer: %@", ex.reason());
    }
  }
}

void EditorIndex::senderIsInvalid(HVObject*) {
  // Everything the dead server handed out is gone with it.
  qvProject_ = nullptr;
  // The project is dropped first, so observers told of the loss no longer get the dead proxy from
  // getQvProject().
  setIndexingState(0);
}

void EditorIndex::revert() {
  if (Editor* e = editor()) e->revert();
}

void EditorIndex::sourceWillLoad(HVObject* source) {
  std::string base = stringOf(source, "baseFileName");
  // A source that gives no base name is shown by the last component of its file name.
  if (base.empty()) base = HVLastPathComponent(stringOf(source, "fileName"));
  if (Editor* e = editor()) e->setStatus(IndexProgress::sourceWillLoadStatus(base, [this](const std::string& t) {
    return expand(t);
  }));
  if (BWIndexerPanel* panel = indexer(false)) panel->sourceWillLoad(base);
  if (FileEditor* f = openFileEditor(editor(), stringOf(source, "fileName"))) FileEditorSourceWillLoad(*f);
}

void EditorIndex::sourcesDidLoad(const HVArray& paths, const HVArray& errors) {
  for (const HVValue& p : paths)
    if (p.isString())
      if (FileEditor* f = openFileEditor(editor(), p.stringValue())) FileEditorSetIndexed(*f, true);
  // Messages are kept by the Indexer, made for them when there is none yet.
  BWIndexerPanel* panel = indexer(!errors.empty());
  // The panel gets the result before indexingSingleFile() is read from it below. Without a panel
  // the load counts as one of several files.
  if (panel) panel->sourcesDidLoad(paths, errors);
  auto outcome = IndexProgress::sourcesDidLoad(paths, panel && panel->indexingSingleFile(), indexingState_,
                                               [this](const std::string& t) { return expand(t); });
  if (outcome.clearStatus) showStatus("");
  if (outcome.message) showMessage(*outcome.message);
  // The state goes last, so observers of its notification find the status and message already
  // updated.
  if (outcome.indexingState) setIndexingState(*outcome.indexingState);
}

void EditorIndex::projectDidLoad(HVObject* project, const HVArray& errors) {
  if (BWIndexerPanel* panel = indexer(false)) panel->projectDidLoad(errors);
  Editor* e = editor();
  std::string dir = e && e->projectEditor() ? e->projectEditor()->projectDir() : "";
  std::error_code ec;
  // Resolves symbolic links and dot components in the window's directory, and also accepts a path
  // whose end does not exist. On an error or an empty directory the text stays as it was.
  if (auto real = std::filesystem::weakly_canonical(dir, ec); !ec && !dir.empty()) dir = real.string();
  std::string path = stringOf(project, "projectPath");
  // The server names a project by its directory; the file inside it is the
  // project's path as the window knows it.
  if (!path.empty() && HVLastPathComponent(path) != "BW.project") path = HVPathByAppendingComponent(path, "BW.project");
  // A null project is passed on as false with an empty path and name, since stringOf answers ""
  // for null.
  auto outcome = IndexProgress::projectDidLoad(project != nullptr, path, stringOf(project, "projectName"), dir,
                                               [this](const std::string& t) { return expand(t); });
  if (outcome.clearStatus) showStatus("");
  if (outcome.message) showMessage(*outcome.message);
  if (outcome.indexingState) setIndexingState(*outcome.indexingState);
}

HVTextView* EditorGetViewOtherThan(Editor& editor, HVTextView* view) {
  int n = editor.numScrollViews();
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (editor.textViewAt(i) == view) at = i;
  if (at < 0) return nullptr;
  if (n == 1) return editor.splitTextIntoTwo(view);
  // With three views and view at index 2, (2 + 1) % 3 gives 0, the first. With one view the same
  // sum would give view itself, hence the split above.
  return editor.textViewAt((at + 1) % n);
}

// --- The file's index marks ---------------------------------------------------------------

namespace {
// Updates the tools of each project window that holds the file; tools are fetched without creating
// them, so null ones are skipped. With reload the redraw covers each view's superview, otherwise
// the view alone.
void eachWindowTool(FileEditor& file, bool reload) {
  EditManager* em = file.editManager();
  if (!em) return;
  for (const HVValue& v : em->editorList()) {
    auto* e = v.isObject() ? dynamic_cast<Editor*>(v.object().get()) : nullptr;
    ProjectEditor* pe = e ? e->projectEditor() : nullptr;
    if (!pe || !e->hasEditedFile(&file)) continue;
    // These are the tool indexes 0 to 5, the last being BWIndexerToolIndex; a tool added after it
    // needs a higher bound.
    for (int i = 0; i < 6; ++i)
      if (ProjectTool* t = pe->driverForTool(i, false)) t->updateForFile(&file);
  }
  // The dividers and margins of the file's views show the new marks.
  for (HVTextView* view : file.textObjects())
    if (HVView* pane = reload && view->superview() ? view->superview() : view) pane->setNeedsDisplay(true);
}
}  // namespace

void FileEditorSetIndexed(FileEditor& file, bool) { eachWindowTool(file, true); }
void FileEditorSourceWillLoad(FileEditor& file) { eachWindowTool(file, false); }
