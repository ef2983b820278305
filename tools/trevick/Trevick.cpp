/*
 * Brings each source named on the command line into step with its namesake in the destination
 * directory. run resolves the paths and hands each source to update, which leaves a match alone,
 * copies what is missing or different, or passes a pair of directories to syncDirectories, which
 * comes back to update for the entries both sides hold. Errors found on the way throw Stop, so
 * that run alone turns them into an exit status and restores the modes listed in opened_. pending_
 * and reported_ hold a directory's name back until something in it is really copied.
 */
#include "Trevick.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "mach/HVMachSendPort.h"
#include "mach/MakeSupport.h"
#include "plinthar/HVToolUsage.h"

namespace {

const char* const kName = "trevick";

std::string lastComponent(const std::string& path) {
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  auto slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string join(const std::string& dir, const std::string& name) {
  return !dir.empty() && dir.back() == '/' ? dir + name : dir + "/" + name;
}

}  // namespace

// Prints to standard output, not standard error, and does not return: the Stop it throws unwinds
// to run, which answers its status.
void Trevick::fail(int status, const std::string& message) {
  std::printf("%s: %s\n", kName, message.c_str());
  throw Stop{status};
}

int Trevick::run(int argc, const char* const* argv) {
  const std::string program = argv[0] ? argv[0] : kName;
  const HVToolUsage usage(program,
                          "usage: " + program + " <source>1 ... <source>n <dest>\n"
                          "(recursively copies source files (or directories) to dest directory,\n"
                          "but does nothing when type, time, and size of a file match.)\n",
                          -1);
  if (const auto status = usage.check(argc, argv)) return *status;
  if (argc < 2) return usage.error();
  int status = 0;
  try {
    std::string wd;
    {
      std::vector<char> buf(4096);
      while (!::getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE) {
          std::printf("%s: Can't find wd.\n", kName);
          return -2;
        }
        buf.resize(buf.size() * 2);
      }
      wd = buf.data();
    }
    auto absolute = [&](const std::string& p) { return !p.empty() && p[0] == '/' ? p : join(wd, p); };
    const std::string dest = absolute(argv[argc - 1]);
    struct stat st;
    if (::stat(dest.c_str(), &st) != 0) fail(-1, "Destination '" + dest + "' does not exist.");
    if (!S_ISDIR(st.st_mode)) {
      std::printf("%s: Destination '%s' is not a directory\n", kName, dest.c_str());
      // This return skips the mode restoration at the end, which has nothing to do yet: opened_
      // fills only once update runs.
      return -3;
    }
    if (::access(dest.c_str(), W_OK) != 0) fail(-1, "Destination '" + dest + "' is not writable directory.");
    for (int i = 1; i < argc - 1; ++i) {
      std::string src = absolute(argv[i]);
      update(src, join(dest, lastComponent(src)), true);
      pending_.clear();
      reported_ = false;
    }
    if (!copied_.empty()) std::printf("Copied%s\n", copied_.c_str());
  } catch (const Stop& s) {
    status = s.status;
  }
  // Directories opened up for the walk get their modes back, also when the
  // run stopped half-way.
  for (auto it = opened_.rbegin(); it != opened_.rend(); ++it) ::chmod(it->first.c_str(), it->second);
  opened_.clear();
  std::fflush(stdout);
  return status;
}

void Trevick::examine(const std::string& path, struct stat& st, const char* missing, bool checkRead) {
  if (::stat(path.c_str(), &st) != 0) fail(-1, "'" + path + "' " + missing);
  if (checkRead && ::access(path.c_str(), R_OK) != 0) fail(-1, "Cannot read '" + path + "'");
}

