/*
 * Keeps the table of open file documents, keyed by canonical path, and carries out opening,
 * saving, closing and quitting through it. Document and project behaviour is plugged in as hooks
 * on BWDocuments() and BWProjects(), so this code also runs when they are unset. init has to come
 * first: it empties the tables, publishes the service for external editors and registers the
 * observers. Commands start from the key window's text view and find its document, while
 * editorList_ orders other editors with the most recent last. Files edited by outside programs
 * have their own table, and documents that nothing holds are swept later from the run loop.
 */
#include "core/EditManager.h"

#include <algorithm>
#include <cstdlib>

#include "bwproject/BWProjectKeys.h"
#include "core/services/BWProjectServices.h"
#include "core/BWAlerts.h"
#include "core/BWDefaults.h"
#include "core/BWFileUtils.h"
#include "core/BWGlobals.h"
#include "core/BWInfo.h"
#include "core/BWStateDirectory.h"
#include "core/BundleHost.h"
#include "core/EditManagerApplication.h"
#include "core/File.h"
#include "core/ShortNamer.h"
#include "panelor/HVEvent.h"
#include "panelor/HVWindow.h"
#include "panelor/HVWorkspace.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVForm.h"
#include "panelor/controls/HVMatrix.h"
#include "panelor/controls/HVScrollView.h"
#include "panelor/controls/HVTextField.h"
#include "panelor/text/view/HVTextView.h"
#include "plinthar/HVDistantObject.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVProtocol.h"
#include "plinthar/HVRunLoop.h"

// Made on first use and shared by the whole process. A hook may be empty, so the callers below
// test it before the call and fall back to a local answer, a beep or nothing.
BWDocumentServices& BWDocuments() {
  static BWDocumentServices services;
  return services;
}

BWProjectServices& BWProjects() {
  static BWProjectServices services;
  return services;
}

// Observers, delayed calls and the protocols below find methods by these strings, so a name
// changed here must change there too. "_removeFEZombies:", for example, is spelled again in
// editorDidDealloc.
HV_CLASS_DEFINE(EditManager,
                {"info:", HVMethodOf(&EditManager::info)},
                {"showPreferencesPanel:", HVMethodOf(&EditManager::showPreferencesPanel)},
                {"showLoadedProjects:", HVMethodOf(&EditManager::showLoadedProjects)},
                {"inferiorStateChanged:", HVMethodOf(&EditManager::inferiorStateChanged)},
                {"lineChangedForThread:inFile:atStartLine:toEndLine:", HVMethodOf(&EditManager::lineChangedForThread)},
                {"awakeFromGxf", HVMethodOf(&EditManager::awakeFromGxf)},
                {"currentTime", HVMethodOf(&EditManager::currentTime)},
                {"nextTime", HVMethodOf(&EditManager::nextTime)},
                {"openFile:", HVMethodOf(&EditManager::openFile)},
                {"openProject:", HVMethodOf(&EditManager::openProject)},
                {"newProject:", HVMethodOf(&EditManager::newProject)},
                {"newDocument:", HVMethodOf(&EditManager::newDocument)},
                {"save:", HVMethodOf(&EditManager::save)},
                {"saveAs:", HVMethodOf(&EditManager::saveAs)},
                {"revertToSaved:", HVMethodOf(&EditManager::revertToSaved)},
                {"undo:", HVMethodOf(&EditManager::undo)},
                {"redo:", HVMethodOf(&EditManager::redo)},
                {"close:", HVMethodOf(&EditManager::close)},
                {"saveAllModified:", HVMethodOf(&EditManager::saveAllModified)},
                {"editorDidDealloc:", HVMethodOf(&EditManager::editorDidDealloc)},
                {"_removeFEZombies:", HVMethodOf(&EditManager::removeFEZombies)},
                {"addFile:forKey:toProjectDirectory:", HVMethodOf(&EditManager::addFileForKeyToProjectDirectory)},
                {"setApplicationClass:inProjectDirectory:",
                 HVMethodOf(&EditManager::setApplicationClassInProjectDirectory)},
                {"editor:didOpenFile:", HVMethodOf(&EditManager::editorDidOpenFile)},
                {"editor:didModifyFile:", HVMethodOf(&EditManager::editorDidModifyFile)},
                {"editor:didSaveFile:", HVMethodOf(&EditManager::editorDidSaveFile)},
                {"editor:didCloseFile:", HVMethodOf(&EditManager::editorDidCloseFile)},
                {"editorWillTerminate:", HVMethodOf(&EditManager::editorWillTerminate)},
                {"connectionDied:", HVMethodOf(&EditManager::connectionDied)},
                {"gotoLineRange:", HVMethodOf(&EditManager::gotoLineRange)},
                {"autoupdateChangedState:", HVMethodOf(&EditManager::autoupdateChangedState)},
                {"setLineRange:", HVMethodOf(&EditManager::setLineRange)},
                {"setLineRangeAutoUpdate:", HVMethodOf(&EditManager::setLineRangeAutoUpdate)},
                {"setPromptTitle:", HVMethodOf(&EditManager::setPromptTitle)},
                {"setPromptText:", HVMethodOf(&EditManager::setPromptText)},
                {"setPromptButtons:", HVMethodOf(&EditManager::setPromptButtons)},
                {"fileOperationCompleted:", HVMethodOf(&EditManager::fileOperationCompleted)},
                {"projectWasModified:", HVMethodOf(&EditManager::projectWasModified)},
                {"anyWindowWillClose:", HVMethodOf(&EditManager::anyWindowWillClose)})

