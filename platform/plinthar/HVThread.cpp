#include "plinthar/HVThread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <thread>

#include "plinthar/HVException.h"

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
    throw;
  } catch (const HVException& e) {
    std::fprintf(stderr, "%s: %s: %s\n", where.c_str(), e.name().c_str(), e.reason().c_str());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: exception: %s\n", where.c_str(), e.what());
  } catch (...) {
    std::fprintf(stderr, "%s: unknown exception\n", where.c_str());
  }
}

}  // namespace HVThread
