#include "plinthar/HVDirectoryEnumerator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "plinthar/HVFileSystemDetail.h"

using hv_detail::joinPath;

HVDirectoryEnumerator::HVDirectoryEnumerator(std::string root, bool followLinks)
    : root_(std::move(root)), followLinks_(followLinks) {
  push("");
}

bool HVDirectoryEnumerator::push(const std::string& relative) {
  const std::string full = relative.empty() ? root_ : joinPath(root_, relative);
  // O_NOFOLLOW unless links are followed: the entry was a real directory a
  // moment ago, and a link swapped in since must not take the walk elsewhere.
  // The root itself may be reached through a link.
  const int noFollow = followLinks_ || relative.empty() ? 0 : O_NOFOLLOW;
  int fd = open(full.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | noFollow);
  if (fd < 0) {
    HVFileError e;
    hv_detail::fail(&e, errno, full, "cannot read directory " + full);
    errors_.push_back(std::move(e));
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return false;
  }
  Frame f;
  f.relative = relative;
  f.id = {st.st_dev, st.st_ino};
  if (!hv_detail::readNames(fd, f.names)) {
    HVFileError e;
    hv_detail::fail(&e, errno, full, "cannot read directory " + full);
    errors_.push_back(std::move(e));
  }
  stack_.push_back(std::move(f));
  return true;
}

std::optional<std::string> HVDirectoryEnumerator::nextObject() {
  if (pendingDirectory_) {
    std::string dir = std::move(*pendingDirectory_);
    pendingDirectory_.reset();
    push(dir);
  }
  while (!stack_.empty()) {
    Frame& top = stack_.back();
    if (top.next >= top.names.size()) {
      stack_.pop_back();
      continue;
    }
    std::string relative = joinPath(top.relative, top.names[top.next++]);
    level_ = stack_.size();
    const std::string full = joinPath(root_, relative);
    struct stat st;
    int rc = followLinks_ ? stat(full.c_str(), &st) : -1;
    if (rc != 0) rc = lstat(full.c_str(), &st);  // a dangling link is still an entry
    if (rc != 0) {
      current_ = HVFileAttributes{};  // gone since the directory was read
      return relative;
    }
    current_ = hv_detail::attributesFromStat(st);
    if (S_ISDIR(st.st_mode)) {
      const std::pair<std::uint64_t, std::uint64_t> id{st.st_dev, st.st_ino};
      const bool loop = std::any_of(stack_.begin(), stack_.end(), [&](const Frame& f) { return f.id == id; });
      if (!loop) pendingDirectory_ = relative;
    }
    return relative;
  }
  return std::nullopt;
}
