// FileInspector: the inspector pane for the file selected in the project
// browser: its name (renaming it), its icon, and the switches that make a
// header public, project or precompiled and a resource localizable.
// FrameworkInspector: the pane of framework projects (version name and
// whether that version is the current one).
#pragma once

#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVImageView.h"
#include "panelor/controls/HVTextField.h"
#include "projects/ProjectInspector.h"

class FileInspector : public ProjectInspectorAbstract, public HVControlTextDelegate {
  HV_CLASS(FileInspector, ProjectInspectorAbstract)
 public:
  FileInspector();
  void revert() override;
  // A switch was clicked (its state already changed).
  void somethingChanged(HVObject* sender);
  // The name field's action: renames the one selected file.
  void renameFile(HVObject* sender);
  void selectFileName();
  void controlTextDidEndEditing(HVControl*, HVTextView*) override { revert(); }

  HVTextField* fileNameText() const { return name_.get(); }
  HVButton* localizableResource() const { return localizable_.get(); }
  HVButton* publicHeader() const { return public_.get(); }
  HVButton* projectHeader() const { return project_.get(); }
  HVButton* precompiledHeader() const { return precompiled_.get(); }
  HVImageView* fileWell() const { return well_.get(); }

 private:
  HVRef<HVTextField> name_;
  HVRef<HVButton> localizable_, public_, project_, precompiled_;
  HVRef<HVImageView> well_;
};

class FrameworkInspector : public ProjectInspectorAbstract, public HVControlTextDelegate {
  HV_CLASS(FrameworkInspector, ProjectInspectorAbstract)
 public:
  FrameworkInspector();
  void revert() override;
  void controlTextDidEndEditing(HVControl* control, HVTextView*) override;
  void changeCurrentActiveSwitch(HVObject* sender);
  HVTextField* versionField() const { return version_.get(); }
  HVButton* currentActiveSwitch() const { return active_.get(); }

 private:
  HVRef<HVTextField> version_;
  HVRef<HVButton> active_;
};