const HVProtocol& BWDOServicesProtocol() {
  // The static reference makes the declaration happen once. init hands this list to the
  // connection, so a new service message needs an entry here as well as in the class table.
  static const HVProtocol& p = HVProtocol::declare(
      "BrimworkDOServices",
      {"addFile:forKey:toProjectDirectory:", "setApplicationClass:inProjectDirectory:", "editor:didOpenFile:",
       "editor:didModifyFile:", "editor:didSaveFile:", "editor:didCloseFile:", "editorWillTerminate:"});
  return p;
}

const HVProtocol& BWViewDisplayProviderProtocol() {
  static const HVProtocol& p = HVProtocol::declare(
      "ViewDisplayProvider", {"lineChangedForThread:inFile:atStartLine:toEndLine:", "inferiorStateChanged:"});
  return p;
}

namespace {

// A value of any other kind gives null, which spares callers a separate check of the kind.
HVObject* objectOf(const HVValue& v) { return v.isObject() ? v.object().get() : nullptr; }

// An empty path stays empty and does not become the current directory, so later tests for empty
// still work. With /work as current directory, a.c gives /work/a.c.
std::string absolutePath(const std::string& path) {
  if (path.empty() || HVIsAbsolutePath(path)) return path;
  return HVPathByAppendingComponent(HVFileManager::defaultManager().currentDirectoryPath(), path);
}

bool hasView(BWFileDocument* doc, HVTextView* view) {
  auto views = doc->textObjects();
  return std::find(views.begin(), views.end(), view) != views.end();
}

}  // namespace

EditManager::EditManager() = default;

int EditManager::currentTime() const {
  return BWDocuments().currentTime ? BWDocuments().currentTime() : currentTime_;
}

// The local counter steps before it is returned: from 4, nextTime answers 5, and currentTime then
// answers 5 as well.
int EditManager::nextTime() { return BWDocuments().nextTime ? BWDocuments().nextTime() : ++currentTime_; }

EditManager::~EditManager() {
  // init may have registered this object with both centers, so both must forget it before it is
  // gone.
  HVNotificationCenter::defaultCenter()->removeObserver(this);
  if (auto* ws = HVWorkspace::sharedWorkspace()) ws->notificationCenter()->removeObserver(this);
  if (connection_) connection_->invalidate();
}

void EditManager::init() {
  // A second run would empty the tables of open documents and register the observers again.
  if (initialized_) return;
  initialized_ = true;

  canonicalNameToFileEditor_.clear();
  externallyEditedFiles_.clear();
  tornOffWindows_.clear();
  editorList_.clear();
  killRing_.clear();
  // Makes room only; the ring holds no entries yet. The top starts at 29, the last index of 30
  // places.
  killRing_.reserve(30);
  killRingTop_ = 29;
  killRingMax_ = 30;

  ZRTabWidth = getDefaultIntValue("tabStopChars");
  // A setting of 0 or below falls back to 8, so code that divides by the tab width never meets
  // zero because of this setting.
  if (ZRTabWidth < 1) ZRTabWidth = 8;

  // Without it start-up goes on; every question for it answers empty.
  preferences_ = Preferences::create();
  if (preferences_ && BWDocuments().preferencesMade) BWDocuments().preferencesMade(this);

  // Names live in the user's own directory of the IPC layer, so only this
  // user's programs reach the service; it answers its seven messages only.
  connection_ = HVMake<HVConnection>();
  // The root object and its protocol are in place before the name is registered, so a program that
  // finds the name straight away meets a complete service.
  connection_->setRootObject(HVRef<HVObject>(this), &BWDOServicesProtocol());
  if (!connection_->registerName("BrimworkDOServices"))
    HVLog("Couldn't register the name BrimworkDOServices; external editors cannot reach Brimwork");

  HVNotificationCenter* center = HVNotificationCenter::defaultCenter();
  // The workspace posts on its own center, with itself as object.
  if (auto* ws = HVWorkspace::sharedWorkspace())
    ws->notificationCenter()->addObserver(this, HVSelector("fileOperationCompleted:"),
                                          HVWorkspaceDidPerformFileOperationNotification, HVValue(ws));
  center->addObserver(this, HVSelector("projectWasModified:"), BWProjectDidChangeNotification);
  center->addObserver(this, HVSelector("anyWindowWillClose:"), HVWindowWillCloseNotification);
  // The death of any editor's connection to the service.
  center->addObserver(this, HVSelector("connectionDied:"), HVConnectionDidDieNotification);
}

void EditManager::closeConnections() {
  if (!connection_) return;
  // The local reference keeps the connection alive until invalidate returns. Calling this again,
  // or destroying the manager afterwards, finds no connection to close.
  HVRef<HVConnection> c = std::move(connection_);
  c->invalidate();
}

// --- Application delegate -------------------------------------------------------

void EditManager::applicationWillFinishLaunching(HVApplication*) {
  // Runs before applicationDidFinishLaunching, so bundles are set up by the time the files from
  // the command line are opened.
  if (EditManagerApplication* brimwork = EditManagerApplication::shared()) brimwork->bundleHost().initBWBundles();
}

std::vector<std::string> EditManager::fileArguments(const std::vector<std::string>& arguments) {
  std::vector<std::string> files;
  // Starts at 1 because the first argument is the program itself. From {"app", "-debug",
  // "-tabStopChars", "4", "a.c"} only a.c is left: -debug is skipped alone, while any other dash
  // word takes the next argument with it. A single "-" is too short to be an option and counts as
  // a file. An option in last place just moves the index past the end, which stops the loop.
  for (std::size_t i = 1; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (a == "-debug") continue;
    if (a.size() > 1 && a[0] == '-') {
      ++i;  // "-Key value" sets a default for this run
      continue;
    }
    if (!a.empty()) files.push_back(a);
  }
  return files;
}

