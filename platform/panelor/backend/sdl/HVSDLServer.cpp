/*
 * Keeps one borderless SDL window per layer window number and copies the layer's cairo surfaces
 * into it. Input is gathered by pump(), which polls SDL and passes each event to translate(); that
 * queues finished events in pending_ or stores closures in actions_, and takePendingEvents() later
 * runs the closures and hands over the events. A key down may be held for a while so that the text
 * SDL sends separately can be joined to it. clipboard_ remembers the last text exchanged, which
 * stops copies from echoing between desktop and pasteboard. SDL's video must be running before the
 * constructor; the destructor stops it.
 */
#include "panelor/backend/sdl/HVSDLServer.h"

#include <SDL.h>
#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>

#include "panelor/HVApplication.h"
#include "panelor/HVPasteboard.h"
#include "panelor/HVWindow.h"
#include "panelor/backend/sdl/HVSDLFileDrop.h"
#include "panelor/backend/sdl/HVSDLInput.h"
#include "panelor/backend/sdl/HVSDLPointer.h"
#include "panelor/backend/sdl/HVSDLStacking.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVRunLoop.h"

namespace {

bool isModifierKey(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_LSHIFT: case SDLK_RSHIFT: case SDLK_LCTRL: case SDLK_RCTRL: case SDLK_LALT:
    case SDLK_RALT: case SDLK_LGUI: case SDLK_RGUI: case SDLK_CAPSLOCK:
      return true;
    default:
      return false;
  }
}

// The closures in actions_ carry a window number and look it up here only when they run, since the
// window may be gone by then. Without an application the result is null.
HVWindow* layerWindow(int number) {
  HVApplication* app = HVApplication::sharedApplicationIfAny();
  return app ? app->windowWithWindowNumber(number) : nullptr;
}

// A name that matches nothing gets the arrow, so setCursor() has a shape to ask for whatever it is
// given.
SDL_SystemCursor systemCursor(const std::string& name) {
  if (name == "IBeam") return SDL_SYSTEM_CURSOR_IBEAM;
  if (name == "crosshair") return SDL_SYSTEM_CURSOR_CROSSHAIR;
  if (name == "pointingHand" || name == "hand") return SDL_SYSTEM_CURSOR_HAND;
  if (name == "resizeLeftRight") return SDL_SYSTEM_CURSOR_SIZEWE;
  if (name == "resizeUpDown") return SDL_SYSTEM_CURSOR_SIZENS;
  if (name == "wait" || name == "busy") return SDL_SYSTEM_CURSOR_WAIT;
  if (name == "notAllowed") return SDL_SYSTEM_CURSOR_NO;
  return SDL_SYSTEM_CURSOR_ARROW;
}

}  // namespace

HVSDLServer::HVSDLServer() {
  // SDL sends SDL_TEXTINPUT only while text input is on, and translate() needs those events to
  // complete the key downs it holds.
  SDL_StartTextInput();
  SDL_EventState(SDL_DROPFILE, SDL_ENABLE);
}

