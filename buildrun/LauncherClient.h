// LauncherClient: what the Launch panel starts as a process. The task runs
// on a pseudo-terminal; its output goes to the panel's console and the lines
// typed there go to it (kept in a history the up and down keys walk). A
// subclass says what to run through the task hooks. Once the task has ended
// and its output is read, the panel is told `clientDidStopUnexpectedly`; it
// then stops the client, which cleans up through `deactivate`.
#pragma once

#include <string>
#include <vector>

#include "buildrun/CommandHistory.h"
#include "buildrun/LaunchEnvironment.h"
#include "buildrun/PtyTask.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"

class DumbTtyText;
class Launcher;

class LauncherClient : public HVObject {
  HV_CLASS(LauncherClient, HVObject)
 public:
  LauncherClient() = default;
  ~LauncherClient() override;

  // The panel (not owned); none cleans up the task.
  void setController(Launcher* controller);
  Launcher* controller() const { return controller_; }

  // Takes the panel's console (editable while the client is active, the
  // client hearing its lines, history keys and interrupt), empties it and
  // the history, starts the task. False when the task could not start (the
  // panel has been told).
  virtual bool activate();
  // A running task is stopped (the rest follows once it has ended); else the
  // task is cleaned up, the console given back and the panel told
  // `clientDidDeactivate`.
  virtual void deactivate();
  bool isActive() const { return active_; }
  bool taskIsRunning() const { return task_ && taskIsRunning_; }
  // A task not yet cleaned up (it may have ended already).
  bool hasTask() const { return static_cast<bool>(task_); }
  // The task's exit status once it has ended, else -1.
  int lastStatus() const { return status_; }

  // --- Hooks --------------------------------------------------------------------------------
  virtual std::string taskPath() { return {}; }
  // On a pseudo-terminal (else on pipes).
  virtual bool taskUsesTerminal() const { return true; }
  virtual std::string taskCurrentDirectory() { return {}; }
  virtual std::vector<std::string> taskArguments() { return {}; }
  // The environment of this process.
  virtual BWEnvironment taskEnvironment();
  virtual void taskInterruptAction() {}
  // A build of the panel's project begins, or has succeeded.
  virtual void buildWillBegin() {}
  virtual void buildDidFinishSuccessfully() {}
  // The task's output: appended to the console.
  virtual void processDataFromTask(const std::u16string& text);

  virtual void sendStringToTask(const std::string& text);

  // --- The console --------------------------------------------------------------------------
  // A completed line (with its newline): into the history, then to the task.
  void consoleInput(const std::u16string& line);
  void previousCommand();
  void nextCommand();
  const CommandHistory& history() const { return history_; }

 protected:
  virtual bool startTask();
  virtual void stopTask();
  virtual void cleanupAfterTask();
  // A line enters the history as if typed (without being sent).
  void keepInHistory(const std::string& line) { history_.add(line); }
  DumbTtyText* console() const { return tty_.get(); }
  // Output appended between events: the console's window is drawn now.
  void consoleChanged();

 private:
  void taskEnded(int status);
  void takeConsole();
  void releaseConsole();

  Launcher* controller_ = nullptr;
  bool active_ = false, taskIsRunning_ = false;
  HVRef<PtyTask> task_;
  HVRef<DumbTtyText> tty_;
  CommandHistory history_;
  int status_ = -1;
};
