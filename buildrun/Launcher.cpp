/*
 * Connects the Launch panel's controls and stored settings to two clients, a runner and a
 * debugger, that take turns on one console. A chosen row leads to a stored record,
 * takeSettingsFromSelection resolves that record into settings_, and run or debuggerLaunch then
 * works from settings_. The choice is kept as two indexes, one into the project's executables
 * followed by the user's own, the other into the argument rows of that record. Changes to them are
 * archived under the project's name before the panel is refilled. Starting and stopping end in
 * updateButtons, which brings the tool bar and the Task Inspector in line with the clients.
 */
#include "buildrun/Launcher.h"

#include <unistd.h>

#include "buildrun/LaunchStore.h"
#include "buildrun/LogView.h"
#include "buildrun/ProjectDefaultsScope.h"
#include "bwproject/BWProjectKeys.h"
#include "core/BWAlerts.h"
#include "core/BWDefaults.h"
#include "panelor/HVApplication.h"
#include "panelor/HVPanel.h"
#include "plinthar/HVAlertPanel.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVString.h"
#include "plinthar/HVUserDefaults.h"
#include "projects/Editor.h"
#include "projects/ProjectEditor.h"

// The names are the selectors controls send: makePanel gives "executableChanged:" and
// "argumentsChanged:" to its controls, and validateMenuItem compares against "run:" and "debug:".
// Renaming one means changing both places.
HV_CLASS_DEFINE(Launcher, {"run:", HVMethodOf(&Launcher::runAction)}, {"debug:", HVMethodOf(&Launcher::debugAction)},
                {"executableChanged:", HVMethodOf(&Launcher::executableChanged)},
                {"argumentsChanged:", HVMethodOf(&Launcher::argumentsChanged)},
                {"validateMenuItem:", HVMethodOf(&Launcher::validateMenuItem)},
                {"showOptions:", HVMethodOf(&Launcher::showOptions)},
                {"showInspectorsPanel:", HVMethodOf(&Launcher::showInspectorsPanel)},
                {"optionsModeChanged:", HVMethodOf(&Launcher::optionsModeChanged)},
                {"toolBarAction:", HVMethodOf(&Launcher::toolBarAction)},
                {"stopRunner:", HVMethodOf(&Launcher::stopRunner)},
                {"stopDebugger:", HVMethodOf(&Launcher::stopDebugger)},
                {"inspectorModeDidChange:", HVMethodOf(&Launcher::inspectorModeDidChange)},
                {"syncDebuggerMarks:", HVMethodOf(&Launcher::syncDebuggerMarks)})

