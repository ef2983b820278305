// ProjectInspector: the project's inspector panel (a tool of the project
// window). A mode pop-up picks what its box shows: the paths inspector
// (search orders, options, build settings), the inspector the active
// project's type names (application, subproject, framework), or the file
// inspector for the file selected in the project browser.
#pragma once

#include <map>
#include <string>

#include "panelor/controls/HVBox.h"
#include "panelor/controls/HVPopUpButton.h"
#include "plinthar/HVClass.h"
#include "projects/ProjectTool.h"

class BWProject;
class HVControl;
class HVTextView;
class ProjectBrowser;
class ProjectInspector;

// The base of the panes the inspector's box shows.
class ProjectInspectorAbstract : public HVObject {
  HV_CLASS(ProjectInspectorAbstract, HVObject)
 public:
  ProjectInspectorAbstract();
  void setTool(ProjectInspector* tool);
  ProjectInspector* tool() const;
  HVView* contentView() const { return contentView_.get(); }
  virtual void revert() {}
  // The active project of the tool's window.
  BWProject* activeProject() const;
  ProjectBrowser* projectBrowser() const;

 protected:
  // Refuses a field's edit: the field and its editor show `previous` again,
  // with a beep. Answers false, what a text delegate answers to keep editing.
  static bool refuseEdit(HVControl* control, HVTextView* editor, const std::string& previous);

  HVRef<HVView> contentView_;

 private:
  HVWeak<HVObject> tool_;
};

class ProjectInspector : public ProjectTool {
  HV_CLASS(ProjectInspector, ProjectTool)
 public:
  ProjectInspector();
  ~ProjectInspector() override;

  HVPopUpButton* modePopUp() const { return mode_.get(); }
  HVBox* inspectorBox() const { return box_.get(); }
  HVWindow* panel() const { return panel_.get(); }

  void modeChanged(HVObject* sender);
  void setSelectedMode(int mode);
  static int selectedMode();
  ProjectInspectorAbstract* currentInspector() const { return inspector_.get(); }
  // The pane of the selected mode, made on first use; null (logged) when
  // the mode names no class.
  ProjectInspectorAbstract* getNewInspector();
  void revertPanel();
  void revert(int ordering) override;
  void selectedProjectChanged(BWProject* project) override;
  void selectedFileChanged(HVObject* file) override;
  void selectFileName();

 private:
  HVRef<HVWindow> panel_;
  HVRef<HVPopUpButton> mode_;
  HVRef<HVBox> box_;
  HVRef<ProjectInspectorAbstract> inspector_;
  std::map<std::string, HVRef<ProjectInspectorAbstract>> inspectors_;
};
