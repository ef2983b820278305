/*
 * Routes a gdb session's status, console text and alerts to the host when one is set, otherwise to
 * the panel's controller or console. taskPath checks the launcher path, and CreateDebugger picks
 * the kind of session.
 */
#include "buildrun/Debugger.h"

#include <unistd.h>

#include "buildrun/DebuggerGui.h"
#include "buildrun/DebuggerSimple.h"
#include "buildrun/DumbTtyText.h"
#include "buildrun/Launcher.h"
#include "core/BWDefaults.h"
#include "plinthar/HVString.h"

HV_CLASS_DEFINE(Debugger)

std::string Debugger::taskPath() {
  if (launcherPath_.empty() || ::access(launcherPath_.c_str(), X_OK) != 0) {
    alert("Invalid path to debugger: " + launcherPath_);
    return {};
  }
  return launcherPath_;
}

void Debugger::cleanupAfterTask() {
  // Shown before the base class cleans up, and only if there is a task, so a cleanup without one
  // adds no line.
  if (hasTask()) showText("\n--gdb finished--");
  LauncherClient::cleanupAfterTask();
}

void Debugger::showStatus(const std::string& status) {
  if (host_) host_->showStatus(status);
  else if (controller()) controller()->showStatus(status);
}

void Debugger::showText(std::string_view text) {
  if (text.empty()) return;
  if (host_) host_->appendToConsole(text);
  else if (console()) {
    // The console takes UTF-16, while session text arrives as UTF-8.
    console()->appendText(HVUTF16FromUTF8(std::string(text)));
    consoleChanged();
  }
}

void Debugger::alert(const std::string& message) {
  if (host_) host_->alert(message);
  else if (controller()) controller()->alert(message);
}

HVRef<Debugger> CreateDebugger() {
  if (isDefaultTrue("DebuggerSimple")) return HVMake<DebuggerSimple>();
  return HVMake<DebuggerGui>();
}