void EditManager::applicationDidFinishLaunching(HVApplication* app) {
  // The index-server link (AutoPSConnect) comes with its subsystem.
  for (const std::string& path : fileArguments(HVProcessInfo::processInfo().arguments())) {
    std::string full = absolutePath(path);
    if (HVPathExtension(full) == "project") {
      openProjectNamed(full);
      continue;
    }
    openFileNamed(full);
  }
  // Comes after the loop, so projects named on the command line have been opened before the list
  // is shown.
  if (isDefaultTrue("ShowLoadedProjects")) showLoadedProjects(this);
}

void EditManager::applicationDidBecomeActive(HVApplication*) {
  // Files changed behind our back: what we know of their presence is stale.
  if (ZRDidFileSystemChange()) ZRResetFilePresenceTable();
  // fileEditors returns a separate list that holds its own references, so a document may leave the
  // table during this loop without upsetting it.
  for (const auto& doc : fileEditors())
    if (auto* d = BWAsDocument(doc.get())) d->applicationDidBecomeActive();
}

bool EditManager::applicationOpenFile(HVApplication*, const std::string& path) {
  // Links are resolved before the extension is read, so a link with any name that leads to a
  // BW.project is opened as a project.
  std::string resolved = HVResolvingSymlinksInPath(absolutePath(path));
  if (HVPathExtension(resolved) == "project")
    openProjectNamed(resolved);
  else
    openFileNamed(resolved);
  return true;
}

// Asks in stages and stops at the first refusal: unsaved files, then the listed editors, then the
// plain question. Nothing is marked or cleaned up until all have agreed.
bool EditManager::applicationShouldTerminate(HVApplication* app) {
  bool confirm = isDefaultTrue("alwaysPromptWhenQuitting");
  bool goOn = true;
  if (anyModified()) {
    // The short names exist only while the save panel runs; outside these two calls
    // shortNameForFile gives the ordinary file name.
    setUpShortNamer();
    int result = BWDocuments().runSaveModified ? BWDocuments().runSaveModified(this, this, "quit", true) : 0;
    // Both 0 and -2 stop the quit. With no save hook installed the result is 0, so the application
    // stays open while files are modified.
    goOn = result != 0 && result != -2;
    clearShortNamer();
    // The user has already answered one panel about quitting and is not asked a second time.
    confirm = false;
  }
  // Runs from the back of the list, so the most recently used editor is asked first. Those without
  // the method are passed over and cannot block the quit.
  for (auto it = editorList_.rbegin(); goOn && it != editorList_.rend(); ++it)
    if (HVObject* w = objectOf(*it); w && w->respondsToSelector(HVSelector("applicationShouldTerminate:")))
      goOn = w->perform(HVSelector("applicationShouldTerminate:"), HVValue(HVRef<HVObject>(this))).boolValue();
  if (goOn && confirm)
    goOn = BWRunAlertPanel(nullptr, "Quit Brimwork?", "Yes", "Cancel", nullptr) == HVAlertDefaultReturn;
  if (!goOn) return false;
  // Set only past the last possible refusal. Backup files also go only now, since a cancelled quit
  // must leave them in place.
  terminating_ = true;
  // The index-server link (InvalidateOnQuit) comes with its subsystem.
  for (const auto& doc : fileEditors())
    if (auto* d = BWAsDocument(doc.get())) d->removeBackupFile();
  return true;
}

// --- Opening ----------------------------------------------------------------------------

HVTextView* EditManager::openFileNamed(const std::string& path) {
  if (path.empty()) return nullptr;
  // A project path never becomes a text document. The null returned here means there is no text
  // view, not that the project failed to open.
  if (HVPathExtension(path) == "project") {
    openProjectNamed(path);
    return nullptr;
  }
  bool isDir = false;
  // A directory stands for the project inside it, so /src/App opens /src/App/BW.project. An rtfd
  // is a directory on disk but one document to the user, so it goes on as a file.
  if (HVFileManager::defaultManager().fileExistsAtPath(path, &isDir) && isDir && HVPathExtension(path) != "rtfd") {
    openProjectNamed(HVPathByAppendingComponent(path, "BW.project"));
    return nullptr;
  }
  HVObject* doc = findOrCreateEditorForFile(path);
  auto* d = BWAsDocument(doc);
  return d ? d->edit() : nullptr;
}

void EditManager::newProject(HVObject*) {
  if (BWProjects().newProject) BWProjects().newProject(this);
}

HVObject* EditManager::openProjectNamed(const std::string& path) {
  // The hook gets the path unchanged; its result may be null, which callers such as genericOpen
  // take as a failure.
  if (BWProjects().openProject) return BWProjects().openProject(path, this);
  // Without project windows (a controller on its own): say so plainly.
  BWRunAlertPanel(nullptr, BWProjectsNotYetMessage, "OK", nullptr, nullptr, path);
  return nullptr;
}

void EditManager::addEditor(HVObject* editor) {
  if (!editor) return;
  // Taken before removeEditor, which could otherwise destroy the editor before it is added again.
  HVRef<HVObject> keep(editor);  // the list may hold the only reference
  // Removing first keeps each editor in the list once. With A, B, C in the list, adding A gives B,
  // C, A.
  removeEditor(editor);
  editorList_.push_back(HVValue(std::move(keep)));
}

void EditManager::removeEditor(HVObject* editor) {
  std::erase_if(editorList_, [&](const HVValue& v) { return objectOf(v) == editor; });
}

void EditManager::pushEditorToTop(HVObject* editor) {
  for (const HVValue& v : editorList_)
    if (objectOf(v) == editor) {
      // addEditor changes the list being walked, so the loop has to end right after it. An editor
      // that is not listed is not added.
      addEditor(editor);
      return;
    }
}

