// SCMCommandRunner: runs a version-control program the way adaptors need it:
// an argument vector (never a shell), the file names after the arguments, a
// working directory, standard input from /dev/null, standard output kept as
// text or written to a file, standard error kept. Synchronous, with a
// time-out after which the program is killed.
#pragma once

#include <optional>
#include <string>
#include <vector>

struct SCMCommandResult {
  int status = -1;  // exit status; -1 when killed by a signal or timed out
  bool timedOut = false;
  std::string output;       // standard output (empty when it went to a file)
  std::string errorOutput;  // standard error
};

// How file names are kept from being read as options.
enum class SCMFileNameGuard {
  DoubleDash,  // "--" before the names: for programs that take it there
  DotSlash,    // "./" before a relative name that begins with "-"
};

class SCMCommandRunner {
 public:
  // Raises SCMCommandErrorException when the program cannot be started.
  static SCMCommandResult run(const std::string& program, const std::vector<std::string>& arguments,
                              const std::vector<std::string>& files, const std::string& workingDirectory,
                              SCMFileNameGuard guard = SCMFileNameGuard::DoubleDash,
                              const std::optional<std::string>& stdoutFile = std::nullopt, double timeoutSeconds = 300);
  // The argument vector run() passes after the program name.
  static std::vector<std::string> argumentVector(const std::vector<std::string>& arguments,
                                                 const std::vector<std::string>& files, SCMFileNameGuard guard);
};