void Trevick::update(const std::string& src, const std::string& dst, bool top) {
  struct stat s, d;
  if (::stat(src.c_str(), &s) != 0 || ::access(src.c_str(), R_OK) != 0) fail(-1, "'" + src + "' does not exist.");
  // lstat does not follow a symbolic link here, while stat above does for the source. A link at
  // dst therefore counts as neither file nor directory, and is unlinked and replaced by a copy of
  // what src leads to.
  if (::lstat(dst.c_str(), &d) != 0) {
    if (top) report(src);
    copy(src, dst);
    return;
  }
  if (S_ISDIR(s.st_mode) && S_ISDIR(d.st_mode)) {
    if (top) pending_ = src;
    syncDirectories(src, s, dst);
    return;
  }
  // Times are compared in whole seconds and the contents are not read: 4 bytes at time 1000000 on
  // both sides match whatever the bytes are. A difference in permission bits alone costs a chmod,
  // with no copy and no report.
  if (S_ISREG(s.st_mode) && S_ISREG(d.st_mode) && s.st_size == d.st_size && s.st_mtime == d.st_mtime) {
    if ((s.st_mode & 07777) != (d.st_mode & 07777)) protect(dst, s.st_mode & 07777);
    return;
  }
  if (top) report(src);
  if (S_ISDIR(d.st_mode))
    removeTree(dst);
  else if (::unlink(dst.c_str()) != 0)
    fail(-1, "Cannot unlink '" + dst + "'.");
  copy(src, dst);
}

std::vector<std::string> Trevick::entries(const std::string& dir) {
  DIR* dp = ::opendir(dir.c_str());
  if (!dp) fail(1, "Can't open directory '" + dir + "'.");
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dp)) {
    // By name: the listing's order is the file system's business.
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    names.emplace_back(e->d_name);
  }
  ::closedir(dp);
  return names;
}

void Trevick::syncDirectories(const std::string& src, const struct stat& srcSt, const std::string& dst) {
  std::vector<std::string> srcNames = entries(src);
  // Starts as all the source's names; those also found in dst are struck off, so what is left
  // after the walk of dst has to be copied in. With a and b in the source and b and c in dst, b is
  // updated, c deleted and a copied.
  std::set<std::string> table(srcNames.begin(), srcNames.end());
  struct stat d;
  if (::lstat(dst.c_str(), &d) == 0) {
    // Writable by us for the walk (never by everyone); the mode is put back.
    opened_.emplace_back(dst, d.st_mode & 07777);
    if (::chmod(dst.c_str(), (d.st_mode & 07777) | S_IRWXU) != 0) fail(-1, "Cannot protect '" + dst + "'.");
  }
  for (const std::string& name : entries(dst)) {
    const std::string dstEntry = join(dst, name);
    if (table.erase(name)) {
      update(join(src, name), dstEntry, false);
      continue;
    }
    // unlink is tried first and serves for files and links; only when it fails is the entry's type
    // looked at. Deleting extras does not by itself report the pending directory.
    if (::unlink(dstEntry.c_str()) != 0) {
      struct stat e;
      if (::lstat(dstEntry.c_str(), &e) != 0) fail(-1, "'" + dstEntry + "' does not exist.");
      if (!S_ISDIR(e.st_mode)) fail(-1, "Cannot unlink '" + dstEntry + "'.");
      removeTree(dstEntry);
    }
  }
  for (const std::string& name : srcNames)
    if (table.count(name)) copy(join(src, name), join(dst, name));
  // The times come after the entries, since adding or removing one changes the directory's own
  // modification time. The mode comes last because it may take away the write access the walk
  // needed.
  setTimes(dst, srcSt);
  protect(dst, srcSt.st_mode & 07777);
  // The new mode is in place, so run must not put the old one back. Nested calls have already
  // dropped their own entries, which leaves this directory's at the end.
  if (!opened_.empty() && opened_.back().first == dst) opened_.pop_back();
}

void Trevick::copy(const std::string& src, const std::string& dst) {
  reportPending();
  struct stat st;
  examine(src, st, "does not exist.", false);
  if (!S_ISDIR(st.st_mode)) {
    copyFile(src, st, dst);
    return;
  }
  if (::mkdir(dst.c_str(), 0777) != 0) fail(-1, "Can't create '" + dst + "'.");
  for (const std::string& name : entries(src)) {
    const std::string entry = join(src, name);
    struct stat e;
    examine(entry, e, "does not exist", true);
    copy(entry, join(dst, name));
  }
  setTimes(dst, st);
  protect(dst, st.st_mode & 07777);
}

