/*
 * Gives servers names backed by Unix sockets in a private per-user directory, and connects clients
 * to them. A server calls listenOnName, which takes a lock file before binding, then acceptPeer
 * for its clients, and removeName with the same Registration at the end. connectToName opens a
 * local socket directly; for another host it starts a remote shell that runs runBridge there,
 * which reports with one byte whether it reached the name and then relays data both ways. Local
 * connections are kept only when the peer runs as the same user.
 */
#include "plinthar/HVNameDirectory.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "plinthar/HVException.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVNamePaths.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVThread.h"
#include "plinthar/HVUserDefaults.h"

extern char** environ;

namespace HVNameDirectory {

namespace {

constexpr const char* kPortException = "HVPortException";

// The bridge tells the connecting side whether it reached the name.
constexpr char kBridgeFound = 'Y';
constexpr char kBridgeMissing = 'N';

using HVNamePaths::fillAddress;

int newSocket() { return ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0); }

// Connects a non-blocking socket to path: 0, or the errno of the failure.
// A full backlog (EAGAIN) is retried until the deadline.
int connectPath(int fd, const std::string& path, HVTimeInterval timeout) {
  sockaddr_un addr;
  if (!fillAddress(path, addr)) return ENAMETOOLONG;
  using namespace std::chrono;
  auto end = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(timeout));
  for (;;) {
    // The first attempt comes before the deadline check, so even a timeout of zero tries once. A
    // non-blocking Unix socket reports a full backlog as EAGAIN, which is why this loop sleeps and
    // retries instead of polling.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return 0;
    int err = errno;
    if (err == EINTR) continue;
    if (err != EAGAIN) return err;
    if (steady_clock::now() >= end) return ETIMEDOUT;
    ::usleep(2000);
  }
}

bool waitFor(int fd, short events, HVTimeInterval timeout) {
  using namespace std::chrono;
  auto end = steady_clock::now() + duration_cast<steady_clock::duration>(duration<double>(timeout));
  for (;;) {
    // Recomputed on each round, so interrupting signals do not lengthen the wait. The cap below
    // keeps the milliseconds within an int.
    auto left = duration_cast<milliseconds>(end - steady_clock::now()).count();
    if (left < 0) left = 0;
    pollfd p{fd, events, 0};
    int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1 << 30)));
    // Also true for a hang-up or an error on the descriptor, so the caller must still check its
    // read.
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

// Makes one literal shell word: it's becomes 'it'\''s', closing the quotes around an escaped quote
// and opening them again. An empty string becomes '' and so stays a word.
std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

std::string bridgePath() {
  // The bridge is installed beside the programs, one folder up from this
  // library (bin/ next to lib/); the build host is set up the same way.
  Dl_info info;
  // Looks up the library holding this code by the address of one of its own functions:
  // /opt/x/lib/liba.so leads to /opt/x/bin/hvbridge.
  if (::dladdr(reinterpret_cast<void*>(&bridgeCommand), &info) && info.dli_fname) {
    std::string lib = info.dli_fname;
    auto slash = lib.rfind('/');
    if (slash != std::string::npos) {
      std::string dir = lib.substr(0, slash);
      auto up = dir.rfind('/');
      std::string candidate = (up == std::string::npos ? std::string(".") : dir.substr(0, up)) + "/bin/hvbridge";
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
  }
  // A bare name leaves the search to PATH.
  return "hvbridge";
}

// Runs of blanks count as one separator. Quotes have no meaning here, so a word cannot contain a
// blank.
std::vector<std::string> splitWords(const std::string& s) {
  std::vector<std::string> words;
  std::string cur;
  for (char c : s) {
    if (c == ' ' || c == '\t') {
      if (!cur.empty()) words.push_back(cur);
      cur.clear();
    } else {
      cur += c;
    }
  }
  if (!cur.empty()) words.push_back(cur);
  return words;
}

}  // namespace

// Declared ahead because connectRemote needs it before its definition.
std::vector<std::string> remoteShellArguments(const std::string& host, const std::vector<std::string>& command);

