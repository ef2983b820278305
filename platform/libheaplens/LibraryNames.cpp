#include "LibraryNames.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace heaplens {

namespace {

bool makePrivateDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

std::string hexHash(const std::string& s) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

bool fillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

// Whether a server answers at path (within a second).
bool someoneAnswers(const std::string& path) {
  sockaddr_un addr;
  if (!fillAddress(path, addr)) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return true;
  bool answers = false;
  for (int tries = 0; tries < 500; ++tries) {
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      answers = true;
      break;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN) break;
    // A full backlog is a live server that is busy.
    ::usleep(2000);
    answers = true;
  }
  ::close(fd);
  return answers;
}

}  // namespace

std::string nameDirectory() {
  std::string dir;
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg) {
    dir = std::string(xdg) + "/hv";
  } else {
    dir = "/tmp/hv-" + std::to_string(::geteuid());
  }
  if (!makePrivateDirectory(dir)) return {};
  return dir + "/";
}

std::string nameSocketPath(const std::string& name) {
  std::string dir = nameDirectory();
  if (dir.empty()) return {};
  std::string file;
  for (unsigned char c : name) {
    if (std::isalnum(c) || c == '.' || c == '_' || c == '-') {
      file += static_cast<char>(c);
    } else {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", static_cast<unsigned>(c));
      file += buf;
    }
  }
  if (file.empty() || file[0] == '.') file = "%" + file;
  if (dir.size() + file.size() + 1 > sizeof(sockaddr_un{}.sun_path)) file = "#" + hexHash(name);
  return dir + file;
}

int listenOnLibraryName(const std::string& name, unsigned long* inode) {
  const std::string path = nameSocketPath(name);
  sockaddr_un addr;
  if (path.empty() || !fillAddress(path, addr)) return -1;
  for (int attempt = 0; attempt < 2; ++attempt) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return -1;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
      if (::listen(fd, 64) != 0) {
        ::close(fd);
        return -1;
      }
      struct stat st;
      if (inode) *inode = ::stat(path.c_str(), &st) == 0 ? static_cast<unsigned long>(st.st_ino) : 0;
      return fd;
    }
    int err = errno;
    ::close(fd);
    if (err != EADDRINUSE || someoneAnswers(path)) return -1;
    ::unlink(path.c_str());
  }
  return -1;
}

void removeLibraryName(const std::string& path, unsigned long inode) {
  struct stat st;
  if (!path.empty() && ::lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
      static_cast<unsigned long>(st.st_ino) == inode)
    ::unlink(path.c_str());
}

bool peerIsSameUser(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return false;
  return cred.uid == ::geteuid();
}

}  // namespace heaplens
