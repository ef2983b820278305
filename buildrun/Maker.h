// Maker: the Build panel, the project window's build tool. It owns the
// make-message channel, composes the make command from the project's
// settings, runs it in its build log (here or on the build host), lists the
// errors and warnings that arrive over the channel in its result list (a
// click opens the file at the message's line), and reports the end with the
// status text, the notification and the sound. Its window is made when it
// is given its project window; without one it is the engine alone.
#pragma once

#include <functional>
#include <string>

#include "buildrun/BuildCommand.h"
#include "buildrun/BuildQuery.h"
#include "buildrun/MessageInfo.h"
#include "buildrun/ShellText.h"
#include "bwproject/BWProjectKeys.h"
#include "mach/HVMakeChannel.h"
#include "plinthar/HVObject.h"
#include "panelor/HVMenuItem.h"
#include "panelor/HVPanel.h"
#include "panelor/controls/HVBox.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVPopUpButton.h"
#include "panelor/controls/HVScrollView.h"
#include "panelor/controls/HVTextField.h"
#include "projects/ProjectTool.h"



struct MakerSettings {
  std::string projectDirectory;
  std::string targetDisplayName;  // "" when there is none
  std::string buildTool;          // the project's build tool; "" = none set
  std::string target;             // "" = the makefile's default
  std::string globalArgs, args, host;
  std::vector<std::string> archNames;
  bool continueAfterError = false;
  bool stopOnFirstError = false;
  std::string cc = "hvcc", cxx = "hvc++";
};

class Maker : public ProjectTool, public ShellTextDelegate, public QueryViewerDelegate {
  HV_CLASS(Maker, ProjectTool)
 public:
  Maker();
  ~Maker() override;

  MakerSettings& settings() { return settings_; }
  ShellText* shellText() const { return shellText_.get(); }
  const BuildMessages& messages() const { return messages_; }
  const std::string& status() const { return lastDoingMsg_; }
  const std::string& listenerName() const { return channel_->listenerName(); }

  // Called for each message listed, in arrival order (the result list).
  void setMessageObserver(std::function<void(const MessageInfo&, bool counted)> f) { onMessage_ = std::move(f); }
  // Called with a sound file at the end (the panel plays it).
  void setSoundPlayer(std::function<void(const std::string&)> f) { playSound_ = std::move(f); }

  // Start a build or a clean; false (with the reason as status) when it
  // could not start.
  bool build();
  bool clean();
  // Asks the log to stop the running build.
  void stop();
  bool isBuilding() const override { return building_; }
  bool isCleaning() const { return cleaning_; }
  bool wasAborted() const { return aborted_; }
  // The command line of the last start.
  const std::string& lastCommand() const { return lastCommand_; }

  void clear();
  // Progress text from a tool: the file name goes in place of "%s" or "%@"
  // as text (nothing else in the message is a directive), else after it.
  static std::string doingText(const std::string& message, const std::string& fileName);
  void doing(const std::string& message, const std::string& fileName);

  void shellTextStopped(ShellText* text, bool withError) override;
  void errorMessage(const HVMakeEvent& event);

