// The Launch panel's options window: a pop-up picks the executables pane,
// the arguments and environment pane or the source directories pane. The
// panes edit the records in place; every change they report is stored at
// once with the rows they have chosen.
#include "buildrun/DirectoryOptions.h"
#include "buildrun/EnvironmentOptions.h"
#include "buildrun/ExecPathOptions.h"
#include "buildrun/Launcher.h"
#include "core/BWAlerts.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVPath.h"
#include "projects/ProjectEditor.h"

void Launcher::makeOptionsWindow() {
  optionsWindow_ = HVPanel::create(HVMakeRect(220, 120, 460, 310), HVTitledWindowMask | HVClosableWindowMask);
  optionsWindow_->setTitle(BWLocalized("Launch Options"));
  // The panel is built once and shown again by showOptions, so closing it must not release it.
  optionsWindow_->setReleasedWhenClosed(false);
  HVView* c = optionsWindow_->contentView();
  optionsPopUp_ = HVMake<HVPopUpButton>(HVMakeRect(10, 276, 220, 24));
  // The order of these titles has to match the panes array in optionsModeChanged, which is indexed
  // by the selected item.
  optionsPopUp_->addItemsWithTitles(
      {BWLocalized("Executables"), BWLocalized("Environment"), BWLocalized("Directories")});
  optionsPopUp_->setTarget(this);
  optionsPopUp_->setAction(HVSelector("optionsModeChanged:"));
  c->addSubview(optionsPopUp_);
  optionsBox_ = HVMake<HVView>(HVMakeRect(10, 10, 440, 260));
  c->addSubview(optionsBox_);
  execOptions_ = HVMake<ExecPathOptions>();
  envOptions_ = HVMake<EnvironmentOptions>();
  dirOptions_ = HVMake<DirectoryOptions>();
  for (LauncherOptions* pane : {static_cast<LauncherOptions*>(execOptions_.get()),
                                static_cast<LauncherOptions*>(envOptions_.get()),
                                static_cast<LauncherOptions*>(dirOptions_.get())})
    pane->setController(this);
  // The first pane goes in directly, matching the pop-up's first item. The other two views are
  // added when they are picked.
  optionsBox_->addSubview(HVRef<HVView>(execOptions_->view()));
}

// Builds the panel on first use, then brings it in line with the running task on every call. With
// no inspectors it shows a message; otherwise it fills the pop-up and selects the first inspector,
// unless the panel already shows the right list.
void Launcher::setupInspectorsPanel() {
  if (!inspectorsWindow_) {
    inspectorsWindow_ = HVPanel::create(HVMakeRect(240, 140, 420, 260), HVTitledWindowMask | HVClosableWindowMask);
    inspectorsWindow_->setReleasedWhenClosed(false);
    HVView* c = inspectorsWindow_->contentView();
    inspectorMessage_ = HVMake<HVTextField>(HVMakeRect(10, 120, 400, 22));
    inspectorMessage_->setEditable(false);
    inspectorMessage_->setBezeled(false);
    inspectorMessage_->setDrawsBackground(false);
    inspectorMessage_->setAlignment(HVTextAlignment::Center);
    c->addSubview(inspectorMessage_);
    inspectorPopUp_ = HVMake<HVPopUpButton>(HVMakeRect(10, 226, 200, 24));
    inspectorPopUp_->setTarget(this);
    inspectorPopUp_->setAction(HVSelector("inspectorModeDidChange:"));
    inspectorBox_ = HVMake<HVView>(HVMakeRect(10, 10, 400, 210));
    // The pop-up is deliberately not added yet: having a superview is what marks it as in use
    // further down.
    c->addSubview(inspectorBox_);
  }
  // The runner's list while it runs (it has none), else the debugger's.
  std::vector<std::pair<std::string, std::string>> list;
  bool running = runner_->isActive(), debugging = debugger_->isActive();
  if (debugging) list = debugger_->inspectors();
  std::vector<std::string> titles;
  for (const auto& [name, title] : list) titles.push_back(BWLocalized(title));
  // An unchanged list that is already showing is left alone, so refreshing the panel does not
  // reset the user's choice.
  bool same = inspectorPopUp_->superview() && inspectorPopUp_->itemTitles() == titles;
  if (list.empty()) {
    inspectorMessage_->setStringValue(BWLocalized(running || debugging ? "No Available Inspector" : "No Active Task"));
    inspectorMessage_->setHidden(false);
    if (inspectorPopUp_->superview()) inspectorPopUp_->removeFromSuperview();
    inspectorsWindow_->setTitle(BWLocalized("Task Inspector"));
    // The view leaves the box before the reference goes; otherwise an inspector of the ended
    // session would stay on show under the message.
    if (currentInspector_) {
      if (HVView* v = currentInspector_->view()) v->removeFromSuperview();
      currentInspector_ = nullptr;
    }
    return;
  }
  inspectorMessage_->setHidden(true);
  inspectorsWindow_->setTitle(HVFormat(BWLocalized("Task Inspector - '%@'"), executableName()));
  // The current inspector is checked too, because forgetDebuggerParts clears it while the pop-up
  // may keep the same titles.
  if (same && currentInspector_) return;
  inspectorPopUp_->removeAllItems();
  inspectorPopUp_->addItemsWithTitles(titles);
  if (!inspectorPopUp_->superview()) inspectorsWindow_->contentView()->addSubview(inspectorPopUp_);
  inspectorPopUp_->selectItemAtIndex(0);
  // Called directly so that the first inspector appears without waiting for the user to pick an
  // item.
  inspectorModeDidChange(nullptr);
}