HVSDLServer::~HVSDLServer() {
  // Windows and cursors must go before the video subsystem they belong to. The quit at the end
  // pairs with the successful startVideo() that came before construction.
  for (auto& [n, w] : windows_) {
    if (w.surface) cairo_surface_destroy(w.surface);
    if (w.sdl) SDL_DestroyWindow(w.sdl);
  }
  for (auto& [n, c] : cursors_) SDL_FreeCursor(static_cast<SDL_Cursor*>(c));
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Events are stamped with the run loop's clock, not with the time stamps in the SDL events.
HVTimeInterval HVSDLServer::now() const { return HVRunLoop::currentRunLoop()->now(); }

HVRect HVSDLServer::screenFrame() const {
  // These values stand in when SDL cannot give the bounds, so that the y flips based on the screen
  // height still have one to work with.
  SDL_Rect r{0, 0, 1280, 1024};
  SDL_GetDisplayBounds(0, &r);
  return {{0, 0}, {double(r.w), double(r.h)}};
}

// --- Windows -------------------------------------------------------------------------

void HVSDLServer::createWindow(int number, const HVRect& frame, unsigned styleMask, int level) {
  int x = 0, y = 0;
  HVSDLFrameToTopLeft(frame, screenFrame().size.height, x, y);
  // The window starts hidden; orderWindow() is what shows it.
  Uint32 flags = SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS;
  if (level > 0) flags |= SDL_WINDOW_ALWAYS_ON_TOP | SDL_WINDOW_SKIP_TASKBAR;
  // Sizes are cut to whole pixels and kept at 1 or more: a width of 0.4 becomes 0 and is then
  // raised to 1.
  SDL_Window* sdl = SDL_CreateWindow("", x, y, std::max(1, int(frame.size.width)), std::max(1, int(frame.size.height)),
                                     flags);
  // No entry is made on failure, so the calls that look this number up later find nothing and
  // return.
  if (!sdl) {
    HVLog("Cannot create a window: %@", std::string(SDL_GetError()));
    return;
  }
  Window& w = windows_[number];
  w.sdl = sdl;
  w.frame = frame;
  w.level = level;
}

void HVSDLServer::destroyWindow(int number) {
  auto it = windows_.find(number);
  if (it == windows_.end()) return;
  // This gives back the reference that presentWindow() took on the surface.
  if (it->second.surface) cairo_surface_destroy(it->second.surface);
  if (it->second.sdl) SDL_DestroyWindow(it->second.sdl);
  windows_.erase(it);
  // translate() sends keys without a known window to key_, so it must not go on naming a destroyed
  // window. 0 means no key window.
  if (key_ == number) key_ = 0;
}

void HVSDLServer::setWindowFrame(int number, const HVRect& frame) {
  auto it = windows_.find(number);
  if (it == windows_.end()) return;
  Window& w = it->second;
  int x = 0, y = 0;
  HVSDLFrameToTopLeft(frame, screenFrame().size.height, x, y);
  // w.frame must still hold the old frame here, as the comparison decides whether SDL is asked to
  // resize; it is overwritten last.
  if (frame.size != w.frame.size) SDL_SetWindowSize(w.sdl, std::max(1, int(frame.size.width)), std::max(1, int(frame.size.height)));
  SDL_SetWindowPosition(w.sdl, x, y);
  w.frame = frame;
}

void HVSDLServer::setWindowTitle(int number, const std::string& title) {
  auto it = windows_.find(number);
  if (it != windows_.end()) SDL_SetWindowTitle(it->second.sdl, title.c_str());
}

void HVSDLServer::setWindowLevel(int number, int level) {
  auto it = windows_.find(number);
  if (it == windows_.end()) return;
  // SDL only learns whether the level is above 0. The exact number is kept for raise(), which
  // orders the windows by it.
  it->second.level = level;
  SDL_SetWindowAlwaysOnTop(it->second.sdl, level > 0 ? SDL_TRUE : SDL_FALSE);
}

void HVSDLServer::orderWindow(int number, HVWindowOrderingMode mode, int relativeTo) {
  auto it = windows_.find(number);
  if (it == windows_.end()) return;
  Window& w = it->second;
  if (mode == HVWindowOrderingMode::Out) {
    SDL_HideWindow(w.sdl);
    w.visible = false;
    return;
  }
  // Read before the window is shown: the placement and the first blit below are only for a window
  // that goes from hidden to shown.
  bool wasVisible = w.visible;
  SDL_ShowWindow(w.sdl);
  if (!wasVisible) {
    // A window moved while hidden keeps the place it was created at on X,
    // while SDL believes it has moved: a move SDL thinks is a no-op would
    // be dropped, so step aside and back to put it where the layer wants.
    SDL_PumpEvents();
    int x = 0, y = 0;
    HVSDLFrameToTopLeft(w.frame, screenFrame().size.height, x, y);
    SDL_SetWindowPosition(w.sdl, x + 1, y);
    SDL_SetWindowPosition(w.sdl, x, y);
  }
  w.visible = true;
  if (mode == HVWindowOrderingMode::Above) raise(w);
  // presentWindow() only stores the surface of a hidden window, so its pixels are first copied to
  // the screen here.
  if (!wasVisible) blit(w);
}

void HVSDLServer::setKeyWindow(int number) {
  // The number is kept even if its window is hidden or unknown: it is the fallback address for
  // keys and is compared with the window SDL gives the focus.
  key_ = number;
  auto it = windows_.find(number);
  if (it != windows_.end() && it->second.visible) raise(it->second);
}

void HVSDLServer::raise(Window& w) {
  SDL_RaiseWindow(w.sdl);
  std::vector<Window*> above;
  for (auto& [n, other] : windows_)
    if (&other != &w && other.visible && other.level > w.level) above.push_back(&other);
  // With levels 5 and 3 shown, raising a level 0 window raises it, then 3, then 5, which ends on
  // top. Windows of equal level keep the order of their numbers, as the map is sorted by number
  // and the sort is stable.
  std::stable_sort(above.begin(), above.end(), [](const Window* a, const Window* b) { return a->level < b->level; });
  for (Window* other : above) HVSDLRaiseWithoutActivating(other->sdl);
}

void HVSDLServer::presentWindow(int number, cairo_surface_t* surface, const HVRect& dirty) {
  auto it = windows_.find(number);
  if (it == windows_.end() || !surface) return;
  Window& w = it->second;
  // The new reference is taken before the old one is dropped. If the same surface is presented
  // twice, the other order could free it in between.
  cairo_surface_reference(surface);
  if (w.surface) cairo_surface_destroy(w.surface);
  w.surface = surface;
  if (w.visible) blit(w);
}

// Copies the layer's pixels (premultiplied ARGB, as cairo keeps them) onto
// the window surface unblended.
void HVSDLServer::blit(Window& w) {
  if (!w.surface || !w.sdl) return;
  // cairo may still hold back drawing, so it must be flushed before the pixels are read directly.
  cairo_surface_flush(w.surface);
  int width = cairo_image_surface_get_width(w.surface), height = cairo_image_surface_get_height(w.surface);
  // This SDL surface borrows cairo's memory without copying it. Freeing it below leaves the pixels
  // alone, and the cairo surface must outlive it.
  SDL_Surface* src = SDL_CreateRGBSurfaceWithFormatFrom(cairo_image_surface_get_data(w.surface), width, height, 32,
                                                        cairo_image_surface_get_stride(w.surface),
                                                        SDL_PIXELFORMAT_ARGB8888);
  // The window surface belongs to SDL and is not freed here. It is fetched for each blit because a
  // resize makes the earlier one invalid.
  SDL_Surface* dst = SDL_GetWindowSurface(w.sdl);
  if (src && dst) {
    SDL_SetSurfaceBlendMode(src, SDL_BLENDMODE_NONE);
    SDL_BlitSurface(src, nullptr, dst, nullptr);
    SDL_UpdateWindowSurface(w.sdl);
  }
  if (src) SDL_FreeSurface(src);
}

bool HVSDLServer::writeWindowPNG(int number, const std::string& path) const {
  auto it = windows_.find(number);
  if (it == windows_.end() || !it->second.visible) return false;
  SDL_Surface* shown = SDL_GetWindowSurface(it->second.sdl);
  if (!shown) return false;
  // The window's own pixel format may differ; converting gives the 4 bytes per pixel that the row
  // copy below counts on.
  SDL_Surface* argb = SDL_ConvertSurfaceFormat(shown, SDL_PIXELFORMAT_ARGB8888, 0);
  if (!argb) return false;
  // RGB24 has the same 32-bit layout but ignores the top byte, so whatever alpha the window
  // surface holds does not reach the PNG.
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, argb->w, argb->h);
  cairo_surface_flush(img);
  unsigned char* data = cairo_image_surface_get_data(img);
  int stride = cairo_image_surface_get_stride(img);
  // Rows are copied one at a time since the two strides may differ: 100 pixels are 400 bytes,
  // however long each row is in memory.
  for (int y = 0; y < argb->h; ++y)
    std::memcpy(data + y * stride, static_cast<unsigned char*>(argb->pixels) + y * argb->pitch, size_t(argb->w) * 4);
  // The pixels were written behind cairo's back, and it must be told before it reads them.
  cairo_surface_mark_dirty(img);
  bool ok = cairo_surface_write_to_png(img, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(img);
  SDL_FreeSurface(argb);
  return ok;
}

unsigned HVSDLServer::sdlWindowID(int number) const {
  auto it = windows_.find(number);
  return it == windows_.end() || !it->second.sdl ? 0 : SDL_GetWindowID(it->second.sdl);
}

// `number` is written only on a match, so callers preset it to 0 and can test it afterwards. An id
// unknown to SDL gives null, which matches no entry.
HVSDLServer::Window* HVSDLServer::byId(unsigned id, int* number) {
  SDL_Window* sdl = SDL_GetWindowFromID(id);
  for (auto& [n, w] : windows_)
    if (w.sdl == sdl && sdl) {
      if (number) *number = n;
      return &w;
    }
  return nullptr;
}

// --- Input ---------------------------------------------------------------------------

bool HVSDLServer::hasPendingEvents() {
  // What is polled here stays in the queues until takePendingEvents() is called, so asking loses
  // nothing. A waiting action counts as pending even when there is no event.
  pump();
  return !pending_.empty() || !actions_.empty();
}

void HVSDLServer::takePendingEvents(std::vector<HVRef<HVEvent>>& out) {
  pump();
  std::vector<std::function<void()>> actions;
  // Swapped out first because an action may lead back into pump() and add to actions_ while this
  // loop runs. Such additions wait for the next call.
  actions.swap(actions_);
  for (auto& a : actions) a();
  while (!pending_.empty()) {
    out.push_back(pending_.front());
    pending_.pop_front();
  }
}

// No key stays held once this returns: it goes out either with its text while the queue is drained
// or with its fallback characters after that.
void HVSDLServer::pump() {
  SDL_Event e;
  while (SDL_PollEvent(&e)) translate(e);
  // A key whose text never came (a dead key, a layout without it).
  if (holding_) {
    holding_ = false;
    queueKey(HVEventType::KeyDown, held_.window, held_.flags, held_.fallback, held_.ignoring, held_.repeat,
             held_.keyCode);
  }
}

void HVSDLServer::queueKey(HVEventType type, int window, unsigned flags, const std::string& chars,
                           const std::string& ignoring, bool repeat, unsigned short keyCode) {
  pending_.push_back(HVEvent::keyEvent(type, {0, 0}, flags, now(), window, chars, ignoring, repeat, keyCode));
}

// Mouse, window and completed drop events for a window not in windows_ are dropped, while keys and
// text go to key_ instead.
void HVSDLServer::translate(const SDL_Event& e) {
  int number = 0;
  switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      byId(e.key.windowID, &number);
      if (!number) number = key_;
      SDL_Keycode sym = e.key.keysym.sym;
      unsigned flags = HVSDLModifierFlags(e.key.keysym.mod);
      unsigned short code = static_cast<unsigned short>(e.key.keysym.scancode);
      // Another key event arrived before the held key's text. The held key goes out first so that
      // the keys keep their order.
      if (holding_) {
        holding_ = false;
        queueKey(HVEventType::KeyDown, held_.window, held_.flags, held_.fallback, held_.ignoring, held_.repeat,
                 held_.keyCode);
      }
      // A modifier gives the same event type for press and release, without characters; the flags,
      // taken from SDL's present modifier state, tell the two apart.
      if (isModifierKey(sym)) {
        pending_.push_back(HVEvent::keyEvent(HVEventType::FlagsChanged, {0, 0}, HVSDLModifierFlags(SDL_GetModState()),
                                             now(), number, "", "", false, code));
        break;
      }
      HVSDLKeyTranslation t = HVSDLTranslateKey(sym, flags);
      if (t.functionKey) flags |= HVFunctionKeyMask;
      if (t.numericPad) flags |= HVNumericPadKeyMask;
      if (e.type == SDL_KEYDOWN) {
        // Only the text of the last key down can be its own.
        keyTextToDrop_.clear();
        // For Alt-f this remembers "f" while the key itself is queued at once further down. A text
        // event "f" or "F" that follows is then recognised and dropped.
        if (HVSDLKeyTextIsNotTyped(sym, flags)) keyTextToDrop_ = t.charactersIgnoringModifiers;
      }
      if (e.type == SDL_KEYDOWN && HVSDLKeyWaitsForText(sym, flags)) {
        holding_ = true;
        // The values follow the field order of HeldKey: the characters ignoring modifiers come
        // before the fallback.
        held_ = {number, flags, t.charactersIgnoringModifiers, t.characters, e.key.repeat != 0, code};
        break;
      }
      // Keys without characters send neither a down nor an up. A key up has no text event, so it
      // carries the translated characters even when its key down took the typed text.
      if (t.characters.empty()) break;
      queueKey(e.type == SDL_KEYDOWN ? HVEventType::KeyDown : HVEventType::KeyUp, number, flags, t.characters,
               t.charactersIgnoringModifiers, e.key.repeat != 0, code);
      break;
    }
    case SDL_TEXTINPUT: {
      std::string text = e.text.text;
      if (!holding_ && !keyTextToDrop_.empty()) {
        // The text of a command key (Alt-f): the key went out as a command,
        // and may have opened the window that is key now.
        bool own = HVSDLSameKeyText(text, keyTextToDrop_);
        // Cleared whether or not the text matched, so one command key can swallow one text event
        // at most.
        keyTextToDrop_.clear();
        if (own) break;
      }
      if (holding_) {
        holding_ = false;
        // The typed text becomes the characters and the key keeps its unmodified ones: if "a" is
        // held and "A" arrives, the event has "A" and "a". The typed text serves for both when the
        // key has none.
        queueKey(HVEventType::KeyDown, held_.window, held_.flags, text, held_.ignoring.empty() ? text : held_.ignoring,
                 held_.repeat, held_.keyCode);
      } else {
        // Text without a held key, such as a phrase from an input method, becomes a key down of
        // its own with key code 0.
        byId(e.text.windowID, &number);
        queueKey(HVEventType::KeyDown, number ? number : key_, HVSDLModifierFlags(SDL_GetModState()), text, text,
                 false, 0);
      }
      break;
    }
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
      Window* w = byId(e.button.windowID, &number);
      // Without the window there is no height to turn SDL's y around with, so the event is
      // dropped.
      if (!w) break;
      HVPoint p = HVSDLPointToBase(e.button.x, e.button.y, w->frame.size.height);
      auto ev = HVEvent::mouseEvent(HVSDLMouseButtonType(e.button.button, e.type == SDL_MOUSEBUTTONDOWN), p,
                                    HVSDLModifierFlags(SDL_GetModState()), now(), number,
                                    std::max<int>(1, e.button.clicks));
      ev->setLocationOnScreen(pointerOnScreen(w->sdl));
      pending_.push_back(ev);
      break;
    }
    case SDL_MOUSEMOTION: {
      Window* w = byId(e.motion.windowID, &number);
      if (!w) break;
      HVPoint p = HVSDLPointToBase(e.motion.x, e.motion.y, w->frame.size.height);
      HVEventType type = HVSDLMouseMotionType(e.motion.state);
      auto ev = HVEvent::mouseEvent(type, p, HVSDLModifierFlags(SDL_GetModState()), now(), number,
                                    type == HVEventType::MouseMoved ? 0 : 1);
      // The location in the window is where the window was when the pointer
      // moved, which may be before a move asked of it; the pointer's own
      // position is not. (Only drags move windows: a plain move does not ask.)
      if (type != HVEventType::MouseMoved) ev->setLocationOnScreen(pointerOnScreen(w->sdl));
      pending_.push_back(ev);
      break;
    }
    case SDL_MOUSEWHEEL: {
      Window* w = byId(e.wheel.windowID, &number);
      if (!w) break;
      int x = 0, y = 0;
      // The event's position is taken from SDL's mouse state, which is relative to the window
      // under the pointer.
      SDL_GetMouseState(&x, &y);
      auto ev = HVEvent::mouseEvent(HVEventType::ScrollWheel, HVSDLPointToBase(x, y, w->frame.size.height),
                                    HVSDLModifierFlags(SDL_GetModState()), now(), number, 0);
      // The precise values keep the fractions of a step that smooth scrolling devices send.
      ev->setDeltas(e.wheel.preciseX, e.wheel.preciseY);
      pending_.push_back(ev);
      break;
    }
    case SDL_WINDOWEVENT: {
      Window* w = byId(e.window.windowID, &number);
      if (!w) break;
      switch (e.window.event) {
        // The kept surface is copied again, so the layer need not redraw.
        case SDL_WINDOWEVENT_EXPOSED: blit(*w); break;
        case SDL_WINDOWEVENT_CLOSE:
          // The number is captured and not the Window pointer, which would dangle if the window
          // were destroyed before the action runs.
          actions_.push_back([number] {
            if (HVWindow* lw = layerWindow(number)) lw->performClose(nullptr);
          });
          break;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          // Text copied in another program while this one was in the background is picked up here.
          importClipboard();
          // Focus that follows from setKeyWindow() finds key_ already equal, so it does not come
          // back to the layer as a new request.
          if (number != key_)
            actions_.push_back([number] {
              // The state is checked when the action runs, since the key window may have changed
              // after the event was polled.
              HVWindow* lw = layerWindow(number);
              if (lw && !lw->isKeyWindow() && lw->canBecomeKeyWindow()) lw->makeKeyWindow();
            });
          break;
        default: break;
      }
      break;
    }
    case SDL_CLIPBOARDUPDATE: importClipboard(); break;
    case SDL_DROPBEGIN: dropped_.clear(); break;
    case SDL_DROPFILE:
      // SDL sends one such event per file and leaves the string to the receiver, so it is copied
      // and freed. The paths gather until SDL_DROPCOMPLETE.
      if (e.drop.file) {
        dropped_.push_back(e.drop.file);
        SDL_free(e.drop.file);
      }
      break;
    case SDL_DROPCOMPLETE: {
      Window* w = byId(e.drop.windowID, &number);
      if (w && !dropped_.empty()) {
        int mx = 0, my = 0, wx = 0, wy = 0;
        // The drop point is the pointer less the window's corner: a pointer at 500,400 over a
        // window at 300,250 gives 200,150, still y down.
        SDL_GetGlobalMouseState(&mx, &my);
        SDL_GetWindowPosition(w->sdl, &wx, &wy);
        HVPoint p = HVSDLPointToBase(mx - wx, my - wy, w->frame.size.height);
        std::vector<std::string> paths;
        paths.swap(dropped_);
        actions_.push_back([number, p, paths] { HVDeliverFileDrop(layerWindow(number), p, paths); });
      }
      dropped_.clear();
      break;
    }
    default: break;
  }
}

