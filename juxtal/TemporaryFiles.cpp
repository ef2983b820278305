/*
 * Makes uniquely named files in the file manager's temporary directory and keeps lists of paths to
 * unlink later. writeTemporaryFile hands its path back without registering it, so a caller that
 * wants the file removed passes the path to TemporaryFileList::add. The list then unlinks it on
 * processFilesToDelete or on destruction.
 */
#include "juxtal/TemporaryFiles.h"

#include <cerrno>
#include <unistd.h>

#include "plinthar/HVFileManager.h"
#include "plinthar/HVPath.h"

namespace juxtal {

const std::string& privateTemporaryDirectory() {
  static const std::string dir = HVFileManager::defaultManager().temporaryDirectory();
  return dir;
}

std::optional<std::string> writeTemporaryFile(const std::string& base, std::string_view bytes, bool atomic) {
  const HVFileManager& fm = HVFileManager::defaultManager();
  std::string name = HVLastPathComponent(base);
  if (name.empty() || name == "/" || name == "." || name == "..") name = "file";
  int fd = -1;
  std::optional<std::string> path = fm.createTemporaryFile(name + ".", "", &fd);
  if (!path) return std::nullopt;
  bool ok;
  if (atomic) {
    ::close(fd);
    ok = fm.writeAtomically(*path, bytes);
  } else {
    ok = true;
    std::size_t done = 0;
    // write may take fewer bytes than asked, so each pass goes on at done; an interrupted call
    // counts nothing and is repeated.
    while (ok && done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) ok = false;
      else done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }
  if (!ok) {
    ::unlink(path->c_str());
    return std::nullopt;
  }
  return path;
}

TemporaryFileList::~TemporaryFileList() { processFilesToDelete(); }

void TemporaryFileList::add(const std::string& path) {
  std::lock_guard<std::mutex> g(lock_);
  paths_.push_back(path);
}

void TemporaryFileList::processFilesToDelete() {
  std::lock_guard<std::mutex> g(lock_);
  // The result of unlink is ignored, so a path already gone does not keep the others.
  for (const auto& p : paths_) ::unlink(p.c_str());
  paths_.clear();
}

std::vector<std::string> TemporaryFileList::paths() const {
  std::lock_guard<std::mutex> g(lock_);
  return paths_;
}

HV_CLASS_DEFINE_NAMED(TemporaryFileList, "JuxtalTemporaryFileList")

}  // namespace juxtal
