// HVSDLServer: the window server on a desktop (X11 or Wayland through
// SDL2). Each layer window is an undecorated SDL window showing the
// window's surface; SDL's keyboard, mouse, clipboard, drop and close events
// become the layer's events and actions. Registered as "sdl" above the
// headless server; chosen when a display is there and SDL starts.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "panelor/HVEvent.h"
#include "panelor/HVWindowServer.h"

struct SDL_Window;
union SDL_Event;

class HVSDLServer : public HVWindowServer {
 public:
  // SDL's video must already be initialised (HVSDLServerAvailable does it).
  HVSDLServer();
  ~HVSDLServer() override;

  std::string name() const override { return "sdl"; }
  HVRect screenFrame() const override;

  void createWindow(int number, const HVRect& frame, unsigned styleMask, int level) override;
  void destroyWindow(int number) override;
  void setWindowFrame(int number, const HVRect& frame) override;
  void setWindowTitle(int number, const std::string& title) override;
  void setWindowLevel(int number, int level) override;
  void orderWindow(int number, HVWindowOrderingMode mode, int relativeTo) override;
  void setKeyWindow(int number) override;
  void presentWindow(int number, cairo_surface_t* surface, const HVRect& dirty) override;

  bool hasPendingEvents() override;
  void takePendingEvents(std::vector<HVRef<HVEvent>>& out) override;
  // SDL offers no descriptor: the run loop wakes this often to poll.
  HVTimeInterval maximumWait() const override { return 0.01; }
  bool waitsForInput() const override { return true; }
  HVPoint mouseLocation() const override;

  void beep() override;
  void setCursor(const std::string& name) override;
  void generalPasteboardChanged(const std::string& text) override;

  // The pixels SDL shows for a window (read back from its window surface)
  // as a PNG; false when the window is unknown or not shown yet.
  bool writeWindowPNG(int number, const std::string& path) const;
  // SDL's id of a window (0 when unknown), for feeding it events.
  unsigned sdlWindowID(int number) const;

 private:
  struct Window {
    SDL_Window* sdl = nullptr;
    HVRect frame;
    int level = 0;
    bool visible = false;
    cairo_surface_t* surface = nullptr;
  };
  void pump();
  void translate(const SDL_Event& e);
  void blit(Window& w);
  // Raises the window, then every shown window of a higher level above it,
  // lowest level first, without activating them: without a window manager
  // nothing else keeps menus and panels above the windows raised after them.
  void raise(Window& w);
  Window* byId(unsigned sdlWindowId, int* number = nullptr);
  void queueKey(HVEventType type, int window, unsigned flags, const std::string& chars, const std::string& ignoring,
                bool repeat, unsigned short keyCode);
  void importClipboard();
  // Where the pointer is on the screen now (y up).
  HVPoint pointerOnScreen(SDL_Window* window) const;
  HVTimeInterval now() const;

  std::map<int, Window> windows_;
  std::deque<HVRef<HVEvent>> pending_;
  // Work on the layer's objects (closing, drops) done when the events are
  // handed over, inside the run loop, not while SDL is being polled.
  std::vector<std::function<void()>> actions_;
  // A key down that waits for its text-input event.
  struct HeldKey {
    int window = 0;
    unsigned flags = 0;
    std::string ignoring;
    std::string fallback;
    bool repeat = false;
    unsigned short keyCode = 0;
  };
  bool holding_ = false;
  HeldKey held_;
  // The text of a key reported at once (a command or control key): the
  // desktop may still send it as typed text, which belongs to no one.
  std::string keyTextToDrop_;
  std::vector<std::string> dropped_;
  int key_ = 0;
  std::string clipboard_;  // last text exchanged with the desktop clipboard
  std::map<std::string, void*> cursors_;
};

// Whether a display is named (DISPLAY or WAYLAND_DISPLAY set, non-empty):
// the test before SDL is even tried.
bool HVSDLDisplayNamed(const char* display, const char* waylandDisplay);
// A display is named and SDL's video starts on it.
bool HVSDLServerAvailable();
// Registers "sdl" (priority 10) with the layer. Done when the library is
// loaded; programs call it too so that a linker dropping unused libraries
// cannot lose the server.
void HVRegisterSDLWindowServer();
