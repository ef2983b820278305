/*
 * Works on files and trees through POSIX calls; a failed operation gives false, null or an empty
 * result, with details in the caller's HVFileError where there is one. copyPath and removePath
 * check the paths, then hand over to the recursive copyItem and removeAt, and movePath falls back
 * on both when a rename cannot cross file systems. writeAtomically fills a temporary file beside
 * the target and renames it into place. The methods keep no state in the manager, so what they
 * agree on is checked against the file system at each call.
 */
#include "plinthar/HVFileManager.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "plinthar/HVDirectoryEnumerator.h"
#include "plinthar/HVFileSystemDetail.h"
#include "plinthar/HVPath.h"

using hv_detail::fail;
using hv_detail::joinPath;

namespace {

// A path without trailing slashes ("/" stays "/").
std::string trimmed(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

// The directory a path lies in; "." for a bare name.
std::string parentOf(const std::string& path) {
  std::string dir = HVPathByDeletingLastComponent(path);
  return dir.empty() ? "." : dir;
}

// Gives "b" for "a/b/" and an empty string for "/", which is how removePath comes to refuse the
// root.
std::string lastComponent(const std::string& path) {
  std::string p = trimmed(path);
  auto slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Owns one descriptor and closes it at the end of its scope. Copying is deleted because two owners
// would close the same number twice. In a return of fail(error, errno, ...) the errno is read
// before the destructor's close can change it.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  // Gives up ownership: whoever takes the number must see that it gets closed.
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }
  explicit operator bool() const { return fd_ >= 0; }

 private:
  int fd_;
};

// write may take fewer bytes than it was offered, so the rest is offered again until none is left.
// On false, errno is still that of the failed write, and part of the data may already be in the
// file.
bool writeAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    ssize_t w = write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

std::string randomSuffix(std::size_t n) {
  static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char raw[32];
  if (n > sizeof raw) n = sizeof raw;
  if (getrandom(raw, n, 0) != static_cast<ssize_t>(n)) {
    // Exclusive creation keeps this safe; the name only has to be unlikely.
    for (std::size_t i = 0; i < n; ++i)
      raw[i] = static_cast<unsigned char>(getpid() * 31 + i * 17 + static_cast<std::size_t>(time(nullptr)));
  }
  std::string s;
  // Each byte picks one of the 62 characters by its remainder: 65 % 62 is 3, which gives 'D'. The
  // - 1 leaves out the string's closing NUL.
  for (std::size_t i = 0; i < n; ++i) s += kChars[raw[i] % (sizeof kChars - 1)];
  return s;
}

// Times of st applied to fd (or to path itself, links not followed).
void copyTimes(const struct stat& st, int fd, const std::string& path) {
  // Access time first, then modification time, as both calls expect. Their results are not looked
  // at, so a copy counts as made even where its times cannot be set.
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (fd >= 0)
    futimens(fd, times);
  else
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

bool copyRegularFile(const std::string& src, const struct stat& st, const std::string& dst, bool& created,
                     HVFileError* error) {
  Fd in(open(src.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  if (!in) return fail(error, errno, src, "cannot read " + src);
  // O_EXCL makes the open fail if dst has appeared since copyPath looked, so an existing file is
  // neither overwritten nor, as created is still false, removed afterwards.
  Fd out(open(dst.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out) return fail(error, errno, dst, "cannot create " + dst);
  created = true;
  char buf[1 << 16];
  for (;;) {
    ssize_t n = read(in.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(error, errno, src, "cannot read " + src);
    }
    if (n == 0) break;
    if (!writeAll(out.get(), buf, static_cast<std::size_t>(n))) return fail(error, errno, dst, "cannot write " + dst);
  }
  // The file gets its own rights only once the contents are in. fchmod is not cut by the umask as
  // the mode given to open is. The times come after the last write, which would have changed them
  // again.
  if (fchmod(out.get(), st.st_mode & 07777) != 0) return fail(error, errno, dst, "cannot set permissions of " + dst);
  copyTimes(st, out.get(), dst);
  // Closed by hand because some file systems report a failed write only at close. release() keeps
  // the destructor from closing the number a second time.
  if (close(out.release()) != 0) return fail(error, errno, dst, "cannot write " + dst);
  return true;
}

// A copied directory whose own permissions and times are set once the whole
// copy has succeeded: until then every directory of the copy stays 0700, so
// that a failed copy can always be removed again, even where the source has
// read-only directories.
struct FinishedDirectory {
  std::string path;
  struct stat st;
};

// Copies src (not following a link) to dst, which must not exist. created
// tells whether dst itself was made, so that a failed copy can be undone
// without touching something that was there before.
bool copyItem(const std::string& src, const std::string& dst, bool& created, std::vector<FinishedDirectory>& dirs,
              HVFileError* error) {
  struct stat st;
  if (lstat(src.c_str(), &st) != 0) return fail(error, errno, src, "cannot copy " + src);
  if (S_ISREG(st.st_mode)) return copyRegularFile(src, st, dst, created, error);
  if (S_ISLNK(st.st_mode)) {
    // st_size is the length of the target, but some links, as under /proc, report 0, and then 255
    // is assumed. The extra byte reveals truncation: a 10-byte target gets room for 11, and a
    // result of 11 means that the link has become longer since lstat, which is an error.
    std::vector<char> buf(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1);
    ssize_t n = readlink(src.c_str(), buf.data(), buf.size());
    if (n < 0 || static_cast<std::size_t>(n) >= buf.size()) return fail(error, n < 0 ? errno : ENAMETOOLONG, src, "cannot read link " + src);
    // The target's text is copied as it stands, so a relative link is read from its new place and
    // may lead somewhere else.
    if (symlink(std::string(buf.data(), static_cast<std::size_t>(n)).c_str(), dst.c_str()) != 0)
      return fail(error, errno, dst, "cannot create link " + dst);
    created = true;
    copyTimes(st, -1, dst);
    return true;
  }
  if (S_ISFIFO(st.st_mode)) {
    if (mkfifo(dst.c_str(), 0600) != 0) return fail(error, errno, dst, "cannot create " + dst);
    created = true;
    // mkfifo's mode is cut by the umask, chmod's is not.
    chmod(dst.c_str(), st.st_mode & 07777);
    return true;
  }
  // Devices and sockets are refused before anything is made at dst. One of them inside a tree
  // makes the whole copy fail.
  if (!S_ISDIR(st.st_mode)) return fail(error, ENOTSUP, src, "cannot copy special file " + src);

  std::vector<std::string> names;
  Fd dir(open(src.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir || !hv_detail::readNames(dir.release(), names)) return fail(error, errno, src, "cannot read directory " + src);
  // Owner-only until the copy is complete, so that nobody sees it half made
  // with its final rights.
  if (mkdir(dst.c_str(), 0700) != 0) return fail(error, errno, dst, "cannot create directory " + dst);
  created = true;
  for (const std::string& name : names) {
    bool childCreated = false;
    // childCreated is not looked at afterwards: this directory is already marked as created, so
    // copyPath removes it together with whatever the child left.
    if (!copyItem(joinPath(src, name), joinPath(dst, name), childCreated, dirs, error)) return false;
  }
  // Subdirectories come before their parent in the list. copyPath reaches each one by its path,
  // which would fail if a parent had already been given a mode without search permission.
  dirs.push_back({dst, st});  // after its subdirectories
  return true;
}

// Removes name in the directory parentFd, never following a link: a
// directory is opened with O_NOFOLLOW relative to its parent, so a link
// swapped in anywhere cannot lead outside the tree.
bool removeAt(int parentFd, const std::string& name, const std::string& fullPath, HVFileError* error) {
  struct stat st;
  if (fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
    return fail(error, errno, fullPath, "cannot remove " + fullPath);
  if (!S_ISDIR(st.st_mode)) {
    if (unlinkat(parentFd, name.c_str(), 0) != 0) return fail(error, errno, fullPath, "cannot remove " + fullPath);
    return true;
  }
  bool ok = true;
  int fd = openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fail(error, errno, fullPath, "cannot remove " + fullPath);
  Fd dir(fd);
  // readNames is given a descriptor of its own, because dir has to stay open: the children are
  // looked up relative to it below.
  Fd listing(dup(fd));
  std::vector<std::string> names;
  if (!listing || !hv_detail::readNames(listing.release(), names)) {
    fail(error, errno, fullPath, "cannot read directory " + fullPath);
    ok = false;
  }
  for (const std::string& child : names) {
    // A child that fails does not keep its siblings from being removed. Only the first error is
    // passed up; the rmdir that then fails on the non-empty directory is not reported, since ok is
    // already false.
    HVFileError childError;
    if (!removeAt(dir.get(), child, joinPath(fullPath, child), &childError)) {
      if (ok && error) *error = childError;
      ok = false;
    }
  }
  if (unlinkat(parentFd, name.c_str(), AT_REMOVEDIR) != 0) {
    if (ok) fail(error, errno, fullPath, "cannot remove " + fullPath);
    ok = false;
  }
  return ok;
}

// The file a write to path should replace: path itself, or what a chain of
// symbolic links leads to (the last link's target may not exist yet).
std::string resolveForWrite(const std::string& path) {
  std::string p = path;
  // The limit ends the walk when links point at each other in a circle.
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(p.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return p;
    char buf[4096];
    ssize_t n = readlink(p.c_str(), buf, sizeof buf);
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof buf) return p;
    std::string target(buf, static_cast<std::size_t>(n));
    // A relative target counts from the link's own directory, not from the current one: /a/link
    // pointing to b/c leads to /a/b/c.
    p = target[0] == '/' ? target : joinPath(parentOf(p), target);
  }
  return p;
}

// Compares whole components, so both paths must already be resolved. "/a/b/c" is inside "/a/b"
// because a slash follows the prefix; "/a/bc" is not, as a "c" stands there. The root needs its
// own case, since its slash is part of the prefix.
bool isInside(const std::string& inner, const std::string& outer) {
  return inner == outer || (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
                            (outer == "/" || inner[outer.size()] == '/'));
}

std::string realPathOf(const std::string& path) {
  // With a null buffer realpath allocates the result, which has to be freed here. A path that does
  // not resolve gives an empty string.
  char* r = realpath(path.c_str(), nullptr);
  if (!r) return {};
  std::string s(r);
  free(r);
  return s;
}

}  // namespace

HVFileManager& HVFileManager::defaultManager() {
  static HVFileManager manager;
  return manager;
}

// --- Attributes -------------------------------------------------------------

std::optional<HVFileAttributes> HVFileManager::attributesOfItemAtPath(const std::string& path, bool traverseLink,
                                                                      HVFileError* error) const {
  struct stat st;
  if ((traverseLink ? stat(path.c_str(), &st) : lstat(path.c_str(), &st)) != 0) {
    fail(error, errno, path, "cannot examine " + path);
    return std::nullopt;
  }
  return hv_detail::attributesFromStat(st);
}

bool HVFileManager::fileExistsAtPath(const std::string& path, bool* isDirectory) const {
  struct stat st;
  // stat follows links, so a link whose target is gone counts as not existing. *isDirectory is set
  // in either case, to false when there is nothing.
  bool exists = !path.empty() && stat(path.c_str(), &st) == 0;
  if (isDirectory) *isDirectory = exists && S_ISDIR(st.st_mode);
  return exists;
}

bool HVFileManager::isReadableFileAtPath(const std::string& path) const {
  // AT_EACCESS tests the effective user and group, which open goes by; without it the real ones
  // would be tested. The answer holds only for this moment, so the open itself can still fail.
  return !path.empty() && faccessat(AT_FDCWD, path.c_str(), R_OK, AT_EACCESS) == 0;
}

bool HVFileManager::isWritableFileAtPath(const std::string& path) const {
  return !path.empty() && faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0;
}

bool HVFileManager::isExecutableFileAtPath(const std::string& path) const {
  return !path.empty() && faccessat(AT_FDCWD, path.c_str(), X_OK, AT_EACCESS) == 0;
}

// Removing an entry changes its directory, so the parent's write and search rights decide, not the
// item's own. The item is examined with lstat, so a dangling link can be deletable too.
bool HVFileManager::isDeletableFileAtPath(const std::string& path) const {
  struct stat item, dir;
  if (path.empty() || lstat(path.c_str(), &item) != 0) return false;
  const std::string parent = parentOf(path);
  if (trimmed(path) == "/" || faccessat(AT_FDCWD, parent.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return false;
  if (stat(parent.c_str(), &dir) != 0) return false;
  // In a directory with the sticky bit, such as /tmp, write permission is not enough: only root,
  // the item's owner and the directory's owner may remove an entry.
  if (!(dir.st_mode & S_ISVTX)) return true;
  const uid_t me = geteuid();
  return me == 0 || me == item.st_uid || me == dir.st_uid;
}

bool HVFileManager::changePermissions(const std::string& path, std::uint32_t permissions, HVFileError* error) const {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return fail(error, errno, path, "cannot change permissions of " + path);
  // chmod on a link would act on its target, a file that the caller did not name, so links are
  // refused.
  if (S_ISLNK(st.st_mode)) return fail(error, EOPNOTSUPP, path, "cannot change permissions of link " + path);
  // AT_SYMLINK_NOFOLLOW also closes the gap between the check and the change.
  if (fchmodat(AT_FDCWD, path.c_str(), permissions & 07777, AT_SYMLINK_NOFOLLOW) != 0)
    return fail(error, errno, path, "cannot change permissions of " + path);
  return true;
}

// --- Directories ------------------------------------------------------------

std::optional<std::vector<std::string>> HVFileManager::directoryContentsAtPath(const std::string& path,
                                                                               HVFileError* error) const {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  std::vector<std::string> names;
  // The descriptor is handed over to readNames and is not used or closed here afterwards.
  if (fd < 0 || !hv_detail::readNames(fd, names)) {
    fail(error, errno, path, "cannot read directory " + path);
    return std::nullopt;
  }
  return names;
}

std::unique_ptr<HVDirectoryEnumerator> HVFileManager::enumeratorAtPath(const std::string& path, bool followLinks,
                                                                       HVFileError* error) const {
  // Opened only to try it: a root that cannot be read is reported here through error, whereas the
  // enumerator itself would just yield nothing and keep the failure in errors(). It opens the
  // directory again on its own.
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    fail(error, errno, path, "cannot read directory " + path);
    return nullptr;
  }
  close(fd);
  return std::make_unique<HVDirectoryEnumerator>(path, followLinks);
}

bool HVFileManager::createDirectoryAtPath(const std::string& path, bool withIntermediates, std::uint32_t mode,
                                          HVFileError* error) const {
  if (path.empty()) return fail(error, ENOENT, path, "cannot create directory with an empty name");
  if (!withIntermediates) {
    if (mkdir(path.c_str(), mode & 07777) != 0) return fail(error, errno, path, "cannot create directory " + path);
    return true;
  }
  const std::string target = trimmed(path);
  std::size_t pos = 0;
  for (;;) {
    // Searching from pos + 1 skips a leading slash. For "/a/b" the first round finds the slash at
    // 2 and makes "/a"; the second finds none and makes "/a/b" with the caller's mode.
    pos = target.find('/', pos + 1);
    const bool last = pos == std::string::npos;
    const std::string prefix = last ? target : target.substr(0, pos);
    if (mkdir(prefix.c_str(), last ? (mode & 07777) : 0777) != 0) {
      int e = errno;
      struct stat st;
      // A prefix that is already there is fine if it is a directory or a link to one, also when
      // another process made it just now. This holds for the last component as well, so with
      // intermediates an existing directory is a success and its mode is left alone.
      if (e != EEXIST || stat(prefix.c_str(), &st) != 0)
        return fail(error, e, prefix, "cannot create directory " + prefix);
      if (!S_ISDIR(st.st_mode)) return fail(error, ENOTDIR, prefix, "cannot create directory " + path);
    }
    if (last) return true;
  }
}

// --- Trees ------------------------------------------------------------------

bool HVFileManager::copyPath(const std::string& source, const std::string& destination, HVFileError* error) const {
  struct stat st, there;
  if (lstat(source.c_str(), &st) != 0) return fail(error, errno, source, "cannot copy " + source);
  // lstat, so that a dangling link at the destination also counts as taken. The next line reads
  // the errno of this call, and only ENOENT lets the copy go ahead.
  if (lstat(destination.c_str(), &there) == 0) return fail(error, EEXIST, destination, "cannot copy to " + destination);
  if (errno != ENOENT) return fail(error, errno, destination, "cannot copy to " + destination);
  if (S_ISDIR(st.st_mode)) {
    // Without this check, copying /a to /a/b/c could go on copying its own output. The destination
    // does not exist yet, so its parent is resolved instead; resolving both sides also sees
    // through links. If either cannot be resolved, the test is skipped.
    const std::string from = realPathOf(source);
    const std::string into = realPathOf(parentOf(destination));
    if (!from.empty() && !into.empty() && isInside(into, from))
      return fail(error, EINVAL, destination, "cannot copy " + source + " into itself at " + destination);
  }
  bool created = false;
  std::vector<FinishedDirectory> dirs;
  bool ok = copyItem(source, destination, created, dirs, error);
  // Runs only after the whole tree has been copied, since each entry added to a directory changes
  // its modification time. After the first failure the rest is left as it is.
  for (const FinishedDirectory& d : dirs) {
    if (!ok) break;
    if (chmod(d.path.c_str(), d.st.st_mode & 07777) != 0)
      ok = fail(error, errno, d.path, "cannot set permissions of " + d.path);
    else
      copyTimes(d.st, -1, d.path);
  }
  // created is false when the destination itself could not be made. What stands there then belongs
  // to someone else and is left alone. The error from the copy stays, as this removal reports
  // none.
  if (!ok && created) removePath(destination);
  return ok;
}

bool HVFileManager::movePath(const std::string& source, const std::string& destination, HVFileError* error) const {
  struct stat st;
  if (lstat(source.c_str(), &st) != 0) return fail(error, errno, source, "cannot move " + source);
  const std::string what = "cannot move " + source + " to " + destination;
  // RENAME_NOREPLACE makes the kernel do the check and the rename in one step, so a destination
  // that appears at the last moment gives EEXIST and is not overwritten.
  int rc = renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, destination.c_str(), RENAME_NOREPLACE);
  if (rc != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
    // The file system cannot rename without replacing: check, then rename.
    if (lstat(destination.c_str(), &st) == 0) return fail(error, EEXIST, destination, what);
    rc = rename(source.c_str(), destination.c_str());
  }
  if (rc == 0) return true;
  // EXDEV means that the two paths lie on different file systems, where only copying and then
  // removing can move the item. Other errors are final.
  if (errno != EXDEV) return fail(error, errno, destination, what);

  HVFileError copyError;
  if (!copyPath(source, destination, &copyError)) {
    if (error) {
      *error = copyError;
      error->message = what + ": " + copyError.message;
    }
    return false;
  }
  HVFileError removeError;
  // The copy is complete by now and is kept. On failure the destination therefore exists and the
  // source may be partly removed, so false does not mean that nothing has changed.
  if (!removePath(source, &removeError)) {
    if (error) {
      *error = removeError;
      error->message = "copied " + source + " to " + destination + " but could not remove the original: " +
                       removeError.message;
    }
    return false;
  }
  return true;
}

bool HVFileManager::removePath(const std::string& path, HVFileError* error) const {
  const std::string name = lastComponent(path);
  // The last component has to be a real name within its parent: "a/.." would otherwise mean the
  // directory above, and for "/" there is no name left to remove.
  if (name.empty() || name == "." || name == ".." || name == "/")
    return fail(error, EINVAL, path, "cannot remove " + path);
  const std::string parent = parentOf(path);
  Fd dir(open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return fail(error, errno, path, "cannot remove " + path);
  return removeAt(dir.get(), name, path, error);
}

// --- Links and the current directory ---------------------------------------

bool HVFileManager::createSymbolicLinkAtPath(const std::string& path, const std::string& destination,
                                             HVFileError* error) const {
  if (symlink(destination.c_str(), path.c_str()) != 0) return fail(error, errno, path, "cannot create link " + path);
  return true;
}

std::optional<std::string> HVFileManager::destinationOfSymbolicLinkAtPath(const std::string& path,
                                                                          HVFileError* error) const {
  std::vector<char> buf(256);
  for (;;) {
    ssize_t n = readlink(path.c_str(), buf.data(), buf.size());
    if (n < 0) {
      fail(error, errno, path, "cannot read link " + path);
      return std::nullopt;
    }
    // readlink neither adds a NUL nor says that it cut the text, so a full buffer may hold only
    // part of it. A 255-byte target fits the first 256 bytes; one of 256 fills them and is read
    // again with 512.
    if (static_cast<std::size_t>(n) < buf.size()) return std::string(buf.data(), static_cast<std::size_t>(n));
    buf.resize(buf.size() * 2);
  }
}

bool HVFileManager::changeCurrentDirectoryPath(const std::string& path, HVFileError* error) const {
  if (chdir(path.c_str()) != 0) return fail(error, errno, path, "cannot change directory to " + path);
  return true;
}

std::string HVFileManager::currentDirectoryPath() const {
  std::vector<char> buf(1024);
  // ERANGE means only that the buffer is too small. Any other failure, such as a current directory
  // that has been removed, gives an empty string.
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return {};
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

// --- Contents ---------------------------------------------------------------

std::optional<HVData> HVFileManager::contentsAtPath(const std::string& path, HVFileError* error) const {
  Fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    fail(error, errno, path, "cannot open " + path);
    return std::nullopt;
  }
  struct stat st;
  // A directory can be opened for reading, and only the read would fail, so it gets its own error
  // here.
  if (fstat(fd.get(), &st) == 0 && S_ISDIR(st.st_mode)) {
    fail(error, EISDIR, path, "cannot read " + path);
    return std::nullopt;
  }
  HVData data;
  if (S_ISREG(st.st_mode)) data.bytes.reserve(static_cast<std::size_t>(st.st_size));
  // Read to the end rather than trusting the size: files under /proc and
  // files that grow while read report a size that is not what they hold.
  std::uint8_t buf[1 << 16];
  for (;;) {
    ssize_t n = read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(error, errno, path, "cannot read " + path);
      return std::nullopt;
    }
    if (n == 0) break;
    data.bytes.insert(data.bytes.end(), buf, buf + n);
  }
  return data;
}

bool HVFileManager::createFileAtPath(const std::string& path, const HVData& contents,
                                     std::optional<std::uint32_t> permissions, HVFileError* error) const {
  return writeAtomically(path, std::string_view(reinterpret_cast<const char*>(contents.data()), contents.size()),
                         permissions, error);
}

namespace {
// The process's umask, read without changing it (setting and restoring it
// would give another thread's new files the wrong mode meanwhile).
mode_t currentUmask() {
  if (std::FILE* f = std::fopen("/proc/self/status", "re")) {
    char line[256];
    unsigned mask = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, f)) found = std::sscanf(line, "Umask: %o", &mask) == 1;
    std::fclose(f);
    if (found) return static_cast<mode_t>(mask);
  }
  // Reached only when /proc gives no answer: umask cannot be read without being set. 077 is the
  // strict choice for files that other threads make before the old value is back.
  const mode_t mask = umask(077);
  umask(mask);
  return mask;
}
}  // namespace

// Makes ".notes.txt." from "dir/notes.txt". With a name cut to 200 bytes, two dots and the six
// random characters of writeAtomically, a temporary name has at most 208 bytes, below the usual
// limit of 255.
std::string HVFileManager::temporaryPrefixFor(const std::string& path) {
  // Kept within the file system's name limit.
  return "." + lastComponent(path).substr(0, 200) + ".";
}

bool HVFileManager::writeAtomically(const std::string& path, std::string_view bytes,
                                    std::optional<std::uint32_t> permissions, HVFileError* error) const {
  if (path.empty()) return fail(error, ENOENT, path, "cannot write a file with an empty name");
  // Links are followed first, because the rename at the end replaces whatever has that name:
  // without this a link would turn into a plain file and its target would keep the old contents.
  const std::string target = resolveForWrite(path);
  const std::string dir = parentOf(target);

  struct stat old;
  // Decides whether mode and owner are taken over from the old file.
  const bool replacing = stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);

  // The temporary file is private from the start and has its final mode
  // before a byte is written, so that its contents are never open to more
  // readers than the file it replaces.
  mode_t mode;
  if (permissions) {
    mode = *permissions & 07777;
  } else if (replacing) {
    mode = old.st_mode & 07777;
  } else {
    // The mode that an ordinary newly created file would get: with a umask of 022, 0666 becomes
    // 0644.
    mode = 0666 & ~currentUmask();
  }
  std::string temp;
  Fd fd;
  for (int attempt = 0; attempt < 100 && !fd; ++attempt) {
    // The temporary file lies in the target's own directory, because rename works only within one
    // file system.
    temp = joinPath(dir, temporaryPrefixFor(target) + randomSuffix(6));
    fd.reset(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    // EEXIST means that the random name is taken, so another one is tried, up to 100 times. Other
    // errors would come back each time and end the write at once.
    if (!fd && errno != EEXIST) return fail(error, errno, target, "cannot write " + target);
  }
  if (!fd) return fail(error, EEXIST, target, "cannot write " + target);

  // Removes the temporary file and leaves the target as it was. The error number comes in as an
  // argument, since close and unlink may change errno before fail records it.
  auto abandon = [&](int code, const std::string& what) {
    fd.reset();
    unlink(temp.c_str());
    return fail(error, code, target, what + " " + target);
  };
  if (fchmod(fd.get(), mode) != 0) return abandon(errno, "cannot set permissions of");
  if (!writeAll(fd.get(), bytes.data(), bytes.size())) return abandon(errno, "cannot write");
  if (replacing) {
    struct stat mine;
    // Someone else's file keeps its owner when we are allowed to say so.
    if (fstat(fd.get(), &mine) == 0 && (mine.st_uid != old.st_uid || mine.st_gid != old.st_gid))
      if (fchown(fd.get(), old.st_uid, old.st_gid) != 0) {
      }
  }
  // The data must be on disk before the rename: otherwise a crash could leave the new name with
  // missing contents after the old file has gone.
  if (fsync(fd.get()) != 0) return abandon(errno, "cannot write");
  if (close(fd.release()) != 0) return abandon(errno, "cannot write");
  if (rename(temp.c_str(), target.c_str()) != 0) return abandon(errno, "cannot replace");
  // Make the rename itself durable.
  Fd dirFd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dirFd) fsync(dirFd.get());
  return true;
}

// --- Temporary files --------------------------------------------------------

std::string HVFileManager::temporaryDirectory(HVFileError* error) const {
  const char* env = getenv("TMPDIR");
  // A relative TMPDIR is ignored, because its meaning would change with the current directory.
  std::string base = env && env[0] == '/' ? trimmed(env) : std::string("/tmp");
  const uid_t uid = geteuid();
  const std::string dir = joinPath(base, "hvtmp-" + std::to_string(uid));
  // EEXIST is the normal case after the first use. Whether the thing found is usable is checked
  // below.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
    fail(error, errno, dir, "cannot create temporary directory " + dir);
    return {};
  }
  struct stat st;
  if (lstat(dir.c_str(), &st) != 0) {
    fail(error, errno, dir, "cannot examine temporary directory " + dir);
    return {};
  }
  // lstat does not follow links, so a link fails this test even if it leads to a directory of this
  // user. With /tmp open to everybody, another user may have taken the name first.
  if (!S_ISDIR(st.st_mode) || st.st_uid != uid) {
    fail(error, EPERM, dir, "temporary directory " + dir + " is not a directory of this user");
    return {};
  }
  // An existing directory may have been left open to group or others: 0755 & 077 is 055, so it is
  // set back to 0700.
  if ((st.st_mode & 077) != 0 && chmod(dir.c_str(), 0700) != 0) {
    fail(error, errno, dir, "cannot close temporary directory " + dir + " to others");
    return {};
  }
  return dir;
}

std::optional<std::string> HVFileManager::createTemporaryFile(const std::string& prefix, const std::string& suffix,
                                                              int* fd, HVFileError* error) const {
  // A slash would put the file into some other directory than the temporary one.
  if (prefix.find('/') != std::string::npos || suffix.find('/') != std::string::npos) {
    fail(error, EINVAL, prefix, "a temporary file name may not contain \"/\"");
    return std::nullopt;
  }
  const std::string dir = temporaryDirectory(error);
  if (dir.empty()) return std::nullopt;
  std::string tmpl = joinPath(dir, prefix + "XXXXXX" + suffix);
  // mkostemps writes the final name over the six X's, so it needs a writable copy that ends in
  // NUL.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  // The suffix length tells it where the X's are: in "logXXXXXX.txt" they end 4 characters before
  // the end. The file is made with mode 0600.
  int f = mkostemps(buf.data(), static_cast<int>(suffix.size()), O_CLOEXEC);
  if (f < 0) {
    fail(error, errno, tmpl, "cannot create temporary file " + tmpl);
    return std::nullopt;
  }
  // With fd the caller gets the open descriptor and must close it; without it only the empty file
  // remains. On failure *fd is not touched.
  if (fd)
    *fd = f;
  else
    close(f);
  return std::string(buf.data());
}

std::optional<std::string> HVFileManager::createTemporaryDirectory(const std::string& prefix,
                                                                   HVFileError* error) const {
  if (prefix.find('/') != std::string::npos) {
    fail(error, EINVAL, prefix, "a temporary directory name may not contain \"/\"");
    return std::nullopt;
  }
  const std::string dir = temporaryDirectory(error);
  if (dir.empty()) return std::nullopt;
  std::string tmpl = joinPath(dir, prefix + "XXXXXX");
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back('\0');
  // Creates the directory with mode 0700 and puts its name into buf. Removing it is up to the
  // caller.
  if (!mkdtemp(buf.data())) {
    fail(error, errno, tmpl, "cannot create temporary directory " + tmpl);
    return std::nullopt;
  }
  return std::string(buf.data());
}
