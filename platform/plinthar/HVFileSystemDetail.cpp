/*
 * Turns raw stat results, error codes, path pieces and directory descriptors into the forms the
 * file manager reports. Failures come back as false, with the cause in errno or an HVFileError.
 */
#include "plinthar/HVFileSystemDetail.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace hv_detail {

HVFileAttributes attributesFromStat(const struct stat& st) {
  HVFileAttributes a;
  if (S_ISREG(st.st_mode))
    a.type = HVFileType::Regular;
  else if (S_ISDIR(st.st_mode))
    a.type = HVFileType::Directory;
  else if (S_ISLNK(st.st_mode))
    a.type = HVFileType::SymbolicLink;
  else
    a.type = HVFileType::Other;
  a.size = static_cast<std::uint64_t>(st.st_size);
  // A double near 1.7e9 seconds resolves about 0.24 microseconds, so the last nanosecond digits
  // are rounded.
  a.modificationDate = HVDate{static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9};
  a.permissions = st.st_mode & 07777;
  a.ownerID = st.st_uid;
  a.groupID = st.st_gid;
  a.device = st.st_dev;
  a.inode = st.st_ino;
  a.linkCount = st.st_nlink;
  return a;
}

bool fail(HVFileError* error, int code, const std::string& path, const std::string& what) {
  if (error) {
    error->code = code;
    error->path = path;
    error->message = what + ": " + std::strerror(code);
  }
  return false;
}

// Adds a slash only when dir lacks one: "/" and "a" give "/a".
std::string joinPath(const std::string& dir, const std::string& name) {
  if (dir.empty()) return name;
  if (name.empty()) return dir;
  if (dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

// Takes over dirfd, closing it on success and failure alike. After a read error, names keeps the
// entries read so far.
bool readNames(int dirfd, std::vector<std::string>& names) {
  DIR* d = fdopendir(dirfd);
  if (!d) {
    int e = errno;
    close(dirfd);
    errno = e;
    return false;
  }
  // readdir returns null both at the end and on error; only errno tells them apart.
  errno = 0;
  while (struct dirent* ent = readdir(d)) {
    if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0) continue;
    names.emplace_back(ent->d_name);
  }
  int e = errno;
  closedir(d);
  std::sort(names.begin(), names.end());
  errno = e;
  return e == 0;
}

}  // namespace hv_detail