// The back of the list is the top, as addEditor appends there.
HVObject* EditManager::firstEditor() const { return editorList_.empty() ? nullptr : objectOf(editorList_.back()); }

HVOpenPanel* EditManager::getOpenPanel() {
  // One panel is made on first use and kept. The delegate is set on each request, which brings
  // panelIsValidFilename into play.
  if (!openPanel_) openPanel_ = HVMake<HVOpenPanel>();
  openPanel_->setDelegate(this);
  return openPanel_.get();
}

void EditManager::changeOpen(bool files, HVOpenPanel* panel) {
  if (files) {
    panel->setTitle(BWLocalized("Open Files"));
    panel->setAllowsMultipleSelection(true);
    panel->setCanChooseFiles(true);
    panel->setCanChooseDirectories(false);
  } else {
    panel->setTitle(BWLocalized("Open Project"));
    panel->setAllowsMultipleSelection(false);
    panel->setCanChooseDirectories(true);
    // Files stay selectable in project mode, so the user may pick either the directory or the
    // BW.project in it.
    panel->setCanChooseFiles(true);
  }
  // Comes last, after the title and the choices are set for the new mode.
  panel->revert();
}

bool EditManager::panelIsValidFilename(HVSavePanel* panel, const std::string& path) {
  auto* open = dynamic_cast<HVOpenPanel*>(panel);
  // The one panel serves both modes, and choosing directories is what marks the project mode. When
  // opening files, every name passes.
  if (!open || !open->canChooseDirectories()) return true;
  auto& fm = HVFileManager::defaultManager();
  // Accepts either form of a project: /src/App/BW.project itself, or /src/App when a readable
  // BW.project lies in it.
  if (HVLastPathComponent(path) == "BW.project") return fm.isReadableFileAtPath(path);
  return fm.isReadableFileAtPath(HVPathByAppendingComponent(path, "BW.project"));
}

std::string EditManager::getDirectoryToOpenFrom() {
  // Tries the directory of the file in the key window, then HOME, then the root, so the panel is
  // never given an empty directory.
  HVTextView* view = keyTextView();
  if (auto* d = BWAsDocument(fileEditorForTextView(view))) {
    std::string dir = HVPathByDeletingLastComponent(d->fileName());
    if (!dir.empty()) return dir;
  }
  const char* home = std::getenv("HOME");
  return home && *home ? std::string(home) : std::string("/");
}

bool EditManager::genericOpen(bool files) {
  auto* app = dynamic_cast<EditManagerApplication*>(HVApplication::sharedApplicationIfAny());
  // A second modal panel must not start inside a running one. Both the application's own depth
  // count and the toolkit's modal window are checked, as either may be the one that knows.
  if ((app && app->modalDepth() > 0) ||
      (HVApplication::sharedApplicationIfAny() && HVApplication::sharedApplication()->modalWindow())) {
    HVBeep();
    return false;
  }
  HVOpenPanel* panel = getOpenPanel();
  changeOpen(files, panel);
  std::string dir = getDirectoryToOpenFrom();
  // For files, the key window's file is preselected.
  std::string name;
  // The name is preselected only if the file lies in the directory the panel will show; after the
  // fallback to HOME there is nothing to select.
  if (files)
    if (auto* d = BWAsDocument(fileEditorForTextView(keyTextView())); d && HVPathByDeletingLastComponent(d->fileName()) == dir)
      name = HVLastPathComponent(d->fileName());
  // Project files are found by their name, BW.project.
  std::vector<std::string> types;
  if (!files) types = {"project"};
  if (panel->runModalForDirectory(dir, name, types) != HVOKButton) return false;
  if (files) {
    bool opened = false;
    const auto& names = panel->filenames();
    // Opening backwards leaves the first chosen file for last. The returned value is therefore
    // about that first file alone: for a, b, c the order is c, b, a, and a decides.
    for (auto it = names.rbegin(); it != names.rend(); ++it) opened = openFileNamed(*it) != nullptr;
    return opened;
  }
  std::string chosen = panel->filename();
  // A chosen directory becomes the project file in it; a chosen project file is used as it is.
  if (HVPathExtension(chosen) != "project") chosen = HVPathByAppendingComponent(chosen, "BW.project");
  if (!HVFileManager::defaultManager().isReadableFileAtPath(chosen)) {
    BWRunAlertPanel(nullptr, "No BW.project in %@", nullptr, nullptr, nullptr, panel->filename());
    return false;
  }
  return openProjectNamed(chosen) != nullptr;
}

std::string EditManager::generateNewFilename() {
  std::string dir = BWAutosaveDirectory();
  auto& fm = HVFileManager::defaultManager();
  std::string candidate;
  // Steps the counter until the name is free on disk, so a number is not offered again while the
  // counter keeps rising. The value 0 gives plain UNTITLED, and from 0 the next tries are
  // UNTITLED-1, UNTITLED-2 and so on.
  do {
    ++untitledCounter_;
    candidate = untitledCounter_ == 0 ? std::string("UNTITLED") : HVFormat("UNTITLED-%d", untitledCounter_);
  } while (fm.attributesOfItemAtPath(HVPathByAppendingComponent(dir, candidate), false));
  return HVPathByAppendingComponent(dir, candidate);
}

void EditManager::newDocument(HVObject*) {
  std::string path = generateNewFilename();
  // With no autosave directory the path is a bare name, and no document is made for it.
  if (HVPathByDeletingLastComponent(path).empty()) return;
  // The document stands for a file not yet saved: it is made first, and no
  // file is left behind under its name.
  HVObject* doc = findOrCreateEditorForFile(path);
  if (auto* d = BWAsDocument(doc)) d->edit();
}

