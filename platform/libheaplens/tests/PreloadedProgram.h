// Test helper: runs a program with the allocation library inserted, in a
// private name directory, with pipes on its standard input and output, and
// talks to its "Heaplens-<pid>" server with raw request frames.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "libheaplens/HeaplensProtocol.h"
#include "libheaplens/LibraryNames.h"

extern char** environ;

namespace heaplens::testing {

inline std::string libraryPath() { return std::string(BW_LIB_DIR) + "/libHeaplens.so"; }

// A private XDG_RUNTIME_DIR for this test program, so that names never meet
// those of other programs; removed when the program ends. Answers it.
inline std::string usePrivateNameDirectory() {
  struct Private {
    std::string dir;
    Private() {
      char tmpl[] = "/tmp/heaplens-test-XXXXXX";
      if (::mkdtemp(tmpl)) dir = tmpl;
    }
    ~Private() {
      std::error_code ec;
      if (!dir.empty()) std::filesystem::remove_all(dir, ec);
    }
  };
  static Private p;
  ::setenv("XDG_RUNTIME_DIR", p.dir.c_str(), 1);
  return p.dir;
}

class PreloadedProgram {
 public:
  // Starts argv[0] with LD_PRELOAD added to the environment (appended to a
  // value already there).
  explicit PreloadedProgram(std::vector<std::string> argv, bool preload = true) {
    usePrivateNameDirectory();
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::vector<std::string> env;
    std::string preloadValue = libraryPath();
    for (char** e = environ; *e; ++e) {
      if (std::strncmp(*e, "LD_PRELOAD=", 11) == 0) {
        preloadValue = std::string(*e + 11) + ":" + preloadValue;
        continue;
      }
      env.push_back(*e);
    }
    if (preload) env.push_back("LD_PRELOAD=" + preloadValue);
    std::vector<char*> args, envp;
    for (auto& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    if (::posix_spawn(&pid_, args[0], &fa, nullptr, args.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~PreloadedProgram() {
    closeInput();
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      finish();
    }
    if (stdout_ >= 0) ::close(stdout_);
  }

  pid_t pid() const { return pid_; }

  // The next line of its output (without the newline); empty at the end.
  std::string readLine() {
    std::string line;
    char c;
    while (::read(stdout_, &c, 1) == 1) {
      if (c == '\n') return line;
      line += c;
    }
    return line;
  }
  std::string readAll() {
    std::string all;
    char buf[4096];
    ssize_t n;
    while ((n = ::read(stdout_, buf, sizeof buf)) > 0) all.append(buf, std::size_t(n));
    return all;
  }
  void write(const std::string& s) { (void)!::write(stdin_, s.data(), s.size()); }
  void closeInput() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
  }
  // Its exit status (-1 when it did not exit normally).
  int finish() {
    if (pid_ <= 0) return status_;
    int st = 0;
    while (::waitpid(pid_, &st, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    status_ = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return status_;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  int status_ = -1;
};

// A connection to the library's server of a process.
class RawClient {
 public:
  explicit RawClient(pid_t pid) : RawClient(nameSocketPath(std::string(ServiceNamePrefix) + std::to_string(pid))) {}
  explicit RawClient(const std::string& path) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  bool connected() const { return fd_ >= 0; }

  // Sends one frame and answers the reply frame (empty on failure).
  std::vector<std::uint8_t> call(const std::vector<std::uint8_t>& request) {
    std::uint8_t len[4];
    writeWord(len, static_cast<std::uint32_t>(request.size()));
    if (!sendAll(len, 4) || !sendAll(request.data(), request.size())) return {};
    if (!readAll(len, 4)) return {};
    std::vector<std::uint8_t> reply(readWord(len));
    if (!readAll(reply.data(), reply.size())) return {};
    return reply;
  }

 private:
  bool sendAll(const std::uint8_t* p, std::size_t n) {
    while (n) {
      ssize_t k = ::send(fd_, p, n, MSG_NOSIGNAL);
      if (k <= 0) return false;
      p += k;
      n -= std::size_t(k);
    }
    return true;
  }
  bool readAll(std::uint8_t* p, std::size_t n) {
    while (n) {
      ssize_t k = ::read(fd_, p, n);
      if (k <= 0) return false;
      p += k;
      n -= std::size_t(k);
    }
    return true;
  }
  int fd_ = -1;
};

// Requests, built by hand as any client would.
inline std::vector<std::uint8_t> simpleRequest(std::uint32_t id) {
  std::vector<std::uint8_t> m(24);
  writeHeader(m.data(), true, 24, 7, 0, id);
  return m;
}
inline std::vector<std::uint8_t> mallocDataRequest(std::int32_t which) {
  std::vector<std::uint8_t> m(32);
  writeHeader(m.data(), true, 32, 7, 0, RoutineGetMallocData);
  writeWord(m.data() + 24, TypeInteger32);
  writeWord(m.data() + 28, static_cast<std::uint32_t>(which));
  return m;
}
inline std::vector<std::uint8_t> stacksRequest(const std::vector<std::uint32_t>& ids) {
  std::vector<std::uint8_t> m(48 + 4 * ids.size());
  writeHeader(m.data(), false, 48, 7, 0, RoutineGetStacks);
  writeDescriptor(m.data() + 24, static_cast<std::uint32_t>(4 * ids.size()), 48);
  writeWord(m.data() + 40, TypeInteger32);
  writeWord(m.data() + 44, static_cast<std::uint32_t>(ids.size()));
  for (std::size_t i = 0; i < ids.size(); ++i) writeWord(m.data() + 48 + 4 * i, ids[i]);
  return m;
}

inline std::int32_t replyCode(const std::vector<std::uint8_t>& r) {
  return r.size() >= 32 ? static_cast<std::int32_t>(readWord(r.data() + 28)) : -1;
}

// The node records of a getMallocData reply.
inline std::vector<NodeRecord> nodesOf(const std::vector<std::uint8_t>& r) {
  std::vector<NodeRecord> nodes;
  if (r.size() < 64 || replyCode(r) != 0) return nodes;
  std::uint32_t bytes = readWord(r.data() + 48), offset = readWord(r.data() + 52), count = readWord(r.data() + 60);
  if (offset + std::size_t(bytes) > r.size() || bytes < count * NodeRecordSize) return nodes;
  for (std::uint32_t i = 0; i < count; ++i) nodes.push_back(readNode(r.data() + offset + i * NodeRecordSize));
  return nodes;
}

// The stacks of a getStacks reply, one vector of program counters each.
inline std::vector<std::vector<std::uint64_t>> stacksOf(const std::vector<std::uint8_t>& r) {
  std::vector<std::vector<std::uint64_t>> stacks;
  if (r.size() < 56 || replyCode(r) != 0) return stacks;
  std::uint32_t bytes = readWord(r.data() + 48), offset = readWord(r.data() + 52);
  std::vector<std::uint64_t> cur;
  for (std::uint32_t at = 0; at + 8 <= bytes && offset + at + 8 <= r.size(); at += 8) {
    std::uint64_t w = readWord64(r.data() + offset + at);
    if (w == 0) {
      stacks.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(w);
    }
  }
  return stacks;
}

}  // namespace heaplens::testing
