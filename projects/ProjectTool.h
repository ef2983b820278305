// ProjectTool: the base of a project window's tool panels (build, find,
// loaded files, inspector, launcher, indexer). Each project window has its
// own tools, but all tools of one class share one window: showing a tool
// for another project moves its contents into that window and retitles it.
// A tool that keeps its own window (the launcher) is the exception.
#pragma once

#include <string>

#include "panelor/HVView.h"
#include "panelor/HVWindow.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"

class BWProject;
class Editor;
class EditManager;
class ProjectEditor;

class ProjectTool : public HVObject {
  HV_CLASS(ProjectTool, HVObject)
 public:
  ProjectTool() = default;
  ~ProjectTool() override;
  // For the tool that keeps the window it is given.
  void setKeepsWindow(bool flag) { keepWindow_ = flag; }
  bool keepsWindow() const { return keepWindow_; }

  ProjectEditor* projectEditor() const { return projectEditor_.get(); }
  virtual void setProjectEditor(ProjectEditor* editor);
  Editor* editor() const;
  EditManager* editManager() const;
  const std::string& title() const { return title_; }
  HVView* contentView() const { return contentView_.get(); }
  // 1 order front; the ordering mode 3 stands for it.
  virtual int windowOrder() const { return 1; }

  // The window the tool's contents came in: its title becomes the tool's;
  // without keepsWindow its content view is taken out, and the first window
  // of a class becomes the class's shared window.
  void setWindow(HVWindow* window);
  // The window showing the tool now, or null.
  HVWindow* window() const { return window_.get(); }
  static HVWindow* sharedWindow(const HVClass& cls);
  // Closes every shared window (when the last project window closes).
  static void closeAllWindows();
  // Ordering: 0 refresh only, 1 order front, 2 key and front, 3 windowOrder().
  // A null window takes the tool out of the one it is in.
  void putInWindow(HVWindow* window, int ordering);

  // Hooks for the panels.
  virtual void revert(int ordering) { (void)ordering; }
  virtual void updateSelf() {}
  virtual void updateForFile(HVObject* file) { (void)file; }
  virtual void didRemoveFileEditor(HVObject* file) { (void)file; }
  virtual void selectedFileChanged(HVObject* file) { (void)file; }
  virtual void selectedProjectChanged(BWProject* project) { (void)project; }
  virtual void projectWasTouched(BWProject* project, int mask) { (void)project, (void)mask; }
  virtual bool applicationShouldTerminate() { return true; }
  // The build panel: whether a build runs, and stopping it because its
  // project window is closing (by default the panel's interrupt:).
  virtual bool isBuilding() const { return false; }
  virtual void abortAndClose();

 private:
  HVRef<HVView> contentView_;
  HVWeak<ProjectEditor> projectEditor_;
  std::string title_;
  bool keepWindow_ = false;
  HVWeak<HVWindow> window_;
  HVRef<HVWindow> ownWindow_;  // the window a keeping tool keeps
};
