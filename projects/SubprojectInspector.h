// SubprojectInspector: the inspector pane of a subproject: its name (the
// folder can move with it), its type (the folder's extension follows the
// type's), and by type its language, bundle extension and principal class.
// The rows a type does not use are left out of the pane.
#pragma once

#include <string>

#include "panelor/controls/HVPopUpButton.h"
#include "panelor/controls/HVTextField.h"
#include "projects/ProjectInspector.h"

class SubprojectInspector : public ProjectInspectorAbstract, public HVControlTextDelegate {
  HV_CLASS(SubprojectInspector, ProjectInspectorAbstract)
 public:
  SubprojectInspector();
  void revert() override;
  bool controlTextShouldEndEditing(HVControl* control, HVTextView* editor) override;
  void controlTextDidEndEditing(HVControl* control, HVTextView* editor) override;
  // The pop-up's action; the change itself (doChangeProjectType) waits for the next pass.
  void changeProjectType(HVObject* sender);
  void doChangeProjectType(HVObject* sender);

  HVPopUpButton* typePopButton() const { return typePop_.get(); }
  HVTextField* nameField() const { return name_.get(); }
  // Null when the subproject's type has no such row.
  HVTextField* languageField() const { return shown(language_); }
  HVTextField* extensionField() const { return shown(extension_); }
  HVTextField* principalClassField() const { return shown(principal_); }

 private:
  HVTextField* shown(const HVRef<HVTextField>& f) const { return f && f->superview() ? f.get() : nullptr; }
  void showRow(HVRef<HVTextField>& field, HVRef<HVTextField>& label, bool show, const std::string& value);
  void renameSubproject();
  void updateProjectBrowser();

  HVRef<HVPopUpButton> typePop_;
  HVRef<HVTextField> name_, language_, extension_, principal_;
  HVRef<HVTextField> languageLabel_, extensionLabel_, principalLabel_;
  bool pendingTypeChange_ = false;
};
