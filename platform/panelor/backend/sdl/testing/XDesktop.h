// Helpers of the tests that run programs on a real X server: Xvfb on a
// display it picks itself, programs started with their output in a file, and
// xwd screenshots turned into PNG files.
#pragma once

#include <cairo.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "testsupport/HVTestFiles.h"

namespace xdesktop {

inline bool exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

inline std::string findProgram(const std::string& name) {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
    if (access((std::string(dir) + "/" + name).c_str(), X_OK) == 0) return std::string(dir) + "/" + name;
  return "";
}

inline pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& out) {
  pid_t pid = fork();
  if (pid == 0) {
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    FILE* f = std::fopen(out.c_str(), "w");
    if (f) {
      dup2(fileno(f), 1);
      dup2(fileno(f), 2);
    }
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

inline int waitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

inline std::string slurp(const std::string& path) { return HVTestReadFile(path); }

inline std::uint32_t be32(const std::string& d, size_t i) {
  auto b = [&](size_t k) { return std::uint32_t(static_cast<unsigned char>(d[i + k])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// A 24- or 32-bit ZPixmap XWD dump as a PNG; answers the number of distinct
// colours, 0 when the dump cannot be read.
inline int xwdToPNG(const std::string& xwd, const std::string& png) {
  std::string d = slurp(xwd);
  if (d.size() < 100) return 0;
  std::uint32_t headerSize = be32(d, 0), format = be32(d, 8), width = be32(d, 16), height = be32(d, 20),
                byteOrder = be32(d, 28), bpp = be32(d, 44), bytesPerLine = be32(d, 48), ncolors = be32(d, 76);
  size_t start = headerSize + size_t(ncolors) * 12;
  size_t step = bpp / 8;
  if (format != 2 || (bpp != 24 && bpp != 32) || d.size() < start + size_t(bytesPerLine) * height) return 0;
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(width), int(height));
  unsigned char* data = cairo_image_surface_get_data(img);
  int stride = cairo_image_surface_get_stride(img);
  std::set<std::uint32_t> colours;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      size_t i = start + size_t(y) * bytesPerLine + size_t(x) * step;
      std::uint32_t px = byteOrder ? be32(d, i) >> (step == 3 ? 8 : 0)
                                   : (std::uint32_t(static_cast<unsigned char>(d[i])) |
                                      std::uint32_t(static_cast<unsigned char>(d[i + 1])) << 8 |
                                      std::uint32_t(static_cast<unsigned char>(d[i + 2])) << 16);
      px &= 0xffffff;
      colours.insert(px);
      *reinterpret_cast<std::uint32_t*>(data + y * stride + x * 4) = px;
    }
  cairo_surface_mark_dirty(img);
  cairo_surface_write_to_png(img, png.c_str());
  cairo_surface_destroy(img);
  return int(colours.size());
}


// Xvfb on a display it picks itself; stopped with the object. It does not
// reset when its last client leaves, so the next client never meets a
// server in the middle of a reset.
struct XServer {
  pid_t pid = -1;
  std::string name;
  // Empty when the server accepts clients, else why not.
  std::string start(const std::string& xvfb, const std::string& dir) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    pid = spawn({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-noreset"}, {},
                dir + "/xvfb.log");
    close(fds[1]);
    std::string number;
    pollfd pfd{fds[0], POLLIN, 0};
    char c = 0;
    // Bounded so that a server that hangs skips the test instead of stalling it.
    while (poll(&pfd, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) return "Xvfb could not start: " + slurp(dir + "/xvfb.log");
    name = ":" + number;
    return "";
  }
  ~XServer() {
    if (pid > 0) kill(pid, SIGTERM), waitpid(pid, nullptr, 0);
  }
};

}  // namespace xdesktop
