// The Build panel's window: the Build and Clean buttons, the status line and
// counters, the result list above the build log; what the buttons do, the
// checks before a build, and the result list's delegate.
#include <sys/stat.h>

#include <cmath>

#include "buildrun/LogView.h"
#include "buildrun/Maker.h"
#include "buildrun/ProjectDefaultsScope.h"
#include "core/BWAlerts.h"
#include "core/BWDefaults.h"
#include "core/services/BWDocumentServices.h"
#include "panelor/HVApplication.h"
#include "plinthar/HVAlertPanel.h"
#include "panelor/HVPanel.h"
#include "panelor/controls/HVBox.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVScrollView.h"
#include "panelor/controls/HVTextField.h"
#include "projects/BWProject+Files.h"
#include "projects/Editor.h"
#include "projects/ProjectEditor.h"
#include "sonaric/HVSound.h"

namespace {

HVRef<HVTextField> label(HVView* content, const HVRect& r, const std::string& text) {
  auto f = HVMake<HVTextField>(r);
  f->setStringValue(text);
  f->setEditable(false);
  f->setBezeled(false);
  // Drawn over its old text: the window's grey behind it.
  f->setDrawsBackground(true);
  f->setBackgroundColor(HVColor::colorWithCalibratedWhite(HVWindow::contentBackgroundGray));
  content->addSubview(f);
  return f;
}

HVRef<HVButton> button(HVView* content, const HVRect& r, const std::string& title, HVObject* target,
                       const char* action, HVButtonType type) {
  auto b = HVMake<HVButton>(r);
  b->setTitle(title);
  b->setButtonType(type);
  b->setTarget(target);
  b->setAction(HVSelector(action));
  content->addSubview(b);
  return b;
}

// True for anything stat can reach, directories included. Links are followed, so one whose target
// is gone counts as missing.
bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// The share of the split the list takes: BuilderSplitPercent, 0.75 when
// outside 0..1.
double splitPercent() {
  // The first use stores 1.0. That is within range and so is returned as it is, and makePanel then
  // falls back to its own share.
  if (!getDefaultValue("BuilderSplitPercent")) putDefaultValue("BuilderSplitPercent", "1.0");
  double p = getDefaultFloatValue("BuilderSplitPercent");
  return p < 0 || p > 1 ? 0.75 : p;
}

}  // namespace

// The base class takes the editor first, since the calls below reach the project through
// projectEditor(). The window is made with the first editor and kept for later ones. With the
// options panel in place, revertTarget refills the menu for the new project and reads the settings
// again from it.
void Maker::setProjectEditor(ProjectEditor* editor) {
  ProjectTool::setProjectEditor(editor);
  if (editor && !window()) makePanel();
  takeSettingsFromProject();
  if (targetPopUp_) revertTarget();
}

