// HVTask: a child process started with posix_spawn (never through a shell):
// argument vector, environment, directory, standard streams, its own process
// group when asked. Its end is reported once through the run loop of the
// thread that launched it. Builds, gdb and the documentation indexer run as tasks.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plinthar/HVClass.h"
#include "plinthar/HVFileHandle.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVPipe.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVValue.h"

// Posted with the task as object when its end has been collected.
inline constexpr const char* HVTaskDidTerminateNotification = "HVTaskDidTerminateNotification";

class HVTask : public HVObject {
  HV_CLASS(HVTask, HVObject)
 public:
  enum class TerminationReason { Exit = 1, UncaughtSignal = 2 };
  using TerminationHandler = std::function<void(HVTask&)>;

  HVTask();
  ~HVTask() override;
  // Sets the path and arguments and launches (raises as launch() does).
  static HVRef<HVTask> launchedTask(const std::string& path, const std::vector<std::string>& arguments);

  // The executable's full path; it is not searched for in PATH.
  void setLaunchPath(std::string path) { launchPath_ = std::move(path); }
  const std::string& launchPath() const { return launchPath_; }
  // Arguments after the program name (which is the launch path).
  void setArguments(std::vector<std::string> arguments) { arguments_ = std::move(arguments); }
  const std::vector<std::string>& arguments() const { return arguments_; }
  // The whole environment of the child (values as strings). Unset: the
  // parent's environment.
  void setEnvironment(HVDictionary environment) { environment_ = std::move(environment); }
  const std::optional<HVDictionary>& environment() const { return environment_; }
  // Unset: the parent's current directory.
  void setCurrentDirectoryPath(std::string path) { directory_ = std::move(path); }
  const std::string& currentDirectoryPath() const { return directory_; }

  // A pipe gives the child the matching end (the read end for input, the
  // write end for output) and closes that end here once launched. A file
  // handle is given as it is (fileHandleWithNullDevice() for /dev/null) and
  // stays open here. Unset: the parent's stream.
  void setStandardInput(const HVRef<HVPipe>& pipe);
  void setStandardInput(const HVRef<HVFileHandle>& handle);
  void setStandardOutput(const HVRef<HVPipe>& pipe);
  void setStandardOutput(const HVRef<HVFileHandle>& handle);
  void setStandardError(const HVRef<HVPipe>& pipe);
  void setStandardError(const HVRef<HVFileHandle>& handle);

  // The child leads a process group of its own; interrupt() and terminate()
  // then signal the whole group.
  void setStartsNewProcessGroup(bool flag) { newGroup_ = flag; }
  bool startsNewProcessGroup() const { return newGroup_; }

  // Called on the run loop once the end is known, after the notification.
  void setTerminationHandler(TerminationHandler handler) { handler_ = std::move(handler); }

  // Raises HVException "HVInvalidArgumentException" when the task was
  // already launched, the launch path is not an executable file, the
  // directory does not exist or the system refuses the spawn. Nothing is
  // posted then.
  void launch();
  // SIGINT / SIGTERM to the process (to its group when it has its own).
  // Nothing once the end is collected; raises before launch.
  void interrupt();
  void terminate();

  // True from launch until the end has been collected on the run loop.
  bool isRunning() const { return launched_ && !ended_; }
  int processIdentifier() const { return pid_; }
  // The exit status, or the signal number for an uncaught signal. Raise
  // while the task runs or before it was launched.
  int terminationStatus() const;
  TerminationReason terminationReason() const;
  // Runs the launching thread's loop in the default mode until the end is
  // collected.
  void waitUntilExit();

  // For tests: watch ends with a waiting thread, as on systems that refuse
  // pidfd_open.
  static void setUsesPidfdForTesting(bool flag);

 private:
  struct Stream {
    HVRef<HVPipe> pipe;
    HVRef<HVFileHandle> handle;
  };
  int childFd(const Stream& s, bool input) const;
  void watchForEnd();
  void collect();
  void finish(int waitStatus);
  void sendSignal(int sig);

  std::string launchPath_;
  std::vector<std::string> arguments_;
  std::optional<HVDictionary> environment_;
  std::string directory_;
  Stream in_, out_, err_;
  bool newGroup_ = false;
  TerminationHandler handler_;

  bool launched_ = false;
  bool ended_ = false;
  int pid_ = 0;
  int pidfd_ = -1;
  int status_ = 0;
  TerminationReason reason_ = TerminationReason::Exit;
  HVRef<HVRunLoop> loop_;
  HVRunLoopSourceId sourceId_ = 0;
};