// The old file is unlinked rather than overwritten, so other hard links to it keep their contents
// and a read-only file is no obstacle.
void Trevick::copyFile(const std::string& src, const struct stat& st, const std::string& dst) {
  ::unlink(dst.c_str());
  int in = ::open(src.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    std::printf("%s: cannot open '%s' : %s\n", kName, src.c_str(), std::strerror(errno));
    throw Stop{-4};
  }
  int out = ::open(dst.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 0777);
  if (out < 0) {
    int err = errno;
    ::close(in);
    std::printf("%s: cannot create '%s' : %s\n", kName, dst.c_str(), std::strerror(err));
    throw Stop{-5};
  }
  // mmap refuses a length of zero, so an empty source needs no more than the file created above.
  if (st.st_size > 0) {
    std::size_t size = static_cast<std::size_t>(st.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, in, 0);
    if (map == MAP_FAILED) {
      ::close(in);
      ::close(out);
      fail(-1, "cannot map file '" + src + "'.");
    }
    std::size_t done = 0;
    // write may take less than it is offered: if 4096 of 10000 bytes are accepted, 5904 remain for
    // the next round. An interrupted call is repeated; another failure leaves done short of size,
    // which is caught below.
    while (done < size) {
      ssize_t n = ::write(out, static_cast<const char*>(map) + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::munmap(map, size);
    if (done < size) {
      ::close(in);
      ::close(out);
      std::printf("%s: Error writing %s\n", kName, dst.c_str());
      throw Stop{-6};
    }
  }
  ::close(in);
  // A write error may show up only at close. The times are set after that, as a later write would
  // move the modification time the next run compares.
  if (::close(out) != 0) fail(-1, "Error closing " + dst);
  setTimes(dst, st);
}

void Trevick::setTimes(const std::string& dst, const struct stat& srcSt) {
  timeval tv[2];
  ::gettimeofday(&tv[0], nullptr);
  // Nanoseconds are cut to microseconds, 123456789 to 123456; the whole seconds, which update
  // compares, are unchanged.
  tv[1].tv_sec = srcSt.st_mtim.tv_sec;
  tv[1].tv_usec = srcSt.st_mtim.tv_nsec / 1000;
  if (::utimes(dst.c_str(), tv) != 0) fail(-1, "Can't set time on '" + dst + "'.");
}

void Trevick::protect(const std::string& dst, mode_t mode) {
  if (::chmod(dst.c_str(), mode) != 0) fail(-1, "Cannot protect '" + dst + "'.");
}

// lstat keeps a symbolic link from being followed: the link goes and its target stays. A directory
// is first given full owner access, without which its entries could not be listed and deleted.
void Trevick::removeTree(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(path.c_str()) != 0) fail(-1, "Cannot unlink '" + path + "'.");
    return;
  }
  ::chmod(path.c_str(), (st.st_mode & 07777) | S_IRWXU);
  for (const std::string& name : entries(path)) removeTree(join(path, name));
  if (::rmdir(path.c_str()) != 0) fail(-1, "Cannot remove directory '" + path + "'.");
}

void Trevick::reportPending() {
  if (!pending_.empty() && !reported_) report(pending_);
}

void Trevick::report(const std::string& path) {
  reported_ = true;
  const std::string name = lastComponent(path);
  copied_ += " " + name;
  const char* makePort = std::getenv("MAKEPORT");
  if (!makePort) return;
  if (!port_) {
    const char* host = std::getenv("MAKEHOST");
    port_ = HVMachSendPort::lookUp(makePort, host ? host : "");
    if (!port_) return;  // tried again at the next report
  }
  static const char text[] = "Copying";
  // The limit counts the terminating zero: a name of 1023 characters is sent, while one of 1024
  // gets no alert but still stands in copied_.
  if (name.size() + 1 > 1024) return;
  make_alert(port_.get(), -1, "", 1, name.c_str(), unsigned(name.size() + 1), "", 1, 0, text, sizeof text);
}
