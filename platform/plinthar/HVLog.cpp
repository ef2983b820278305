/*
 * Completes each line and passes it to the installed sink, or else stamps it and writes it to
 * standard error, with one mutex guarding both the sink and the output.
 */
#include "plinthar/HVLog.h"

#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <mutex>

namespace {
std::mutex& logLock() {
  static std::mutex m;
  return m;
}
HVLogSink& sink() {
  // Built on first use, so logging works during static initialisation too.
  static HVLogSink s;
  return s;
}

std::string processName() {
  char buf[256];
  FILE* f = std::fopen("/proc/self/comm", "r");
  if (!f) return "process";
  std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
  std::fclose(f);
  while (n && (buf[n - 1] == '\n' || buf[n - 1] == '\0')) --n;
  return std::string(buf, n);
}
}  // namespace

void HVLogLine(const std::string& text) {
  std::string line = text;
  if (line.empty() || line.back() != '\n') line += '\n';
  std::lock_guard<std::mutex> g(logLock());
  if (sink()) {
    // Runs with the lock held, so a sink must not log or replace the sink itself.
    sink()(line);
    return;
  }
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char date[64];
  std::strftime(date, sizeof date, "%b %d %H:%M:%S", &tm);
  // line already ends in a line end, so the format adds none.
  std::string out = HVFormat("%s %s[%d] %s", date, processName(), static_cast<int>(getpid()), line);
  std::fwrite(out.data(), 1, out.size(), stderr);
  std::fflush(stderr);
}

HVLogSink HVSetLogSink(HVLogSink s) {
  std::lock_guard<std::mutex> g(logLock());
  HVLogSink old = std::move(sink());
  sink() = std::move(s);
  return old;
}
