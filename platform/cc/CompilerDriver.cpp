/*
 * Chooses a compiler, finds it in PATH and runs it with its standard error going into a pipe. Each
 * piece read from the pipe is first copied to our own standard error, then fed to
 * CompilerDiagnostics, whose handler passes each diagnostic to make_support. Once the pipe is at
 * its end, the task is awaited and its end becomes the exit status.
 */
#include "cc/CompilerDriver.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "cc/CompilerDiagnostics.h"
#include "mach/MakeSupport.h"
#include "plinthar/HVException.h"
#include "plinthar/HVPipe.h"
#include "plinthar/HVTask.h"
#include "plinthar/HVUserDefaults.h"

namespace {

std::string findInPath(const std::string& program) {
  // A name with '/' is returned unchecked; if it cannot be run, launch() is where that shows.
  if (program.find('/') != std::string::npos) return program;
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    // An empty PATH entry, as in "/bin::/usr/bin", means the current directory.
    std::string candidate = (dir.empty() ? std::string(".") : dir) + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

}  // namespace

std::string HVCompilerFor(bool cplusplus) {
  HVUserDefaults defaults("hvcc");
  auto v = defaults.stringForKey(cplusplus ? "CPlusPlusCompiler" : "Compiler");
  // An empty setting counts as not set.
  if (v && !v->empty()) return *v;
  return cplusplus ? "g++" : "gcc";
}

int HVRunCompiler(const std::string& compiler, const std::vector<std::string>& arguments) {
  std::string path = findInPath(compiler);
  if (path.empty()) {
    std::fprintf(stderr, "hvcc: cannot find the compiler '%s'\n", compiler.c_str());
    // 127 is also what shells answer for a command that is not found.
    return 127;
  }
  auto task = HVMake<HVTask>();
  task->setLaunchPath(path);
  task->setArguments(arguments);
  auto errors = HVMake<HVPipe>();
  task->setStandardError(errors);
  try {
    task->launch();
  } catch (const HVException& e) {
    std::fprintf(stderr, "hvcc: cannot run '%s': %s\n", path.c_str(), e.reason().c_str());
    return 127;
  }
  CompilerDiagnostics diagnostics([](const CompilerDiagnostic& d) {
    make_support(d.eventType, d.function.c_str(), d.file.c_str(), d.line, d.text);
  });
  int fd = errors->fileHandleForReading()->fileDescriptor();
  char buf[8192];
  // The pipe is drained before waitUntilExit(), because a compiler with more to say than the pipe
  // holds would block and never exit.
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Passed on as it comes, before anything is sent.
    for (ssize_t off = 0; off < n;) {
      // write may take only part of the bytes, so off moves on until all are out. An error gives
      // up copying this piece, but it is still fed to the diagnostics.
      ssize_t w = ::write(2, buf + off, static_cast<std::size_t>(n - off));
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) break;
      off += w;
    }
    diagnostics.feed(buf, static_cast<std::size_t>(n));
  }
  // Reads a last line that came without a line end.
  diagnostics.finish();
  task->waitUntilExit();
  // Follows the shell's convention: a compiler killed by signal 9 gives 137.
  if (task->terminationReason() == HVTask::TerminationReason::UncaughtSignal) return 128 + task->terminationStatus();
  return task->terminationStatus();
}
