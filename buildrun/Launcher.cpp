#include "buildrun/Launcher.h"

#include <unistd.h>

#include <ctime>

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

HV_CLASS_DEFINE(Launcher, {"run:", HVMethodOf(&Launcher::runAction)}, {"debug:", HVMethodOf(&Launcher::debugAction)},
                {"executableChanged:", HVMethodOf(&Launcher::executableChanged)},
                {"argumentsChanged:", HVMethodOf(&Launcher::argumentsChanged)},
                {"validateMenuItem:", HVMethodOf(&Launcher::validateMenuItem)},
                {"showOptions:", HVMethodOf(&Launcher::showOptions)},
                {"optionsModeChanged:", HVMethodOf(&Launcher::optionsModeChanged)})

namespace {

// gdb hands the arguments to a shell: each word in single quotes.
std::string shellWord(const std::string& w) {
  std::string out = "'";
  for (char c : w) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

bool trace() { return HVUserDefaults::standardUserDefaults()->boolForKey("LauncherTrace"); }

std::string now() {
  std::time_t t = std::time(nullptr);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y", std::localtime(&t));
  return buf;
}

HVRef<HVButton> button(HVView* content, const HVRect& r, const std::string& title, HVObject* target,
                       const char* action) {
  auto b = HVMake<HVButton>(r);
  b->setTitle(title);
  b->setButtonType(HVButtonType::PushOnPushOff);
  b->setTarget(target);
  b->setAction(HVSelector(action));
  b->setAutoresizingMask(HVViewMinYMargin);
  content->addSubview(b);
  return b;
}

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
  HVWeak<Launcher> self(this);
  console_->setInputHandler([self](const std::u16string& line) {
    if (auto l = self.lock()) l->consoleLine(line);
  });
  console_->setHistoryHandler([self](bool previous) {
    auto l = self.lock();
    if (!l) return;
    if (previous) {
      if (auto entry = l->history_.previous()) l->console_->setInputText(HVUTF16FromUTF8(*entry));
    } else {
      l->console_->setInputText(HVUTF16FromUTF8(l->history_.next()));
    }
  });
  console_->setInterruptHandler([self] {
    if (auto l = self.lock()) {
      if (l->debugger_ && l->debugger_->isActive()) l->debugger_->interruptInferior();
      else l->stop();
    }
  });
}

Launcher::~Launcher() {
  if (buildObserver_) HVNotificationCenter::defaultCenter()->removeObserver(buildObserver_.get());
  projectWillClose();
  if (debugger_) debugger_->setHost(nullptr);
}

void Launcher::consoleLine(const std::u16string& line) {
  std::string text = HVUTF8FromUTF16(line);
  history_.add(text);
  if (debugger_ && debugger_->isActive()) debugger_->consoleInput(text);
  else if (task_) task_->write(text);
}

bool Launcher::run() {
  if (isRunning()) return false;
  status_ = -1;
  std::string directory = settings_.workingDirectory;
  if (directory.empty()) directory = settings_.executablePath.substr(0, settings_.executablePath.rfind('/') + 1);
  auto args = BWLaunchArguments(settings_);
  std::vector<std::string> log;
  auto env = BWExecutableEnvironment(settings_, BWProcessEnvironment(), &log);
  for (const auto& line : log) HVLog("%s", line);
  if (trace()) {
    HVLog("Launcher: running %s in %s", settings_.executablePath, directory);
    for (const auto& a : args) HVLog("Launcher: argument %s", a);
    for (const auto& line : BWEnvironmentTrace(env)) HVLog("Launcher: environment %s", line);
  }
  task_ = HVMake<PtyTask>();
  HVWeak<Launcher> self(this);
  task_->setOutputHandler([self](const std::u16string& text) {
    if (auto l = self.lock()) l->console_->appendText(text);
  });
  task_->setEndHandler([self](int status) {
    if (auto l = self.lock()) l->taskEnded(status);
  });
  std::string error;
  if (!task_->launch(settings_.executablePath, args, env, directory, &error)) {
    console_->appendText(HVUTF16FromUTF8("Could not run " + settings_.executablePath + ": " + error + "\n"));
    task_.reset();
    updateButtons();
    return false;
  }
  std::string name = runName_.empty() ? HVLastPathComponent(settings_.executablePath) : runName_;
  console_->appendText(HVUTF16FromUTF8(HVFormat("-- Task '%@' started on %@ --\n", name, now())));
  showStatus(BWLocalized("Running Task"));
  updateButtons();
  return true;
}

void Launcher::taskEnded(int status) {
  status_ = status;
  std::string name = runName_.empty() ? HVLastPathComponent(settings_.executablePath) : runName_;
  console_->appendText(HVUTF16FromUTF8(HVFormat("\n-- Task '%@' finished on %@ --\n", name, now())));
  showStatus(BWLocalized("No Task"));
  if (trace()) HVLog("Launcher: %s ended with status %d", name, status);
  updateButtons();
}

void Launcher::stop() {
  if (task_) task_->terminate();
}

void Launcher::projectWillClose() {
  stop();
  if (debugger_ && debugger_->isActive()) debugger_->deactivate();
}

// --- The panel ------------------------------------------------------------------------------

void Launcher::setProjectEditor(ProjectEditor* editor) {
  ProjectTool::setProjectEditor(editor);
  if (!editor) return;
  if (!window()) makePanel();
  unarchiveOptions();
  fillExecutables();
  if (!buildObserver_) {
    HVWeak<Launcher> self(this);
    buildObserver_ = HVNotificationCenter::defaultCenter()->addObserverForName(
        BWProjectBuildDidSucceedNotification, {}, [self](const HVNotification& n) {
          auto l = self.lock();
          if (!l) return;
          // Only the builds of this panel's own project.
          BWProject* root = l->projectEditor() ? l->projectEditor()->rootProject() : nullptr;
          if (root && n.object().isObject() && n.object().object().get() == root) l->projectWasBuilt();
        });
  }
}

void Launcher::makePanel() {
  auto w = HVPanel::create(HVMakeRect(160, 80, 560, 380),
                           HVTitledWindowMask | HVClosableWindowMask | HVResizableWindowMask);
  w->setTitle(BWLocalized("Launch"));
  w->setReleasedWhenClosed(false);
  HVView* c = w->contentView();
  runButton_ = button(c, HVMakeRect(10, 344, 70, 26), BWLocalized("Run"), this, "run:");
  runButton_->setAlternateTitle(BWLocalized("Stop"));
  debugButton_ = button(c, HVMakeRect(84, 344, 70, 26), BWLocalized("Debug"), this, "debug:");
  debugButton_->setAlternateTitle(BWLocalized("Stop"));
  execPopUp_ = HVMake<HVPopUpButton>(HVMakeRect(160, 345, 180, 24));
  execPopUp_->setTarget(this);
  execPopUp_->setAction(HVSelector("executableChanged:"));
  execPopUp_->setAutoresizingMask(HVViewMinYMargin);
  c->addSubview(execPopUp_);
  statusField_ = field(c, HVMakeRect(346, 348, 204, 20), BWLocalized("No Task"), false);
  field(c, HVMakeRect(10, 316, 80, 22), BWLocalized("Arguments:"), false);
  argsField_ = field(c, HVMakeRect(94, 316, 366, 22), "", true);
  button(c, HVMakeRect(466, 314, 84, 26), BWLocalized("Options..."), this, "showOptions:");
  argsField_->setTarget(this);
  argsField_->setAction(HVSelector("argumentsChanged:"));
  ttyScroll_ = HVMake<HVScrollView>(HVMakeRect(10, 10, 540, 298));
  ttyScroll_->setHasVerticalScroller(true);
  ttyScroll_->setAutoresizingMask(HVViewWidthSizable | HVViewHeightSizable);
  HVSize inside = ttyScroll_->contentSize();
  BWSetUpLogView(*console_, inside);
  ttyScroll_->setDocumentView(HVRef<HVView>(console_.get()));
  c->addSubview(ttyScroll_);
  setWindow(w.get());
}

void Launcher::revert(int) {
  fillExecutables();
  if (HVWindow* w = window()) w->makeFirstResponder(console_.get());
}

bool Launcher::applicationShouldTerminate() {
  projectWillClose();
  return true;
}

void Launcher::runAction(HVObject* sender) {
  auto* b = dynamic_cast<HVButton*>(sender);
  if (b && b->state() == HVOffState) {
    if (isRunning() &&
        BWRunAlertPanel(nullptr, "Really quit the running program?", "Quit", "Cancel", nullptr) != HVAlertDefaultReturn) {
      b->setState(HVOnState);
      return;
    }
    stop();
    return;
  }
  if (debugger_ && debugger_->isActive()) return updateButtons();
  takeSettingsFromSelection();
  if (!executableIsValid()) {
    showStatus(BWLocalized("No executable to run: build the project first"));
    HVBeep();
    return updateButtons();
  }
  console_->clear();
  history_.clear();
  run();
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
    for (const auto& a : args) joined += (joined.empty() ? "" : " ") + shellWord(a);
    d.arguments = joined;
  }
  for (const auto& [k, v] : BWExecutableEnvironment(settings_, {})) d.environment.emplace_back(k, v);
  return d;
}

