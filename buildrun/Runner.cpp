/*
 * Feeds LauncherClient with the path, directory, arguments and environment taken from the
 * controller's settings, and adds console lines and status text around its start and cleanup.
 * Without a controller the getters fall back to empty values or to the inherited environment.
 */
#include "buildrun/Runner.h"

#include <ctime>

#include "buildrun/DumbTtyText.h"
#include "buildrun/Launcher.h"
#include "core/BWAlerts.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVString.h"
#include "plinthar/HVUserDefaults.h"

HV_CLASS_DEFINE(Runner)

namespace {

std::string now() {
  std::time_t t = std::time(nullptr);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a %b %e %H:%M:%S %Y", std::localtime(&t));
  return buf;
}

}  // namespace

std::string Runner::taskPath() { return controller() ? controller()->settings().executablePath : std::string(); }

// The settings' directory, else the program's own.
std::string Runner::taskCurrentDirectory() {
  if (!controller()) return {};
  const LaunchSettings& s = controller()->settings();
  if (!s.workingDirectory.empty()) return s.workingDirectory;
  // "/a/b/prog" gives "/a/b/". For a path without a slash, rfind returns npos, adding 1 wraps to
  // 0, and the result is empty.
  return s.executablePath.substr(0, s.executablePath.rfind('/') + 1);
}

std::vector<std::string> Runner::taskArguments() {
  return controller() ? BWLaunchArguments(controller()->settings()) : std::vector<std::string>{};
}

BWEnvironment Runner::taskEnvironment() {
  BWEnvironment base = LauncherClient::taskEnvironment();
  if (!controller()) return base;
  std::vector<std::string> log;
  BWEnvironment env = BWExecutableEnvironment(controller()->settings(), base, &log);
  for (const auto& line : log) HVLog("%s", line);
  return env;
}

void Runner::taskInterruptAction() {
  if (hasTask() && controller()) controller()->clientDidStopUnexpectedly(this);
}

bool Runner::startTask() {
  // The base class starts the task first, so a failed start leaves no "started" line in the
  // console.
  bool started = LauncherClient::startTask();
  if (started && controller()) {
    if (console())
      console()->appendText(HVUTF16FromUTF8(HVFormat("-- Task '%@' started on %@ --\n", controller()->runName(), now())));
    controller()->showStatus(BWLocalized("Running Task"));
  }
  return started;
}

void Runner::cleanupAfterTask() {
  // Asked before the base class cleans up, because the answer decides whether a run has just
  // finished. A cleanup with no task prints no "finished" line and leaves the status text alone.
  bool hadTask = hasTask();
  LauncherClient::cleanupAfterTask();
  if (!hadTask || !controller()) return;
  controller()->showStatus(BWLocalized("No Task"));
  if (HVUserDefaults::standardUserDefaults()->boolForKey("LauncherTrace"))
    HVLog("Launcher: %s ended with status %d", controller()->runName(), lastStatus());
  if (console())
    console()->appendText(HVUTF16FromUTF8(HVFormat("\n-- Task '%@' finished on %@ --\n", controller()->runName(), now())));
}
