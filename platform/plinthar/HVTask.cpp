#include "plinthar/HVTask.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "plinthar/HVException.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVThread.h"

extern char** environ;

HV_CLASS_DEFINE(HVTask, {"launch", HVMethodOf(&HVTask::launch)}, {"interrupt", HVMethodOf(&HVTask::interrupt)},
                {"terminate", HVMethodOf(&HVTask::terminate)}, {"isRunning", HVMethodOf(&HVTask::isRunning)},
                {"processIdentifier", HVMethodOf(&HVTask::processIdentifier)})

namespace {
std::atomic<bool> usePidfd{true};

[[noreturn]] void refuse(const std::string& reason) { throw HVException(HVInvalidArgumentException, reason); }

// Owns the spawn attribute objects for the length of one launch.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attr);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
  }
};
}  // namespace

void HVTask::setUsesPidfdForTesting(bool flag) { usePidfd = flag; }

HVTask::HVTask() = default;

HVTask::~HVTask() {
  // Only reached without a collected end when the loop went away first.
  if (pidfd_ >= 0) ::close(pidfd_);
}

HVRef<HVTask> HVTask::launchedTask(const std::string& path, const std::vector<std::string>& arguments) {
  auto task = HVMake<HVTask>();
  task->setLaunchPath(path);
  task->setArguments(arguments);
  task->launch();
  return task;
}

void HVTask::setStandardInput(const HVRef<HVPipe>& pipe) { in_ = {pipe, {}}; }
void HVTask::setStandardInput(const HVRef<HVFileHandle>& handle) { in_ = {{}, handle}; }
void HVTask::setStandardOutput(const HVRef<HVPipe>& pipe) { out_ = {pipe, {}}; }
void HVTask::setStandardOutput(const HVRef<HVFileHandle>& handle) { out_ = {{}, handle}; }
void HVTask::setStandardError(const HVRef<HVPipe>& pipe) { err_ = {pipe, {}}; }
void HVTask::setStandardError(const HVRef<HVFileHandle>& handle) { err_ = {{}, handle}; }

int HVTask::childFd(const Stream& s, bool input) const {
  if (s.pipe) return (input ? s.pipe->fileHandleForReading() : s.pipe->fileHandleForWriting())->fileDescriptor();
  if (s.handle) return s.handle->fileDescriptor();
  return -1;
}

void HVTask::launch() {
  if (launched_) refuse("task already launched");
  struct stat st;
  if (launchPath_.empty()) refuse("launch path not set");
  if (::stat(launchPath_.c_str(), &st) != 0)
    refuse(HVFormat("launch path not accessible: %s: %s", launchPath_, std::strerror(errno)));
  if (!S_ISREG(st.st_mode) || ::access(launchPath_.c_str(), X_OK) != 0)
    refuse(HVFormat("launch path not executable: %s", launchPath_));
  if (!directory_.empty() && (::stat(directory_.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)))
    refuse(HVFormat("working directory does not exist: %s", directory_));

  SpawnSetup setup;
  const Stream* streams[3] = {&in_, &out_, &err_};
  for (int target = 0; target < 3; ++target) {
    int fd = childFd(*streams[target], target == 0);
    if (fd == -1 && (streams[target]->pipe || streams[target]->handle))
      refuse(HVFormat("standard stream %d of the task is closed", target));
    if (fd >= 0) posix_spawn_file_actions_adddup2(&setup.actions, fd, target);
  }
  // Descriptors opened elsewhere without close-on-exec stay out of the child.
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  if (!directory_.empty()) posix_spawn_file_actions_addchdir_np(&setup.actions, directory_.c_str());

  short flags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (newGroup_) {
    flags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&setup.attr, 0);
  }
  sigset_t none, defaults;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&setup.attr, &none);
  // Signals this process ignores or handles must not stay ignored in the child.
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGCHLD, SIGUSR1, SIGUSR2, SIGALRM, SIGTSTP,
                  SIGTTIN, SIGTTOU})
    sigaddset(&defaults, sig);
  posix_spawnattr_setsigdefault(&setup.attr, &defaults);
  posix_spawnattr_setflags(&setup.attr, flags);

  std::vector<std::string> argStore;
  argStore.push_back(launchPath_);
  argStore.insert(argStore.end(), arguments_.begin(), arguments_.end());
  std::vector<char*> argv;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  std::vector<std::string> envStore;
  std::vector<char*> envp;
  char** env = environ;
  if (environment_) {
    for (const auto& [k, v] : *environment_) envStore.push_back(k + "=" + v.stringValue());
    for (auto& e : envStore) envp.push_back(e.data());
    envp.push_back(nullptr);
    env = envp.data();
  }

  pid_t pid = 0;
  int rc = posix_spawn(&pid, launchPath_.c_str(), &setup.actions, &setup.attr, argv.data(), env);
  if (rc != 0) refuse(HVFormat("cannot launch %s: %s", launchPath_, std::strerror(rc)));
  pid_ = pid;
  launched_ = true;

  // The child has its ends now; keeping them here would hide end of file.
  if (in_.pipe) in_.pipe->fileHandleForReading()->closeFile();
  if (out_.pipe) out_.pipe->fileHandleForWriting()->closeFile();
  if (err_.pipe) err_.pipe->fileHandleForWriting()->closeFile();

  watchForEnd();
}

