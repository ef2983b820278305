#include "juxtal/ProgramRunner.h"

#include <thread>

#include "plinthar/HVException.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVPipe.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVTask.h"
#include "plinthar/HVValue.h"

namespace juxtal {

namespace {

// Runs the program as an HVTask: both streams are read at once (standard
// error on a helper thread) so that neither pipe can fill up and stall it.
class TaskRunner final : public ProgramRunner {
 public:
  ProgramResult run(const std::vector<std::string>& argv, const ProgramOptions& options) override {
    ProgramResult result;
    if (argv.empty() || argv[0].empty()) {
      result.failure = "no program";
      return result;
    }
    HVRef<HVTask> task = HVMake<HVTask>();
    task->setLaunchPath(argv[0]);
    task->setArguments(std::vector<std::string>(argv.begin() + 1, argv.end()));
    if (!options.environment.empty()) {
      HVDictionary env = HVProcessInfo::processInfo().environment();
      for (const auto& entry : options.environment) {
        const auto eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
      }
      task->setEnvironment(std::move(env));
    }
    HVRef<HVPipe> out, err;
    try {
      out = HVPipe::pipe();
      if (options.captureErrors) err = HVPipe::pipe();
    } catch (const HVException& e) {
      // Out of descriptors: the run fails like a program that cannot start
      // (the engine does not end the process, which may be a walk thread).
      HVLog("Internal error, unable to create an HVPosixFileDescriptor.");
      result.failure = e.reason();
      return result;
    }
    task->setStandardOutput(out);
    if (err) task->setStandardError(err);
    try {
      task->launch();
    } catch (const HVException& e) {
      result.failure = e.reason();
      return result;
    }
    result.launched = true;
    std::thread errorReader;
    if (err) {
      errorReader = std::thread([&result, handle = err->fileHandleForReading()] {
        try {
          const HVData d = handle->readDataToEndOfFile();
          result.errors.assign(reinterpret_cast<const char*>(d.data()), d.size());
        } catch (const HVException&) {
        }
      });
    }
    try {
      const HVData d = out->fileHandleForReading()->readDataToEndOfFile();
      result.output.assign(reinterpret_cast<const char*>(d.data()), d.size());
    } catch (const HVException&) {
    }
    if (errorReader.joinable()) errorReader.join();
    task->waitUntilExit();
    result.status = task->terminationReason() == HVTask::TerminationReason::Exit ? task->terminationStatus() : -1;
    return result;
  }
};

}  // namespace

ProgramRunner& ProgramRunner::system() {
  static TaskRunner runner;
  return runner;
}

std::optional<std::string> dataForArgs(ProgramRunner& runner, const std::vector<std::string>& argv) {
  ProgramResult r = runner.run(argv, {});
  if (!r.launched) {
    HVArray list(argv.begin(), argv.end());
    HVLog("exception raised trying to run task: %@, exception: %@", HVValue(list), r.failure);
    return std::nullopt;
  }
  return std::move(r.output);
}

}  // namespace juxtal
