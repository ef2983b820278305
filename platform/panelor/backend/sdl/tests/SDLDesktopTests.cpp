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

#include <SDL.h>

#include <cstring>
#include <optional>

#include "panelor/HVApplication.h"
#include "panelor/HVPasteboard.h"
#include "panelor/HVWindow.h"
#include "panelor/HVWindowServer.h"
#include "panelor/backend/sdl/HVSDLServer.h"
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


// Xvfb on a display it picks itself; stopped with the object.
struct XServer {
  pid_t pid = -1;
  std::string name;
  // Empty when the server accepts clients, else why not.
  std::string start(const std::string& xvfb, const std::string& dir) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe";
    pid = spawn({xvfb, "-displayfd", std::to_string(fds[1]), "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {},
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

}  // namespace

TEST(SDLDesktop, TheDemoShowsItsMenuAndWindowOnAnXServer) {
  std::string xvfb = findProgram("Xvfb"), xwd = findProgram("xwd");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  if (xwd.empty()) GTEST_SKIP() << "xwd (x11-apps) is not installed";
  auto dir = HVFileManager::defaultManager().createTemporaryDirectory("sdl-desktop");
  ASSERT_TRUE(dir);

  XServer x;
  if (std::string why = x.start(xvfb, *dir); !why.empty()) GTEST_SKIP() << why;
  std::string name = x.name;

  std::vector<std::string> env = {"DISPLAY=" + name, "HV_WINDOW_SERVER=", "WAYLAND_DISPLAY=", "HOME=" + *dir};
  int rc = waitFor(spawn({std::string(BW_BIN_DIR) + "/hvsdl_demo", *dir, "3"}, env, *dir + "/demo.log"));
  std::string log = slurp(*dir + "/demo.log");
  EXPECT_EQ(rc, 0) << log;
  EXPECT_NE(log.find("server sdl"), std::string::npos) << log << "\nX server " << name;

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

// SDL events fed to a live server on Xvfb: what the layer receives.
TEST(SDLDesktop, TheServerTranslatesSDLEventsForTheLayer) {
  std::string xvfb = findProgram("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
  auto dir = HVFileManager::defaultManager().createTemporaryDirectory("sdl-events");
  ASSERT_TRUE(dir);
  XServer x;
  if (std::string why = x.start(xvfb, *dir); !why.empty()) GTEST_SKIP() << why;
  const char* oldDisplay = std::getenv("DISPLAY");
  std::string keepDisplay = oldDisplay ? oldDisplay : "";
  setenv("DISPLAY", x.name.c_str(), 1);
  ASSERT_TRUE(HVSDLServerAvailable());
  setenv("HV_WINDOW_SERVER", "sdl", 1);
  HVApplication::releaseSharedApplication();
  HVSetWindowServer(nullptr);
  auto* server = dynamic_cast<HVSDLServer*>(&HVCurrentWindowServer());
  ASSERT_NE(server, nullptr);
  HVApplication::sharedApplication();
  HVRef<HVWindow> window = HVWindow::create({{100, 100}, {200, 100}}, HVTitledWindowMask | HVClosableWindowMask);
  window->orderFront(nullptr);
  int number = window->windowNumber();
  unsigned id = server->sdlWindowID(number);
  ASSERT_NE(id, 0u);

  auto push = [](SDL_Event e) { SDL_PushEvent(&e); };
  auto take = [&] {
    std::vector<HVRef<HVEvent>> all, wanted;
    server->takePendingEvents(all);
    for (auto& e : all)
      if (e->isKeyEvent() || e->isMouseEvent()) wanted.push_back(e);
    return wanted;
  };
  take();

  // A printable key waits for its text; a control key does not.
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = id;
  e.key.keysym.sym = SDLK_a;
  e.key.keysym.mod = KMOD_LSHIFT;
  e.key.keysym.scancode = SDL_SCANCODE_A;
  push(e);
  SDL_Event t{};
  t.type = SDL_TEXTINPUT;
  t.text.windowID = id;
  std::strcpy(t.text.text, "A");
  push(t);
  e.key.keysym.sym = SDLK_F3;
  e.key.keysym.mod = KMOD_LCTRL;
  push(e);
  auto keys = take();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0]->characters(), "A");
  EXPECT_EQ(keys[0]->charactersIgnoringModifiers(), "a");
  EXPECT_EQ(keys[0]->modifierFlags(), HVShiftKeyMask);
  EXPECT_EQ(keys[0]->windowNumber(), number);
  EXPECT_EQ(keys[1]->characters(), HVStringFromCharacter(0xF706));
  EXPECT_EQ(keys[1]->modifierFlags(), HVControlKeyMask | HVFunctionKeyMask);

  // A key whose text never comes is reported from the table.
  e.key.keysym.sym = SDLK_b;
  e.key.keysym.mod = KMOD_NONE;
  push(e);
  keys = take();
  ASSERT_EQ(keys.size(), 1u);
  EXPECT_EQ(keys[0]->characters(), "b");

  // A double click 10 points below the top of the window.
  SDL_Event m{};
  m.type = SDL_MOUSEBUTTONDOWN;
  m.button.windowID = id;
  m.button.button = SDL_BUTTON_LEFT;
  m.button.clicks = 2;
  m.button.x = 30;
  m.button.y = 10;
  push(m);
  auto mice = take();
  ASSERT_EQ(mice.size(), 1u);
  EXPECT_EQ(mice[0]->type(), HVEventType::LeftMouseDown);
  EXPECT_EQ(mice[0]->clickCount(), 2);
  EXPECT_EQ(mice[0]->locationInWindow(), (HVPoint{30, window->frame().size.height - 10}));

  // The desktop's clipboard reaches the general pasteboard and back.
  SDL_SetClipboardText("from the desktop");
  SDL_Event c{};
  c.type = SDL_CLIPBOARDUPDATE;
  push(c);
  take();
  EXPECT_EQ(HVPasteboard::generalPasteboard()->stringForType(), std::optional<std::string>("from the desktop"));
  HVRef<HVPasteboard> general = HVPasteboard::generalPasteboard();
  general->declareTypes({HVStringPboardType}, nullptr);
  general->setString("from the layer");
  char* text = SDL_GetClipboardText();
  EXPECT_STREQ(text, "from the layer");
  SDL_free(text);

  // Closing the SDL window closes the layer's window.
  SDL_Event w{};
  w.type = SDL_WINDOWEVENT;
  w.window.windowID = id;
  w.window.event = SDL_WINDOWEVENT_CLOSE;
  push(w);
  take();
  EXPECT_FALSE(window->isVisible());

  window.reset();
  HVApplication::releaseSharedApplication();
  HVSetWindowServer(nullptr);
  unsetenv("HV_WINDOW_SERVER");
  if (oldDisplay)
    setenv("DISPLAY", keepDisplay.c_str(), 1);
  else
    unsetenv("DISPLAY");
  HVFileManager::defaultManager().removePath(*dir);
}