void HVTask::watchForEnd() {
  loop_ = HVRef<HVRunLoop>(HVRunLoop::currentRunLoop());
  HVRef<HVTask> self(this);  // a running task is kept alive by its loop
  if (usePidfd) pidfd_ = static_cast<int>(::syscall(SYS_pidfd_open, pid_, 0));
  if (pidfd_ >= 0) {
    ::fcntl(pidfd_, F_SETFD, FD_CLOEXEC);
    sourceId_ = loop_->addFileDescriptor(
        pidfd_, HVRunLoop::Readable, [self](int, unsigned) { self->collect(); }, HVRunLoopCommonModes());
    return;
  }
  // No pidfd: a thread waits without reaping (so the pid cannot be reused
  // while we may still signal it) and hands over to the loop. No SIGCHLD
  // handler is involved.
  HVRef<HVRunLoop> loop = loop_;
  const int pid = pid_;
  HVThread::detach(
      [task = std::move(self), loop, pid]() mutable {
        siginfo_t info;
        while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
        }
        // The hold moves to the loop's thread, so the task (and whatever its
        // handler captured) is never destroyed on this one.
        loop->perform([t = std::move(task)] { t->collect(); }, HVRunLoopCommonModes());
      },
      "HVTask wait");
}

void HVTask::collect() {
  if (ended_) return;
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r == 0) return;  // woken early: not ended yet
  if (r < 0) {
    // Someone else reaped it (SIGCHLD set to be ignored): the status is lost.
    HVLog("HVTask: cannot collect the status of process %d: %s", pid_, std::strerror(errno));
    status = 0xff00;  // reads as exit status 255
  }
  finish(status);
}

void HVTask::finish(int waitStatus) {
  HVRef<HVTask> self(this);  // removing the source drops the loop's hold
  ended_ = true;
  if (WIFSIGNALED(waitStatus)) {
    reason_ = TerminationReason::UncaughtSignal;
    status_ = WTERMSIG(waitStatus);
  } else {
    reason_ = TerminationReason::Exit;
    status_ = WEXITSTATUS(waitStatus);
  }
  if (sourceId_) loop_->removeSource(sourceId_);
  sourceId_ = 0;
  if (pidfd_ >= 0) ::close(pidfd_);
  pidfd_ = -1;
  // An observer that fails must not keep the handler from hearing of the end.
  try {
    HVNotificationCenter::defaultCenter()->post(HVTaskDidTerminateNotification, HVValue(self));
  } catch (...) {
    HVThread::logCaughtException("HVTask: termination observer");
  }
  if (handler_) {
    try {
      handler_(*this);
    } catch (...) {
      HVThread::logCaughtException("HVTask: termination handler");
    }
  }
}

void HVTask::sendSignal(int sig) {
  if (!launched_) refuse("task not launched");
  // Until the end is collected the process (a zombie at worst) keeps its
  // pid and group, so these cannot reach a stranger.
  if (ended_) return;
  if (newGroup_)
    ::kill(-pid_, sig);
  else if (pidfd_ >= 0)
    ::syscall(SYS_pidfd_send_signal, pidfd_, sig, nullptr, 0);
  else
    ::kill(pid_, sig);
}

void HVTask::interrupt() { sendSignal(SIGINT); }
void HVTask::terminate() { sendSignal(SIGTERM); }

int HVTask::terminationStatus() const {
  if (!launched_ || !ended_) refuse("task still running or not launched");
  return status_;
}

HVTask::TerminationReason HVTask::terminationReason() const {
  if (!launched_ || !ended_) refuse("task still running or not launched");
  return reason_;
}

void HVTask::waitUntilExit() {
  if (!launched_) refuse("task not launched");
  HVRef<HVTask> self(this);
  // runUntil blocks even while the loop has no source yet (the waiting
  // thread's perform is still to come).
  constexpr HVTimeInterval kForever = 1e9;
  while (!ended_) loop_->runUntil([&] { return ended_; }, kForever);
}
