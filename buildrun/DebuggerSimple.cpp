/*
 * Runs gdb as a plain console program and types its setup to it. A successful start puts one
 * delayed call on the run loop, which sends directories, environment and arguments; cleanup and
 * destruction withdraw that call.
 */
#include "buildrun/DebuggerSimple.h"

#include <unistd.h>

#include "buildrun/DumbTtyText.h"
#include "core/BWDefaults.h"
#include "core/BWStringExtras.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVString.h"

HV_CLASS_DEFINE(DebuggerSimple, {"sendStartupInfo:", HVMethodOf(&DebuggerSimple::sendStartupInfo)})

DebuggerSimple::~DebuggerSimple() {
  // Names no selector, so no delayed call of any kind reaches the destroyed object.
  if (HVRunLoop* loop = HVRunLoop::currentRunLoop()) loop->cancelPreviousPerformRequests(this);
}

std::string DebuggerSimple::taskPath() {
  std::string path = stringByExpandingEnvironmentVariables(getDefaultValue("Debugger").value_or("/bin/gdb"));
  if (path.empty() || ::access(path.c_str(), X_OK) != 0) {
    alert("Invalid path to debugger: " + path);
    return {};
  }
  return path;
}

bool DebuggerSimple::startTask() {
  bool started = Debugger::startTask();
  if (started) {
    showStatus("Debugger Started.");
    if (HVRunLoop* loop = HVRunLoop::currentRunLoop())
      loop->performSelector(this, HVSelector("sendStartupInfo:"), HVValue(), 2.0);
  }
  return started;
}

void DebuggerSimple::sendStartupInfo(HVObject*) {
  // gdb may have ended during the two-second delay.
  if (!taskIsRunning()) return;
  // Shows the line as well as sending it, each with its own newline.
  auto type = [&](const std::string& line) {
    showText(line);
    consoleInput(HVUTF16FromUTF8(line));
  };
  std::string dirs;
  for (const std::string& d : launch_.sourceDirectories)
    if (!d.empty()) dirs += " " + d;
  if (!dirs.empty()) type("dir" + dirs + "\n");
  for (const auto& [name, value] : launch_.environment) type("set env " + name + " " + value + "\n");
  if (launch_.arguments) type("set args " + *launch_.arguments + "\n");
}

void DebuggerSimple::taskInterruptAction() { showText("Interrupt not yet supported"); }

void DebuggerSimple::cleanupAfterTask() {
  if (HVRunLoop* loop = HVRunLoop::currentRunLoop())
    loop->cancelPreviousPerformRequests(this, HVSelector("sendStartupInfo:"), HVValue());
  // Read before the base cleanup, which may leave no task to ask about; the status is cleared only
  // if there was one.
  bool hadTask = hasTask();
  Debugger::cleanupAfterTask();
  if (hadTask) showStatus("");
}