void Launcher::inspectorModeDidChange(HVObject*) {
  if (!inspectorPopUp_) return;
  // The list is fetched again, as the session may have ended since the pop-up was filled. It is
  // then empty, and the range check below ends the call.
  std::vector<std::pair<std::string, std::string>> list = debugger_->isActive() ? debugger_->inspectors()
                                                                                  : decltype(list){};
  int index = inspectorPopUp_->indexOfSelectedItem();
  if (index < 0 || index >= static_cast<int>(list.size())) return;
  // The pop-up index picks a pair from the list: the first half is the name used for the lookup,
  // the second is the title shown.
  TaskResourceInspector* inspector = getObjectWithName(list[static_cast<std::size_t>(index)].first);
  if (currentInspector_.get() == inspector) return;
  if (currentInspector_)
    if (HVView* v = currentInspector_->view()) v->removeFromSuperview();
  // Set even when no inspector could be made, so the old one, whose view has just been removed,
  // does not count as current.
  currentInspector_ = HVRef<TaskResourceInspector>(inspector);
  if (!inspector || !inspector->view()) return;
  HVView* v = inspector->view();
  v->setFrame(HVRect{{0, 0}, inspectorBox_->frame().size});
  inspectorBox_->addSubview(HVRef<HVView>(v));
  inspector->revert();
  inspectorBox_->setNeedsDisplay(true);
}

void Launcher::showInspectorsPanel(HVObject*) {
  setupInspectorsPanel();
  inspectorsWindow_->makeKeyAndOrderFront(nullptr);
}

void Launcher::showOptions(HVObject*) {
  if (!optionsWindow_) makeOptionsWindow();
  // All three panes are reloaded, not just the visible one, since the records may have changed
  // while the window was closed.
  execOptions_->revert();
  envOptions_->revert();
  dirOptions_->revert();
  optionsWindow_->makeKeyAndOrderFront(nullptr);
}

void Launcher::optionsModeChanged(HVObject*) {
  if (!optionsWindow_) return;
  int mode = optionsPopUp_->indexOfSelectedItem();
  LauncherOptions* panes[] = {execOptions_.get(), envOptions_.get(), dirOptions_.get()};
  if (mode < 0 || mode > 2) return;
  while (!optionsBox_->subviews().empty()) optionsBox_->subviews().back()->removeFromSuperview();
  optionsBox_->addSubview(HVRef<HVView>(panes[mode]->view()));
  // Reloads the pane as it comes into view.
  panes[mode]->revert();
  optionsBox_->setNeedsDisplay(true);
}

