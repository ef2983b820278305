// Launcher: the Launch panel's runner. It starts the chosen executable with
// the arguments, environment and working directory of its launch settings
// on a pseudo-terminal, shows its output in the console and sends the
// console's completed lines to it. With the "LauncherTrace" setting it logs
// what it starts, leaving out the values of secret variables.
#pragma once

#include <string>

#include "buildrun/DumbTtyText.h"
#include "buildrun/LaunchEnvironment.h"
#include "buildrun/PtyTask.h"

class Launcher : public HVObject {
  HV_CLASS(Launcher, HVObject)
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
  // What projectWillClose does: stops the program.
  void projectWillClose() { stop(); }

 private:
  LaunchSettings settings_;
  HVRef<DumbTtyText> console_;
  HVRef<PtyTask> task_;
  int status_ = -1;
};