void EditManager::openFileInTearOff(const std::string& path) {
  auto* d = BWAsDocument(findOrCreateEditorForFile(path));
  if (!d) return;
  // A tear-off that is already in a window is brought forward, so asking twice does not pile up
  // windows for one file.
  if (HVTextView* tear = d->firstTearOff(); tear && tear->window()) {
    tear->window()->makeKeyAndOrderFront(this);
    return;
  }
  editFileInNewWindow(findEditorForFile(path), true);
}

HVTextView* EditManager::editFileInNewWindow(HVObject* document, bool bringToFront) {
  auto* d = BWAsDocument(document);
  if (!d) return nullptr;
  HVRect content{{522, 395}, {514, 400}};
  HVRef<HVWindow> window =
      HVWindow::create(content, HVTitledWindowMask | HVClosableWindowMask | HVMiniaturizableWindowMask |
                                    HVResizableWindowMask);
  // On a screen too small for the usual place its title bar stays in sight.
  if (HVApplication* app = HVApplication::sharedApplicationIfAny()) {
    HVRect screen = app->server().screenFrame();
    HVRect frame = window->frame();
    double top = screen.origin.y + screen.size.height;
    double right = screen.origin.x + screen.size.width;
    HVPoint origin = frame.origin;
    // Moves the window only when it would stick out. Take a screen of 800 by 600 at the origin and
    // a frame of 514 by 420 at (522, 395): its top at 815 is too high, so y becomes 600 - 420 - 24
    // = 156, and its right edge at 1036 gives x = 800 - 514 = 286. The max keeps a frame larger
    // than the screen from starting below or left of it.
    if (screen.size.height > 0 && origin.y + frame.size.height > top)
      origin.y = std::max(screen.origin.y, top - frame.size.height - 24);
    if (screen.size.width > 0 && origin.x + frame.size.width > right)
      origin.x = std::max(screen.origin.x, right - frame.size.width);
    window->setFrameOrigin(origin);
  }
  // Makes windowShouldClose run for this window, so closing it can close the file.
  window->setDelegate(this);
  window->setReleasedWhenClosed(true);
  window->setTitleWithRepresentedFilename(d->fileName());
  HVRect bounds{{0, 0}, content.size};
  auto scroll = HVMake<HVScrollView>(bounds);
  scroll->setAutoresizingMask(HVViewWidthSizable | HVViewHeightSizable);
  HVRef<HVTextView> view = d->makeTextView(bounds);
  view->setAutoresizingMask(HVViewWidthSizable);
  scroll->setDocumentView(view);
  window->contentView()->setAutoresizesSubviews(true);
  window->contentView()->addSubview(scroll);
  // Joins the view to the document's list, through which fileEditorForTextView and
  // windowShouldClose find it.
  d->addTextObject(view.get(), true);
  // The entry lets anyWindowWillClose recognise a torn-off window and ask for a sweep when it
  // goes.
  tornOffWindows_.push_back(HVValue(HVRef<HVObject>(window)));
  window->setDocumentEdited(d->docEdited());
  window->display();
  if (bringToFront)
    window->makeKeyAndOrderFront(this);
  else
    window->orderFront(this);
  // Done after the window is in front, so typing goes straight into the new view.
  if (bringToFront) window->makeFirstResponder(view.get());
  return view.get();
}

// --- The table of file documents --------------------------------------------------------

HVObject* EditManager::findEditorForFile(const std::string& path) const {
  if (path.empty()) return nullptr;
  // The path is tried as given first, which avoids asking the file system when the caller already
  // has a canonical name.
  if (auto it = canonicalNameToFileEditor_.find(path); it != canonicalNameToFileEditor_.end())
    return objectOf(it->second);
  // Relative paths and links then lead to the same key, so one file does not get two documents
  // under different spellings.
  std::string canonical = ZRRealPath(absolutePath(path));
  if (auto it = canonicalNameToFileEditor_.find(canonical); it != canonicalNameToFileEditor_.end())
    return objectOf(it->second);
  return nullptr;
}

// Returns a plain pointer; the table holds the document. Null means an empty path, no document
// hook, or a hook that made nothing.
HVObject* EditManager::findOrCreateEditorForFile(const std::string& path) {
  if (path.empty()) return nullptr;
  if (HVObject* found = findEditorForFile(path)) return found;
  if (!BWDocuments().makeFileEditor) return nullptr;
  std::string canonical = ZRRealPath(absolutePath(path));
  // The document is made with the canonical name and stored under that same string, which is what
  // findEditorForFile looks up later.
  HVRef<HVObject> doc = BWDocuments().makeFileEditor(canonical, this);
  if (!doc) return nullptr;
  canonicalNameToFileEditor_[canonical] = HVValue(doc);
  return doc.get();
}

HVTextView* EditManager::editFile(HVObject* document) {
  auto* d = BWAsDocument(document);
  return d ? d->edit() : nullptr;
}

// Searches by identity and not by the document's own name, because that name may already have
// changed when reassociateFileEditor asks. An empty string means the document is not in the table.
std::string EditManager::keyOfDocument(HVObject* document) const {
  for (const auto& [key, value] : canonicalNameToFileEditor_)
    if (objectOf(value) == document) return key;
  return "";
}

bool EditManager::removeFileEditor(HVObject* document) {
  auto* d = BWAsDocument(document);
  if (!d) return false;
  // The table may hold the last reference, and the document is still used after its entry is
  // erased.
  HVRef<HVObject> keep(document);
  // The document can refuse, for example when the user cancels. Nothing has been changed by then,
  // and callers such as close must leave the window open.
  if (!d->removeSelf()) return false;
  // Listed editors hear of it while the document still exists, so they can drop their own entries
  // for it.
  for (auto it = editorList_.rbegin(); it != editorList_.rend(); ++it)
    if (HVObject* w = objectOf(*it); w && w->respondsToSelector(HVSelector("removeFileEditor:")))
      w->perform(HVSelector("removeFileEditor:"), HVValue(keep));
  std::string key = keyOfDocument(document);
  if (!key.empty()) canonicalNameToFileEditor_.erase(key);
  return true;
}