bool Launcher::validateMenuItem(HVMenuItem* item) {
  std::string action = item ? item->action().name() : std::string();
  if (action == "run:" || action == "debug:") {
    if (isRunning() || (debugger_ && debugger_->isActive())) return false;
    takeSettingsFromSelection();
    return executableIsValid();
  }
  return true;
}

void Launcher::debugAction(HVObject* sender) {
  auto* b = dynamic_cast<HVButton*>(sender);
  if (b && b->state() == HVOffState) {
    if (debugger_ && debugger_->isActive()) debugger_->deactivate();
    return updateButtons();
  }
  if (isRunning()) return updateButtons();
  takeSettingsFromSelection();
  if (!executableIsValid()) {
    showStatus(BWLocalized("No executable to debug: build the project first"));
    HVBeep();
    return updateButtons();
  }
  if (BWStartInstalledDebugger(debuggerLaunch())) return updateButtons();
  if (!debugger_) {
    debugger_ = HVMake<DebuggerGui>();
    debugger_->setHost(this);
  }
  std::string bridge = getDefaultValue("GdbBridgePath").value_or("");
  if (bridge.empty())
    bridge = HVPathByAppendingComponent(HVPathByDeletingLastComponent(HVProcessInfo::processInfo().executablePath()),
                                        "gdb-bridge");
  debugger_->setLauncherPath(bridge);
  debugger_->setLaunch(debuggerLaunch());
  console_->clear();
  history_.clear();
  debugger_->activate();
  if (Editor* e = editor()) e->setDebuggerRunning(debugger_->isActive());
  updateButtons();
}

