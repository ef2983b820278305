// HVNamePaths: where the per-user name server and the allocation library put
// their sockets, and how a name becomes a socket file name. Header only and
// on POSIX alone, so that the library inserted into inspected programs can
// use it without the rest of this layer.
#pragma once

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace HVNamePaths {

// Creates the directory (mode 0700) if it is missing; true only when it is a
// real directory (not a link) of this user that no one else may enter.
inline bool makePrivateDirectory(const std::string& path) {
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return false;
  return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// The directory the names live in, without a trailing slash:
// $XDG_RUNTIME_DIR/hv, or /tmp/hv-<uid> where that is not set.
inline std::string directoryPath() {
  const char* xdg = std::getenv("XDG_RUNTIME_DIR");
  if (xdg && *xdg) return std::string(xdg) + "/hv";
  return "/tmp/hv-" + std::to_string(::geteuid());
}

// The name hashed FNV-1a style in 64 bits (offset basis 1469598103934665603),
// as 16 hexadecimal digits. Programs that find each other by a long name
// must agree on it: it never changes.
inline std::string nameHash(const std::string& s) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : s) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

// The socket path of a name in dir (which ends in '/'): letters, digits and
// ".-_" stand as they are, every other byte as %XX, and a name that is empty
// or starts with a dot gets a leading %. A path too long for a socket address
// (108 bytes) is kept by the name's hash ("#<hash>").
inline std::string socketPath(const std::string& dir, const std::string& name) {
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
  if (dir.size() + file.size() + 1 > sizeof(sockaddr_un{}.sun_path)) file = "#" + nameHash(name);
  return dir + file;
}

// A Unix-domain address for path; false when the path does not fit.
inline bool fillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

}  // namespace HVNamePaths