bool EditManager::removeFileNamed(const std::string& path) { return removeFileEditor(findEditorForFile(path)); }

void EditManager::reassociateFileEditor(HVObject* document) {
  auto* d = BWAsDocument(document);
  if (!d) return;
  HVRef<HVObject> keep(document);
  std::string key = keyOfDocument(document);
  if (!key.empty()) canonicalNameToFileEditor_.erase(key);
  canonicalNameToFileEditor_[d->canonicalName()] = HVValue(keep);
  auto views = d->textObjects();
  // Each window showing the file gets the new title; views outside any window are skipped.
  for (auto it = views.rbegin(); it != views.rend(); ++it)
    if (HVWindow* w = (*it)->window()) w->setTitleWithRepresentedFilename(d->fileName());
  for (auto it = editorList_.rbegin(); it != editorList_.rend(); ++it)
    if (HVObject* w = objectOf(*it); w && w->respondsToSelector(HVSelector("reassociateFileEditor:")))
      w->perform(HVSelector("reassociateFileEditor:"), HVValue(keep));
}

// Gives a list apart from the table, holding references. Callers can close documents while they
// walk it, as windowShouldClose does.
std::vector<HVRef<HVObject>> EditManager::fileEditors() const {
  std::vector<HVRef<HVObject>> out;
  for (const auto& [key, value] : canonicalNameToFileEditor_)
    if (value.isObject()) out.push_back(value.object());
  return out;
}

void EditManager::editorDidDealloc(HVObject*) {
  // Several calls in one turn of the run loop lead to a single sweep. The sweep is put off with a
  // delay of 0, so whoever is just letting go of the document finishes first.
  if (zombieSweepPending_) return;
  zombieSweepPending_ = true;
  HVRunLoop::currentRunLoop()->performSelector(this, HVSelector("_removeFEZombies:"), HVValue(), 0.0);
}

void EditManager::removeFEZombies(HVObject*) {
  // Cleared before the sweep, so a document destroyed by the erase below can ask for another one.
  zombieSweepPending_ = false;
  // A document leaves the table when nothing holds it any more: no view in a
  // window, no window listing it. Its unsaved work keeps it.
  std::erase_if(canonicalNameToFileEditor_, [](const auto& entry) {
    auto* d = BWAsDocument(objectOf(entry.second));
    return d && d->holderCount() == 0 && !d->docEdited();
  });
}

HVTextView* EditManager::mostRecentActiveViewForFile(HVObject* document) const {
  auto* d = BWAsDocument(document);
  if (!d) return nullptr;
  auto views = d->textObjects();
  // Walks from the end of the view list, taking later views as more recent, and skips those that
  // are in no window.
  for (auto it = views.rbegin(); it != views.rend(); ++it)
    if ((*it)->window()) return *it;
  return nullptr;
}

HVObject* EditManager::fileEditorForTextView(HVTextView* view) const {
  if (!view) return nullptr;
  // A linear search over every document's views. A field editor or any other view that belongs to
  // no document gives null.
  for (const auto& [key, value] : canonicalNameToFileEditor_)
    if (auto* d = BWAsDocument(objectOf(value)); d && hasView(d, view)) return objectOf(value);
  return nullptr;
}

HVTextView* EditManager::keyTextView() const {
  HVApplication* app = HVApplication::sharedApplicationIfAny();
  if (!app) return nullptr;
  // With no key window the main one is used, so commands still reach the document behind it.
  HVWindow* w = app->keyWindow() ? app->keyWindow() : app->mainWindow();
  if (!w) return nullptr;
  // The focused text view wins even if no document owns it; fileEditorForTextView then finds
  // nothing and the command does nothing.
  if (auto* tv = dynamic_cast<HVTextView*>(w->firstResponder())) return tv;
  // A window showing one file: its text view, wherever the focus is.
  for (const auto& [key, value] : canonicalNameToFileEditor_)
    if (auto* d = BWAsDocument(objectOf(value)))
      for (HVTextView* v : d->textObjects())
        if (v->window() == w) return v;
  return nullptr;
}

// --- Menu commands --------------------------------------------------------------------------

void EditManager::save(HVObject*) {
  // The same route serves saveAs, undo, redo and doRevert below: key view, then its document, then
  // the document's own method. The view is passed on so that the document knows where the command
  // came from.
  HVTextView* view = keyTextView();
  if (auto* d = BWAsDocument(fileEditorForTextView(view))) d->save(view);
}

void EditManager::saveAs(HVObject*) {
  HVTextView* view = keyTextView();
  if (auto* d = BWAsDocument(fileEditorForTextView(view))) d->saveAs(view);
}

void EditManager::undo(HVObject*) {
  HVTextView* view = keyTextView();
  if (auto* d = BWAsDocument(fileEditorForTextView(view))) d->undo(view);
}

void EditManager::redo(HVObject*) {
  HVTextView* view = keyTextView();
  if (auto* d = BWAsDocument(fileEditorForTextView(view))) d->redo(view);
}

void EditManager::revertToSaved(HVObject*) {
  HVTextView* view = keyTextView();
  if (auto* d = BWAsDocument(fileEditorForTextView(view))) d->doRevert(view);
}

