// LoadedProjectsWindow: the small window listing the open projects, one row
// per project window by the short name of its root project's directory.
// It follows projects opening and closing, selects the row of the project
// whose window is main, brings a clicked project to the front, and passes
// every command it does not handle itself to the selected project window.
// Its visibility is remembered in ShowLoadedProjects.
#pragma once

#include <string>
#include <vector>

#include "core/ShortNamer.h"
#include "panelor/HVWindow.h"
#include "projects/Editor.h"
#include "panelor/controls/HVMatrix.h"

// BWProjectDidOpenNotification and BWProjectDidCloseNotification are posted
// by the project windows when a project opens or closes.

// The open project windows as the list sees them. Each is an HVObject that
// is a BWFileItem (its fileName the root project's directory, docEdited its
// window's edited mark) and answers its menu commands.
class OpenProjectsSource {
 public:
  virtual ~OpenProjectsSource() = default;
  virtual std::vector<HVRef<HVObject>> projectWindows() = 0;
  // The project window whose window is main, or null.
  virtual HVObject* mainProjectWindow() = 0;
  virtual void bringToFront(HVObject* projectWindow) = 0;
};

class EditManager;

class LoadedProjectsWindow : public HVWindow {
  HV_CLASS(LoadedProjectsWindow, HVWindow)
 public:
  // Shows the application's window over the controller's project windows.
  static void showForController(EditManager* controller);
  explicit LoadedProjectsWindow(OpenProjectsSource& source);
  ~LoadedProjectsWindow() override;

  void revert();
  void selectMainProject(HVObject* projectWindow);
  void projectSelected(HVObject*);
  void activateProject(HVObject*) {}
  void showWindow();
  void close() override;

  int numberOfRows() const { return matrix_->numberOfRows(); }
  std::string titleOfRow(int row) const;
  bool rowIsEdited(int row) const;
  HVObject* selectedProject() const;
  void selectRow(int row) { matrix_->selectCellAtRow(row, 0); }

  bool respondsToSelector(const HVSelector& sel) const override;
  bool forwardInvocation(const HVSelector& sel, const HVValue& arg, HVValue& result) override;

 private:
  OpenProjectsSource& source_;
  HVRef<HVMatrix> matrix_;
  HVRef<ShortNamer> shortNamer_ = HVMake<ShortNamer>();
};
