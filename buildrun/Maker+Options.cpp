// The Build panel's options: the make target, the project's own make
// arguments, the build host and whether make keeps going after errors,
// stored per project as soon as they change.
#include "buildrun/Maker.h"
#include "buildrun/ProjectDefaultsScope.h"
#include "bwproject/BWProjectType.h"
#include "core/BWAlerts.h"
#include "core/BWDefaults.h"
#include "panelor/HVPanel.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVPopUpButton.h"
#include "panelor/controls/HVTextField.h"
#include "plinthar/HVFormat.h"
#include "projects/ProjectEditor.h"

namespace {

HVRef<HVTextField> field(HVView* content, const HVRect& r, const std::string& text, bool editable) {
  auto f = HVMake<HVTextField>(r);
  f->setStringValue(text);
  f->setEditable(editable);
  if (!editable) {
    f->setBezeled(false);
    f->setDrawsBackground(false);
  }
  content->addSubview(f);
  return f;
}

}  // namespace

void Maker::makeOptionsPanel() {
  ProjectDefaultsScope scope(projectName());
  optionsPanel_ = HVPanel::create(HVMakeRect(200, 200, 420, 170), HVTitledWindowMask | HVClosableWindowMask);
  optionsPanel_->setTitle(BWLocalized("Build Options"));
  optionsPanel_->setReleasedWhenClosed(false);
  HVView* c = optionsPanel_->contentView();
  field(c, HVMakeRect(10, 134, 90, 22), BWLocalized("Target:"), false);
  targetPopUp_ = HVMake<HVPopUpButton>(HVMakeRect(104, 132, 200, 24));
  targetPopUp_->setTarget(this);
  targetPopUp_->setAction(HVSelector("switchTarget:"));
  c->addSubview(targetPopUp_);
  field(c, HVMakeRect(10, 102, 90, 22), BWLocalized("Args:"), false);
  argsField_ = field(c, HVMakeRect(104, 102, 306, 22), getProjectDefaultValue("Args").value_or(""), true);
  argsField_->setTarget(this);
  argsField_->setAction(HVSelector("optionsChanged:"));
  field(c, HVMakeRect(10, 72, 90, 22), BWLocalized("Host:"), false);
  hostField_ = field(c, HVMakeRect(104, 72, 306, 22), getProjectDefaultValue("Host").value_or(""), true);
  hostField_->setTarget(this);
  hostField_->setAction(HVSelector("optionsChanged:"));
  continueSwitch_ = HVMake<HVButton>(HVMakeRect(104, 42, 300, 22));
  continueSwitch_->setTitle(BWLocalized("Continue after errors"));
  continueSwitch_->setButtonType(HVButtonType::Switch);
  continueSwitch_->setState(isProjectDefaultTrue("ContinueAfterError") ? HVOnState : HVOffState);
  continueSwitch_->setTarget(this);
  continueSwitch_->setAction(HVSelector("optionsChanged:"));
  c->addSubview(continueSwitch_);
}

void Maker::revertTarget() {
  ProjectDefaultsScope scope(projectName());
  if (!targetPopUp_) return;
  BWProject* root = projectEditor() ? projectEditor()->rootProject() : nullptr;
  targetPopUp_->removeAllItems();
  if (root) {
    if (auto type = root->projectType())
      for (const auto& t : type->buildTargets()) targetPopUp_->addItemWithTitle(t);
    HVValue extra = root->objectForKey("TARGETS");
    if (const HVArray* list = extra.arrayIf())
      for (const auto& t : *list)
        if (t.isString() && !targetPopUp_->itemWithTitle(t.string())) targetPopUp_->addItemWithTitle(t.string());
  }
  targetPopUp_->addItemWithTitle("<Default>");
  std::string stored = getProjectDefaultValue("Target").value_or("");
  if (stored.empty() || !targetPopUp_->selectItemWithTitle(stored)) {
    targetPopUp_->selectItemAtIndex(0);
    storeOptions();
  }
  takeSettingsFromProject();
  if (targetText_) targetText_->setStringValue(optionsSummary());
}

std::string Maker::optionsSummary() const {
  std::string target = cleaning_ ? "clean" : settings_.target;
  std::string text = target.empty() ? "<Default>" : target;
  if (!settings_.host.empty()) text += HVFormat(BWLocalized(" on host '%@'"), settings_.host);
  text += HVFormat(BWLocalized(" with args '%@'"), settings_.globalArgs + " " + settings_.args);
  return text;
}

void Maker::storeOptions() {
  ProjectDefaultsScope scope(projectName());
  if (!targetPopUp_) return;
  std::string t = targetPopUp_->titleOfSelectedItem();
  putProjectDefaultValue("Target", t == "<Default>" ? "" : t);
  putProjectDefaultValue("Args", argsField_->stringValue());
  putProjectDefaultValue("Host", hostField_->stringValue());
  putProjectDefaultValue("ContinueAfterError", continueSwitch_->state() == HVOnState ? "YES" : "NO");
}

void Maker::optionsChanged(HVObject*) {
  storeOptions();
  takeSettingsFromProject();
  if (statusField_) statusField_->setStringValue("");
  if (targetText_) targetText_->setStringValue(optionsSummary());
}

void Maker::options(HVObject*) {
  revertTarget();
  enableOptions(!building_);
  if (optionsPanel_) {
    optionsPanel_->makeKeyAndOrderFront(nullptr);
    optionsPanel_->makeFirstResponder(argsField_.get());
  }
}

void Maker::enableOptions(bool flag) {
  if (!targetPopUp_) return;
  argsField_->setEditable(flag);
  hostField_->setEditable(flag);
  targetPopUp_->setEnabled(flag);
  continueSwitch_->setEnabled(flag);
  if (HVButton* other = cleaning_ ? buildButton_.get() : cleanButton_.get()) other->setEnabled(flag);
}