void EditManager::close(HVObject*) {
  HVTextView* view = keyTextView();
  HVObject* doc = fileEditorForTextView(view);
  if (!doc) return;
  // Held before the document is removed, since removal may take the view out of its window and the
  // window could not be reached through it later.
  HVRef<HVWindow> window(view->window());
  // A refusal leaves both the document and its window as they were.
  if (!removeFileEditor(doc)) return;
  if (window) window->close();
}

bool EditManager::windowShouldClose(HVWindow* sender) {
  // Closing the last window of a file closes the file (which may ask).
  for (const auto& doc : fileEditors()) {
    auto* d = BWAsDocument(doc.get());
    if (!d) continue;
    // Views are sorted into those in the closing window and those in another visible one. With a
    // file in windows A and B, closing A keeps the file; if B is hidden, closing A closes the file
    // too. A refused close keeps the window open.
    auto views = d->textObjects();
    bool here = false, elsewhere = false;
    for (HVTextView* v : views) {
      if (v->window() == sender) here = true;
      else if (v->window() && v->window()->isVisible()) elsewhere = true;
    }
    if (here && !elsewhere && !removeFileEditor(doc.get())) return false;
  }
  return true;
}

// --- Modified files and quitting ----------------------------------------------------------------

bool EditManager::anyModified() { return numModifiedFiles() > 0; }

// Counted afresh from the documents at each call, so there is no separate total to keep in step.
// New files that were never saved count too.
int EditManager::numModifiedFiles() {
  int n = 0;
  for (const auto& doc : fileEditors())
    if (auto* d = BWAsDocument(doc.get()); d && d->docEdited()) ++n;
  return n;
}

std::vector<HVRef<HVObject>> EditManager::modifiedFilesIncludingNewFiles(bool includeNew) {
  std::vector<HVRef<HVObject>> out;
  // With includeNew false, edited files that have not been saved under a name yet are left out.
  for (const auto& doc : fileEditors())
    if (auto* d = BWAsDocument(doc.get()); d && d->docEdited() && (includeNew || !d->isNewFile())) out.push_back(doc);
  return out;
}

void EditManager::saveAllModified(HVObject*) {
  // Goes on through the whole list whatever one document answers; unedited ones are not written.
  for (const auto& doc : fileEditors())
    if (auto* d = BWAsDocument(doc.get()); d && d->docEdited()) d->attemptToSave();
}

bool EditManager::attemptToSaveFile(HVObject* file) {
  // Accepts anything that counts as a file item, which is wider than the documents in the table.
  if (auto* f = BWAsFileItem(file)) return f->attemptToSave();
  // Not something that can be saved: refuse this one, keep everything else.
  HVLog("called attemptToSaveFile: on a %@", file ? file->hvClass().name() : std::string("nil"));
  BWRunAlertPanel(nullptr, "Brimwork cannot save %@.", "OK", nullptr, nullptr,
                  file ? file->hvClass().name() : std::string("nothing"));
  return false;
}

void EditManager::showFile(HVObject* file) {
  // Other kinds of item have no text view to open and are passed over.
  if (BWAsDocument(file)) editFile(file);
}

std::string EditManager::shortNameForFile(HVObject* file) {
  // Uses the names worked out by setUpShortNamer while they exist. Both directions of the lookup
  // depend on it, and without it fileForShortName answers null.
  if (shortNamer_) return shortNamer_->shortNameForFile(file);
  return BWFileNameOf(file);
}

HVObject* EditManager::fileForShortName(const std::string& name) {
  return shortNamer_ ? shortNamer_->fileForShortName(name) : nullptr;
}

void EditManager::setUpShortNamer() {
  // The names are computed from the documents open at this moment, so a file opened later needs
  // another call.
  shortNamer_ = HVMake<ShortNamer>();
  shortNamer_->recomputeShortNames(fileEditors());
}

void EditManager::clearShortNamer() { shortNamer_ = HVRef<ShortNamer>(); }

// --- Services for external editors ----------------------------------------------------------------

namespace {
std::string editorName(const HVValue& v) {
  // For log lines only. A remote editor is shown by its remote identifier, a local object by its
  // address.
  if (auto* p = dynamic_cast<HVDistantObject*>(objectOf(v))) return HVFormat("0x%x", unsigned(p->remoteIdentifier()));
  return HVFormat("0x%x", unsigned(reinterpret_cast<std::uintptr_t>(objectOf(v))));
}
// A missing argument and one of the wrong type both come back empty, so the handlers below need a
// single test for whatever an outside program sends.
std::string argString(const HVArray& args, std::size_t i) {
  return i < args.size() && args[i].isString() ? args[i].stringValue() : std::string();
}
}  // namespace

bool EditManager::addFileForKeyToProjectDirectory(const HVArray& args) {
  std::string dir = argString(args, 2);
  std::string projectFile = HVPathByAppendingComponent(dir, "BW.project");
  // The empty test matters by itself: without a directory the path would be a bare BW.project,
  // looked up in the current directory.
  if (dir.empty() || !HVFileManager::defaultManager().fileExistsAtPath(projectFile)) return false;
  return openProjectNamed(projectFile) != nullptr;
}

bool EditManager::setApplicationClassInProjectDirectory(const HVArray& args) {
  std::string dir = argString(args, 1);
  std::string projectFile = HVPathByAppendingComponent(dir, "BW.project");
  if (dir.empty() || !HVFileManager::defaultManager().fileExistsAtPath(projectFile)) return false;
  return openProjectNamed(projectFile) != nullptr;
}

void EditManager::editorDidOpenFile(const HVArray&) {}

