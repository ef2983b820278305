// SubprojectAsk: the modal panel in which the user names a new subproject
// and picks its type among those the containing project allows.
#pragma once

#include <string>
#include <vector>

#include "panelor/HVPanel.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVPopUpButton.h"
#include "panelor/controls/HVTextField.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"

class BWProject;

class SubprojectAsk : public HVObject {
  HV_CLASS(SubprojectAsk, HVObject)
 public:
  SubprojectAsk();
  ~SubprojectAsk() override;
  // Fills the panel for the superproject (its name, its allowed types).
  void prepare(BWProject* superproject);
  // True when the user confirmed with OK.
  bool runItModalWithSuperproject(BWProject* superproject);
  // The type of the selected item ("" when the list is empty).
  std::string getSelectedProjectType() const;
  std::string getSubprojectName() const;
  void ok(HVObject* sender);
  void cancel(HVObject* sender);

  HVPanel* panel() const { return panel_.get(); }
  HVPopUpButton* typePopButton() const { return typePop_.get(); }
  HVTextField* nameField() const { return name_.get(); }
  HVTextField* inField() const { return inField_.get(); }

 private:
  HVRef<HVPanel> panel_;
  HVRef<HVPopUpButton> typePop_;
  HVRef<HVTextField> name_;
  HVRef<HVTextField> inField_;
  HVRef<HVButton> okButton_;
  HVRef<HVButton> cancelButton_;
  std::vector<std::string> types_;
};
