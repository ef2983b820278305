// The Launch panel's tool bar: read from the "Launcher" tool bar file; the
// buttons are told apart by the image they show now.
#include "buildrun/Launcher.h"
#include "core/BWAlerts.h"
#include "dps/HVImage.h"
#include "panelor/HVWindow.h"
#include "panelor/text/view/HVTextView.h"
#include "plinthar/HVAlertPanel.h"
#include "plinthar/HVBundle.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVString.h"
#include "projects/Editor.h"

// The placeholder lends the bar its frame, its resizing mask and its place in the superview. The
// names, the delegate and toolBar_ are set before validateItems, since validation asks
// toolImageName, which gives an empty name while toolBar_ is null.
void Launcher::setUpToolBar(HVView* placeholder) {
  HVRef<HVBundle> bundle = HVBundle::bundleForClass(Launcher::staticClass());
  std::string path = bundle ? bundle->pathForResource("Launcher", "toolbar") : "";
  auto bar = HVMake<HVToolBar>(placeholder->frame());
  // A file that cannot be read leaves the placeholder: a panel without buttons.
  if (path.empty() || !bar->initWithContentsOfFile(path)) {
    HVLogLine(HVFormat("Could not read the tool bar %@", path.empty() ? std::string("Launcher.toolbar") : path));
    return;
  }
  toolNames_.clear();
  // One name per item in the bar's order, looked up later by tag. This relies on the tags in the
  // tool bar file counting up from 0 in that same order.
  for (const auto& b : bar->items()) toolNames_.push_back(bar->imageNameOfItem(b.get()));
  bar->setDelegate(this);
  bar->setAutoresizingMask(placeholder->autoresizingMask());
  if (HVView* super = placeholder->superview()) super->replaceSubview(placeholder, bar);
  toolBar_ = bar;
  bar->validateItems();
}

std::string Launcher::toolImageName(const HVButton* button) const {
  // An empty name matches no branch in validateToolBarButton or toolBarAction, so a button that
  // cannot be identified is disabled and starts nothing.
  if (!button || !toolBar_) return "";
  int tag = button->tag();
  return tag >= 0 && tag < static_cast<int>(toolNames_.size()) ? toolNames_[static_cast<std::size_t>(tag)] : "";
}

HVButton* Launcher::toolButtonNamed(const std::string& name) const {
  if (!toolBar_) return nullptr;
  for (const auto& b : toolBar_->items())
    if (toolImageName(b.get()) == name) return b.get();
  return nullptr;
}

// Run and Debug keep their places (tags 0 and 1 in the file) while they
// show the stop sign; looked up by name, they are found wherever they are.
HVButton* Launcher::runButton() const {
  if (HVButton* b = toolButtonNamed("run")) return b;
  // Run and Debug share one stop sign image, so the image cannot tell whose it is; the flag that
  // validateToolBarButton set when it put up the sign does.
  return wasRunning_ ? toolButtonNamed("stopSign") : nullptr;
}

HVButton* Launcher::debugButton() const {
  if (HVButton* b = toolButtonNamed("debug")) return b;
  return wasDebugging_ ? toolButtonNamed("stopSign") : nullptr;
}

// toolNames_ is what the other methods read to identify a button, so it changes even when the bar
// has no such image; the button then gets a title instead. Setting the name already shown returns
// early, which keeps repeated validation cheap.
void Launcher::setToolImage(HVButton* button, const std::string& name) {
  int tag = button->tag();
  if (tag < 0 || tag >= static_cast<int>(toolNames_.size()) || toolNames_[static_cast<std::size_t>(tag)] == name) return;
  toolNames_[static_cast<std::size_t>(tag)] = name;
  if (HVRef<HVImage> image = toolBar_->imageNamed(name)) {
    button->setImage(image);
    return;
  }
  static const std::pair<const char*, const char*> kTitles[] = {
      {"run", "Run"}, {"debug", "Debug"}, {"stopSign", "Stop"}, {"continue", "Continue"}, {"continuePause", "Pause"}};
  for (const auto& [image, title] : kTitles)
    if (name == image) button->setTitle(BWLocalized(title));
}