File* EditManager::fileForPath(const std::string& path) {
  // Records are keyed by the path exactly as the editor sent it, so the open, save and close
  // messages for a file must spell it alike to meet the same record.
  if (auto it = externallyEditedFiles_.find(path); it != externallyEditedFiles_.end())
    return dynamic_cast<File*>(objectOf(it->second));
  auto record = HVMake<File>();
  record->setFileName(path);
  externallyEditedFiles_[path] = HVValue(HVRef<HVObject>(record));
  return record.get();
}

void EditManager::editorDidModifyFile(const HVArray& args) {
  std::string path = argString(args, 1);
  if (path.empty()) return;
  File* record = fileForPath(path);
  record->setDocumentEdited(true);
  // connectionDied finds the records of a lost editor through this reference, and a later message
  // from another editor replaces it.
  record->setExternalEditor(args.empty() || !args[0].isObject() ? HVRef<HVObject>() : args[0].object());
  BWDebugLog("editor %@ modified %@", editorName(args.empty() ? HVValue() : args[0]), path);
}

void EditManager::editorDidSaveFile(const HVArray& args) {
  std::string path = argString(args, 1);
  if (path.empty()) return;
  // Clears the mark but keeps the record; it leaves the table when the editor reports the file
  // closed.
  fileForPath(path)->setDocumentEdited(false);
  BWDebugLog("editor %@ saved %@", editorName(args.empty() ? HVValue() : args[0]), path);
}

void EditManager::editorDidCloseFile(const HVArray& args) {
  std::string path = argString(args, 1);
  // Erasing a path that has no record changes nothing, so a close without an earlier change is
  // harmless.
  externallyEditedFiles_.erase(path);
  BWDebugLog("editor %@ closed %@", editorName(args.empty() ? HVValue() : args[0]), path);
}

void EditManager::editorWillTerminate(HVObject* editor) {
  BWDebugLog("editor %@ terminated.", editorName(HVValue(HVRef<HVObject>(editor))));
}

std::vector<HVRef<HVObject>> EditManager::externallyEditedFiles() const {
  std::vector<HVRef<HVObject>> out;
  for (const auto& [key, value] : externallyEditedFiles_)
    if (value.isObject()) out.push_back(value.object());
  return out;
}

void EditManager::connectionDied(HVNotification* n) {
  if (!n) return;
  // init observes connections without naming one, so the notification may concern any connection
  // in the process. The dead one is matched against each record below.
  auto* dead = dynamic_cast<HVConnection*>(objectOf(n->object()));
  if (!dead) return;
  BWDebugLog("Connection died: %@", HVFormat("0x%08x", unsigned(reinterpret_cast<std::uintptr_t>(dead))));
  // Closing a record changes the table: walk a copy of it.
  std::vector<HVRef<HVObject>> records = externallyEditedFiles();
  for (const auto& r : records) {
    auto* record = dynamic_cast<File*>(r.get());
    // Records with no editor, or with a local object as editor, have no proxy and stay in the
    // table.
    auto* proxy = record ? dynamic_cast<HVDistantObject*>(record->externalEditor()) : nullptr;
    if (proxy && proxy->connectionForProxy() == dead)
      editorDidCloseFile(HVArray{HVValue(HVRef<HVObject>(record->externalEditor())), HVValue(record->fileName())});
  }
}

// --- Notifications ---------------------------------------------------------------------------------

void EditManager::info(HVObject* sender) { BWInfo::sharedInfo()->showInfoPanel(sender); }

// sender is not used; the hook gets the manager, and a beep tells the user when there is no
// project list to show.
void EditManager::showLoadedProjects(HVObject*) {
  if (const auto& show = BWDocuments().showLoadedProjects)
    show(this);
  else
    HVBeep();
}

namespace {
// A plain field editor, for a controller without the documents installed.
HVRef<HVTextView> plainFieldEditor() {
  auto editor = HVMake<HVTextView>(HVMakeRect(0, 0, 100, 20));
  editor->setFieldEditor(true);
  return editor;
}

HVRef<HVTextView> finishFieldEditor(HVRef<HVTextView> editor) {
  // Covers both an unset hook and one that returned nothing, so the two makers below always hand
  // back an editor with the same settings.
  if (!editor) editor = plainFieldEditor();
  editor->setSelectable(true);
  editor->setUsesFontPanel(false);
  return editor;
}
}  // namespace

HVRef<HVTextView> EditManager::makeFileNameFieldEditor() {
  const auto& make = BWDocuments().makeFileNameFieldEditor;
  return finishFieldEditor(make ? make() : nullptr);
}

HVRef<HVTextView> EditManager::makeGenericTextFieldEditor() {
  const auto& make = BWDocuments().makeGenericTextFieldEditor;
  return finishFieldEditor(make ? make() : nullptr);
}

// A file moved or deleted through the workspace makes remembered presence wrong, so the whole
// table is dropped without looking at which file it was.
void EditManager::fileOperationCompleted(HVNotification*) { ZRResetFilePresenceTable(); }

void EditManager::projectWasModified(HVNotification*) {}

void EditManager::anyWindowWillClose(HVNotification* n) {
  if (!n) return;
  if (!n->object().isObject()) return;
  HVObject* window = n->object().object().get();
  // Found out before the erase, after which the window could no longer be told from an ordinary
  // one.
  bool tornOff = std::find_if(tornOffWindows_.begin(), tornOffWindows_.end(), [&](const HVValue& v) {
                   return v.isObject() && v.object().get() == window;
                 }) != tornOffWindows_.end();
  std::erase_if(tornOffWindows_, [&](const HVValue& v) { return v.isObject() && v.object().get() == window; });
  // Only asks for a later sweep, because the window is still closing and its view may still count
  // as a holder of the document. If nothing else holds it and it has no unsaved edits, the sweep
  // takes it out of the table.
  if (tornOff) editorDidDealloc(this);
}
