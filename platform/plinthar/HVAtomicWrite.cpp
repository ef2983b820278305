/*
 * Replaces or reads whole files with plain POSIX calls, reporting failure by a false result with
 * errno set. A write goes to a temporary file beside the target, which is renamed over it only
 * after the bytes, the mode and the sync have all succeeded. Someone opening the path therefore
 * gets the old content or the new, not a mixture.
 */
#include "plinthar/HVAtomicWrite.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "plinthar/HVPath.h"

namespace hv_detail {
namespace {
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A short write is not an error: the rest goes round again.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}
}  // namespace

bool createDirectories(const std::string& dir) {
  if (dir.empty() || dir == "/" || dir == ".") return true;
  struct stat st{};
  if (stat(dir.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return true;
    errno = ENOTDIR;
    return false;
  }
  if (!createDirectories(HVPathByDeletingLastComponent(dir))) return false;
  // EEXIST counts as success, since another process may create the directory after the stat above.
  return mkdir(dir.c_str(), 0755) == 0 || errno == EEXIST;
}

bool writeFileAtomically(const std::string& path, std::string_view bytes, unsigned mode, bool createDirs) {
  std::string dir = HVPathByDeletingLastComponent(path);
  if (dir.empty()) dir = ".";
  if (createDirs && !createDirectories(dir)) return false;
  struct stat old{};
  if (stat(path.c_str(), &old) == 0) mode = old.st_mode & 07777;
  // rename cannot cross file systems, so the temporary file must sit in the target's directory.
  std::string tmpl = HVPathByAppendingComponent(dir, "." + HVLastPathComponent(path) + ".XXXXXX");
  std::vector<char> name(tmpl.begin(), tmpl.end());
  name.push_back('\0');
  int fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) return false;
  // mkostemp makes the file 0600, so the wanted mode is set explicitly; fchmod ignores the umask.
  bool ok = writeAll(fd, bytes) && fchmod(fd, mode) == 0 && fsync(fd) == 0;
  int saved = errno;
  ok = (::close(fd) == 0) && ok;
  if (ok && ::rename(name.data(), path.c_str()) == 0) {
    // Make the rename itself durable.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
      fsync(dfd);
      ::close(dfd);
    }
    return true;
  }
  saved = errno ? errno : saved;
  ::unlink(name.data());
  errno = saved;
  return false;
}

bool readWholeFile(const std::string& path, std::string& bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bytes.clear();
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int saved = errno;
      ::close(fd);
      errno = saved;
      return false;
    }
    if (n == 0) break;
    bytes.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}
}  // namespace hv_detail
