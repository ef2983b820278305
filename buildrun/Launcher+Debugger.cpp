// The Launch panel's debugger: its client, the registry of the client's
// resource managers, the bookmark viewers that keep the marks in the
// project window's margins, the inspectors of the Task Inspector, and the
// source files gdb names.
#include <unistd.h>

#include "buildrun/Launcher.h"
#include "core/BWAlerts.h"
#include "core/BWDefaults.h"
#include "editor/CodeEditText.h"
#include "editor/TextDocument.h"
#include "panelor/HVApplication.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVUserDefaults.h"
#include "projects/Editor.h"
#include "projects/ProjectEditor.h"

namespace {

// A function-local static is built on first use, so a preparer can be installed during static
// initialization of another source file.
DebuggerLaunchPreparer& installedPreparer() {
  static DebuggerLaunchPreparer preparer;
  return preparer;
}

}  // namespace

// Replaces the preparer installed before. An empty one switches the step off, since debugAction
// tests it before calling.
void BWSetDebuggerLaunchPreparer(DebuggerLaunchPreparer preparer) { installedPreparer() = std::move(preparer); }

// --- The client -------------------------------------------------------------------------------

void Launcher::debugAction(HVObject*) {
  // A session that was stopped may still be waiting for gdb to go.
  if (runner_->isActive() || runner_->hasTask() || debugger_->isActive() || debugger_->hasTask())
    return updateButtons();
  // Refreshes the settings from the selected record first, because the validity check and the
  // launch below are meant for the current selection.
  takeSettingsFromSelection();
  if (!executableIsValid()) {
    showStatus(BWLocalized("No executable to debug: build the project first"));
    HVBeep();
    return updateButtons();
  }
  // The user default wins; without it, or when it is empty, the bridge is expected beside the
  // running application's own executable.
  std::string bridge = getDefaultValue("GdbBridgePath").value_or("");
  if (bridge.empty())
    bridge = HVPathByAppendingComponent(HVPathByDeletingLastComponent(HVProcessInfo::processInfo().executablePath()),
                                        "gdb-bridge");
  DebuggerLaunch launch = debuggerLaunch();
  BWProject* root = projectEditor() ? projectEditor()->rootProject() : nullptr;
  // Has to run before the launch is moved into the debugger below. With no project open, the
  // working directory stands in for the project directory.
  if (installedPreparer()) installedPreparer()(launch, bridge, root ? root->projectDir() : settings_.workingDirectory);
  debugger_->setLauncherPath(bridge);
  debugger_->setLaunch(std::move(launch));
  bool viewers = !debugger_->bookmarkViewers().empty();
  if (viewers) {
    // The viewers are built once and kept for later sessions, until forgetDebuggerParts clears
    // them.
    if (bookmarkViewers_.empty()) initDebuggerBookmarkViewers();
    if (Editor* e = editor()) e->setDebuggerRunning(true);
  }
  debugger_->activate();
  // Activation can fail, so its outcome is checked. On success the first sync also starts the
  // repeating timer; on failure the editor's running flag set above is taken back.
  if (debugger_->isActive()) syncDebuggerMarks();
  else if (Editor* e = editor(); e && viewers) e->setDebuggerRunning(false);
  updateButtons();
  if (HVWindow* w = window()) w->makeFirstResponder(console_.get());
}

// Ends the session. A null sender skips the question, so code can stop the debugger without a
// dialog; a user action asks first when a program is loaded and would be killed. Cancelling leaves
// the session as it was.
void Launcher::stopDebugger(HVObject* sender) {
  if (!debugger_->isActive()) {
    // gdb has gone after a stop: the client finishes its clean-up.
    if (debugger_->hasTask() && !debugger_->taskIsRunning()) debugger_->deactivate();
    return updateButtons();
  }
  int state = inferiorState();
  // A program stopped at a breakpoint is still alive, so both states ask.
  if (sender && (state == InferiorStateRM::Running || state == InferiorStateRM::Stopped) &&
      BWRunAlertPanel(nullptr, "The inferior is still running.  Quit anyway (and kill it) ?", "Quit", "Cancel",
                      nullptr) != HVAlertDefaultReturn)
    return updateButtons();
  if (!debugger_->bookmarkViewers().empty())
    if (Editor* e = editor()) e->setDebuggerRunning(false);
  // The margins are released while the session still stands. If deactivation leads to
  // clientDidDeactivate, the second release finds no delegate and returns at once.
  releaseMargins();
  debugger_->deactivate();
  updateButtons();
}