// The panes report here after an edit. The selected rows are updated first, then stored, and only
// then are the executables list and the current settings rebuilt from them. A change in the
// directories pane alters no row but is still stored.
void Launcher::optionDidChange(LauncherOptions* pane) {
  if (pane && pane == execOptions_.get()) {
    int row = execOptions_->selectedRow();
    if (row >= 0 && row != selectedExecutable_) {
      selectedExecutable_ = row;
      // Argument rows are numbered within one record, so the old number means nothing for another
      // executable.
      selectedArguments_ = 0;
      // The other panes show the executable chosen now.
      envOptions_->revert();
      dirOptions_->revert();
    }
  } else if (pane && pane == envOptions_.get()) {
    int row = envOptions_->selectedArgumentsRow();
    if (row >= 0) selectedArguments_ = row;
  }
  int count = static_cast<int>(projectExecutables_.size() + otherExecutables_.size());
  // An edit may have removed records: with three left, row 3 becomes 2, and an empty list gives 0.
  // This comes before archiving so that no row past the end is stored.
  if (selectedExecutable_ >= count) selectedExecutable_ = count > 0 ? count - 1 : 0;
  archiveOptions();
  fillExecutables();
  takeSettingsFromSelection();
}

// One row number runs through both lists, the project's executables first. With two of those, row
// 3 is the second of the others. The pointer leads into the list itself, so edits take effect in
// place; it must not be kept while the lists are rebuilt.
HVValue* Launcher::selectedRecordForEditing() {
  int n = static_cast<int>(projectExecutables_.size());
  if (selectedExecutable_ >= 0 && selectedExecutable_ < n) return &projectExecutables_[static_cast<std::size_t>(selectedExecutable_)];
  int other = selectedExecutable_ - n;
  if (other >= 0 && other < static_cast<int>(otherExecutables_.size())) return &otherExecutables_[static_cast<std::size_t>(other)];
  return nullptr;
}

// An empty result means there is no record or no open project to make the path absolute against.
std::string Launcher::absoluteExecutablePath(const HVValue& record) const {
  BWProject* root = projectEditor() ? projectEditor()->rootProject() : nullptr;
  if (record.isNone() || !root) return "";
  return HVStandardizingPath(root->makePathAbsoluteWithRootAndExpand(record.get("execPath").stringValue()));
}

std::string Launcher::executableSourceDirectory() const {
  BWProject* root = projectEditor() ? projectEditor()->rootProject() : nullptr;
  HVValue record = executableDictionary();
  if (record.isNone() || !root) return "";
  std::string src = record.get("srcPath").stringValue();
  // Follows the same rule as resolve: an empty srcPath or "." stands for the project directory,
  // anything else lies below it.
  return src.empty() || src == "." ? root->projectDir() : HVStandardizingPath(root->projectDir() + "/" + src);
}

// Refreshes the executables after a build, finds the earlier choice again by name, and then tells
// the active clients about the new program.
void Launcher::projectWasBuilt() {
  // Taken before the lists change, because afterwards the old row number may belong to another
  // executable.
  std::string chosen = executableName();
  if (execOptions_ && optionsWindow_) {
    execOptions_->updateTargetsList();
  } else {
    updateProjectExecutables();
  }
  // The executable chosen before stays chosen, wherever it is listed now.
  int row = 0;
  for (const HVArray* list : {&projectExecutables_, &otherExecutables_})
    for (const HVValue& r : *list) {
      // The row keeps counting across both lists. If "tool" was row 1 and a new target is now
      // listed before it, it is found at row 2 and that is stored. Clearing the name stops a later
      // record of the same name from matching; if nothing matches, the selection stays as it was.
      if (!chosen.empty() && r.get("name").stringValue() == chosen) {
        if (row != selectedExecutable_) {
          selectedExecutable_ = row;
          archiveOptions();
        }
        chosen.clear();
      }
      ++row;
    }
  fillExecutables();
  // gdb moves the breakpoints whose lines editing has shifted, now that
  // the program is built from the edited text.
  if (BreakpointBookmarksViewer* viewer = debugger_->isActive() ? breakpointBookmarksViewer() : nullptr) {
    // The marks are synced before the viewer is asked to update the moved breakpoints.
    viewer->syncMarks();
    viewer->updateMovedBreakpoints();
  }
  if (runner_->isActive()) runner_->buildDidFinishSuccessfully();
  if (debugger_->isActive()) debugger_->buildDidFinishSuccessfully();
}
