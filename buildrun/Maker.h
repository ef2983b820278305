// Maker: the Build panel's engine. It owns the make-message channel, composes
// the make command from its settings, runs it in its build log (here or on
// the build host), lists the errors and warnings that arrive over the
// channel, and reports the end with the status text, the notification and
// the sound. The panel's controls drive it and show what it keeps.
#pragma once

#include <functional>
#include <string>

#include "buildrun/BuildCommand.h"
#include "buildrun/MessageInfo.h"
#include "buildrun/ShellText.h"
#include "mach/HVMakeChannel.h"
#include "plinthar/HVObject.h"

inline constexpr const char* BWProjectBuildWillBeginNotification = "BWProjectBuildWillBeginNotification";
inline constexpr const char* BWProjectBuildDidStopNotification = "BWProjectBuildDidStopNotification";
inline constexpr const char* BWProjectBuildDidFailNotification = "BWProjectBuildDidFailNotification";
inline constexpr const char* BWProjectBuildDidSucceedNotification = "BWProjectBuildDidSucceedNotification";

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

class Maker : public HVObject, public ShellTextDelegate {
  HV_CLASS(Maker, HVObject)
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
  bool isBuilding() const { return building_; }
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

 private:
  bool executeCommand();
  void showStatus(const std::string& text);

  MakerSettings settings_;
  HVRef<HVMakeChannel> channel_;
  HVRef<ShellText> shellText_;
  BuildMessages messages_;
  std::function<void(const MessageInfo&, bool)> onMessage_;
  std::function<void(const std::string&)> playSound_;
  std::string lastDoingMsg_;
  std::string lastCommand_;
  bool aborted_ = false, showNextError_ = false, cleaning_ = false, building_ = false;
};