// Validation also switches images: a button may be renamed here and then answered for under its
// new role. It runs on every updateButtons, so the images follow the clients without separate
// bookkeeping.
bool Launcher::validateToolBarButton(HVButton* button) {
  std::string name = toolImageName(button);
  bool running = runner_->isActive(), debugging = debugger_->isActive();
  // Without a state manager the debugger's buttons stay off.
  int state = debugging && stateManager_ ? stateManager_->inferiorState() : -1;
  auto runnable = [&] {
    // The selection or the built program may have changed since the last pass, so the settings are
    // taken again before the file is checked. The caller tests the other client first, which
    // leaves settings_ alone while that one is busy.
    takeSettingsFromSelection();
    return executableIsValid();
  };
  if (name == "run" || name == "debug") {
    // The other client also while its task is still ending: they share
    // the console.
    bool mine = name == "run" ? running : debugging;
    bool other = name == "run" ? debugging || debugger_->hasTask() : running || runner_->hasTask();
    if (mine) {
      setToolImage(button, "stopSign");
      wasRunning_ = name == "run";
      wasDebugging_ = name == "debug";
      return true;
    }
    return !other && runnable();
  }
  if (name == "stopSign") {
    if (running || debugging) return true;
    std::string back = wasRunning_ ? "run" : "debug";
    // The button's own image is restored before the method calls itself. When a program started
    // with Run ends, "stopSign" becomes "run" and the second call answers whether it can run
    // again; it cannot return here, because neither client is active.
    wasRunning_ = wasDebugging_ = false;
    setToolImage(button, back);
    return validateToolBarButton(button);
  }
  if (name == "processes") return running || debugging;
  if (name == "options") return true;
  if (name == "runDebug")
    return debugging && (state == InferiorStateRM::Loaded || state == InferiorStateRM::Stopped ||
                         state == InferiorStateRM::Exited);
  if (name == "continue") {
    if (debugging && state == InferiorStateRM::Running) {
      setToolImage(button, "continuePause");
      return true;
    }
    return debugging && state == InferiorStateRM::Stopped;
  }
  if (name == "continuePause") {
    if (debugging && state == InferiorStateRM::Running) return true;
    // Leaving the running state turns Pause back into Continue, which stays enabled only if the
    // program is stopped rather than ended.
    setToolImage(button, "continue");
    return debugging && state == InferiorStateRM::Stopped;
  }
  if (name == "stepOver" || name == "stepInto" || name == "print" || name == "printStar" || name == "printObject")
    return debugging && state == InferiorStateRM::Stopped;
  return false;
}

void Launcher::toolBarAction(HVObject* sender) {
  auto* button = dynamic_cast<HVButton*>(sender);
  // The name is read before acting, because the actions call updateButtons, which may change this
  // button's image.
  std::string name = toolImageName(button);
  // Null while the debugger is inactive or is not a graphical session; the stepping and print
  // buttons then do nothing.
  DebuggerGui* gui = debugger_->isActive() ? debugger() : nullptr;
  if (name == "run") {
    runAction(sender);
  } else if (name == "debug") {
    debugAction(sender);
  } else if (name == "stopSign") {
    if (debugger_->isActive()) stopDebugger(sender);
    else stopRunner(sender);
  } else if (name == "processes") {
    showInspectorsPanel(sender);
  } else if (name == "options") {
    showOptions(sender);
  } else if (gui) {
    if (name == "runDebug") gui->restartInferior();
    else if (name == "continue") gui->continueInferior();
    else if (name == "continuePause") gui->interruptInferior();
    else if (name == "stepOver") gui->stepOver();
    else if (name == "stepInto") gui->stepInto();
    else if (name == "print") gui->printSelection("print", selectionInProjectWindow());
    else if (name == "printStar") gui->printSelection("print *", selectionInProjectWindow());
    else if (name == "printObject") gui->printSelection("po", selectionInProjectWindow());
  }
  updateButtons();
}

// What the print buttons print: the selection in the project window's text.
std::string Launcher::selectionInProjectWindow() const {
  Editor* e = editor();
  HVWindow* w = e ? e->window() : nullptr;
  auto* text = w ? dynamic_cast<HVTextView*>(w->firstResponder()) : nullptr;
  if (!text) return "";
  HVRange r = text->selectedRange();
  const std::u16string& s = text->string();
  // substr throws for a start beyond the end, but cuts a length that is too long: with 10 units,
  // location 8 and length 5 give the last two.
  if (r.location > s.size()) return "";
  return HVUTF8FromUTF16(s.substr(r.location, r.length));
}
