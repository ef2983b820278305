// HVWindowServer: what the layer needs of a window system, implemented by
// the backends (backend/headless for tests, SDL on a desktop). The layer
// owns every window's pixels and order; a server shows surfaces, reports
// input and beeps. See README.md for the contract.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "plinthar/HVClock.h"
#include "plinthar/HVGeometry.h"
#include "plinthar/HVObject.h"

typedef struct _cairo_surface cairo_surface_t;
class HVEvent;

enum class HVWindowOrderingMode { Out = 0, Above = 1, Below = -1 };

class HVWindowServer {
 public:
  virtual ~HVWindowServer() = default;

  // "headless", "sdl".
  virtual std::string name() const = 0;
  // The screen in the layer's coordinates: origin at the bottom-left, y up.
  virtual HVRect screenFrame() const = 0;

  // --- Windows ---------------------------------------------------------------
  // Numbers are chosen by the layer (positive, never reused in a process).
  // `frame` is in screen coordinates and covers the whole window, title bar
  // included: the layer draws window frames itself, so servers show
  // undecorated windows. `level` orders windows of different kinds (higher
  // in front).
  virtual void createWindow(int number, const HVRect& frame, unsigned styleMask, int level) = 0;
  virtual void destroyWindow(int number) = 0;
  virtual void setWindowFrame(int number, const HVRect& frame) = 0;
  virtual void setWindowTitle(int number, const std::string& title) = 0;
  virtual void setWindowLevel(int number, int level) = 0;
  // Shows the window above or below `relativeTo` (0: all windows of its
  // level) or hides it (Out).
  virtual void orderWindow(int number, HVWindowOrderingMode mode, int relativeTo) = 0;
  // The window that gets keyboard input (0: none).
  virtual void setKeyWindow(int number) = 0;
  // Shows new pixels: `surface` is an ARGB32 image surface of the frame's
  // size in pixels; `dirty` the changed part in surface pixels (y down). The
  // server may keep a reference to the surface until the next present or
  // the window's destruction.
  virtual void presentWindow(int number, cairo_surface_t* surface, const HVRect& dirty) = 0;

  // --- Input -----------------------------------------------------------------
  // Events the server has and has not yet handed over.
  virtual bool hasPendingEvents() = 0;
  // Hands over the pending events in order: window number set, location in
  // that window's base coordinates (y up from the frame's bottom-left),
  // time stamps from `now`.
  virtual void takePendingEvents(std::vector<HVRef<HVEvent>>& out) = 0;
  // A descriptor that becomes readable when events arrive, or -1.
  virtual int fileDescriptor() const { return -1; }
  // How long the run loop may block before polling again (negative: no limit).
  virtual HVTimeInterval maximumWait() const { return -1; }
  // False when nothing arrives unless the program injects it (headless):
  // then a wait for events without a limit date ends as soon as the program
  // itself has nothing more to do.
  virtual bool waitsForInput() const = 0;
  // Mouse location in screen coordinates.
  virtual HVPoint mouseLocation() const = 0;

  // --- Other -----------------------------------------------------------------
  virtual void beep() = 0;
  // The cursor shown over the windows, by name ("arrow", "IBeam", ...).
  virtual void setCursor(const std::string& name) {}
  // The general pasteboard changed (the SDL server bridges it to the
  // desktop clipboard); text is the pasteboard's string, if any.
  virtual void generalPasteboardChanged(const std::string& text) {}
};

// Servers register under a name. The layer chooses, the first time it needs
// one: the name in the environment variable HV_WINDOW_SERVER when it is
// registered, else the registered server of highest priority whose
// availability test passes (the headless server is always available, at
// priority 0).
struct HVWindowServerRegistration {
  std::string name;
  int priority = 0;
  std::function<bool()> available;
  std::function<std::unique_ptr<HVWindowServer>()> create;
};
void HVRegisterWindowServer(HVWindowServerRegistration registration);
std::vector<std::string> HVRegisteredWindowServers();

// The process's server (chosen on first use). Main thread only.
HVWindowServer& HVCurrentWindowServer();
bool HVHasWindowServer();
// Replaces the server (tests install a fresh headless server); windows
// made on the old one must be gone. Answers the old one.
std::unique_ptr<HVWindowServer> HVSetWindowServer(std::unique_ptr<HVWindowServer> server);