HVPoint HVSDLServer::pointerOnScreen(SDL_Window* window) const {
  int x = 0, y = 0;
  if (!HVSDLPointerOnScreen(window, x, y)) return mouseLocation();
  // SDL and X count y from the top: on a screen 1024 high, y 24 becomes 1000.
  return {double(x), screenFrame().size.height - double(y)};
}

HVPoint HVSDLServer::mouseLocation() const {
  int x = 0, y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  return {double(x), screenFrame().size.height - double(y)};
}

// --- Other ---------------------------------------------------------------------------

void HVSDLServer::beep() {
  // SDL has no bell; a terminal the program runs in rings its own.
  if (isatty(STDERR_FILENO)) {
    std::fputc('\a', stderr);
    std::fflush(stderr);
  }
}

void HVSDLServer::setCursor(const std::string& name) {
  // The lookup adds a null entry for a new name, and the cursor made for it is kept until the
  // destructor. If creation fails the entry stays null and the next call tries again.
  void*& c = cursors_[name];
  if (!c) c = SDL_CreateSystemCursor(systemCursor(name));
  if (c) SDL_SetCursor(static_cast<SDL_Cursor*>(c));
}

void HVSDLServer::generalPasteboardChanged(const std::string& text) {
  // Contents declared before their data is set arrive empty first.
  if (text.empty() || text == clipboard_) return;
  // Recorded so that the clipboard update caused by this very copy compares equal in
  // importClipboard() and is ignored.
  clipboard_ = text;
  SDL_SetClipboardText(text.c_str());
}

