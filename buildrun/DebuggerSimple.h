// DebuggerSimple: gdb as a plain program of the Launch panel's console, made
// instead of the graphical session when the "DebuggerSimple" setting is on.
// Everything goes through gdb's input and output: two seconds after gdb has
// started, the source directories, the environment and the program's
// arguments are typed to it. It offers no inspectors and no marks, so the
// tool bar's debugger buttons stay off.
#pragma once

#include "buildrun/Debugger.h"

class DebuggerSimple : public Debugger {
  HV_CLASS(DebuggerSimple, Debugger)
 public:
  ~DebuggerSimple() override;
  // The "Debugger" setting ("/bin/gdb" when unset), its variables
  // expanded; none (after an alert) when it is no executable file.
  std::string taskPath() override;
  void taskInterruptAction() override;
  // The startup commands, typed as if by the user.
  void sendStartupInfo(HVObject* = nullptr);

 protected:
  bool startTask() override;
  void cleanupAfterTask() override;
};
