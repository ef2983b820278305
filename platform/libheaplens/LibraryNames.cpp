/*
 * Claims, probes and removes Unix socket names in a private per-user directory. An empty string
 * from nameDirectory means no usable directory and travels through nameSocketPath until
 * listenOnLibraryName returns -1. A name already taken is probed by connecting, and its file is
 * unlinked just when nobody answers. The inode noted at bind time is what removeLibraryName later
 * compares.
 */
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

#include "plinthar/HVNamePaths.h"

namespace heaplens {

namespace {

using HVNamePaths::fillAddress;

// Whether a server answers at path (within a second).
bool someoneAnswers(const std::string& path) {
  sockaddr_un addr;
  if (!fillAddress(path, addr)) return false;
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  // Without a socket to probe with, the name counts as held, so its file is not unlinked.
  if (fd < 0) return true;
  bool answers = false;
  // 500 tries with 2 ms pauses make about one second.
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
  std::string dir = HVNamePaths::directoryPath();
  if (!HVNamePaths::makePrivateDirectory(dir)) return {};
  return dir + "/";
}

std::string nameSocketPath(const std::string& name) {
  std::string dir = nameDirectory();
  if (dir.empty()) return {};
  return HVNamePaths::socketPath(dir, name);
}

int listenOnLibraryName(const std::string& name, unsigned long* inode) {
  const std::string path = nameSocketPath(name);
  sockaddr_un addr;
  if (path.empty() || !fillAddress(path, addr)) return -1;
  // The second attempt follows the unlinking of a dead socket file; bind does not reuse an
  // existing one.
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
    // Saved first, since close may change errno.
    int err = errno;
    ::close(fd);
    if (err != EADDRINUSE || someoneAnswers(path)) return -1;
    ::unlink(path.c_str());
  }
  return -1;
}

void removeLibraryName(const std::string& path, unsigned long inode) {
  struct stat st;
  // lstat does not follow a link, and a differing inode means another server has since taken the
  // name.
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