// Also covers a session that ends by itself, without stopDebugger. The client check keeps the end
// of a plain run from taking the margins away from the debugger.
void Launcher::clientDidDeactivate(LauncherClient* client) {
  if (client == debugger_.get()) releaseMargins();
  updateButtons();
}

// Before a state manager has registered, this reports NoProgram, so callers need no null check.
int Launcher::inferiorState() const {
  return stateManager_ ? stateManager_->inferiorState() : InferiorStateRM::NoProgram;
}

void Launcher::inferiorStateDidChange(int) { updateButtons(); }

// --- The registry -----------------------------------------------------------------------------

void Launcher::registerResourceManager(TaskResourceManagerBase* manager) {
  registry_.registerResourceManager(manager);
  // The panel follows the program's state from the first manager of it.
  if (!stateManager_ && manager && manager->conformsTo("InferiorStateQuery")) {
    // If the cast fails, the pointer stays null and a later manager can still take the role. Once
    // set, further state managers go to the registry only.
    stateManager_ = dynamic_cast<InferiorStateRM*>(manager);
    if (stateManager_) stateManager_->registerObserver(this);
  }
}

bool Launcher::validResourceManagerForProtocol(std::string_view protocol) const {
  return registry_.validResourceManagerForProtocol(protocol);
}

TaskResourceManagerBase* Launcher::resourceManagerForProtocol(std::string_view protocol,
                                                              TaskResourceObserver* observer) {
  return registry_.resourceManagerForProtocol(protocol, observer);
}

void Launcher::unregisterObserver(TaskResourceObserver* observer, TaskResourceManagerBase* manager) {
  registry_.unregisterObserver(observer, manager);
}

// Viewers and inspectors hear the client's managers: they go first.
void Launcher::forgetDebuggerParts() {
  // Drops the pending syncDebuggerMarks call, which would otherwise run after the parts it uses
  // are gone.
  if (HVRunLoop* loop = HVRunLoop::currentRunLoop()) loop->cancelPreviousPerformRequests(this);
  // The margin delegate was built from the state and breakpoint managers, so it goes before the
  // state manager is let go.
  releaseMargins();
  // Inspectors are detached before the list drops them, since other references, such as
  // currentInspector_, may still hold one.
  for (auto& [name, inspector] : bundles_) inspector->detach();
  bundles_.clear();
  currentInspector_ = nullptr;
  bookmarkViewers_.clear();
  if (stateManager_) stateManager_->unregisterObserver(this);
  stateManager_ = nullptr;
}

// --- Bookmark viewers ---------------------------------------------------------------------------

void Launcher::initDebuggerBookmarkViewers() {
  // Fetched with a null observer: the launcher only passes the managers on. The viewers are given
  // references to them, so they must be cleared before the managers go.
  auto* bp = registry_.resourceManager<BreakpointsManager>("BreakpointsManagerQueryAndRequest", nullptr);
  auto* pc = registry_.resourceManager<InferiorPCRM>("InferiorPCQueryAndRequest", nullptr);
  auto* state = registry_.resourceManager<InferiorStateRM>("InferiorStateQuery", nullptr);
  for (const std::string& name : debugger_->bookmarkViewers()) {
    // Keeps a viewer that already exists, so a repeated call adds just the missing ones. A name
    // that is unknown, or whose managers are not there, is passed over silently.
    if (bookmarkViewers_.count(name)) continue;
    if (name == "BreakpointBookmarksViewer" && bp && state)
      bookmarkViewers_[name] = std::make_unique<BreakpointBookmarksViewer>(*bp, *state, *this);
    else if (name == "PCBookmarksViewer" && pc && state)
      bookmarkViewers_[name] = std::make_unique<PCBookmarksViewer>(*pc, *state, *this);
  }
  if (HVUserDefaults::standardUserDefaults()->boolForKey("LauncherTrace")) {
    HVLog("Launcher: inited these debugger viewers");
    std::string names;
    for (const auto& [name, viewer] : bookmarkViewers_) names += (names.empty() ? "" : ", ") + name;
    HVLog("          %@", "{" + names + "}");
  }
}

