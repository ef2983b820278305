// HVThread: detached worker threads (project saves, textual find, directory
// comparison) and the rule that no exception crosses a thread or run-loop
// boundary: the outermost frame catches it, logs it and drops it.
#pragma once

#include <functional>
#include <string>

namespace HVThread {

// Runs fn on a new detached thread. An exception that leaves fn is logged
// (with `name`) and dropped.
void detach(std::function<void()> fn, std::string name = {});

// True on the process's main thread (the one whose id is the process id).
bool isMainThread();

// To be called inside a catch block: logs the exception being handled to
// the system log (HVLog) as "<where>: <name>: <reason>".
void logCaughtException(const std::string& where) noexcept;

}  // namespace HVThread