namespace {

int connectRemote(const std::string& name, const std::string& host, HVTimeInterval timeout) {
  std::vector<std::string> argv = remoteShellArguments(host, {bridgePath(), name});
  // A usable command has at least a program, the host and the remote command line; a blank setting
  // gives an empty list.
  if (argv.size() < 3) return -1;

  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Both standard streams of the child share one end of the pair, since a socket carries both
  // directions. The duplicates lose the close-on-exec flag, while the original descriptors keep
  // it.
  posix_spawn_file_actions_adddup2(&actions, sv[1], 0);
  posix_spawn_file_actions_adddup2(&actions, sv[1], 1);
  std::vector<char*> args;
  for (auto& a : argv) args.push_back(a.data());
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(sv[1]);
  // posix_spawnp returns its error code instead of setting errno.
  if (rc != 0) {
    ::close(sv[0]);
    HVLog("cannot run the remote shell '%@': %@", argv[0], std::strerror(rc));
    return -1;
  }
  // The shell ends when the channel closes; collect it off the caller's thread.
  HVThread::detach([pid] {
    int status;
    // Waiting for the child keeps it from staying behind as a zombie.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }, "remote shell reaper");
  int fd = sv[0];
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  char answer = 0;
  // Reads just the one answer byte, so whatever the server sends next is left for the caller. On
  // failure, closing the channel also lets the shell end.
  if (!waitFor(fd, POLLIN, timeout) || ::read(fd, &answer, 1) != 1 || answer != kBridgeFound) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

// Creates or checks the directory on each call and throws when it is not private, so socketPath
// and listenOnName can throw too.
std::string directory() {
  std::string dir = HVNamePaths::directoryPath();
  if (!HVNamePaths::makePrivateDirectory(dir))
    throw HVException(kPortException, HVFormat("the name directory '%@' is not a private directory of this user", dir));
  return dir + "/";
}

std::string socketPath(const std::string& name) { return HVNamePaths::socketPath(directory(), name); }

bool isLocalHost(const std::string& host) {
  // An exact comparison: another spelling of this machine's name goes through the remote shell.
  return host.empty() || host == "localhost" || host == HVProcessInfo::processInfo().hostName();
}

// Answers a listening non-blocking socket, or -1 with errno set; EADDRINUSE means the name is
// taken. registration must not be null, and it holds the lock for as long as the name is served.
int listenOnName(const std::string& name, Registration* registration) {
  const std::string path = socketPath(name);
  sockaddr_un addr;
  if (!fillAddress(path, addr)) {
    errno = ENAMETOOLONG;
    return -1;
  }
  // The lock tells a live server from a socket left behind, without
  // knocking on the server's door. A lock file removed by its server while
  // we opened it is not the name's lock any more: open it again.
  int lock = -1;
  for (int attempt = 0; attempt < 5 && lock < 0; ++attempt) {
    // Close-on-exec keeps started programs from inheriting the descriptor and holding the lock
    // after the server has gone.
    lock = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lock < 0) return -1;
    if (::flock(lock, LOCK_EX | LOCK_NB) != 0) {
      ::close(lock);
      errno = EADDRINUSE;
      return -1;
    }
    struct stat held, named;
    // Compares the file that was locked with the one now under that name; different inodes mean it
    // was replaced in between.
    if (::fstat(lock, &held) != 0 || ::stat((path + ".lock").c_str(), &named) != 0 || held.st_ino != named.st_ino) {
      ::close(lock);
      lock = -1;
    }
  }
  if (lock < 0) {
    errno = EADDRINUSE;
    return -1;
  }
  ::unlink(path.c_str());  // whatever is left there has no server
  int fd = newSocket();
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 128) != 0) {
    // Saved because the closes may overwrite the errno that the caller is to see.
    int err = errno;
    if (fd >= 0) ::close(fd);
    ::close(lock);
    errno = err;
    return -1;
  }
  struct stat st;
  // Remembered so that removeName can tell its own socket from a later one at the same path.
  registration->inode = ::stat(path.c_str(), &st) == 0 ? static_cast<unsigned long>(st.st_ino) : 0;
  registration->lockFd = lock;
  return fd;
}

void removeName(const std::string& name, Registration& registration) {
  // A second call does nothing, since the first sets lockFd to -1.
  if (registration.lockFd < 0) return;
  std::string path;
  // If the directory can no longer be used, the files stay but the lock is still released below.
  try {
    path = socketPath(name);
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
        static_cast<unsigned long>(st.st_ino) == registration.inode)
      ::unlink(path.c_str());
  } catch (const HVException&) {
  }
  // Removed while still held, so that nobody takes a lock on a file that is
  // going away.
  if (!path.empty()) ::unlink((path + ".lock").c_str());
  ::close(registration.lockFd);
  registration.lockFd = -1;
}