// Builds the window from the top down, with y growing upwards. shellText_ must exist before this
// is called, as it becomes the log's document view. The options panel is made here too, so from
// then on the settings come from its controls.
void Maker::makePanel() {
  auto w = HVPanel::create(HVMakeRect(120, 120, 560, 460),
                           HVTitledWindowMask | HVClosableWindowMask | HVResizableWindowMask);
  w->setTitle(BWLocalized("Build"));
  w->setReleasedWhenClosed(false);
  HVView* c = w->contentView();
  // Build and Clean stay down when clicked, and make and makeClean read that state to tell a start
  // from a stop.
  buildButton_ = button(c, HVMakeRect(10, 424, 80, 26), BWLocalized("Build"), this, "make:", HVButtonType::PushOnPushOff);
  cleanButton_ =
      button(c, HVMakeRect(94, 424, 80, 26), BWLocalized("Clean"), this, "makeClean:", HVButtonType::PushOnPushOff);
  optionsButton_ =
      button(c, HVMakeRect(178, 424, 80, 26), BWLocalized("Options"), this, "options:", HVButtonType::MomentaryPush);
  statusField_ = label(c, HVMakeRect(266, 428, 284, 20), "");
  statusField_->setAutoresizingMask(HVViewWidthSizable | HVViewMinYMargin);
  for (HVView* v : {static_cast<HVView*>(buildButton_.get()), static_cast<HVView*>(cleanButton_.get()),
                    static_cast<HVView*>(optionsButton_.get())})
    v->setAutoresizingMask(HVViewMinYMargin);
  errorsField_ = label(c, HVMakeRect(10, 400, 120, 20), "");
  warningsField_ = label(c, HVMakeRect(134, 400, 140, 20), "");
  targetText_ = label(c, HVMakeRect(278, 400, 272, 20), "");
  for (HVView* v : {static_cast<HVView*>(errorsField_.get()), static_cast<HVView*>(warningsField_.get())})
    v->setAutoresizingMask(HVViewMinYMargin);
  targetText_->setAutoresizingMask(HVViewWidthSizable | HVViewMinYMargin);

  // The list above the log, BuilderSplitPercent of the height for the list.
  const double height = 384, gap = 8;
  double usable = height - gap;
  // Of the usable 376, a share of 0.75 gives the list 282 and the log 94. A share of 1.0 would
  // leave the log nothing, so the list gets 225 and the log 151.
  double listHeight = std::floor(usable * splitPercent());
  if (listHeight >= usable) listHeight = std::floor(usable * 0.6);  // the log keeps a share when the list asks for all
  double logHeight = usable - listHeight;
  errorBox_ = HVMake<HVBox>(HVMakeRect(10, 10 + logHeight + gap, 540, listHeight));
  errorBox_->setTitle(BWLocalized("Errors and Warnings"));
  errorBox_->setAutoresizingMask(HVViewWidthSizable | HVViewHeightSizable | HVViewMinYMargin);
  c->addSubview(errorBox_);
  shellScroll_ = HVMake<HVScrollView>(HVMakeRect(10, 10, 540, logHeight));
  shellScroll_->setHasVerticalScroller(true);
  shellScroll_->setAutoresizingMask(HVViewWidthSizable | HVViewHeightSizable | HVViewMaxYMargin);
  HVSize inside = shellScroll_->contentSize();
  BWSetUpLogView(*shellText_, inside);
  shellScroll_->setDocumentView(HVRef<HVView>(shellText_.get()));
  c->addSubview(shellScroll_);

  // Without a factory there is no result list, so the error commands test resultList_ before using
  // it. The box must already exist here, because the list is put into it.
  if (const auto& make = BWBuildResultListFactory()) {
    resultList_ = make(*this);
    resultList_->setResultBox(errorBox_.get());
    query_->setObserver(&resultList_->observer());
  }
  makeOptionsPanel();
  setWindow(w.get());
}

void Maker::revert(int) {
  takeSettingsFromProject();
  if (targetText_) targetText_->setStringValue(optionsSummary());
}

void Maker::projectWasTouched(BWProject*, int mask) {
  // A touch without this bit leaves the target menu and the stored options alone.
  if (mask & 512) revertTarget();
}

// The product's name as shown to the user. An application "Edit" is "Edit.debug" for the target
// debug and "Edit.app" for install or no target; other project types show the bare project name.
std::string Maker::targetDisplayName() const {
  BWProject* root = projectEditor() ? projectEditor()->rootProject() : nullptr;
  if (!root) return "";
  std::string type = root->projectTypeName();
  if (type == "Application" || type == "TBApplication") {
    std::string target = settings_.target;
    std::string ext = target == "debug" || target == "profile" ? target : "app";
    return root->projectName() + "." + ext;
  }
  return root->projectName();
}

// Refreshes settings_ from the project, the general defaults and the options. Without a project it
// returns at once and the earlier settings stay.
void Maker::takeSettingsFromProject() {
  ProjectDefaultsScope scope(projectName());
  BWProject* root = projectEditor() ? projectEditor()->rootProject() : nullptr;
  if (!root) return;
  settings_.projectDirectory = root->projectDir();
  settings_.buildTool = root->objectForKey(BWProject::prefixString("BUILDTOOL", BWProject::halvaneOSType())).stringValue();
  // These two come from the general defaults, so they are the same for all projects.
  settings_.globalArgs = getDefaultValue("GlobalArgs").value_or("");
  settings_.stopOnFirstError = isDefaultTrue("StopOnFirstError");
  // Once the options panel exists its controls are what counts, so they must be filled before this
  // runs. Until then the stored project defaults are read, with "<Default>" and an empty target
  // meaning the same in both branches.
  if (targetPopUp_) {
    std::string t = targetPopUp_->titleOfSelectedItem();
    settings_.target = t == "<Default>" ? "" : t;
    settings_.args = argsField_->stringValue();
    settings_.host = hostField_->stringValue();
    settings_.continueAfterError = continueSwitch_->state() == HVOnState;
    settings_.archNames.clear();
    for (const auto& sw : archSwitches_)
      if (sw->state() == HVOnState) settings_.archNames.push_back(nameForCpuType(sw->tag()));
  } else {
    std::string t = getProjectDefaultValue("Target").value_or("");
    settings_.target = t == "<Default>" ? "" : t;
    settings_.args = getProjectDefaultValue("Args").value_or("");
    settings_.host = getProjectDefaultValue("Host").value_or("");
    settings_.continueAfterError = isProjectDefaultTrue("ContinueAfterError");
    settings_.archNames = archNamesFor(getProjectDefaultValue("Archs").value_or(""));
  }
  // Comes last because the name depends on settings_.target.
  settings_.targetDisplayName = targetDisplayName();
}

