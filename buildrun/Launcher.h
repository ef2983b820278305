// Launcher: the Launch panel, the project window's launch tool, in a window
// of its own. It runs the chosen executable with the arguments, environment
// and working directory of its launch settings on a pseudo-terminal, shows
// its output in the console and sends the console's completed lines to it
// (the up and down keys walk the lines typed before). Debug starts the
// debugger session on the same program through the `DebuggerLaunch` seam.
// With the "LauncherTrace" setting it logs what it starts, leaving out the
// values of secret variables. Without a project window it is the runner
// alone, on the settings it is given.
#pragma once

#include <string>

#include "buildrun/CommandHistory.h"
#include "buildrun/DebuggerGui.h"
#include "buildrun/DirectoryOptions.h"
#include "buildrun/EnvironmentOptions.h"
#include "buildrun/ExecPathOptions.h"
#include "panelor/HVMenuItem.h"
#include "panelor/HVPanel.h"
#include "buildrun/DumbTtyText.h"
#include "buildrun/LaunchEnvironment.h"
#include "buildrun/PtyTask.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVPopUpButton.h"
#include "panelor/controls/HVScrollView.h"
#include "panelor/controls/HVTextField.h"
#include "plinthar/HVValue.h"
#include "projects/ProjectTool.h"

class Launcher : public ProjectTool, public DebuggerHost {
  HV_CLASS(Launcher, ProjectTool)
 public:
  Launcher();
  ~Launcher() override;

  LaunchSettings& settings() { return settings_; }
  DumbTtyText* console() const { return console_.get(); }

  // False with the reason shown in the console when it cannot start.
  bool run();
  bool isRunning() const { return task_ && task_->isRunning(); }
  // Ends a running program (its process group).
  void stop();
  // The program's exit status once it has ended, else -1.
  int lastStatus() const { return status_; }
  // What projectWillClose does: stops the program and the debugger.
  void projectWillClose();
  const CommandHistory& history() const { return history_; }

  // --- The panel ------------------------------------------------------------
  // The root project's name: the key of the panel's project-scoped defaults.
  std::string projectName() const;
  void setProjectEditor(ProjectEditor* editor) override;
  void revert(int ordering) override;
  bool applicationShouldTerminate() override;
  // The tool bar's actions.
  void runAction(HVObject* sender);
  void debugAction(HVObject* sender);
  void executableChanged(HVObject* sender);
  void argumentsChanged(HVObject* sender);
  // --- The Launch options window: executables, their arguments and
  // environment, their source directories -------------------------------------------
  void showOptions(HVObject* sender);
  void optionsModeChanged(HVObject* sender);
  // A pane changed the settings: the chosen rows are taken from the panes
  // and everything is stored.
  void optionDidChange(LauncherOptions* pane);
  HVPanel* optionsWindow() const { return optionsWindow_.get(); }
  ExecPathOptions* execPathOptions() const { return execOptions_.get(); }
  EnvironmentOptions* environmentOptions() const { return envOptions_.get(); }
  DirectoryOptions* directoryOptions() const { return dirOptions_.get(); }
  // The chosen record as the panes edit it (null without one).
  HVValue* selectedRecordForEditing();
  // A record's program made absolute against the root project.
  std::string absoluteExecutablePath(const HVValue& record) const;
  // The directory of the chosen executable's project.
  std::string executableSourceDirectory() const;
  // Run and Debug in the menu: only when neither runs and there is a program.
  bool validateMenuItem(HVMenuItem* item);
  // The chosen executable's settings, from the stored records (the run
  // takes these when the panel has a project).
  void takeSettingsFromSelection();
  // Reads the stored settings and the project's executables (the records
  // of what the project has built, with the user's settings patched in).
  void unarchiveOptions();
  // Stores the chosen rows and both record lists.
  void archiveOptions();
  const HVArray& projectExecutables() const { return projectExecutables_; }
  const HVArray& otherExecutables() const { return otherExecutables_; }
  HVArray& otherExecutablesForEditing() { return otherExecutables_; }
  int selectedExecutable() const { return selectedExecutable_; }
  int selectedArguments() const { return selectedArguments_; }
  // The record of the chosen executable (none without one).
  HVValue executableDictionary() const;
  std::string executableName() const;
  std::string executablePath() const;
  // Whether the chosen executable is a file that can be run.
  bool executableIsValid() const;
  void updateProjectExecutables();
  HVButton* runButton() const { return runButton_.get(); }
  HVButton* debugButton() const { return debugButton_.get(); }
  HVPopUpButton* executablePopUp() const { return execPopUp_.get(); }
  HVTextField* argumentsField() const { return argsField_.get(); }
  HVTextField* statusField() const { return statusField_.get(); }
  DebuggerGui* debugger() const { return debugger_.get(); }
  // What the debugger session is started with.
  DebuggerLaunch debuggerLaunch() const;

  // DebuggerHost
  void showStatus(const std::string& status) override;
  void appendToConsole(std::string_view text) override;
  void alert(const std::string& message) override;
  bool answerQuery(const std::string& question) override;
  void debuggerDidEnd() override;

 private:
  void makePanel();
  void consoleLine(const std::u16string& line);
  void taskEnded(int status);
  void updateButtons();
  void fillExecutables();
  void updateTitles();

  LaunchSettings settings_;
  std::string runName_;
  std::vector<std::string> sourceDirectories_;
  HVRef<DumbTtyText> console_;
  HVRef<PtyTask> task_;
  HVRef<DebuggerGui> debugger_;
  CommandHistory history_;
  int status_ = -1;

  HVArray projectExecutables_, otherExecutables_;
  int selectedExecutable_ = 0, selectedArguments_ = 0;
  HVRef<HVButton> runButton_, debugButton_;
  HVRef<HVPopUpButton> execPopUp_;
  HVRef<HVTextField> argsField_, statusField_;
  HVRef<HVScrollView> ttyScroll_;
  HVRef<HVObject> buildObserver_;
  HVRef<HVPanel> optionsWindow_;
  HVRef<HVPopUpButton> optionsPopUp_;
  HVRef<HVView> optionsBox_;
  HVRef<ExecPathOptions> execOptions_;
  HVRef<EnvironmentOptions> envOptions_;
  HVRef<DirectoryOptions> dirOptions_;
  void makeOptionsWindow();
  // After a build: the project's executables again, the chosen one kept.
  void projectWasBuilt();
};
