// ProjectTool: the base of a project window's tool panels (build, find,
// loaded files, inspector, launcher, indexer). A tool belongs to one project
// controller at a time and is told of file and project events; each panel
// class subclasses it.
#pragma once

#include <string>

#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"

class BWProject;
class ProjectEditor;

class ProjectTool : public HVObject {
  HV_CLASS(ProjectTool, HVObject)
 public:
  ProjectTool() = default;
  ProjectEditor* projectEditor() const { return projectEditor_.get(); }
  virtual void setProjectEditor(ProjectEditor* editor);
  virtual std::string title() const { return ""; }
  // 0 shown only where its window is on screen, 2 key and front, 3 its own.
  virtual void putInWindow(int ordering) { (void)ordering; }
  virtual void updateSelf() {}
  virtual void selectedFileChanged(HVObject* file) { (void)file; }
  virtual void selectedProjectChanged(BWProject* project) { (void)project; }
  virtual void projectWasTouched(BWProject* project, int mask) { (void)project, (void)mask; }
  virtual bool applicationShouldTerminate() { return true; }

 private:
  HVWeak<ProjectEditor> projectEditor_;
};
