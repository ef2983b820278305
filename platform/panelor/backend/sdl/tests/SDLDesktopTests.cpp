// End to end on a real X server: Xvfb on a free display, the demo program on
// the SDL window server, a screenshot of the root window through xwd.
#include <cairo.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "plinthar/HVFileManager.h"

namespace {

bool exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

std::string findProgram(const std::string& name) {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
    if (access((std::string(dir) + "/" + name).c_str(), X_OK) == 0) return std::string(dir) + "/" + name;
  return "";
}

pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& out) {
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

int waitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t be32(const std::string& d, size_t i) {
  auto b = [&](size_t k) { return std::uint32_t(static_cast<unsigned char>(d[i + k])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// A 24- or 32-bit ZPixmap XWD dump as a PNG; answers the number of distinct
// colours, 0 when the dump cannot be read.
int xwdToPNG(const std::string& xwd, const std::string& png) {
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

}  // namespace

TEST(SDLDesktop, TheDemoShowsItsMenuAndWindowOnAnXServer) {
  std::string xvfb = findProgram("Xvfb"), xwd = findProgram("xwd");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  if (xwd.empty()) GTEST_SKIP() << "xwd (x11-apps) is not installed";
  auto dir = HVFileManager::defaultManager().createTemporaryDirectory("sdl-desktop");
  ASSERT_TRUE(dir);

  // Xvfb picks a free display itself and writes its number to the pipe
  // once it accepts clients.
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  pid_t server = spawn({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"},
                       {}, *dir + "/xvfb.log");
  close(fds[1]);
  std::string number;
  pollfd pfd{fds[0], POLLIN, 0};
  char c = 0;
  // Bounded so that a server that hangs skips the test instead of stalling it.
  while (poll(&pfd, 1, 30000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    GTEST_SKIP() << "Xvfb could not start: " << slurp(*dir + "/xvfb.log");
  }
  std::string name = ":" + number;
  // The X server goes with the test, whichever way the test ends.
  struct Stop {
    pid_t pid;
    ~Stop() {
      if (pid > 0) kill(pid, SIGTERM), waitpid(pid, nullptr, 0);
    }
  } stopServer{server};

  std::vector<std::string> env = {"DISPLAY=" + name, "HV_WINDOW_SERVER=", "WAYLAND_DISPLAY=", "HOME=" + *dir};
  int rc = waitFor(spawn({std::string(BW_BIN_DIR) + "/hvsdl_demo", *dir, "3"}, env, *dir + "/demo.log"));
  std::string log = slurp(*dir + "/demo.log");
  EXPECT_EQ(rc, 0) << log;
  EXPECT_NE(log.find("server sdl"), std::string::npos) << log << "\nX server " << name << ": " << slurp(*dir + "/xvfb.log");

  // The demo's own reading of what SDL shows.
  EXPECT_TRUE(exists(*dir + "/menu.png")) << log;
  EXPECT_TRUE(exists(*dir + "/window.png")) << log;

  // And the X server's: xwd while the demo runs a second time.
  HVFileManager::defaultManager().createDirectoryAtPath(*dir + "/again", true);
  pid_t demo = spawn({std::string(BW_BIN_DIR) + "/hvsdl_demo", *dir + "/again", "4"}, env, *dir + "/demo2.log");
  for (int i = 0; i < 600 && !exists(*dir + "/again/ready"); ++i) usleep(50000);
  ASSERT_TRUE(exists(*dir + "/again/ready")) << slurp(*dir + "/demo2.log");
  int xrc = waitFor(spawn({xwd, "-root", "-silent", "-display", name, "-out", *dir + "/screen.xwd"}, {}, *dir + "/xwd.log"));
  waitFor(demo);
  ASSERT_EQ(xrc, 0) << slurp(*dir + "/xwd.log");
  int colours = xwdToPNG(*dir + "/screen.xwd", *dir + "/screen.png");
  // A blank root window has one colour; the menu's title bar, its text and
  // the demo's two-colour view give many.
  EXPECT_GT(colours, 4);
  if (const char* keep = std::getenv("SDL_DESKTOP_SHOTS")) {
    for (const char* shot : {"/screen.png", "/menu.png", "/window.png"}) {
      HVFileManager::defaultManager().removePath(std::string(keep) + shot);
      HVFileManager::defaultManager().copyPath(*dir + shot, std::string(keep) + shot);
    }
  }
  HVFileManager::defaultManager().removePath(*dir);
}
