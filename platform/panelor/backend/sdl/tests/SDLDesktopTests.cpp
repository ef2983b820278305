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
#include "panelor/backend/sdl/testing/XDesktop.h"
#include "panelor/backend/sdl/tests/InProcessSDL.h"
#include "plinthar/HVFileManager.h"

using namespace xdesktop;

namespace {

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
  InProcessSDL sdl;
  if (std::string why = sdl.start("sdl-events"); !why.empty()) GTEST_SKIP() << why;
  ASSERT_TRUE(sdl.useSDL());
  HVSDLServer* server = &sdl.server();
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

  // A key reported at once (a command key, a Right Alt chord that the
  // server also marks with Left Alt) is not typed again by the text that
  // follows it; the next plain key still gets its text.
  const struct {
    SDL_Keycode sym;
    Uint16 mod;
    const char* text;
    unsigned flags;
  } chords[] = {
      {SDLK_s, KMOD_LALT, "s", HVCommandKeyMask},
      {SDLK_SLASH, Uint16(KMOD_LALT | KMOD_RALT), "/", HVAlternateKeyMask},
      {SDLK_SLASH, KMOD_RALT, "/", HVAlternateKeyMask},
  };
  for (const auto& c : chords) {
    e.key.keysym.sym = c.sym;
    e.key.keysym.mod = c.mod;
    push(e);
    std::strcpy(t.text.text, c.text);
    push(t);
    e.key.keysym.sym = SDLK_x;
    e.key.keysym.mod = KMOD_NONE;
    push(e);
    std::strcpy(t.text.text, "x");
    push(t);
    keys = take();
    ASSERT_EQ(keys.size(), 2u) << c.text;
    EXPECT_EQ(keys[0]->characters(), c.text);
    EXPECT_EQ(keys[0]->modifierFlags(), c.flags) << c.text;
    EXPECT_EQ(keys[1]->characters(), "x");
    EXPECT_EQ(keys[1]->modifierFlags(), 0u);
  }

  // The command key Alt-f goes out as that key; the "f" the desktop sends
  // as text after it, at once or in a later batch, is not typing.
  for (bool apart : {false, true}) {
    e.key.keysym.sym = SDLK_f;
    e.key.keysym.mod = KMOD_LALT;
    e.key.keysym.scancode = SDL_SCANCODE_F;
    push(e);
    if (apart) {
      keys = take();
      ASSERT_EQ(keys.size(), 1u);
      EXPECT_EQ(keys[0]->modifierFlags() & HVCommandKeyMask, HVCommandKeyMask);
    }
    std::strcpy(t.text.text, "f");
    push(t);
    keys = take();
    ASSERT_EQ(keys.size(), apart ? 0u : 1u) << (apart ? "apart" : "together");
    if (!apart) {
      EXPECT_EQ(keys[0]->charactersIgnoringModifiers(), "f");
    }
  }
  // Typing after it is typing: a plain f, and text with no key of its own.
  e.key.keysym.mod = KMOD_NONE;
  push(e);
  push(t);
  std::strcpy(t.text.text, "x");
  push(t);
  keys = take();
  ASSERT_EQ(keys.size(), 2u);
  EXPECT_EQ(keys[0]->characters(), "f");
  EXPECT_EQ(keys[0]->modifierFlags(), 0u);
  EXPECT_EQ(keys[1]->characters(), "x");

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
}
