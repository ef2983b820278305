// End to end on an X server: Xvfb on a free display, the Brimwork that
// `make run` starts, and a screenshot of its main menu through xwd.
#include <cairo.h>
#include <gtest/gtest.h>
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

// Looks in three fixed directories and ignores PATH. The full path it returns is what spawn needs,
// as execv does no searching; an empty string means the program was not found.
std::string findProgram(const std::string& name) {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"})
    if (access((std::string(dir) + "/" + name).c_str(), X_OK) == 0) return std::string(dir) + "/" + name;
  return "";
}

// Starts a program with both output streams going to one file and returns without waiting, so the
// caller must reap the pid. The env entries are added to the inherited environment, and args[0]
// must be a full path.
pid_t spawn(const std::vector<std::string>& args, const std::vector<std::string>& env, const std::string& out) {
  pid_t pid = fork();
  if (pid == 0) {
    // putenv keeps the pointer instead of copying, which works because the strings live in the
    // child until execv replaces it.
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    if (FILE* f = std::fopen(out.c_str(), "w")) {
      dup2(fileno(f), 1);
      dup2(fileno(f), 2);
    }
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and buffered output that the
    // child inherited from the test program.
    _exit(127);
  }
  return pid;
}

// Blocks until the process ends. Answers its exit code, or -1 when a signal ended it.
int waitFor(pid_t pid) {
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// XWD header fields are stored with the most significant byte first. The cast to unsigned char
// keeps bytes above 0x7F from being sign-extended into the higher bits.
std::uint32_t be32(const std::string& d, size_t i) {
  auto b = [&](size_t k) { return std::uint32_t(static_cast<unsigned char>(d[i + k])); };
  return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// A 24- or 32-bit ZPixmap XWD dump as a PNG; answers the number of distinct
// colours, 0 when the dump cannot be read.
int xwdToPNG(const std::string& xwd, const std::string& png) {
  std::string d = slurp(xwd);
  // The last header field read below ends at byte 80, so shorter files are turned away before any
  // offset is used.
  if (d.size() < 100) return 0;
  std::uint32_t headerSize = be32(d, 0), format = be32(d, 8), width = be32(d, 16), height = be32(d, 20),
                byteOrder = be32(d, 28), bpp = be32(d, 44), bytesPerLine = be32(d, 48), ncolors = be32(d, 76);
  // Pixels come after the header and the colour table, whose entries take 12 bytes each. A
  // 100-byte header with 256 colours would put them at 3172.
  size_t start = headerSize + size_t(ncolors) * 12;
  size_t step = bpp / 8;
  // Format 2 is ZPixmap. The size test compares the file with what the header claims, so a
  // truncated dump answers 0.
  if (format != 2 || (bpp != 24 && bpp != 32) || d.size() < start + size_t(bytesPerLine) * height) return 0;
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, int(width), int(height));
  unsigned char* data = cairo_image_surface_get_data(img);
  int stride = cairo_image_surface_get_stride(img);
  std::set<std::uint32_t> colours;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x) {
      size_t i = start + size_t(y) * bytesPerLine + size_t(x) * step;
      // With the most significant byte first, a 24-bit pixel is read as four bytes and the shift
      // drops the extra one: 11 22 33 44 becomes 0x112233. In the other order the blue byte comes
      // first and the value is built up from it.
      std::uint32_t px = byteOrder ? be32(d, i) >> (step == 3 ? 8 : 0)
                                   : (std::uint32_t(static_cast<unsigned char>(d[i])) |
                                      std::uint32_t(static_cast<unsigned char>(d[i + 1])) << 8 |
                                      std::uint32_t(static_cast<unsigned char>(d[i + 2])) << 16);
      // Clears the unused top byte, which could otherwise make equal colours count as different.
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

TEST(BrimworkDesktop, StartsOnTheXServerWithItsMainMenu) {
  std::string xvfb = findProgram("Xvfb"), xwd = findProgram("xwd");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  if (xwd.empty()) GTEST_SKIP() << "xwd (x11-apps) is not installed";
  auto dir = HVFileManager::defaultManager().createTemporaryDirectory("bw-desktop");
  ASSERT_TRUE(dir);

  // A display number no other test or session uses.
  int display = 190 + int(getpid() % 700);
  // Either the socket or the lock file marks a number as taken. With pid 1500 the search starts at
  // 190 + 100 = 290 and goes up.
  while (exists("/tmp/.X11-unix/X" + std::to_string(display)) || exists("/tmp/.X" + std::to_string(display) + "-lock"))
    ++display;
  std::string name = ":" + std::to_string(display);
  pid_t server = spawn({xvfb, name, "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {}, *dir + "/xvfb.log");
  bool up = false;
  // Waits up to about five seconds, 100 rounds of 50 ms, for the socket to appear, and stops early
  // if the server exits.
  for (int i = 0; i < 100 && !up; ++i) {
    up = exists("/tmp/.X11-unix/X" + std::to_string(display));
    if (!up) usleep(50000);
    if (waitpid(server, nullptr, WNOHANG) == server) break;
  }
  if (!up) {
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    GTEST_SKIP() << "Xvfb could not start: " << slurp(*dir + "/xvfb.log");
  }

  // DISPLAY points at the server just started, while HOME and the runtime directory lie in the
  // temporary directory, away from the user's own settings and services.
  std::vector<std::string> env = {"DISPLAY=" + name, "HV_WINDOW_SERVER=", "WAYLAND_DISPLAY=", "HOME=" + *dir,
                                  "XDG_RUNTIME_DIR=" + *dir};
  pid_t brimwork = spawn({std::string(BW_APP_DIR) + "/Brimwork"}, env, *dir + "/brimwork.log");
  // Screenshots until the menu shows (a blank root window has one colour)
  // or Brimwork ends by itself.
  int colours = 0;
  bool ended = false;
  // Allows 60 rounds of 250 ms, about 15 seconds plus the time for the screenshots. More than four
  // colours is taken as the menu having been drawn.
  for (int i = 0; i < 60 && colours <= 4 && !ended; ++i) {
    usleep(250000);
    // A match means the process has been reaped here, so the pid must not be signalled or waited
    // for again; ended guards that below.
    ended = waitpid(brimwork, nullptr, WNOHANG) == brimwork;
    if (waitFor(spawn({xwd, "-root", "-silent", "-display", name, "-out", *dir + "/screen.xwd"}, {},
                      *dir + "/xwd.log")) == 0)
      colours = xwdToPNG(*dir + "/screen.xwd", *dir + "/screen.png");
  }
  if (!ended) {
    kill(brimwork, SIGTERM);
    waitpid(brimwork, nullptr, 0);
  }
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  // Read after Brimwork has ended, so the log is complete when it is quoted in the failure
  // messages.
  std::string log = slurp(*dir + "/brimwork.log");
  EXPECT_FALSE(ended) << "Brimwork ended on its own: " << log;
  EXPECT_EQ(log.find("ran headless"), std::string::npos) << log;
  EXPECT_GT(colours, 4) << log;
  // The main menu stands at the top-left corner: its title bar differs
  // from the bare root window below the menu.
  cairo_surface_t* shot = cairo_image_surface_create_from_png((*dir + "/screen.png").c_str());
  // Without a readable screenshot the surface carries an error status and the pixel check is left
  // out; the colour count above has then already failed.
  if (cairo_surface_status(shot) == CAIRO_STATUS_SUCCESS) {
    auto pixel = [&](int x, int y) {
      // The stride is in bytes, so the row is found on the byte pointer first, and only then is x
      // counted in 32-bit pixels.
      const unsigned char* row = cairo_image_surface_get_data(shot) + y * cairo_image_surface_get_stride(shot);
      return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
    };
    // cairo requires a flush before pixel data is read directly.
    cairo_surface_flush(shot);
    EXPECT_NE(pixel(40, 30), pixel(500, 700)) << "no menu at the top-left of the screen";
  }
  cairo_surface_destroy(shot);
  // BW_DESKTOP_SHOT names a path where the screenshot is kept. The copy has to come before the
  // directory is removed.
  if (const char* keep = std::getenv("BW_DESKTOP_SHOT")) HVFileManager::defaultManager().copyPath(*dir + "/screen.png", keep);
  HVFileManager::defaultManager().removePath(*dir);
}
