// stubhead: writes forwarding headers. For each header given, a one-line
// header of the same name is written into the destination directory (the
// last argument) that imports the real one by its full path; a forwarding
// header that already says exactly that is left untouched.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "plinthar/HVToolUsage.h"

namespace {

bool startsWith(const std::string& s, const std::string& prefix) { return s.compare(0, prefix.size(), prefix) == 0; }

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

bool isAbsolute(const std::string& p) {
  return startsWith(p, "/") || (p.size() >= 3 && isAlpha(p[0]) && p[1] == ':' && p[2] == '/');
}

// The automounter's "/private" prefix names the same place without it.
std::string withoutPrivate(const std::string& dir) {
  if (dir == "/private" || startsWith(dir, "/private/")) return dir.substr(8);
  return dir;
}

std::string currentDirectory() {
  std::vector<char> buf(256);
  while (!getcwd(buf.data(), buf.size())) {
    if (errno != ERANGE) return "";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

// The first line of the file at `path`, with its line feed, read without
// following a symbolic link: a link is never taken as an up-to-date
// forwarding header.
bool readFirstLine(const std::string& path, std::string& line) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  FILE* f = fdopen(fd, "r");
  if (!f) {
    close(fd);
    return false;
  }
  line.clear();
  int c;
  while ((c = std::fgetc(f)) != EOF) {
    line += static_cast<char>(c);
    if (c == '\n') break;
  }
  std::fclose(f);
  return true;
}

// Replaces the file at `path` with one holding `text`. A symbolic link there
// is removed first, and the file is opened so that a link put in its place
// meanwhile makes the write fail rather than go through it.
bool writeForwardingHeader(const std::string& path, const std::string& text) {
  struct stat st {};
  if (lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && unlink(path.c_str()) != 0) return false;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const char* p = text.data();
  std::size_t left = text.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int saved = errno;
      close(fd);
      errno = saved;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return close(fd) == 0;
}

// The directory part of a path ("." for a bare name).
std::string directoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string resolved(const std::string& path) {
  char* r = realpath(path.c_str(), nullptr);
  if (!r) return "";
  std::string out = r;
  std::free(r);
  return out;
}

// Why the forwarding header for `source` may not be written at `output`
// below `destination`, or "" when it may: the line would carry a quote or a
// line end out of the name into the header, or the output would leave the
// destination (through "..", or through a link in a subdirectory), or
// replace the real header.
std::string refusal(const std::string& header, const std::string& source, const std::string& output,
                    const std::string& destination) {
  if (source.find_first_of("\"\n\r") != std::string::npos)
    return "the header's path holds a quote or a line end";
  if (!isAbsolute(header)) {
    int depth = 0;
    std::size_t at = 0;
    while (at <= header.size()) {
      std::size_t end = header.find('/', at);
      if (end == std::string::npos) end = header.size();
      const std::string part = header.substr(at, end - at);
      if (part == "..")
        --depth;
      else if (!part.empty() && part != ".")
        ++depth;
      if (depth < 0) return "the forwarding header would lie outside " + destination;
      at = end + 1;
    }
  }
  const std::string base = resolved(destination);
  const std::string parent = resolved(directoryOf(output));
  if (!base.empty() && !parent.empty() && parent != base && !startsWith(parent, base == "/" ? base : base + "/"))
    return "the forwarding header would lie outside " + destination;
  struct stat in {}, out {};
  if (stat(source.c_str(), &in) == 0 && stat(output.c_str(), &out) == 0 && in.st_dev == out.st_dev &&
      in.st_ino == out.st_ino)
    return "the forwarding header would replace the header itself";
  return "";
}

}  // namespace

int main(int argc, char** argv) {
  const HVToolUsage usage("stubhead", "usage: stubhead header... destination\n", 1);
  if (const auto status = usage.check(argc, argv)) return *status;
  if (argc < 3) return 0;
  std::string destination = argv[argc - 1];
  if (startsWith(destination, "/private/Net")) destination = destination.substr(8);

  std::string workingDirectory;
  bool haveWorkingDirectory = false;
  for (int i = 1; i < argc - 1; ++i) {
    std::string header = argv[i];
    std::string source, output;
    if (isAbsolute(header)) {
      source = header;
      output = destination + header.substr(header.rfind('/'));
    } else {
      if (!haveWorkingDirectory) {
        workingDirectory = withoutPrivate(currentDirectory());
        haveWorkingDirectory = true;
      }
      source = workingDirectory + "/" + header;
      output = destination + "/" + header;
    }
    struct stat st {};
    if (stat(source.c_str(), &st) != 0) {
      std::perror(source.c_str());
      return 1;
    }
    if (const std::string why = refusal(header, source, output, destination); !why.empty()) {
      std::fprintf(stderr, "stubhead: %s: %s\n", header.c_str(), why.c_str());
      return 1;
    }
    std::string line = "#import \"" + source + "\"\n";
    std::string existing;
    if (readFirstLine(output, existing) && existing == line) continue;
    if (!writeForwardingHeader(output, line)) {
      std::perror(output.c_str());
      return 1;
    }
  }
  return 0;
}
