/*
 * Starts a program with posix_spawn, collects what it writes through pipes and turns its end into
 * an SCMCommandResult. The path is straight: build the argument vector, open the descriptors,
 * spawn, read until both streams close or the deadline passes, then reap the child. Trouble up to
 * the spawn is raised as SCMCommandErrorException; what happens after it is told through the
 * result's fields.
 */
#include "bwscm/SCMCommandRunner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "bwscm/SCMErrors.h"
#include "plinthar/HVException.h"
#include "plinthar/HVFormat.h"

extern char** environ;

namespace {

// Closes its descriptor on destruction, so the pipes and the output file are released also when
// fail() throws halfway through run(). -1 stands for none, which lets reset() be called again
// without harm.
struct Fd {
  int fd = -1;
  ~Fd() { reset(); }
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

[[noreturn]] void fail(const std::string& why) { throw HVException(SCMCommandErrorException, why); }

}  // namespace

std::vector<std::string> SCMCommandRunner::argumentVector(const std::vector<std::string>& arguments,
                                                          const std::vector<std::string>& files,
                                                          SCMFileNameGuard guard) {
  std::vector<std::string> argv = arguments;
  if (files.empty()) return argv;
  // Reached only when there are names, so {"status"} without files stays as it is and gets no
  // trailing "--".
  if (guard == SCMFileNameGuard::DoubleDash) argv.push_back("--");
  for (const std::string& f : files)
    argv.push_back(guard == SCMFileNameGuard::DotSlash && !f.empty() && f[0] == '-' ? "./" + f : f);
  return argv;
}

SCMCommandResult SCMCommandRunner::run(const std::string& program, const std::vector<std::string>& arguments,
                                       const std::vector<std::string>& files, const std::string& workingDirectory,
                                       SCMFileNameGuard guard, const std::optional<std::string>& stdoutFile,
                                       double timeoutSeconds) {
  std::vector<std::string> args = argumentVector(arguments, files, guard);
  args.insert(args.begin(), program);
  std::vector<char*> argv;
  // These pointers lead into the strings of args, so args must stay alive and unchanged until
  // posix_spawn has returned.
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
  Fd outRead, outWrite, errRead, errWrite, outFile;
  // O_CLOEXEC keeps the pipe ends themselves out of started programs; the copies that dup2 makes
  // on 1 and 2 do not carry the flag. A stray write end held elsewhere would keep end of file from
  // arriving.
  if (pipe2(errPipe, O_CLOEXEC) != 0) fail(HVFormat("Could not run %@: %@", program, std::strerror(errno)));
  errRead.fd = errPipe[0];
  errWrite.fd = errPipe[1];
  if (stdoutFile) {
    // Without O_CREAT the file has to exist already, and O_NOFOLLOW refuses a symbolic link as the
    // last component. The old contents are gone from here on, even if the spawn then fails.
    outFile.fd = ::open(stdoutFile->c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
    if (outFile.fd < 0) fail(HVFormat("Could not write %@: %@", *stdoutFile, std::strerror(errno)));
  } else {
    if (pipe2(outPipe, O_CLOEXEC) != 0) fail(HVFormat("Could not run %@: %@", program, std::strerror(errno)));
    outRead.fd = outPipe[0];
    outWrite.fd = outPipe[1];
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, stdoutFile ? outFile.fd : outWrite.fd, 1);
  posix_spawn_file_actions_adddup2(&actions, errWrite.fd, 2);
  if (!workingDirectory.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingDirectory.c_str());
  pid_t pid = -1;
  const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawn returns the error number instead of setting errno, hence strerror(rc).
  if (rc != 0) fail(HVFormat("Could not run %@: %@", program, std::strerror(rc)));
  // The parent must drop its own write ends, or the pipes would never report end of file and the
  // loop below would run to the deadline.
  outWrite.reset();
  errWrite.reset();
  outFile.reset();

  SCMCommandResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  char buf[8192];
  // Both streams are drained in one loop, because a child that fills one pipe while only the other
  // is read would block.
  while (outRead.fd >= 0 || errRead.fd >= 0) {
    pollfd fds[2];
    int n = 0;
    if (outRead.fd >= 0) fds[n++] = {outRead.fd, POLLIN, 0};
    if (errRead.fd >= 0) fds[n++] = {errRead.fd, POLLIN, 0};
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // Checked before each poll, so poll never gets a negative time-out, which would mean waiting
    // for ever. Output read so far is kept.
    if (left.count() <= 0) {
      result.timedOut = true;
      ::kill(pid, SIGKILL);
      break;
    }
    const int ready = ::poll(fds, static_cast<nfds_t>(n), static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) break;
    for (int i = 0; i < n; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
      if (got < 0 && errno == EINTR) continue;
      // The position in fds does not tell the stream: once outRead is closed, errRead moves to
      // index 0. The descriptor itself is compared instead.
      Fd& which = fds[i].fd == outRead.fd ? outRead : errRead;
      if (got <= 0) {
        which.reset();
        continue;
      }
      (&which == &outRead ? result.output : result.errorOutput).append(buf, static_cast<std::size_t>(got));
    }
  }
  int waitStatus = 0;
  while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
  }
  // An exit with 3 gives 3, death by a signal gives -1, and a time-out gives -1 whatever the wait
  // status says.
  result.status = !result.timedOut && WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
  return result;
}
