// The fix-and-go library. Inserted into a program with LD_PRELOAD, it
// serves the distributed-objects name in "__BWinjection_connection_name"
// on a thread of its own (plain sockets: nothing of the object layer enters
// the program) and answers one call, loadBundleFile: PATH, by loading that
// shared object, whose categories then replace the methods of their
// classes. Only files in the overlay directory "__BWinjection_directory"
// are loaded, and only when the file and the directory are this user's and
// nobody else may write them. Peers of other users are refused.
#include <dlfcn.h>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "plinthar/HVNamePaths.h"

namespace {

using json = nlohmann::json;

constexpr std::uint32_t kMaxFrame = 1u << 20;
constexpr std::uint64_t kRootId = 1;

// Plain pointers: set by the load-time constructor, which may run before
// this file's dynamic initialisers.
char* gDirectory = nullptr;

bool privateToUs(const struct stat& st) { return st.st_uid == ::geteuid() && (st.st_mode & 022) == 0; }

// nullptr when loaded, else why not.
std::string loadBundle(const std::string& path) {
  if (!gDirectory || !*gDirectory) return "no overlay directory";
  char dir[PATH_MAX], file[PATH_MAX];
  if (!::realpath(gDirectory, dir)) return "the overlay directory is not there";
  if (!::realpath(path.c_str(), file)) return "no such file: " + path;
  std::string d = dir, f = file;
  if (f.compare(0, d.size() + 1, d + "/") != 0) return "not in the overlay directory: " + path;
  struct stat ds, fs;
  if (::stat(dir, &ds) != 0 || !S_ISDIR(ds.st_mode) || !privateToUs(ds))
    return "the overlay directory may be written by others";
  if (::stat(file, &fs) != 0 || !S_ISREG(fs.st_mode) || !privateToUs(fs)) return "the file may be written by others";
  if (!::dlopen(file, RTLD_NOW | RTLD_GLOBAL)) {
    const char* why = ::dlerror();
    return why ? why : "cannot load " + path;
  }
  return "";
}

json answer(const json& m) {
  const std::string sel = m.value("s", "");
  const std::uint64_t target = m.value("o", std::uint64_t(0));
  if (target == 0 && sel == "rootObject") return json{{"@r", kRootId}};
  if (target == kRootId && sel == "loadBundleFile:") {
    const json& a = m.contains("a") ? m.at("a") : json();
    if (!a.is_string()) throw std::string("loadBundleFile: takes a path");
    std::string why = loadBundle(a.get<std::string>());
    return why.empty() ? json() : json(why);
  }
  throw std::string("no such object or method: " + sel);
}

bool writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads what arrived; answers the complete frames; false once the peer is gone.
bool serve(int fd, std::string& pending) {
  char buf[4096];
  ssize_t n = ::read(fd, buf, sizeof buf);
  if (n <= 0) return false;
  pending.append(buf, static_cast<std::size_t>(n));
  while (pending.size() >= 4) {
    std::uint32_t len = 0;
    for (int i = 0; i < 4; ++i) len = len << 8 | static_cast<unsigned char>(pending[i]);
    if (len > kMaxFrame) return false;
    if (pending.size() < 4 + len) break;
    json m = json::parse(pending.substr(4, len), nullptr, false);
    pending.erase(0, 4 + len);
    if (m.is_discarded() || !m.is_object()) return false;
    const std::string kind = m.value("k", "");
    if (kind != "c" && kind != "o") continue;
    json reply;
    try {
      reply = json{{"k", "r"}, {"v", answer(m)}, {"p", json::array()}};
    } catch (const std::string& why) {
      reply = json{{"k", "x"}, {"n", "HVInvalidArgumentException"}, {"m", why}};
    } catch (const std::exception& e) {
      reply = json{{"k", "x"}, {"n", "HVInvalidArgumentException"}, {"m", e.what()}};
    }
    if (kind == "o") continue;
    reply["q"] = m.value("q", std::uint64_t(0));
    std::string text = reply.dump();
    std::string frame(4, '\0');
    for (int i = 0; i < 4; ++i) frame[i] = static_cast<char>(text.size() >> (24 - 8 * i) & 0xff);
    if (!writeAll(fd, frame + text)) return false;
  }
  return true;
}

void* serverThread(void* arg) {
  int listenFd = static_cast<int>(reinterpret_cast<std::intptr_t>(arg));
  std::vector<pollfd> fds{{listenFd, POLLIN, 0}};
  std::vector<std::string> pending{std::string()};
  for (;;) {
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    for (std::size_t i = fds.size(); i-- > 1;) {
      if (!fds[i].revents) continue;
      if (!serve(fds[i].fd, pending[i])) {
        ::close(fds[i].fd);
        fds.erase(fds.begin() + static_cast<long>(i));
        pending.erase(pending.begin() + static_cast<long>(i));
      }
    }
    if (fds[0].revents & POLLIN) {
      int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      ucred cred{};
      socklen_t len = sizeof cred;
      if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::geteuid()) {
        ::close(fd);
        continue;
      }
      fds.push_back({fd, POLLIN, 0});
      pending.emplace_back();
    }
  }
  return nullptr;
}

__attribute__((constructor)) void startInjectionServer() {
  const char* name = std::getenv("__BWinjection_connection_name");
  const char* dir = std::getenv("__BWinjection_directory");
  if (!name || !*name) return;
  gDirectory = dir ? ::strdup(dir) : nullptr;
  std::string names = HVNamePaths::directoryPath();
  if (!HVNamePaths::makePrivateDirectory(names)) return;
  std::string path = HVNamePaths::socketPath(names + "/", name);
  sockaddr_un addr;
  if (!HVNamePaths::fillAddress(path, addr)) return;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // A socket left by a program of the same name that has ended is taken
  // over: so is the one of the shell that started this program and then
  // became it (the listening socket closes on exec). A live one stays.
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) {
    int probe = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool live = probe >= 0 && ::connect(probe, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    if (probe >= 0) ::close(probe);
    if (live) {
      ::close(fd);
      return;
    }
    ::unlink(path.c_str());
  }
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 4) != 0) {
    ::close(fd);
    return;
  }
  pthread_t thread;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  if (pthread_create(&thread, &attr, serverThread, reinterpret_cast<void*>(static_cast<std::intptr_t>(fd))) != 0)
    ::close(fd);
  pthread_attr_destroy(&attr);
}

}  // namespace
