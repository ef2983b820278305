/*
 * Asks for the name and type of a new subproject in a modal panel. runItModalWithSuperproject
 * fills the controls through prepare, blocks until OK or Cancel ends the modal loop, and tells the
 * two apart by the loop's result. The caller then reads the name and type from the controls, which
 * keep their values after the panel is hidden.
 */
#include "projects/SubprojectAsk.h"

#include "bwproject/BWProject.h"
#include "panelor/HVApplication.h"
#include "projects/ProjectEditor.h"

HV_CLASS_DEFINE(SubprojectAsk, {"ok:", HVMethodOf(&SubprojectAsk::ok)},
                {"cancel:", HVMethodOf(&SubprojectAsk::cancel)})

SubprojectAsk::SubprojectAsk() {
  panel_ = HVPanel::create(HVRect{{300, 300}, {360, 150}}, HVTitledWindowMask | HVClosableWindowMask);
  panel_->setTitle("New Subproject");
  panel_->setReleasedWhenClosed(false);
  HVView* content = panel_->contentView();
  auto label = [&](const std::string& text, double y) {
    auto f = HVMake<HVTextField>(HVRect{{12, y}, {90, 20}});
    f->setStringValue(text);
    f->setEditable(false);
    f->setBezeled(false);
    f->setDrawsBackground(false);
    content->addSubview(f);
  };
  label("In project:", 118);
  inField_ = HVMake<HVTextField>(HVRect{{104, 118}, {244, 20}});
  inField_->setEditable(false);
  inField_->setBezeled(false);
  inField_->setDrawsBackground(false);
  content->addSubview(inField_);
  label("Name:", 88);
  name_ = HVMake<HVTextField>(HVRect{{104, 88}, {244, 22}});
  name_->setEditable(true);
  content->addSubview(name_);
  label("Type:", 56);
  typePop_ = HVMake<HVPopUpButton>(HVRect{{104, 54}, {180, 24}});
  content->addSubview(typePop_);
  cancelButton_ = HVMake<HVButton>(HVRect{{176, 12}, {80, 26}});
  cancelButton_->setTitle("Cancel");
  cancelButton_->setTarget(this);
  cancelButton_->setAction(HVSelector("cancel:"));
  okButton_ = HVMake<HVButton>(HVRect{{268, 12}, {80, 26}});
  okButton_->setTitle("OK");
  okButton_->setKeyEquivalent("\r");
  okButton_->setTarget(this);
  okButton_->setAction(HVSelector("ok:"));
  content->addSubview(cancelButton_);
  content->addSubview(okButton_);
}

SubprojectAsk::~SubprojectAsk() {
  // The panel's buttons target this object, so the panel must not stay on screen after it.
  if (panel_) panel_->orderOut(nullptr);
}

void SubprojectAsk::prepare(BWProject* superproject) {
  // The pop-up is filled in the order of types_, so an item's index finds its key. Without a
  // superproject or a project type both stay empty, and getSelectedProjectType then gives an empty
  // string.
  types_.clear();
  if (superproject)
    if (auto type = superproject->projectType()) types_ = type->allowableSubprojectTypes();
  inField_->setStringValue(superproject ? superproject->projectName() : "");
  typePop_->removeAllItems();
  for (const auto& t : types_) typePop_->addItemWithTitle(ProjectEditor::printNameForKey(t));
  if (!types_.empty()) typePop_->selectItemAtIndex(0);
  panel_->makeFirstResponder(name_.get());
}

bool SubprojectAsk::runItModalWithSuperproject(BWProject* superproject) {
  prepare(superproject);
  HVApplication* app = HVApplication::sharedApplicationIfAny();
  if (!app) return false;
  int result = app->runModalForWindow(panel_.get());
  panel_->orderOut(nullptr);
  // OK ends the loop with stopModal and Cancel with abortModal, and the first of these gives this
  // response.
  return result == HVRunStoppedResponse;
}

std::string SubprojectAsk::getSelectedProjectType() const {
  // The selected item's place in the list of types: its title is a display name.
  int i = typePop_->indexOfSelectedItem();
  return i >= 0 && i < static_cast<int>(types_.size()) ? types_[static_cast<std::size_t>(i)] : "";
}

std::string SubprojectAsk::getSubprojectName() const { return name_->stringValue(); }

void SubprojectAsk::ok(HVObject*) {
  // An empty name is refused with a beep and the modal loop goes on, so a confirmed run has a name
  // of at least one character.
  if (getSubprojectName().empty()) {
    HVBeep();
    return;
  }
  if (HVApplication* app = HVApplication::sharedApplicationIfAny()) app->stopModal();
}

void SubprojectAsk::cancel(HVObject*) {
  if (HVApplication* app = HVApplication::sharedApplicationIfAny()) app->abortModal();
}
