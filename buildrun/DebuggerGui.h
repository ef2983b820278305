// DebuggerGui: a debugging run of one program under gdb. gdb is started
// through the bridge launcher (`gdb-bridge PROGRAM -connect NAME`) and calls
// back through the distributed-objects service NAME that this session
// serves; commands go to the `DebuggerController` gdb hands over, or typed on
// gdb's standard input when they are to show in the console. What gdb
// reports lands in the four resource managers.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "buildrun/AnnotationSplitter.h"
#include "buildrun/BreakpointsManager.h"
#include "buildrun/InferiorPCRM.h"
#include "buildrun/InferiorStateRM.h"
#include "buildrun/StackManager.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVValue.h"

class GdbAnnotationParser;
class HVConnection;
class HVDistantObject;
class HVPipe;
class HVTask;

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

// The application's own start of a debugging run (its panel with the marks
// and inspectors), installed once at launch. A Launch panel's Debug hands it
// the launch; without one installed the panel runs the session itself.
using DebuggerStarter = std::function<bool(DebuggerLaunch)>;
void BWSetDebuggerStarter(DebuggerStarter starter);
// False when no starter is installed, else what the starter answers.
bool BWStartInstalledDebugger(const DebuggerLaunch& launch);

// Where the session shows things: the Launch panel's status line, console
// and alerts.
class DebuggerHost {
 public:
  virtual ~DebuggerHost() = default;
  virtual void showStatus(const std::string& status) = 0;
  virtual void appendToConsole(std::string_view text) = 0;
  virtual void alert(const std::string& message) = 0;
  // gdb's yes/no question; true for Yes.
  virtual bool answerQuery(const std::string& question) = 0;
  // gdb ended or its output closed.
  virtual void debuggerDidEnd() {}
};

class DebuggerGui : public HVObject, public DebuggerCommandSink {
  HV_CLASS(DebuggerGui, HVObject)
 public:
  DebuggerGui();
  ~DebuggerGui() override;

  void setHost(DebuggerHost* host) { host_ = host; }
  void setLaunch(DebuggerLaunch launch) { launch_ = std::move(launch); }
  // The bridge launcher that starts gdb.
  void setLauncherPath(std::string path) { launcherPath_ = std::move(path); }

  // Serves the service and starts gdb; false (with an alert) when it cannot.
  bool activate();
  // Forgets the breakpoints, ends the service and gdb's input (gdb quits).
  void deactivate();
  bool isActive() const { return active_; }
  const std::string& connectionName() const { return connectionName_; }

  // Tool bar and menus.
  void restartInferior();
  void continueInferior() { executeCommand("continue", true, false); }
  void stepOver() { executeCommand("next", true, false); }
  void stepInto() { executeCommand("step", true, false); }
  void interruptInferior();
  // Prints each non-empty line of the selection with the command word
  // ("print", "print *", "po"), each shown in the console.
  void printSelection(const std::string& word, std::string_view selection);

  // A line the user typed in the console (newline included).
  void consoleInput(const std::string& line);
  const std::vector<std::string>& commandHistory() const { return history_; }
  // A command with more than one line goes line by line, each shown and
  // typed when echoed.
  void executeCommand(const std::string& command, bool echo, bool annotate) override;

  // gdb's output, chunk by chunk as read.
  void processDataFromTask(std::string_view chunk);
  void processAnnotationString(std::string_view text);

  int state() const { return debuggerState_; }
  static const char* stateName(int state);
  BreakpointsManager& breakpointsManager() { return bpRM_; }
  InferiorPCRM& pcManager() { return pcRM_; }
  InferiorStateRM& stateManager() { return stateRM_; }
  StackManager& stackManager() { return stackRM_; }

  // The service gdb calls.
  void lineChangedReport(const HVArray& a);
  void inferiorStateChanged(int state);
  void setDebuggerController(HVRef<HVObject> controller);
  void breakpointChangedReport(const HVArray& a);
  void frameChangedReport(int frame);
  void stackChangedReport(const HVArray& a);
  int query(std::string question);
  void outputFromGdb(const HVArray& a);

 private:
  void sendStringToTask(const std::string& text);
  void sendEnvironment();
  void readMore();
  void outputEnded();
  void show(std::string_view text);
  void status(const std::string& s);

  DebuggerHost* host_ = nullptr;
  DebuggerLaunch launch_;
  std::string launcherPath_;
  bool active_ = false;
  bool argumentsSent_ = false;

  BreakpointsManager bpRM_{this};
  InferiorPCRM pcRM_{this};
  InferiorStateRM stateRM_{this};
  StackManager stackRM_{this};

  HVRef<HVConnection> connection_;
  std::string connectionName_;
  HVRef<HVDistantObject> controller_;
  int debuggerState_ = 0;
  AnnotationSplitter splitter_;
  std::unique_ptr<GdbAnnotationParser> parser_;

  HVRef<HVTask> task_;
  HVRef<HVPipe> input_, output_;
  std::vector<std::string> history_;
  std::string shownTail_;  // the console's last few characters
};
