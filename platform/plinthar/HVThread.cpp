/*
 * Runs functions on detached threads and logs the exceptions that escape them, since one leaving a
 * thread's function would end the process.
 */
#include "plinthar/HVThread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <exception>
#include <thread>

#include "plinthar/HVException.h"
#include "plinthar/HVLog.h"

namespace HVThread {

void detach(std::function<void()> fn, std::string name) {
  std::thread([fn = std::move(fn), name = std::move(name)] {
    try {
      fn();
    } catch (...) {
      logCaughtException(name.empty() ? std::string("detached thread") : name);
    }
  }).detach();
}

bool isMainThread() { return static_cast<pid_t>(syscall(SYS_gettid)) == getpid(); }

void logCaughtException(const std::string& where) noexcept {
  try {
    // Rethrows the exception being handled so that its type picks the handler below; outside a
    // catch block this would call std::terminate.
    throw;
  } catch (const HVException& e) {
    HVLog("%s: %s: %s", where, e.name(), e.reason());
  } catch (const std::exception& e) {
    HVLog("%s: exception: %s", where, e.what());
  } catch (...) {
    HVLog("%s: unknown exception", where);
  }
}

}  // namespace HVThread
