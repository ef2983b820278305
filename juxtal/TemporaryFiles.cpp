#include "juxtal/TemporaryFiles.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "juxtal/JuxtalUtilities.h"
#include "plinthar/HVPath.h"

namespace juxtal {

namespace {

struct PrivateDirectory {
  std::string path;
  PrivateDirectory() {
    const char* base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/juxtal-XXXXXX";
    if (mkdtemp(tmpl.data())) {
      chmod(tmpl.c_str(), 0700);
      path = tmpl;
    }
  }
  ~PrivateDirectory() {
    if (path.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
};

bool writeAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

const std::string& privateTemporaryDirectory() {
  static PrivateDirectory dir;
  return dir.path;
}

std::optional<std::string> writeTemporaryFile(const std::string& base, std::string_view bytes, bool atomic) {
  const std::string& dir = privateTemporaryDirectory();
  if (dir.empty()) return std::nullopt;
  std::string name = HVLastPathComponent(base);
  if (name.empty() || name == "/" || name == "." || name == "..") name = "file";
  std::string path = dir + "/" + name + ".XXXXXX";
  const int fd = mkstemp(path.data());
  if (fd < 0) return std::nullopt;
  if (!atomic) {
    const bool ok = writeAll(fd, bytes);
    ::close(fd);
    if (!ok) {
      ::unlink(path.c_str());
      return std::nullopt;
    }
    return path;
  }
  // The final name is held by the empty file; the bytes go to a second
  // exclusive file that is renamed over it once complete.
  std::string work = path + ".XXXXXX";
  const int wfd = mkstemp(work.data());
  if (wfd < 0) {
    ::close(fd);
    ::unlink(path.c_str());
    return std::nullopt;
  }
  const bool ok = writeAll(wfd, bytes) && ::fsync(wfd) == 0;
  ::close(wfd);
  ::close(fd);
  if (!ok || ::rename(work.c_str(), path.c_str()) != 0) {
    ::unlink(work.c_str());
    ::unlink(path.c_str());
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
  for (const auto& p : paths_) ::unlink(p.c_str());
  paths_.clear();
}

std::vector<std::string> TemporaryFileList::paths() const {
  std::lock_guard<std::mutex> g(lock_);
  return paths_;
}

HV_CLASS_DEFINE_NAMED(TemporaryFileList, "JuxtalTemporaryFileList")

}  // namespace juxtal