  // --- The panel ------------------------------------------------------------
  // The root project's name: the key of the panel's project-scoped defaults.
  std::string projectName() const;
  void setProjectEditor(ProjectEditor* editor) override;
  void revert(int ordering) override;
  void projectWasTouched(BWProject* project, int mask) override;
  bool applicationShouldTerminate() override;
  // The Build and Clean buttons' actions: on starts, off stops.
  void make(HVObject* sender);
  void makeClean(HVObject* sender);
  // Click the button (as a menu command or the project window does).
  void clickBuild();
  void clickClean();
  void interrupt(HVObject* sender);
  // The project window's commands: stop what runs; the next or previous
  // message of the list, opened; which of its menu items may be chosen now.
  void interruptCommand() { interrupt(nullptr); }
  void gotoNextListItem(bool forward);
  bool validateMenuItem(HVMenuItem* item);
  void options(HVObject* sender);
  void optionsChanged(HVObject* sender);
  void nextError(HVObject* sender);
  void prevError(HVObject* sender);
  void currentError(HVObject* sender);
  // The project's settings, as the next build takes them.
  void takeSettingsFromProject();
  // "<target> on host 'h' with args 'a'" as the options panel shows it.
  std::string optionsSummary() const;
  BuildQuery* query() const { return query_.get(); }
  BuildResultList* resultList() const { return resultList_.get(); }
  HVButton* buildButton() const { return buildButton_.get(); }
  HVButton* cleanButton() const { return cleanButton_.get(); }
  HVTextField* statusField() const { return statusField_.get(); }
  HVTextField* errorsField() const { return errorsField_.get(); }
  HVTextField* warningsField() const { return warningsField_.get(); }
  HVPanel* optionsPanel() const { return optionsPanel_.get(); }
  HVPopUpButton* targetPopUp() const { return targetPopUp_.get(); }
  HVTextField* argsField() const { return argsField_.get(); }
  HVTextField* hostField() const { return hostField_.get(); }
  HVButton* continueSwitch() const { return continueSwitch_.get(); }
  // The add-target panel (the Add button beside the target menu): a name
  // typed there joins the menu (once) and is chosen; Cancel chooses the
  // first item.
  void showTargetPanel(HVObject* sender);
  void addTarget(HVObject* sender);
  void cancelAddTarget(HVObject* sender);
  HVPanel* addTargetPanel() const { return addTargetPanel_.get(); }
  HVTextField* addTargetField() const { return addTargetField_.get(); }
  // One switch per architecture of the project's list, its tag the CPU type.
  const std::vector<HVRef<HVButton>>& archSwitches() const { return archSwitches_; }
  // The names of the architectures an "Archs" value chooses (CPU-type
  // numbers each followed by a blank; 0 is this machine's), in the order of
  // the architecture list; unknown numbers are left out.
  static std::vector<std::string> archNamesFor(const std::string& archs);
  // The architecture name of a CPU type, "<UNKNOWN>" when the table has none.
  static std::string nameForCpuType(int cpuType);
  // The display name of what the project builds ("" without a project).
  std::string targetDisplayName() const;

  // QueryViewerDelegate
  HVTextView* editFileNamed(const std::string& path) override;
  void showMessage(const std::string& message) override;
  bool showNextError() override;
  std::optional<std::string> resultWillShowAsMessage(QueryResult& result) override;
  void queryViewerDidDisplay() override;

  // Plays the sound file (else beeps): what the panel does at the end.
  static void playSoundFile(const std::string& path);

 private:
  bool executeCommand();
  void showStatus(const std::string& text);
  void makePanel();
  void makeOptionsPanel();
  void revertTarget();
  void storeOptions();
  void enableOptions(bool flag);
  bool saveBeforeBuilding();
  void updateCounters();
  void endButtons();
  void redrawLists();
  // What the build notifications carry: the root project (the panel itself
  // when it has none).
  HVValue noteObject();

  MakerSettings settings_;
  HVRef<HVMakeChannel> channel_;
  HVRef<ShellText> shellText_;
  BuildMessages messages_;
  std::function<void(const MessageInfo&, bool)> onMessage_;
  std::function<void(const std::string&)> playSound_;
  std::string lastDoingMsg_;
  std::string lastCommand_;
  bool aborted_ = false, showNextError_ = false, cleaning_ = false, building_ = false;

  HVRef<BuildQuery> query_;
  std::unique_ptr<BuildResultList> resultList_;
  HVRef<HVButton> buildButton_, cleanButton_, optionsButton_, continueSwitch_;
  std::vector<HVRef<HVButton>> archSwitches_;
  HVRef<HVPanel> addTargetPanel_;
  HVRef<HVTextField> addTargetField_;
  void makeAddTargetPanel();
  HVRef<HVTextField> statusField_, errorsField_, warningsField_, argsField_, hostField_, targetText_;
  HVRef<HVBox> errorBox_;
  HVRef<HVScrollView> shellScroll_;
  HVRef<HVPanel> optionsPanel_;
  HVRef<HVPopUpButton> targetPopUp_;
};