// Text copied in another program becomes the general pasteboard's string.
void HVSDLServer::importClipboard() {
  if (!SDL_HasClipboardText()) return;
  char* raw = SDL_GetClipboardText();
  if (!raw) return;
  std::string text = raw;
  SDL_free(raw);
  if (text.empty() || text == clipboard_) return;
  // Set before the pasteboard is touched: if the change is reported back through
  // generalPasteboardChanged(), the text is equal and is not sent out again.
  clipboard_ = text;
  HVRef<HVPasteboard> pb = HVPasteboard::generalPasteboard();
  pb->declareTypes({HVStringPboardType}, nullptr);
  pb->setString(text);
}

// --- Choice --------------------------------------------------------------------------

bool HVSDLDisplayNamed(const char* display, const char* wayland) {
  return (display && *display) || (wayland && *wayland);
}

namespace {
// SDL's video on a desktop display only: SDL would otherwise settle for a
// framebuffer or offscreen driver that shows nothing to anybody.
bool startVideo() {
  // The hint must come before the start. SDL would otherwise turn an interrupt signal into a quit
  // event, which translate() ignores, and Ctrl-C would no longer end the program.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  std::string d = driver ? driver : "";
  if (d == "x11" || d == "wayland") return true;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // Set after the subsystem is stopped, so that this is the reason the caller reads from
  // SDL_GetError().
  SDL_SetError("no desktop display (video driver \"%s\")", d.c_str());
  return false;
}
}  // namespace

bool HVSDLServerAvailable() {
  if (!HVSDLDisplayNamed(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"))) return false;
  if (!startVideo()) return false;
  // This is only a trial: video is stopped again, and the registered factory starts it anew when
  // the server is really made.
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return true;
}

void HVRegisterSDLWindowServer() {
  HVRegisterWindowServer({"sdl", 10, HVSDLServerAvailable, []() -> std::unique_ptr<HVWindowServer> {
                            if (!startVideo()) {
                              HVLog("Cannot start SDL video: %@", std::string(SDL_GetError()));
                              return nullptr;
                            }
                            // Video stays running from here on, and the server's destructor is
                            // what stops it.
                            return std::make_unique<HVSDLServer>();
                          }});
}

namespace {
// Linking the library is enough to make the server available.
const bool registered = (HVRegisterSDLWindowServer(), true);
}  // namespace