// --- The buttons --------------------------------------------------------------------------

void Maker::make(HVObject*) {
  if (Editor* e = editor()) e->clearMessage();
  // The click has already toggled the button: on means start, off means the user let it up to stop
  // the run. Without a button the call means start.
  if (!buildButton_ || buildButton_->state() == HVOnState) {
    if (building_) return;
    cleaning_ = false;
    // The command is not tried when saving was called off. In either failure the button is let up
    // again, so it does not look as if a build were running.
    if (!saveBeforeBuilding() || !executeCommand()) endButtons();
  } else {
    stop();
  }
}

void Maker::makeClean(HVObject*) {
  if (Editor* e = editor()) e->clearMessage();
  if (!cleanButton_ || cleanButton_->state() == HVOnState) {
    if (building_) return;
    // Set before the questions below, since saveBeforeBuilding words its own question by it.
    cleaning_ = true;
    // Asked only when the default is on; any answer but Clean lets the button up and ends the
    // cleaning state.
    if (isDefaultTrue("confirmMakeClean") &&
        BWRunAlertPanel(nullptr, "Really clean project?", "Clean", "Cancel", nullptr) != HVAlertDefaultReturn) {
      endButtons();
      cleaning_ = false;
      return;
    }
    if (!saveBeforeBuilding() || !executeCommand()) endButtons();
  } else {
    stop();
  }
}

// Goes through the button so that its state toggles as with a mouse click; a second call during a
// build therefore stops it.
void Maker::clickBuild() {
  if (buildButton_) buildButton_->performClick(nullptr);
  else make(nullptr);
}

void Maker::clickClean() {
  if (cleanButton_) cleanButton_->performClick(nullptr);
  else makeClean(nullptr);
}

// Clicks the button that started the run, which turns it off and so leads to stop().
void Maker::interrupt(HVObject*) {
  if (!building_) return;
  if (cleaning_) clickClean();
  else clickBuild();
}

// Setting a state sends no action, so letting the buttons up here does not call make or makeClean
// again.
void Maker::endButtons() {
  if (buildButton_) buildButton_->setState(HVOffState);
  if (cleanButton_) cleanButton_->setState(HVOffState);
}

// Returns false when the run must not start: the user cancelled, a save failed or no build tool is
// set. The order matters, as the settings are refreshed before the build tool is tested, and the
// project is saved before its makefile is looked for. With no project there is nothing to check
// and it returns true.
bool Maker::saveBeforeBuilding() {
  takeSettingsFromProject();
  ProjectEditor* pe = projectEditor();
  BWProject* root = pe ? pe->rootProject() : nullptr;
  if (!root) return true;
  if (settings_.buildTool.empty()) {
    BWRunAlertPanel(nullptr, "No Build Tool set for this platform.  Please set one in the Build Attributes Inspector.",
                    "OK", nullptr, nullptr);
    return false;
  }
  // Making the window its own first responder ends any editing in it, so text still being typed is
  // taken over before the save.
  if (HVWindow* w = window()) w->makeFirstResponder(w);
  if (pe->touchedProjectList()) {
    int answer = BWRunAlertPanel(nullptr, "Project is modified. Save before building?", "Yes", "No", "Cancel");
    // Cancel calls the run off, No goes on with the project unsaved, and Yes goes on only if the
    // save succeeds.
    if (answer == HVAlertOtherReturn) return false;
    if (answer == HVAlertDefaultReturn && !pe->saveProjects()) return false;
  }
  // A project saved before it had a makefile gets the generated one now.
  if (BWProjectFiles::shouldWriteMakeFile(*root) && !fileExists(BWProjectFiles::makefilePath(*root)) &&
      !BWProjectFiles::saveProjectFiles(*root, this, true))
    return false;
  // Modified source files are asked about only when a save handler is installed; otherwise the run
  // goes on without a question.
  if (Editor* e = editor(); e && e->anyModified() && BWDocuments().runSaveModified) {
    int answer = BWDocuments().runSaveModified(e, e, cleaning_ ? "clean" : "build", false);
    if (answer == 0 || answer == -2) return false;
  }
  return true;
}

