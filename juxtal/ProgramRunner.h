// ProgramRunner: runs an outside program (diff, diff3, a filter) with an
// argument vector, never through a shell, and collects what it writes. The
// difference engine and the filters run every program through one of these,
// so tests can put a fake in its place.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace juxtal {

struct ProgramResult {
  bool launched = false;  // false: the program could not be started
  int status = -1;        // exit status; -1 when it ended by a signal
  std::string output;     // everything it wrote on standard output
  std::string errors;     // standard error, when asked to keep it
  std::string failure;    // why it could not be started
};

struct ProgramOptions {
  // Keep standard error in the result instead of passing it through.
  bool captureErrors = false;
  // NAME=value entries added to (or replacing in) the inherited environment.
  std::vector<std::string> environment;
};

class ProgramRunner {
 public:
  virtual ~ProgramRunner() = default;
  // argv[0] is the program's path; blocks until the program has ended.
  virtual ProgramResult run(const std::vector<std::string>& argv, const ProgramOptions& options) = 0;

  // The runner on the real system (HVTask with pipes).
  static ProgramRunner& system();
};

// Runs a program and answers its standard output; nil (and a log line) when
// it could not be run. The exit status is not looked at.
std::optional<std::string> dataForArgs(ProgramRunner& runner, const std::vector<std::string>& argv);

}  // namespace juxtal