void Launcher::updateButtons() {
  if (!runButton_) return;
  bool running = isRunning(), debugging = debugger_ && debugger_->isActive();
  runButton_->setState(running ? HVOnState : HVOffState);
  debugButton_->setState(debugging ? HVOnState : HVOffState);
  runButton_->setEnabled(!debugging);
  debugButton_->setEnabled(!running);
}

// --- Settings ---------------------------------------------------------------------------------

void Launcher::unarchiveOptions() {
  ProjectDefaultsScope scope(projectName());
  int e = 0, a = 0;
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
  BWLaunchStore::patchAdditionalInfo(fresh, stored);
  projectExecutables_ = fresh;
  putProjectDefaultObjectValue("ProjectExecutables", HVValue(BWLaunchStore::mergeExecs(stored, fresh)));
}

HVValue Launcher::executableDictionary() const {
  int n = static_cast<int>(projectExecutables_.size());
  if (selectedExecutable_ >= 0 && selectedExecutable_ < n) return projectExecutables_[static_cast<std::size_t>(selectedExecutable_)];
  int other = selectedExecutable_ - n;
  if (other >= 0 && other < static_cast<int>(otherExecutables_.size())) return otherExecutables_[static_cast<std::size_t>(other)];
  return {};
}

std::string Launcher::executableName() const { return executableDictionary().get("name").stringValue(); }

