// ShellText: the build log. Runs a build command under "/bin/csh -f -c" in a
// process group of its own, here or on a build host through the Smeltor
// server, and appends its output (UTF-8, decoded across reads) as it comes.
// The end is told to the delegate once, after the shell has ended and its
// output has been read to the end.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "buildrun/Utf8Stream.h"
#include "editor/GenericText.h"
#include "plinthar/HVDistantObject.h"
#include "plinthar/HVFileHandle.h"
#include "plinthar/HVNotification.h"
#include "plinthar/HVTask.h"

class ShellText;

class ShellTextDelegate {
 public:
  virtual ~ShellTextDelegate() = default;
  virtual void shellTextStopped(ShellText* text, bool withError) = 0;
};

class ShellText : public GenericText {
  HV_CLASS(ShellText, GenericText)
 public:
  ShellText();
  explicit ShellText(const HVRect& frame);
  ~ShellText() override;

  bool isEditable() const { return false; }
  void setDelegate(ShellTextDelegate* delegate) { delegate_ = delegate; }
  // Variables the command runs with on top of Brimwork's own (the make
  // channel's names). A remote build sets them in the command line instead.
  void setExtraEnvironment(std::map<std::string, std::string> env) { extraEnv_ = std::move(env); }

  // Runs the command here. False (with the reason in the log) when the
  // shell cannot be started.
  bool runCommand(const std::string& command);
  // On host through its build server; an empty host runs here. False when
  // the host name is refused or the server cannot be reached or refuses.
  bool runCommand(const std::string& command, const std::string& host);
  // Stops what runs: the whole process group here, stopBuild remotely.
  bool kill();
  bool isRunning() const { return task_ || remoteBuild_; }
  // The local shell's process (group) id while it runs, else 0.
  int processGroup() const { return task_ ? task_->processIdentifier() : 0; }

  // BuildClient, called by the server.
  void buildGotData(const HVData& data);
  void buildIsDone(bool failed);
  void handleConnectionDeath(const HVNotification& note);

  // The build server of host, started through the RemoteShell setting and
  // reached under "BUILD <this host> <pid>"; cached per host.
  static HVRef<HVDistantObject> smeltorForHost(const std::string& host);
  static HVRef<HVDistantObject> connectToHost(const std::string& host);
  // The server program: the "SmeltorPath" setting, else "Smeltor" beside
  // the running program.
  static std::string smeltorPath();
  // A host name that the remote shell would take as an option is refused.
  static bool isAcceptableHostName(const std::string& host);

  std::u16string text() const { return string(); }

 private:
  void setUp();
  void append(const std::u16string& text);
  void fileActivity(const HVNotification& note);
  void taskDied();
  void endIfDone();
  void stopped(bool failed);

  ShellTextDelegate* delegate_ = nullptr;
  std::map<std::string, std::string> extraEnv_;
  HVRef<HVTask> task_;
  HVRef<HVFileHandle> buildOutput_;
  HVRef<HVObject> readObserver_;
  HVRef<HVDistantObject> remoteBuild_;
  Utf8Stream decoder_;
  bool taskEnded_ = false;
  bool outputEnded_ = false;
  bool failed_ = false;
  unsigned long run_ = 0;
};
