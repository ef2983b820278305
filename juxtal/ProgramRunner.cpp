#include "juxtal/ProgramRunner.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "plinthar/HVLog.h"
#include "plinthar/HVValue.h"

extern char** environ;

namespace juxtal {

namespace {

class SpawnRunner final : public ProgramRunner {
 public:
  ProgramResult run(const std::vector<std::string>& argv, const ProgramOptions& options) override;
};

std::vector<std::string> environmentWith(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; e && *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& x : extra)
      if (x.substr(0, x.find('=')) == name) replaced = true;
    if (!replaced) env.push_back(entry);
  }
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
  std::vector<char*> p;
  p.reserve(strings.size() + 1);
  for (auto& s : strings) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

struct Fd {
  int fd = -1;
  ~Fd() { close(); }
  void close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

ProgramResult SpawnRunner::run(const std::vector<std::string>& argvIn, const ProgramOptions& options) {
  ProgramResult result;
  if (argvIn.empty() || argvIn[0].empty()) {
    result.failure = "no program";
    return result;
  }
  int outPipe[2], errPipe[2] = {-1, -1};
  if (pipe2(outPipe, O_CLOEXEC) != 0) {
    result.failure = std::strerror(errno);
    return result;
  }
  Fd outRead{outPipe[0]}, outWrite{outPipe[1]}, errRead, errWrite;
  if (options.captureErrors) {
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
      result.failure = std::strerror(errno);
      return result;
    }
    errRead.fd = errPipe[0];
    errWrite.fd = errPipe[1];
  }

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outWrite.fd, STDOUT_FILENO);
  if (options.captureErrors) posix_spawn_file_actions_adddup2(&actions, errWrite.fd, STDERR_FILENO);

  std::vector<std::string> args = argvIn;
  std::vector<std::string> env = environmentWith(options.environment);
  auto argp = pointers(args);
  auto envp = pointers(env);
  pid_t pid = -1;
  // posix_spawn (not spawnp): the program is named by its path.
  const int rc = posix_spawn(&pid, args[0].c_str(), &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  outWrite.close();
  errWrite.close();
  if (rc != 0) {
    result.failure = std::strerror(rc);
    return result;
  }
  result.launched = true;

  pollfd fds[2] = {{outRead.fd, POLLIN, 0}, {errRead.fd, POLLIN, 0}};
  const nfds_t count = options.captureErrors ? 2 : 1;
  char buffer[65536];
  int open = static_cast<int>(count);
  while (open > 0) {
    if (poll(fds, count, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (nfds_t i = 0; i < count; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        (i == 0 ? result.output : result.errors).append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace

ProgramRunner& ProgramRunner::system() {
  static SpawnRunner runner;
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
