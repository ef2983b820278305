// Launcher: the Launch panel, the project window's launch tool, in a window
// of its own. It runs the chosen executable with the arguments, environment
// and working directory of its launch settings on a pseudo-terminal, shows
// its output in the console and sends the console's completed lines to it
// (the up and down keys walk the lines typed before). Debug runs gdb on
// the same program through its debugger client, in the same console; the
// client's resource managers are registered here, where the bookmark
// viewers (the marks in the project window's margins) and the Task
// Inspector's inspectors find them.
// With the "LauncherTrace" setting it logs what it starts, leaving out the
// values of secret variables. Without a project window it is the runner
// alone, on the settings it is given.
#pragma once

#include <string>

#include <map>
#include <memory>

#include "buildrun/BookmarksViewers.h"
#include "buildrun/CommandHistory.h"
#include "buildrun/DebuggerGui.h"
#include "buildrun/DebuggerMarginDelegate.h"
#include "buildrun/ResourceManagerRegistry.h"
#include "buildrun/StackInspector.h"
#include "buildrun/DirectoryOptions.h"
#include "buildrun/EnvironmentOptions.h"
#include "buildrun/ExecPathOptions.h"
#include "panelor/HVMenuItem.h"
#include "panelor/HVPanel.h"
#include "buildrun/DumbTtyText.h"
#include "buildrun/LaunchEnvironment.h"
#include "buildrun/Runner.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVPopUpButton.h"
#include "panelor/controls/HVScrollView.h"
#include "panelor/controls/HVTextField.h"
#include "plinthar/HVValue.h"
#include "projects/ProjectTool.h"
#include "zarvoapps/HVToolBar.h"

// The application's part in every debugging run a Launch panel starts (the
// bridge launcher's path, the fix-and-go variables), installed once at
// launch.
using DebuggerLaunchPreparer =
    std::function<void(DebuggerLaunch& launch, std::string& launcherPath, const std::string& projectDirectory)>;
void BWSetDebuggerLaunchPreparer(DebuggerLaunchPreparer preparer);