std::string Launcher::executablePath() const {
  HVValue record = executableDictionary();
  BWProject* root = projectEditor() ? projectEditor()->rootProject() : nullptr;
  if (record.isNone() || !root) return "";
  return HVStandardizingPath(root->makePathAbsoluteWithRootAndExpand(record.get("execPath").stringValue()));
}

bool Launcher::executableIsValid() const {
  return !settings_.executablePath.empty() && ::access(settings_.executablePath.c_str(), X_OK) == 0;
}

void Launcher::takeSettingsFromSelection() {
  BWProject* root = projectEditor() ? projectEditor()->rootProject() : nullptr;
  if (!root) return;
  if (projectExecutables_.empty()) updateProjectExecutables();
  HVValue record = executableDictionary();
  if (record.isNone()) {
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
  for (const HVArray* list : {&projectExecutables_, &otherExecutables_})
    for (const HVValue& r : *list) execPopUp_->addItemWithTitle(r.get("name").stringValue());
  if (execPopUp_->numberOfItems() == 0) execPopUp_->addItemWithTitle(BWLocalized("<not built yet>"));
  if (selectedExecutable_ < execPopUp_->numberOfItems()) execPopUp_->selectItemAtIndex(selectedExecutable_);
  HVValue record = executableDictionary();
  std::string row;
  if (const HVValue* args = record.find("args"); args && args->isArray() && selectedArguments_ >= 0 &&
                                                 selectedArguments_ < static_cast<int>(args->array().size()))
    row = args->array()[static_cast<std::size_t>(selectedArguments_)].stringValue();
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
  std::string title = name.empty()   ? std::string(BWLocalized("Launch"))
                      : args.empty() ? HVFormat("Launch - '%@'", name)
                                     : HVFormat("Launch - '%@ %@'", name, args);
  w->setTitle(root ? root->projectName() + " - " + title : title);
}

void Launcher::executableChanged(HVObject*) {
  int index = execPopUp_->indexOfSelectedItem();
  if (index < 0 || index >= static_cast<int>(projectExecutables_.size() + otherExecutables_.size())) return;
  selectedExecutable_ = index;
  selectedArguments_ = 0;
  archiveOptions();
  fillExecutables();
}

// The argument field edits the chosen argument row (made when there is none).
void Launcher::argumentsChanged(HVObject*) {
  int n = static_cast<int>(projectExecutables_.size());
  HVArray& list = selectedExecutable_ < n ? projectExecutables_ : otherExecutables_;
  int index = selectedExecutable_ < n ? selectedExecutable_ : selectedExecutable_ - n;
  if (index < 0 || index >= static_cast<int>(list.size()) || !list[static_cast<std::size_t>(index)].isDictionary()) return;
  HVDictionary& record = list[static_cast<std::size_t>(index)].dictionary();
  HVValue& args = record["args"];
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

void Launcher::appendToConsole(std::string_view text) { console_->appendText(HVUTF16FromUTF8(std::string(text))); }

void Launcher::alert(const std::string& message) { BWRunAlertPanel(nullptr, "%@", "OK", nullptr, nullptr, message); }

bool Launcher::answerQuery(const std::string& question) {
  return BWRunAlertPanel(nullptr, "%@", "Yes", "No", nullptr, question) == HVAlertDefaultReturn;
}

void Launcher::debuggerDidEnd() {
  if (debugger_ && debugger_->isActive()) debugger_->deactivate();
  if (Editor* e = editor()) e->setDebuggerRunning(false);
  updateButtons();
}

std::string Launcher::projectName() const {
  BWProject* root = projectEditor() ? projectEditor()->rootProject() : nullptr;
  return root ? root->projectName() : "";
}
