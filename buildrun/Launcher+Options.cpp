// The Launch panel's options window: a pop-up picks the executables pane,
// the arguments and environment pane or the source directories pane. The
// panes edit the records in place; every change they report is stored at
// once with the rows they have chosen.
#include "buildrun/DirectoryOptions.h"
#include "buildrun/EnvironmentOptions.h"
#include "buildrun/ExecPathOptions.h"
#include "buildrun/Launcher.h"
#include "core/BWAlerts.h"
#include "plinthar/HVPath.h"
#include "projects/ProjectEditor.h"

void Launcher::makeOptionsWindow() {
  optionsWindow_ = HVPanel::create(HVMakeRect(220, 120, 460, 310), HVTitledWindowMask | HVClosableWindowMask);
  optionsWindow_->setTitle(BWLocalized("Launch Options"));
  optionsWindow_->setReleasedWhenClosed(false);
  HVView* c = optionsWindow_->contentView();
  optionsPopUp_ = HVMake<HVPopUpButton>(HVMakeRect(10, 276, 220, 24));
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
  optionsBox_->addSubview(HVRef<HVView>(execOptions_->view()));
}

void Launcher::showOptions(HVObject*) {
  if (!optionsWindow_) makeOptionsWindow();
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
  panes[mode]->revert();
  optionsBox_->setNeedsDisplay(true);
}

void Launcher::optionDidChange(LauncherOptions* pane) {
  if (pane && pane == execOptions_.get()) {
    int row = execOptions_->selectedRow();
    if (row >= 0 && row != selectedExecutable_) {
      selectedExecutable_ = row;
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
  if (selectedExecutable_ >= count) selectedExecutable_ = count > 0 ? count - 1 : 0;
  archiveOptions();
  fillExecutables();
  takeSettingsFromSelection();
}

HVValue* Launcher::selectedRecordForEditing() {
  int n = static_cast<int>(projectExecutables_.size());
  if (selectedExecutable_ >= 0 && selectedExecutable_ < n) return &projectExecutables_[static_cast<std::size_t>(selectedExecutable_)];
  int other = selectedExecutable_ - n;
  if (other >= 0 && other < static_cast<int>(otherExecutables_.size())) return &otherExecutables_[static_cast<std::size_t>(other)];
  return nullptr;
}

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
  return src.empty() || src == "." ? root->projectDir() : HVStandardizingPath(root->projectDir() + "/" + src);
}

void Launcher::projectWasBuilt() {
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
}
