// HVHeadlessServer: the window server of tests and of machines without a
// display. Windows are image surfaces kept as last presented; tests inject
// events (by window or by screen point), read beeps, and write any window,
// or the whole screen, as a PNG.
#pragma once

#include <deque>
#include <map>
#include <string>
#include <vector>

#include "panelor/HVEvent.h"
#include "panelor/HVWindowServer.h"

class HVHeadlessServer : public HVWindowServer {
 public:
  explicit HVHeadlessServer(HVSize screenSize = {1280, 1024});
  ~HVHeadlessServer() override;

  std::string name() const override { return "headless"; }
  HVRect screenFrame() const override { return {{0, 0}, screen_}; }

  void createWindow(int number, const HVRect& frame, unsigned styleMask, int level) override;
  void destroyWindow(int number) override;
  void setWindowFrame(int number, const HVRect& frame) override;
  void setWindowTitle(int number, const std::string& title) override;
  void setWindowLevel(int number, int level) override;
  void orderWindow(int number, HVWindowOrderingMode mode, int relativeTo) override;
  void setKeyWindow(int number) override { key_ = number; }
  void presentWindow(int number, cairo_surface_t* surface, const HVRect& dirty) override;

  bool hasPendingEvents() override { return !pending_.empty(); }
  void takePendingEvents(std::vector<HVRef<HVEvent>>& out) override;
  bool waitsForInput() const override { return false; }
  HVPoint mouseLocation() const override { return mouse_; }

  void beep() override { ++beeps_; }
  void setCursor(const std::string& name) override { cursor_ = name; }
  void generalPasteboardChanged(const std::string& text) override { clipboard_ = text; }

  // --- For tests ---------------------------------------------------------------
  // A mouse event at a point of a window's base coordinates.
  void injectMouse(int window, HVEventType type, const HVPoint& locationInWindow, unsigned modifierFlags = 0,
                   int clickCount = 1);
  // A mouse event at a screen point, for the frontmost visible window there
  // (window 0 when none).
  void injectMouseAtScreenPoint(HVEventType type, const HVPoint& screenPoint, unsigned modifierFlags = 0,
                                int clickCount = 1);
  // Key down and up for the key window. `ignoringModifiers` empty: the same
  // as characters.
  void injectKey(const std::string& characters, unsigned modifierFlags = 0, const std::string& ignoringModifiers = "",
                 unsigned short keyCode = 0);
  void injectKeyDown(const std::string& characters, unsigned modifierFlags = 0,
                     const std::string& ignoringModifiers = "", unsigned short keyCode = 0);
  void injectEvent(HVRef<HVEvent> event);

  int beepCount() const { return beeps_; }
  int keyWindowNumber() const { return key_; }
  const std::string& cursorName() const { return cursor_; }
  const std::string& clipboardText() const { return clipboard_; }
  // Visible windows, front to back.
  std::vector<int> orderedWindows() const { return order_; }
  bool isWindowVisible(int number) const;
  bool hasWindow(int number) const { return windows_.count(number) != 0; }
  HVRect windowFrame(int number) const;
  std::string windowTitle(int number) const;
  // How many times the window was presented.
  int presentCount(int number) const;
  // The last presented pixels as a PNG file; false when the window has
  // never been presented or the file cannot be written.
  bool writeWindowPNG(int number, const std::string& path) const;
  // Every visible window composited in order over a grey screen.
  bool writeScreenPNG(const std::string& path) const;
  // ARGB of a pixel of the last presented surface (x, y from the top-left);
  // 0 outside it.
  unsigned pixel(int number, int x, int y) const;

 private:
  struct Window {
    HVRect frame;
    unsigned style = 0;
    int level = 0;
    std::string title;
    bool visible = false;
    cairo_surface_t* surface = nullptr;
    int presents = 0;
  };
  void restack(int number, HVWindowOrderingMode mode, int relativeTo);
  HVTimeInterval now() const;

  HVSize screen_;
  std::map<int, Window> windows_;
  std::vector<int> order_;  // visible windows, front to back
  std::deque<HVRef<HVEvent>> pending_;
  HVPoint mouse_;
  int key_ = 0;
  int beeps_ = 0;
  std::string cursor_ = "arrow";
  std::string clipboard_;
};
