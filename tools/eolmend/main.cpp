// eolmend: writes a file's text to standard output with the carriage return
// of every CR-LF pair removed. The file itself is left alone.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "CrLfFilter.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVToolUsage.h"

namespace {

class FileCloser {
 public:
  explicit FileCloser(int fd) : fd_(fd) {}
  ~FileCloser() { close(fd_); }
  FileCloser(const FileCloser&) = delete;
  FileCloser& operator=(const FileCloser&) = delete;

 private:
  int fd_;
};

std::runtime_error systemError(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

void writeOut(const std::string& bytes) {
  if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
    throw systemError("write to standard output");
}

}  // namespace

int main(int argc, char** argv) {
  const HVToolUsage usage("eolmend", "usage: eolmend file\n", 1);
  if (const auto status = usage.check(argc, argv)) return *status;
  if (argc < 2) {
    HVLog("no file specified");
    return 1;
  }
  std::string name = argv[1];
  try {
    int fd = open(name.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      if (fd >= 0) close(fd);
      HVLog("unable to eolmend file %@", name);
      return 1;
    }
    FileCloser closer(fd);
    // Streamed in pieces so that memory stays bounded on large files; the
    // filter carries a CR that ends one piece over to the next.
    std::vector<char> piece(1 << 16);
    std::string out;
    CrLfFilter filter;
    for (;;) {
      ssize_t n = read(fd, piece.data(), piece.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        throw systemError("read " + name);
      }
      if (n == 0) break;
      out.clear();
      filter.feed(std::string_view(piece.data(), static_cast<std::size_t>(n)), out);
      writeOut(out);
    }
    out.clear();
    filter.finish(out);
    writeOut(out);
    if (std::fflush(stdout) != 0) throw systemError("write to standard output");
  } catch (const std::exception& e) {
    HVLog("raised: %@; trying to process file: %@", e.what(), name);
    return 1;
  }
  return 0;
}
