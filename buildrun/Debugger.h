// Debugger: a gdb session as a task client of the Launch panel. The task is
// gdb, started through the bridge launcher on the panel's program; gdb's
// console is the panel's console. gdb runs on pipes: with a terminal for its
// input it would ask its questions there instead of answering them itself.
// What gdb needs to know of the program (its source directories, arguments
// and environment) is a `DebuggerLaunch`, taken from the panel when the
// session starts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "buildrun/LauncherClient.h"

// The program to debug, as the Launch panel describes it.
struct DebuggerLaunch {
  std::string program;
  // gdb's working directory.
  std::string directory;
  std::vector<std::string> sourceDirectories;
  // Absent: no arguments were set.
  std::optional<std::string> arguments;
  std::vector<std::pair<std::string, std::string>> environment;
};

// Where a session shows things when it is not the Launch panel's (the
// panel is itself a host): a status line, a console and alerts.
class DebuggerHost {
 public:
  virtual ~DebuggerHost() = default;
  virtual void showStatus(const std::string& status) = 0;
  virtual void appendToConsole(std::string_view text) = 0;
  virtual void alert(const std::string& message) = 0;
  // gdb's yes/no question; true for Yes.
  virtual bool answerQuery(const std::string& question) = 0;
  // gdb has ended and the session is cleaned up.
  virtual void debuggerDidEnd() {}
};

class Debugger : public LauncherClient {
  HV_CLASS(Debugger, LauncherClient)
 public:
  void setHost(DebuggerHost* host) { host_ = host; }
  DebuggerHost* host() const { return host_; }
  void setLaunch(DebuggerLaunch launch) { launch_ = std::move(launch); }
  const DebuggerLaunch& launch() const { return launch_; }
  // The bridge launcher that starts gdb.
  void setLauncherPath(std::string path) { launcherPath_ = std::move(path); }
  const std::string& launcherPath() const { return launcherPath_; }

  // The launcher; none (after an alert) when it is no executable file.
  std::string taskPath() override;
  bool taskUsesTerminal() const override { return false; }
  std::string taskCurrentDirectory() override { return launch_.directory; }
  std::vector<std::string> taskArguments() override { return {launch_.program}; }

  // What the Launch panel offers of the session: inspector class names
  // with their titles, and the bookmark viewers' class names.
  virtual std::vector<std::pair<std::string, std::string>> inspectors() const { return {}; }
  virtual std::vector<std::string> bookmarkViewers() const { return {}; }

 protected:
  void cleanupAfterTask() override;
  void showStatus(const std::string& status);
  void showText(std::string_view text);
  void alert(const std::string& message);

  DebuggerLaunch launch_;
  std::string launcherPath_;

 private:
  DebuggerHost* host_ = nullptr;
};

// The Launch panel's gdb client: the graphical session, or the plain one
// when the "DebuggerSimple" setting is on.
HVRef<Debugger> CreateDebugger();