// Asks the kernel who is at the other end instead of trusting anything sent. peerUid may be null
// and stays untouched when the query fails.
bool peerIsOwnUser(int fd, int* peerUid) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  if (peerUid) *peerUid = static_cast<int>(cred.uid);
  return cred.uid == ::geteuid();
}

int acceptPeer(int listenFd, const std::string& name) {
  for (;;) {
    int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      // An interrupted accept is retried. Other errors end the call, including EAGAIN when no
      // client is waiting.
      if (errno == EINTR) continue;
      return -1;
    }
    int uid = -1;
    if (peerIsOwnUser(fd, &uid)) return fd;
    HVLog("Refused a connection to '%@' from user %d", name, uid);
    ::close(fd);
  }
}

int connectToName(const std::string& name, const std::string& host, HVTimeInterval timeout) {
  // The timeout covers the wait for a local backlog or for the bridge's answer, depending on the
  // branch.
  if (!isLocalHost(host)) return connectRemote(name, host, timeout);
  std::string path;
  try {
    path = socketPath(name);
  } catch (const HVException& e) {
    HVLog("%@", e.reason());
    return -1;
  }
  int fd = newSocket();
  if (fd < 0) return -1;
  // The server is checked as well, so a client does not talk to another user's process.
  if (connectPath(fd, path, timeout) != 0 || !peerIsOwnUser(fd)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::string bridgeCommand(const std::string& name) { return shellQuote(bridgePath()) + " " + shellQuote(name); }

std::vector<std::string> remoteShellArguments(const std::string& host, const std::vector<std::string>& command) {
  std::string shell = "ssh";
  if (auto v = HVUserDefaults::standardUserDefaults()->stringForKey("RemoteShell"); v && !v->empty()) shell = *v;
  // The setting names a program and maybe options of its own, never a
  // shell command line of ours: split on blanks, run without a shell.
  std::vector<std::string> argv = splitWords(shell);
  if (argv.empty()) return argv;
  argv.push_back(host);
  std::string line;
  // The command becomes a single argument because ssh hands it to a shell on the far side; quoting
  // keeps its words apart there. {"/b/hvbridge", "calc"} becomes '/b/hvbridge' 'calc'.
  for (const std::string& word : command) line += (line.empty() ? "" : " ") + shellQuote(word);
  argv.push_back(line);
  return argv;
}

// Relays between the standard streams and the named server. Returns 0 when either side ends, 1
// when the name was not reached, 2 when the answer could not be written and 3 when poll fails.
int runBridge(const std::string& name) {
  ::signal(SIGPIPE, SIG_IGN);
  // An empty host keeps the connection local, so a bridge does not start another one.
  int fd = connectToName(name, "", 5.0);
  char answer = fd >= 0 ? kBridgeFound : kBridgeMissing;
  // The answer must go out before any relayed data, because connectRemote takes the first byte as
  // the verdict.
  if (::write(1, &answer, 1) != 1 || fd < 0) return fd < 0 ? 1 : 2;
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  pollfd p[2] = {{0, POLLIN, 0}, {fd, POLLIN, 0}};
  char buf[65536];
  for (;;) {
    if (::poll(p, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return 3;
    }
    for (int i = 0; i < 2; ++i) {
      // A hang-up counts as an event too; the read then drains what is left and finally returns 0,
      // which ends the relay.
      if (!p[i].revents) continue;
      int from = i == 0 ? 0 : fd;
      int to = i == 0 ? fd : 1;
      ssize_t n = ::read(from, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return 0;
      // A write may take only part of the buffer, so it repeats from off until all n bytes are
      // out.
      for (ssize_t off = 0; off < n;) {
        ssize_t w = ::write(to, buf + off, static_cast<size_t>(n - off));
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return 0;
        off += w;
      }
    }
  }
}

}  // namespace HVNameDirectory