class Launcher : public ProjectTool,
                 public HVToolBarValidator,
                 public InferiorStateObserver,
                 public DebuggerSources {
  HV_CLASS(Launcher, ProjectTool)
 public:
  Launcher();
  ~Launcher() override;

  LaunchSettings& settings() { return settings_; }
  DumbTtyText* console() const { return console_.get(); }

  // False with the reason shown in the console when it cannot start.
  bool run();
  bool isRunning() const { return runner_->taskIsRunning(); }
  // Ends a running program (its process group) without asking.
  void stop();
  // The program's exit status once it has ended, else -1.
  int lastStatus() const { return runner_->lastStatus(); }
  // What projectWillClose does: stops the program and the debugger.
  void projectWillClose();
  // The lines typed to the active client (the runner's when none is).
  const CommandHistory& history() const;
  // The name the console's started and finished lines give the program.
  std::string runName() const;

  // --- The clients ------------------------------------------------------------
  Runner* runner() const { return runner_.get(); }
  // Another runner (one that also reports what it is told).
  void setRunner(HVRef<Runner> runner);
  // A client's task ended (or could not start, or was interrupted): it is
  // stopped without questions.
  void clientDidStopUnexpectedly(LauncherClient* client);
  void clientDidDeactivate(LauncherClient* client);
  // Asks first when a sender is given and the program runs.
  void stopRunner(HVObject* sender);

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
  // The Task Inspector panel: the active client's inspectors, one at a
  // time as the pop-up chooses (the runner has none); without any, why
  // there is nothing to inspect.
  void showInspectorsPanel(HVObject* sender);
  void setupInspectorsPanel();
  void inspectorModeDidChange(HVObject* sender);
  HVPanel* inspectorsWindow() const { return inspectorsWindow_.get(); }
  HVTextField* inspectorMessageField() const { return inspectorMessage_.get(); }
  HVPopUpButton* inspectorModePopup() const { return inspectorPopUp_.get(); }
  // The inspector shown now (null for none).
  TaskResourceInspector* currentInspector() const { return currentInspector_.get(); }
  // An inspector by its class name, made on first use.
  TaskResourceInspector* getObjectWithName(const std::string& name);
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
  // --- The tool bar (read from the "Launcher" tool bar file) -------------------
  HVToolBar* toolBar() const { return toolBar_.get(); }
  // The buttons are told apart by their image names; Run and Debug show
  // "stopSign" while their client is active, Continue "continuePause"
  // while the program runs.
  std::string toolImageName(const HVButton* button) const;
  // The button that now shows this image (null for none).
  HVButton* toolButtonNamed(const std::string& name) const;
  // The Run button (also while it is the stop sign).
  HVButton* runButton() const;
  HVButton* debugButton() const;
  void toolBarAction(HVObject* sender);
  // Enables the tool bar's buttons for the state now (and refreshes the
  // Task Inspector).
  void updateButtons();
  bool validateToolBarButton(HVButton* button) override;
  void stopDebugger(HVObject* sender);

  // --- The debugger's parts -------------------------------------------------
  void registerResourceManager(TaskResourceManagerBase* manager);
  bool validResourceManagerForProtocol(std::string_view protocol) const;
  TaskResourceManagerBase* resourceManagerForProtocol(std::string_view protocol, TaskResourceObserver* observer);
  void unregisterObserver(TaskResourceObserver* observer, TaskResourceManagerBase* manager);
  ResourceManagerRegistry& resourceManagers() { return registry_; }
  // The registered manager that answers InferiorStateQuery (null before).
  InferiorStateRM* stateManager() const { return stateManager_; }
  // The debugger's viewers, made once at the first debugging run.
  void initDebuggerBookmarkViewers();
  BreakpointBookmarksViewer* breakpointBookmarksViewer() const;
  PCBookmarksViewer* pcBookmarksViewer() const;
  // A double click in a margin while the debugger runs.
  void requestNewBreakpointInFile(const std::string& file, int line);
  bool inferiorLoadedAndStopped() const;
  void didRemoveFileEditor(HVObject* file) override;
  void breakpointDidSelect(int number);
  // Brings the marks to their lines and gives every code view's margin to
  // the debugger; again every 0.3 s while it runs.
  void syncDebuggerMarks(HVObject* = nullptr);
  // DebuggerSources: an absolute name is opened through the project
  // window; a relative one beside the executable's sources, then in each
  // source directory.
  TextDocument* documentForFile(const std::string& file) override;
  TextDocument* showDocumentForFile(const std::string& file) override;
  TextDocument* openDocumentForFile(const std::string& file) override;

  HVPopUpButton* executablePopUp() const { return execPopUp_.get(); }
  HVTextField* argumentsField() const { return argsField_.get(); }
  HVTextField* statusField() const { return statusField_.get(); }
  // The debugger client (made with the panel), and it as the graphical
  // session (null for the plain one).
  Debugger* debuggerClient() const { return debugger_.get(); }
  DebuggerGui* debugger() const { return dynamic_cast<DebuggerGui*>(debugger_.get()); }
  // What the debugger session is started with.
  DebuggerLaunch debuggerLaunch() const;

  // What the clients show.
  void showStatus(const std::string& status);
  void alert(const std::string& message);
  bool answerQuery(const std::string& question);
  // The debugged program's state changed: the tool bar follows.
  void inferiorStateDidChange(int state) override;

 private:
  void makePanel();
  void buildWillBegin();
  void fillExecutables();
  void updateTitles();

  LaunchSettings settings_;
  std::string runName_;
  std::vector<std::string> sourceDirectories_;
  HVRef<DumbTtyText> console_;
  HVRef<Runner> runner_;
  HVRef<Debugger> debugger_;
  ResourceManagerRegistry registry_;
  InferiorStateRM* stateManager_ = nullptr;
  // By class name.
  std::map<std::string, std::unique_ptr<TaskResourceObserver>> bookmarkViewers_;
  std::map<std::string, HVRef<TaskResourceInspector>> bundles_;
  HVRef<TaskResourceInspector> currentInspector_;
  HVRef<HVPopUpButton> inspectorPopUp_;
  HVRef<HVView> inspectorBox_;
  HVRef<DebuggerMarginDelegate> marginDelegate_;
  void releaseMargins();
  void forgetDebuggerParts();
  int inferiorState() const;

  HVArray projectExecutables_, otherExecutables_;
  int selectedExecutable_ = 0, selectedArguments_ = 0;
  HVRef<HVToolBar> toolBar_;
  std::vector<std::string> toolNames_;  // by tag: the image each button shows now
  bool wasRunning_ = false, wasDebugging_ = false;
  void setToolImage(HVButton* button, const std::string& name);
  void setUpToolBar(HVView* placeholder);
  std::string selectionInProjectWindow() const;
  HVRef<HVPopUpButton> execPopUp_;
  HVRef<HVTextField> argsField_, statusField_;
  HVRef<HVScrollView> ttyScroll_;
  HVRef<HVObject> buildObserver_, buildBeginObserver_;
  HVRef<HVPanel> optionsWindow_, inspectorsWindow_;
  HVRef<HVTextField> inspectorMessage_;
  HVRef<HVPopUpButton> optionsPopUp_;
  HVRef<HVView> optionsBox_;
  HVRef<ExecPathOptions> execOptions_;
  HVRef<EnvironmentOptions> envOptions_;
  HVRef<DirectoryOptions> dirOptions_;
  void makeOptionsWindow();
  // After a build: the project's executables again, the chosen one kept.
  void projectWasBuilt();
};