BreakpointBookmarksViewer* Launcher::breakpointBookmarksViewer() const {
  auto it = bookmarkViewers_.find("BreakpointBookmarksViewer");
  return it == bookmarkViewers_.end() ? nullptr : dynamic_cast<BreakpointBookmarksViewer*>(it->second.get());
}

PCBookmarksViewer* Launcher::pcBookmarksViewer() const {
  auto it = bookmarkViewers_.find("PCBookmarksViewer");
  return it == bookmarkViewers_.end() ? nullptr : dynamic_cast<PCBookmarksViewer*>(it->second.get());
}

// The presence of the breakpoint viewer decides whether a request is passed on; without it, or
// without a manager, the call does nothing.
void Launcher::requestNewBreakpointInFile(const std::string& file, int line) {
  auto* bp = breakpointBookmarksViewer()
                 ? registry_.resourceManager<BreakpointsManager>("BreakpointsManagerQueryAndRequest", nullptr)
                 : nullptr;
  if (bp) bp->requestNewBreakpointInFile(file, line);
}

// False until both the viewer and the state manager exist; after that the answer follows the
// manager's logical running state.
bool Launcher::inferiorLoadedAndStopped() const {
  return breakpointBookmarksViewer() && stateManager_ && !stateManager_->inferiorLogicallyRunning();
}

void Launcher::didRemoveFileEditor(HVObject* file) {
  if (PCBookmarksViewer* pc = pcBookmarksViewer()) pc->didRemoveFileEditor(dynamic_cast<TextDocument*>(file));
}

void Launcher::breakpointDidSelect(int number) {
  if (BreakpointBookmarksViewer* bp = breakpointBookmarksViewer()) bp->breakpointDidSelect(number);
}

// --- Inspectors -------------------------------------------------------------------------------

TaskResourceInspector* Launcher::getObjectWithName(const std::string& name) {
  if (auto it = bundles_.find(name); it != bundles_.end()) return it->second.get();
  auto* state = registry_.resourceManager<InferiorStateRM>("InferiorStateQuery", nullptr);
  // Before the inspector panel exists, the frame falls back to 400 by 210, the size
  // setupInspectorsPanel gives the box.
  HVRect frame = inspectorBox_ ? HVRect{{0, 0}, inspectorBox_->frame().size} : HVMakeRect(0, 0, 400, 210);
  HVRef<TaskResourceInspector> made;
  if (name == "StackInspector") {
    auto* stack = registry_.resourceManager<StackManager>("StackQueryAndRequest", nullptr);
    if (stack && state) made = HVMake<StackInspector>(*stack, *state, frame);
  } else if (name == "BreakpointsInspector") {
    auto* bp = registry_.resourceManager<BreakpointsManager>("BreakpointsManagerQueryAndRequest", nullptr);
    // The callback holds the launcher weakly: a strong reference would form a cycle, as the
    // launcher owns the inspector that stores the callback.
    HVWeak<Launcher> self(this);
    if (bp && state)
      made = HVMake<BreakpointsInspector>(*bp, *state, frame, [self](int number) {
        if (auto l = self.lock()) l->breakpointDidSelect(number);
      });
  }
  // A failure is not cached, so a later request tries again once the needed managers have
  // registered.
  if (!made) {
    HVLog("Launcher: Can't find viewer");
    return nullptr;
  }
  if (HVView* v = made->view()) v->setAutoresizingMask(HVViewWidthSizable | HVViewHeightSizable);
  bundles_[name] = made;
  return made.get();
}

// --- Margins and marks ------------------------------------------------------------------------

