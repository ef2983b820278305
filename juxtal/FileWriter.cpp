#include "juxtal/FileWriter.h"

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "plinthar/HVLog.h"
#include "juxtal/JuxtalUtilities.h"
#include "plinthar/HVPath.h"

namespace fs = std::filesystem;

namespace juxtal {

bool directoryExistsOrCreate(const std::string& path) {
  if (path.empty()) return false;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
  const std::string parent = HVPathByDeletingLastComponent(path);
  if (!parent.empty() && parent != path && !directoryExistsOrCreate(parent)) return false;
  return ::mkdir(path.c_str(), 0777) == 0 || (errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode));
}

namespace fileops {

bool writeAtomically(const HVData& data, const std::string& path) {
  std::string dir = HVPathByDeletingLastComponent(path);
  if (dir.empty()) dir = ".";
  std::string work = HVPathByAppendingComponent(dir, "." + HVLastPathComponent(path) + ".XXXXXX");
  const int fd = mkstemp(work.data());
  if (fd < 0) return false;
  std::size_t done = 0;
  bool ok = true;
  while (ok && done < data.size()) {
    const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    else done += static_cast<std::size_t>(n);
  }
  // Keep the mode an existing file had; a new one gets the usual 0666 less umask.
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    ::fchmod(fd, st.st_mode & 07777);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  ok = ok && ::fsync(fd) == 0;
  ::close(fd);
  if (!ok || ::rename(work.c_str(), path.c_str()) != 0) {
    ::unlink(work.c_str());
    return false;
  }
  return true;
}

bool removeTree(const std::string& path) {
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return false;
  fs::remove_all(path, ec);
  return !ec;
}

void copyTree(const std::string& source, const std::string& destination) {
  fs::copy(source, destination,
           fs::copy_options::recursive | fs::copy_options::copy_symlinks | fs::copy_options::overwrite_existing);
}

}  // namespace fileops

HVRef<FileWriter> FileWriter::shared() {
  static HVRef<FileWriter> writer = HVMake<FileWriter>();
  return writer;
}

bool FileWriter::createDirectoryAtPath(const std::string& path) {
  return ::mkdir(path.c_str(), 0777) == 0;
}

bool FileWriter::writeData(const HVData& data, const std::string& path) {
  const std::string parent = HVPathByDeletingLastComponent(path);
  if (!parent.empty() && !directoryExistsOrCreate(parent)) return false;
  return fileops::writeAtomically(data, path);
}

bool FileWriter::removeFileAtPath(const std::string& path) { return fileops::removeTree(path); }

bool FileWriter::copyPath(const std::string& source, const std::string& destination) {
  const std::string parent = HVPathByDeletingLastComponent(destination);
  if (!parent.empty() && !directoryExistsOrCreate(parent)) return false;
  try {
    fileops::copyTree(source, destination);
  } catch (const std::exception& e) {
    HVLog("couldn't copy %@ to %@ (%@)", source, destination, e.what());
    return false;
  }
  return true;
}

HV_CLASS_DEFINE_NAMED(JuxtalCopyProtocol, "JuxtalCopyProtocol")
HV_CLASS_DEFINE_NAMED(FileWriter, "FileWriter")

}  // namespace juxtal