namespace {

// gdb hands the arguments to a shell: each word in single quotes.
std::string shellWord(const std::string& w) {
  // A single quote cannot stand inside single quotes, so it closes the word, adds an escaped quote
  // and opens it again: it's becomes 'it'\''s'. An empty word becomes '', which keeps it as an
  // argument of its own.
  std::string out = "'";
  for (char c : w) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The editable flag also decides the look: an editable field is bezeled, white and widens with the
// panel, a label has the window's gray and a fixed width.
HVRef<HVTextField> field(HVView* content, const HVRect& r, const std::string& text, bool editable) {
  auto f = HVMake<HVTextField>(r);
  f->setStringValue(text);
  f->setEditable(editable);
  f->setBezeled(editable);
  f->setDrawsBackground(true);
  f->setBackgroundColor(HVColor::colorWithCalibratedWhite(editable ? 1.0 : HVWindow::contentBackgroundGray));
  f->setAutoresizingMask(HVViewMinYMargin | (editable ? HVViewWidthSizable : 0));
  content->addSubview(f);
  return f;
}

}  // namespace

Launcher::Launcher() : console_(HVMake<DumbTtyText>(HVMakeRect(0, 0, 400, 300))) {
  setKeepsWindow(true);
  // Editable only while a client is active, which then hears its lines.
  console_->setEditable(false);
  // runner_ is still null here, so setRunner has nothing to stop and only connects the new one.
  setRunner(HVMake<Runner>());
  debugger_ = CreateDebugger();
  debugger_->setController(this);
  if (DebuggerGui* gui = debugger())
    for (TaskResourceManagerBase* m : gui->resourceManagers()) registerResourceManager(m);
}

// The order matters. The observers go first so that no build notice arrives during the teardown,
// then both clients are stopped while they still have their controller. Only after that are the
// plain pointers to this object cleared in the clients and the tool bar, which might outlive it.
Launcher::~Launcher() {
  for (HVObject* o : {buildObserver_.get(), buildBeginObserver_.get()})
    if (o) HVNotificationCenter::defaultCenter()->removeObserver(o);
  projectWillClose();
  runner_->setController(nullptr);
  forgetDebuggerParts();
  debugger_->setController(nullptr);
  if (toolBar_) toolBar_->setDelegate(nullptr);
  // The panel's own windows go with it.
  for (HVPanel* w : {optionsWindow_.get(), inspectorsWindow_.get()})
    if (w) w->orderOut(nullptr);
}

void Launcher::setRunner(HVRef<Runner> runner) {
  if (runner_) {
    // The old runner is stopped while it can still report to this panel, and only then cut loose.
    if (runner_->isActive()) runner_->deactivate();
    runner_->setController(nullptr);
  }
  runner_ = std::move(runner);
  runner_->setController(this);
}

const CommandHistory& Launcher::history() const {
  return debugger_->isActive() ? debugger_->history() : runner_->history();
}

// Starts the runner on settings_ as they stand, without looking at the selection or the debugger;
// runAction does both first. The buttons are updated after a failed start too.
bool Launcher::run() {
  if (runner_->isActive()) return false;
  bool started = runner_->activate();
  updateButtons();
  return started;
}

std::string Launcher::runName() const {
  return runName_.empty() ? HVLastPathComponent(settings_.executablePath) : runName_;
}

// The null sender is what suppresses the question in stopRunner. A client that is neither of the
// two current ones, such as a runner already replaced, is ignored.
void Launcher::clientDidStopUnexpectedly(LauncherClient* client) {
  if (client == runner_.get()) stopRunner(nullptr);
  else if (client == debugger_.get()) stopDebugger(nullptr);
}

void Launcher::stopRunner(HVObject* sender) {
  // Asked only for a user's click while the task runs. Cancel leaves the program alone and just
  // refreshes the buttons.
  if (sender && isRunning() &&
      BWRunAlertPanel(nullptr, "Really quit the running program?", "Quit", "Cancel", nullptr) != HVAlertDefaultReturn)
    return updateButtons();
  runner_->deactivate();
  updateButtons();
}

void Launcher::stop() { stopRunner(nullptr); }

// Nothing is asked here, since both stops get a null sender.
void Launcher::projectWillClose() {
  stop();
  if (debugger_->isActive()) stopDebugger(nullptr);
}

// A build of this panel's project begins: the active clients are told.
void Launcher::buildWillBegin() {
  if (runner_->isActive()) runner_->buildWillBegin();
  if (debugger_->isActive()) debugger_->buildWillBegin();
}

// --- The panel ------------------------------------------------------------------------------

void Launcher::setProjectEditor(ProjectEditor* editor) {
  ProjectTool::setProjectEditor(editor);
  if (!editor) return;
  // The panel is made once and must exist before fillExecutables, which returns at once without
  // the pop-up. The stored choice is read before the pop-up is filled, so that the right row is
  // selected.
  if (!window()) makePanel();
  unarchiveOptions();
  fillExecutables();
  // Registered once, even if the editor is set again: the root project is looked up when a notice
  // arrives, not when the observer is made.
  if (!buildObserver_) {
    // The weak reference keeps the notification center from holding the panel alive; once the
    // panel is gone, lock gives null and the notice is dropped.
    HVWeak<Launcher> self(this);
    // Only the builds of this panel's own project.
    auto ours = [self](const HVNotification& n) -> HVRef<Launcher> {
      auto l = self.lock();
      BWProject* root = l && l->projectEditor() ? l->projectEditor()->rootProject() : nullptr;
      if (root && n.object().isObject() && n.object().object().get() == root) return l;
      return {};
    };
    buildObserver_ = HVNotificationCenter::defaultCenter()->addObserverForName(
        BWProjectBuildDidSucceedNotification, {}, [ours](const HVNotification& n) {
          if (auto l = ours(n)) l->projectWasBuilt();
        });
    buildBeginObserver_ = HVNotificationCenter::defaultCenter()->addObserverForName(
        BWProjectBuildWillBeginNotification, {}, [ours](const HVNotification& n) {
          if (auto l = ours(n)) l->buildWillBegin();
        });
  }
}

void Launcher::makePanel() {
  auto w = HVPanel::create(HVMakeRect(160, 80, 700, 400),
                           HVTitledWindowMask | HVClosableWindowMask | HVResizableWindowMask);
  w->setTitle(BWLocalized("Launch"));
  // Closing only hides the panel, so it can be shown again with its console text.
  w->setReleasedWhenClosed(false);
  HVView* c = w->contentView();
  double barHeight = HVToolBar::standardHeight();
  // Holds the place at the top edge until setUpToolBar swaps in the real bar, and stays there if
  // the file cannot be read.
  auto placeholder = HVMake<HVView>(HVMakeRect(0, 400 - barHeight, 700, barHeight));
  placeholder->setAutoresizingMask(HVViewWidthSizable | HVViewMinYMargin);
  c->addSubview(placeholder);
  setUpToolBar(placeholder.get());
  execPopUp_ = HVMake<HVPopUpButton>(HVMakeRect(10, 338, 200, 24));
  execPopUp_->setTarget(this);
  execPopUp_->setAction(HVSelector("executableChanged:"));
  execPopUp_->setAutoresizingMask(HVViewMinYMargin);
  c->addSubview(execPopUp_);
  statusField_ = field(c, HVMakeRect(216, 340, 474, 20), BWLocalized("No Task"), false);
  field(c, HVMakeRect(10, 308, 80, 22), BWLocalized("Arguments:"), false);
  argsField_ = field(c, HVMakeRect(94, 308, 596, 22), "", true);
  argsField_->setTarget(this);
  argsField_->setAction(HVSelector("argumentsChanged:"));
  ttyScroll_ = HVMake<HVScrollView>(HVMakeRect(10, 10, 680, 290));
  ttyScroll_->setHasVerticalScroller(true);
  ttyScroll_->setAutoresizingMask(HVViewWidthSizable | HVViewHeightSizable);
  HVSize inside = ttyScroll_->contentSize();
  // The console is fitted to the scroll view's inner size, which is known only after the scroller
  // has been switched on.
  BWSetUpLogView(*console_, inside);
  ttyScroll_->setDocumentView(HVRef<HVView>(console_.get()));
  c->addSubview(ttyScroll_);
  setWindow(w.get());
}

void Launcher::revert(int) {
  fillExecutables();
  if (HVWindow* w = window()) w->makeFirstResponder(console_.get());
}

// Never refuses to quit: a running program is ended without a question.
bool Launcher::applicationShouldTerminate() {
  projectWillClose();
  return true;
}

void Launcher::runAction(HVObject*) {
  // hasTask covers a client that is no longer active but whose task is still ending. Starting now
  // would mix two programs in the one console.
  if (runner_->isActive() || runner_->hasTask()) return updateButtons();
  if (debugger_->isActive() || debugger_->hasTask()) return updateButtons();
  // Must come before the check, because executableIsValid looks at settings_ and not at the
  // selection.
  takeSettingsFromSelection();
  if (!executableIsValid()) {
    showStatus(BWLocalized("No executable to run: build the project first"));
    HVBeep();
    return updateButtons();
  }
  run();
  // Puts the keyboard in the console, so that what is typed next goes to the program.
  if (HVWindow* w = window()) w->makeFirstResponder(console_.get());
}

DebuggerLaunch Launcher::debuggerLaunch() const {
  DebuggerLaunch d;
  d.program = settings_.executablePath;
  d.directory = settings_.workingDirectory;
  d.sourceDirectories = sourceDirectories_;
  auto args = BWLaunchArguments(settings_);
  if (!args.empty()) {
    std::string joined;
    // Each word is quoted before joining, so spaces inside a word survive the shell: the two words
    // "a b" and "c" become 'a b' 'c'.
    for (const auto& a : args) joined += (joined.empty() ? "" : " ") + shellWord(a);
    d.arguments = joined;
  }
  for (const auto& [k, v] : BWExecutableEnvironment(settings_, {})) d.environment.emplace_back(k, v);
  return d;
}

// Validating Run or Debug also refreshes settings_, but not while a client is busy. Other items,
// and a null one, are left enabled.
bool Launcher::validateMenuItem(HVMenuItem* item) {
  std::string action = item ? item->action().name() : std::string();
  if (action == "run:" || action == "debug:") {
    if (runner_->isActive() || debugger_->isActive() || runner_->hasTask() || debugger_->hasTask()) return false;
    takeSettingsFromSelection();
    return executableIsValid();
  }
  return true;
}

// Validation comes back through the bar's delegate to validateToolBarButton, so this call can also
// change button images.
void Launcher::updateButtons() {
  if (inspectorsWindow_) setupInspectorsPanel();
  if (toolBar_) toolBar_->validateItems();
}

// --- Settings ---------------------------------------------------------------------------------

void Launcher::unarchiveOptions() {
  ProjectDefaultsScope scope(projectName());
  int e = 0, a = 0;
  // Settings in the older form are moved to the current keys first, so that the reads below
  // already find the converted indexes. The old entry is removed only after it has been read
  // successfully.
  HVValue older = getProjectDefaultObjectValue("LaunchSettings");
  if (!older.isNone()) {
    if (BWLaunchStore::readOlderSettings(older, &e, &a)) {
      putProjectDefaultIntValue("selectedExecutable", e);
      putProjectDefaultIntValue("selectedArguments", a);
      removeProjectDefault("LaunchSettings");
    } else {
      // Left where it is: another version may still read it.
      HVLog("Launcher: ignoring the stored LaunchSettings: not in a form this version reads");
    }
  }
  selectedExecutable_ = getProjectDefaultIntValue("selectedExecutable");
  selectedArguments_ = getProjectDefaultIntValue("selectedArguments");
  otherExecutables_ = BWLaunchStore::unarchiveExecs(getProjectDefaultObjectValue("OtherExecutables"), "OtherExecutables");
  updateProjectExecutables();
}

void Launcher::archiveOptions() {
  ProjectDefaultsScope scope(projectName());
  putProjectDefaultIntValue("selectedExecutable", selectedExecutable_);
  putProjectDefaultIntValue("selectedArguments", selectedArguments_);
  HVArray stored =
      BWLaunchStore::unarchiveExecs(getProjectDefaultObjectValue("ProjectExecutables"), "ProjectExecutables");
  // The project's records are merged into the stored ones instead of replacing them, unlike the
  // user's list below.
  putProjectDefaultObjectValue("ProjectExecutables", HVValue(BWLaunchStore::mergeExecs(stored, projectExecutables_)));
  // The user's own list is stored as it stands: one removed stays removed.
  putProjectDefaultObjectValue("OtherExecutables", HVValue(otherExecutables_));
}

void Launcher::updateProjectExecutables() {
  ProjectDefaultsScope scope(projectName());
  BWProject* root = projectEditor() ? projectEditor()->rootProject() : nullptr;
  if (!root) return;
  HVArray fresh = root->findExecutables();
  HVArray stored =
      BWLaunchStore::unarchiveExecs(getProjectDefaultObjectValue("ProjectExecutables"), "ProjectExecutables");
  // The stored user settings are patched into the fresh records before these become the current
  // list; otherwise a rescan would lose the arguments typed for them. Without a project the list
  // stays as it was.
  BWLaunchStore::patchAdditionalInfo(fresh, stored);
  projectExecutables_ = fresh;
  putProjectDefaultObjectValue("ProjectExecutables", HVValue(BWLaunchStore::mergeExecs(stored, fresh)));
}

// One index runs over both lists, the project's first. With 3 project and 2 own executables, index
// 4 is the second own one (4 - 3 = 1), while 5 or a negative index gives no record.
HVValue Launcher::executableDictionary() const {
  int n = static_cast<int>(projectExecutables_.size());
  if (selectedExecutable_ >= 0 && selectedExecutable_ < n) return projectExecutables_[static_cast<std::size_t>(selectedExecutable_)];
  int other = selectedExecutable_ - n;
  if (other >= 0 && other < static_cast<int>(otherExecutables_.size())) return otherExecutables_[static_cast<std::size_t>(other)];
  return {};
}

std::string Launcher::executableName() const { return executableDictionary().get("name").stringValue(); }

// The record may hold a relative path, which only the root project can make absolute, so the
// result is empty without a project.
std::string Launcher::executablePath() const {
  HVValue record = executableDictionary();
  BWProject* root = projectEditor() ? projectEditor()->rootProject() : nullptr;
  if (record.isNone() || !root) return "";
  return HVStandardizingPath(root->makePathAbsoluteWithRootAndExpand(record.get("execPath").stringValue()));
}

bool Launcher::executableIsValid() const {
  // The file system is asked each time, so a program that was just built or deleted counts at the
  // next validation.
  return !settings_.executablePath.empty() && ::access(settings_.executablePath.c_str(), X_OK) == 0;
}

void Launcher::takeSettingsFromSelection() {
  BWProject* root = projectEditor() ? projectEditor()->rootProject() : nullptr;
  // Without a project settings_ is left untouched, which lets a Launcher without a project window
  // run on the settings it was given.
  if (!root) return;
  // An empty list may only mean that nothing was built at the last look, so the project is asked
  // again.
  if (projectExecutables_.empty()) updateProjectExecutables();
  HVValue record = executableDictionary();
  if (record.isNone()) {
    // Clearing the settings makes executableIsValid false, so the program chosen earlier cannot be
    // started by mistake.
    settings_ = {};
    return;
  }
  auto r = BWLaunchStore::resolve(record, selectedArguments_, root->projectDir(), executablePath());
  settings_ = r.settings;
  runName_ = r.name;
  sourceDirectories_ = r.sourceDirectories;
}

void Launcher::fillExecutables() {
  if (!execPopUp_) return;
  execPopUp_->removeAllItems();
  // The order of the items must match the numbering in executableDictionary, because the item's
  // index is stored as selectedExecutable_.
  for (const HVArray* list : {&projectExecutables_, &otherExecutables_})
    for (const HVValue& r : *list) execPopUp_->addItemWithTitle(r.get("name").stringValue());
  // This item stands for no record; choosing it does nothing, since executableChanged accepts no
  // index when both lists are empty.
  if (execPopUp_->numberOfItems() == 0) execPopUp_->addItemWithTitle(BWLocalized("<not built yet>"));
  if (selectedExecutable_ < execPopUp_->numberOfItems()) execPopUp_->selectItemAtIndex(selectedExecutable_);
  HVValue record = executableDictionary();
  std::string row;
  if (const HVValue* args = record.find("args"); args && args->isArray() && selectedArguments_ >= 0 &&
                                                 selectedArguments_ < static_cast<int>(args->array().size()))
    row = args->array()[static_cast<std::size_t>(selectedArguments_)].stringValue();
  // Set even when the row is missing, so that no text of the previous executable remains, and
  // before updateTitles, which reads the field.
  argsField_->setStringValue(row);
  updateTitles();
  updateButtons();
}

void Launcher::updateTitles() {
  HVWindow* w = window();
  if (!w) return;
  BWProject* root = projectEditor() ? projectEditor()->rootProject() : nullptr;
  std::string name = executableName();
  std::string args = argsField_ ? argsField_->stringValue() : "";
  // For project Demo, executable tool and arguments -v the title is "Demo - Launch - 'tool -v'";
  // without an executable it is "Demo - Launch".
  std::string title = name.empty()   ? std::string(BWLocalized("Launch"))
                      : args.empty() ? HVFormat("Launch - '%@'", name)
                                     : HVFormat("Launch - '%@ %@'", name, args);
  w->setTitle(root ? root->projectName() + " - " + title : title);
}

void Launcher::executableChanged(HVObject*) {
  int index = execPopUp_->indexOfSelectedItem();
  if (index < 0 || index >= static_cast<int>(projectExecutables_.size() + otherExecutables_.size())) return;
  selectedExecutable_ = index;
  // The argument rows belong to one executable, so the old row number means nothing for the new
  // one and the first row is taken.
  selectedArguments_ = 0;
  archiveOptions();
  fillExecutables();
}

// The argument field edits the chosen argument row (made when there is none).
void Launcher::argumentsChanged(HVObject*) {
  int n = static_cast<int>(projectExecutables_.size());
  // A reference, so the edit below lands in the panel's own list, which archiveOptions then
  // stores. settings_ follows at the next takeSettingsFromSelection.
  HVArray& list = selectedExecutable_ < n ? projectExecutables_ : otherExecutables_;
  int index = selectedExecutable_ < n ? selectedExecutable_ : selectedExecutable_ - n;
  if (index < 0 || index >= static_cast<int>(list.size()) || !list[static_cast<std::size_t>(index)].isDictionary()) return;
  HVDictionary& record = list[static_cast<std::size_t>(index)].dictionary();
  HVValue& args = record["args"];
  // A record without usable argument rows gets an empty list, which is then padded up to the
  // chosen row: with row 2 chosen and none present, three empty rows are added and the last one is
  // filled.
  if (!args.isArray()) args = HVValue(HVArray{});
  auto& rows = args.array();
  if (selectedArguments_ < 0) selectedArguments_ = 0;
  while (static_cast<int>(rows.size()) <= selectedArguments_) rows.emplace_back("");
  rows[static_cast<std::size_t>(selectedArguments_)] = HVValue(argsField_->stringValue());
  archiveOptions();
  updateTitles();
}

// --- DebuggerHost -----------------------------------------------------------------------------

void Launcher::showStatus(const std::string& status) {
  if (statusField_) statusField_->setStringValue(status);
}

// The message is passed as an argument and not as the format, so a percent sign in it is shown as
// it is.
void Launcher::alert(const std::string& message) { BWRunAlertPanel(nullptr, "%@", "OK", nullptr, nullptr, message); }

bool Launcher::answerQuery(const std::string& question) {
  return BWRunAlertPanel(nullptr, "%@", "Yes", "No", nullptr, question) == HVAlertDefaultReturn;
}

// Empty without a project. As this name is the scope of the stored defaults, projects of the same
// name use the same scope.
std::string Launcher::projectName() const {
  BWProject* root = projectEditor() ? projectEditor()->rootProject() : nullptr;
  return root ? root->projectName() : "";
}
