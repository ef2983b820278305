// ToolRun: runs a built command-line tool in a scratch directory and captures
// what it wrote and how it ended. Header-only; shared by the tests of the
// programs under tools/.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace toolkit {

struct RunResult {
  std::string out;
  std::string err;
  int status = -1;  // exit status; -1 when the program did not exit normally
};

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

// Sets a file's access and modification times to `seconds` since 1970
// (without following a symbolic link).
inline void setMtime(const std::filesystem::path& path, long seconds) {
  struct timeval tv[2] = {{seconds, 0}, {seconds, 0}};
  if (lutimes(path.c_str(), tv) != 0) throw std::runtime_error("utimes " + path.string());
}

inline long mtimeOf(const std::filesystem::path& path) {
  struct stat st {};
  if (lstat(path.c_str(), &st) != 0) return -1;
  return static_cast<long>(st.st_mtime);
}

// A private directory that is removed with everything in it.
class ScratchDir {
 public:
  ScratchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "bwtool-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp");
    path_ = tmpl;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& rel) const { return path_ / rel; }
  // Writes a file below the directory (creating its parents) and answers its path.
  std::filesystem::path write(const std::string& rel, const std::string& bytes) const {
    writeFile(path_ / rel, bytes);
    return path_ / rel;
  }

 private:
  std::filesystem::path path_;
};

inline std::filesystem::path toolPath(const std::string& name) {
  return std::filesystem::path(BW_BIN_DIR) / name;
}

// How a run differs from the plain one.
struct RunOptions {
  std::string input;                // standard input
  std::filesystem::path stdoutPath; // standard output goes here instead (e.g. /dev/full)
  double timeoutSeconds = 60;       // then the program is killed and status is -1
  // Called again and again while the program runs, for a test that serves
  // the program meanwhile (its run loop, say).
  std::function<void()> whileWaiting;
  // "NAME=value" entries that replace or add to the test's environment.
  std::vector<std::string> environment;
};

// The test's environment with the entries replaced or added.
inline std::vector<std::string> environmentWith(const std::vector<std::string>& entries) {
  std::vector<std::string> out;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    bool replaced = false;
    for (const std::string& n : entries)
      replaced |= entry.compare(0, n.find('=') + 1, n, 0, n.find('=') + 1) == 0;
    if (!replaced) out.push_back(entry);
  }
  out.insert(out.end(), entries.begin(), entries.end());
  return out;
}

// Runs the program with the arguments (argv[0] is the program's name, as a
// shell would pass it) in `cwd`.
inline RunResult runTool(const std::string& name, const std::vector<std::string>& args,
                         const std::filesystem::path& cwd, const RunOptions& options) {
  ScratchDir io;
  writeFile(io / "in", options.input);
  std::string program = toolPath(name).string();
  std::vector<std::string> argvStore;
  argvStore.push_back(name);
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);

  const std::filesystem::path outPath = options.stdoutPath.empty() ? io / "out" : options.stdoutPath;
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, (io / "in").c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, (io / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  std::vector<std::string> envStore = environmentWith(options.environment);
  std::vector<char*> envp;
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
  int wstatus = 0;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(options.timeoutSeconds);
  for (;;) {
    const pid_t got = waitpid(pid, &wstatus, WNOHANG);
    if (got == pid) break;
    if (got < 0 && errno != EINTR) throw std::runtime_error("waitpid");
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &wstatus, 0);
      break;
    }
    if (options.whileWaiting)
      options.whileWaiting();
    else
      usleep(2000);
  }
  RunResult r;
  if (options.stdoutPath.empty()) r.out = readFile(io / "out");
  r.err = readFile(io / "err");
  r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
  return r;
}

inline RunResult runTool(const std::string& name, const std::vector<std::string>& args,
                         const std::filesystem::path& cwd, const std::string& input = "") {
  RunOptions options;
  options.input = input;
  return runTool(name, args, cwd, options);
}

// Starts the program in `cwd` with its output discarded and answers its
// process id, for tests that stop a program half-way (e.g. with SIGKILL);
// `waitTool` collects it.
inline pid_t startTool(const std::string& name, const std::vector<std::string>& args,
                       const std::filesystem::path& cwd) {
  std::string program = toolPath(name).string();
  std::vector<std::string> argvStore{name};
  argvStore.insert(argvStore.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argvStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
  pid_t pid = 0;
  int rc = posix_spawn(&pid, program.c_str(), &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (rc != 0) throw std::runtime_error("cannot start " + program);
  return pid;
}

// Waits for a started program: its wait status.
inline int waitTool(pid_t pid) {
  int wstatus = 0;
  while (waitpid(pid, &wstatus, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid");
  }
  return wstatus;
}

}  // namespace toolkit