// Quitting is held up only during a build. "Quit anyway" stops the build before allowing it; any
// other answer keeps the application running.
bool Maker::applicationShouldTerminate() {
  if (!building_) return true;
  BWProject* root = projectEditor() ? projectEditor()->rootProject() : nullptr;
  int answer = BWRunAlertPanel(nullptr, "Build is in progress for project: %@.", "Quit anyway", "Cancel", nullptr,
                               root ? root->projectDir() : std::string());
  if (answer != HVAlertDefaultReturn) return false;
  stop();
  return true;
}

void Maker::nextError(HVObject*) {
  if (resultList_) resultList_->nextResult();
}
void Maker::prevError(HVObject*) {
  if (resultList_) resultList_->prevResult();
}
void Maker::gotoNextListItem(bool forward) {
  if (forward)
    nextError(nullptr);
  else
    prevError(nullptr);
}

bool Maker::validateMenuItem(HVMenuItem* item) {
  std::string action = item ? item->action().name() : std::string();
  if (action == "build:") return !building_;
  if (action == "interrupt:") return building_ || cleaning_;
  if (action == "buildClean:") return !building_ && !cleaning_;
  // Stepping through results needs a finished run with at least one error or warning. Actions not
  // named here stay enabled.
  if (action == "nextItemCommand:" || action == "prevItemCommand:")
    return !building_ && !cleaning_ && messages_.errorCount() + messages_.warningCount() > 0;
  return true;
}

void Maker::currentError(HVObject*) {
  if (resultList_) resultList_->currentResult();
}

// --- The result list's delegate -------------------------------------------------------

HVTextView* Maker::editFileNamed(const std::string& path) {
  Editor* e = editor();
  return e ? e->openFileNamed(path) : nullptr;
}

void Maker::showMessage(const std::string& message) {
  if (Editor* e = editor()) e->showMessage(message);
}

bool Maker::showNextError() {
  // The request is good for one reading: it is cleared as it is returned, so the next call gives
  // false until it is set again.
  bool flag = showNextError_;
  showNextError_ = false;
  return flag;
}

std::optional<std::string> Maker::resultWillShowAsMessage(QueryResult& result) {
  // The error text "syntax error" becomes "Error: syntax error".
  return (result.isError() ? "Error: " : "Warning: ") + result.text();
}

void Maker::queryViewerDidDisplay() {
  // The counters follow the results only during a build, while the lists are redrawn either way.
  if (building_) updateCounters();
  redrawLists();
}

// The list and the log change from the build's output, between events: they
// are drawn again at once, while the window shows.
void Maker::redrawLists() {
  HVWindow* w = window();
  // The box and the log's scroll view are made together in makePanel, so testing the box covers
  // both.
  if (!w || !w->isVisible() || !errorBox_) return;
  errorBox_->display();
  shellScroll_->display();
}

void Maker::updateCounters() {
  if (!errorsField_) return;
  errorsField_->setStringValue(messages_.errorsText());
  // Red as soon as there is one error, black again at zero.
  errorsField_->setTextColor(messages_.errorCount() ? HVColor::colorWithCalibratedRed(0.8, 0, 0) : HVColor::colorWithCalibratedWhite(0));
  warningsField_->setStringValue(messages_.warningsText());
  // The editor's status line is touched only during a build, so a later refresh does not overwrite
  // what it shows then.
  if (Editor* e = editor(); e && building_) e->setStatus(messages_.expandMessageWithWarnings(lastDoingMsg_));
}

void Maker::playSoundFile(const std::string& path) {
  HVRef<HVSound> sound = HVSound::soundNamed(path);
  // A sound that cannot be found or will not play is replaced by the system beep.
  if (!sound || !sound->play()) HVBeep();
}

// Also names the scope under which the project defaults are read and stored; without a project it
// is empty.
std::string Maker::projectName() const {
  BWProject* root = projectEditor() ? projectEditor()->rootProject() : nullptr;
  return root ? root->projectName() : "";
}
