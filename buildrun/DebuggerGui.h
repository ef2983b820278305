// DebuggerGui: the Launch panel's gdb client. gdb is started through the
// bridge launcher (`gdb-bridge PROGRAM -connect NAME`) and calls back
// through the distributed-objects service NAME that this session serves;
// commands go to the `DebuggerController` gdb hands over, or typed on gdb's
// standard input when they are to show in the console. What gdb reports
// lands in the four resource managers, which the panel keeps for the
// displays. The session offers the stack and breakpoint inspectors and the
// breakpoint and program-counter bookmark viewers.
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
#include "buildrun/Debugger.h"
#include "buildrun/InferiorPCRM.h"
#include "buildrun/InferiorStateRM.h"
#include "buildrun/StackManager.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVValue.h"

class GdbAnnotationParser;
class HVConnection;
class HVDistantObject;

class DebuggerGui : public Debugger, public DebuggerCommandSink {
  HV_CLASS(DebuggerGui, Debugger)
 public:
  DebuggerGui();
  ~DebuggerGui() override;

  // Serves the service and starts gdb on the launch given; false (with an
  // alert) when it cannot.
  bool activate() override;
  // Forgets the breakpoints, ends the service and gdb; the Launch panel is
  // told once gdb has gone.
  void deactivate() override;
  const std::string& connectionName() const { return connectionName_; }

  // The program's path, then "-connect" and the service's name.
  std::vector<std::string> taskArguments() override;
  void taskInterruptAction() override { interruptInferior(); }
  std::vector<std::pair<std::string, std::string>> inspectors() const override {
    return {{"StackInspector", "Stack"}, {"BreakpointsInspector", "Breakpoints"}};
  }
  std::vector<std::string> bookmarkViewers() const override {
    return {"BreakpointBookmarksViewer", "PCBookmarksViewer"};
  }
  // The managers in the order the Launch panel registers them.
  std::vector<TaskResourceManagerBase*> resourceManagers() { return {&bpRM_, &pcRM_, &stateRM_, &stackRM_}; }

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
  const std::vector<std::string>& commandHistory() const { return history().entries(); }
  // A command with more than one line goes line by line, each shown and
  // typed when echoed.
  void executeCommand(const std::string& command, bool echo, bool annotate) override;

  // gdb's output, chunk by chunk as read.
  void processDataFromTask(const std::u16string& text) override;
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

 protected:
  // gdb quits by itself once its service has gone (ending the program it
  // runs); it is terminated only when it has not within a few seconds.
  void stopTask() override;
  void cleanupAfterTask() override;

 private:
  void sendEnvironment();
  void show(std::string_view text);
  void releaseConnection();
  void terminateGdb(HVObject*);

  bool argumentsSent_ = false;
  bool going_ = false;  // being destroyed: gdb is terminated at once

  BreakpointsManager bpRM_{this};
  InferiorPCRM pcRM_{this};
  InferiorStateRM stateRM_{this};
  StackManager stackRM_{this};

  HVRef<HVConnection> connection_;
  std::string connectionName_;
  HVRef<HVDistantObject> gdbController_;
  int debuggerState_ = 0;
  AnnotationSplitter splitter_;
  std::unique_ptr<GdbAnnotationParser> parser_;
  std::string shownTail_;  // the console's last few characters
};