void Launcher::syncDebuggerMarks(HVObject*) {
  bool active = debugger_->isActive();
  // Tried again on each pass, because the managers may register only after the session has
  // started.
  if (active && !marginDelegate_) {
    auto* bp = registry_.resourceManager<BreakpointsManager>("BreakpointsManagerQueryAndRequest", nullptr);
    if (bp && stateManager_) marginDelegate_ = HVMake<DebuggerMarginDelegate>(*stateManager_, *bp);
  }
  if (active && marginDelegate_) {
    // Going through all the open views each time also reaches editors opened since the last pass.
    for (CodeEditText* v : CodeEditText::listOfCodeEditTexts())
      if (MarginView* m = BWMarginOfCodeView(v, true))
        if (m->delegate() != marginDelegate_.get()) m->setDelegate(marginDelegate_.get());
  }
  if (BreakpointBookmarksViewer* bp = breakpointBookmarksViewer()) bp->syncMarks();
  if (PCBookmarksViewer* pc = pcBookmarksViewer()) pc->syncMarks();
  // What the marks changed is drawn now: this runs from a timer, and the
  // application displays its windows only after an event.
  if (HVApplication* app = HVApplication::sharedApplicationIfAny()) app->updateWindows();
  HVRunLoop* loop = HVRunLoop::currentRunLoop();
  if (!loop) return;
  // Cancelling first keeps a single request pending, even when the method is called directly
  // between two timer passes; otherwise each such call would start another chain 0.3 seconds
  // apart.
  loop->cancelPreviousPerformRequests(this, HVSelector("syncDebuggerMarks:"), HVValue());
  if (active) loop->performSelector(this, HVSelector("syncDebuggerMarks:"), HVValue(), 0.3);
}

// Clears only margins that still point to this delegate, leaving those with another one alone.
// They are cleared before the reference is dropped, so no open margin is left pointing to it.
// Calling it again is harmless.
void Launcher::releaseMargins() {
  if (!marginDelegate_) return;
  for (CodeEditText* v : CodeEditText::listOfCodeEditTexts())
    if (MarginView* m = BWMarginOfCodeView(v, false))
      if (m->delegate() == marginDelegate_.get()) m->setDelegate(nullptr);
  marginDelegate_ = nullptr;
}

// --- Source files -----------------------------------------------------------------------------

TextDocument* Launcher::openDocumentForFile(const std::string& file) {
  // The comparison is by exact text, so callers need to pass the path in the form the view uses; a
  // relative name is resolved by documentForFile first.
  if (file.empty()) return nullptr;
  for (CodeEditText* v : CodeEditText::listOfCodeEditTexts())
    if (v->document() && v->fileName() == file) return v->document();
  return nullptr;
}

TextDocument* Launcher::documentForFile(const std::string& file) {
  if (file.empty()) return nullptr;
  std::string path = file;
  auto& fm = HVFileManager::defaultManager();
  // A relative name is tried in the executable's source directory, then in the listed directories
  // in order, and the first existing file wins. With /p/app and /p/lib, "util.c" becomes
  // /p/lib/util.c if /p/app has none.
  if (file.front() != '/') {
    path.clear();
    std::vector<std::string> places = {executableSourceDirectory()};
    places.insert(places.end(), sourceDirectories_.begin(), sourceDirectories_.end());
    for (const std::string& dir : places) {
      // An empty directory is skipped; executableSourceDirectory returns one when there is no
      // project or record.
      std::string candidate = dir.empty() ? std::string() : HVPathByAppendingComponent(dir, file);
      if (!candidate.empty() && fm.fileExistsAtPath(candidate)) {
        path = candidate;
        break;
      }
    }
    if (path.empty()) return nullptr;
  }
  // An open document is preferred to opening the file again, and it is found even if the file has
  // since gone from disk.
  if (TextDocument* open = openDocumentForFile(path)) return open;
  if (!fm.fileExistsAtPath(path)) return nullptr;
  Editor* e = editor();
  auto* view = e ? dynamic_cast<CodeEditText*>(e->openFileNamed(path)) : nullptr;
  return view ? view->document() : nullptr;
}

// Unlike documentForFile, this wants the text visible. That method is the fallback for relative
// names, and for absolute ones that could not be opened here.
TextDocument* Launcher::showDocumentForFile(const std::string& file) {
  if (file.empty()) return nullptr;
  // A view of the file in a window on screen will do; a view kept aside
  // (a pane showing another file) will not: the project window shows it.
  for (CodeEditText* v : CodeEditText::listOfCodeEditTexts())
    if (v->document() && v->fileName() == file && v->window() && v->window()->isVisible() &&
        v->isDescendantOf(v->window()->contentView()))
      return v->document();
  if (file.front() == '/' && HVFileManager::defaultManager().fileExistsAtPath(file))
    if (Editor* e = editor())
      if (auto* view = dynamic_cast<CodeEditText*>(e->openFileNamed(file))) return view->document();
  return documentForFile(file);
}
