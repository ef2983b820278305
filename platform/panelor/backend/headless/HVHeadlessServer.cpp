/*
 * Keeps a window system in memory: a record per window number, a front-to-back list of the visible
 * ones, and a queue of injected events. Drawing arrives through presentWindow, which stores a
 * private copy that the pixel and PNG readers use later. Injected input is stamped with the run
 * loop's time and waits in the queue until takePendingEvents drains it. Each number in the order
 * list must also have a window record, and the list stays sorted by falling level; the stacking,
 * hit testing and screen drawing rely on both.
 */
#include "panelor/backend/headless/HVHeadlessServer.h"

#include <cairo.h>

#include <algorithm>

#include "panelor/HVEvent.h"
#include "plinthar/HVRunLoop.h"

HVHeadlessServer::HVHeadlessServer(HVSize screenSize) : screen_(screenSize) {}

HVHeadlessServer::~HVHeadlessServer() {
  // The records hold plain cairo pointers and have no destructor of their own, so each stored copy
  // is released here.
  for (auto& [n, w] : windows_)
    if (w.surface) cairo_surface_destroy(w.surface);
}

HVTimeInterval HVHeadlessServer::now() const { return HVRunLoop::currentRunLoop()->now(); }

void HVHeadlessServer::createWindow(int number, const HVRect& frame, unsigned styleMask, int level) {
  // A new window starts hidden and outside the order list until orderWindow shows it. Creating a
  // number that already exists changes only these three fields and keeps its title, pixels and
  // visibility.
  Window& w = windows_[number];
  w.frame = frame;
  w.style = styleMask;
  w.level = level;
}

void HVHeadlessServer::destroyWindow(int number) {
  auto it = windows_.find(number);
  if (it == windows_.end()) return;
  if (it->second.surface) cairo_surface_destroy(it->second.surface);
  windows_.erase(it);
  // The number has to leave the list together with its record: indexing windows_ with a stale
  // number would create an empty window, and the at() in writeScreenPNG would throw.
  order_.erase(std::remove(order_.begin(), order_.end(), number), order_.end());
  if (key_ == number) key_ = 0;
}

void HVHeadlessServer::setWindowFrame(int number, const HVRect& frame) {
  if (auto it = windows_.find(number); it != windows_.end()) it->second.frame = frame;
}

void HVHeadlessServer::setWindowTitle(int number, const std::string& title) {
  if (auto it = windows_.find(number); it != windows_.end()) it->second.title = title;
}

void HVHeadlessServer::setWindowLevel(int number, int level) {
  auto it = windows_.find(number);
  if (it == windows_.end()) return;
  it->second.level = level;
  // A visible window goes to the front of its new level, which keeps the list sorted. A hidden one
  // only records the level and is placed when it is next shown.
  if (it->second.visible) restack(number, HVWindowOrderingMode::Above, 0);
}

void HVHeadlessServer::orderWindow(int number, HVWindowOrderingMode mode, int relativeTo) {
  auto it = windows_.find(number);
  if (it == windows_.end()) return;
  // Ordering out keeps the record, the pixels and the present count, and leaves the key window as
  // it was.
  if (mode == HVWindowOrderingMode::Out) {
    it->second.visible = false;
    order_.erase(std::remove(order_.begin(), order_.end(), number), order_.end());
    return;
  }
  it->second.visible = true;
  restack(number, mode, relativeTo);
}

void HVHeadlessServer::restack(int number, HVWindowOrderingMode mode, int relativeTo) {
  // Removed before any position is computed, so the iterators below stay valid and the number is
  // not listed twice. A window ordered relative to itself is then not found and goes to the front
  // or back of its level.
  order_.erase(std::remove(order_.begin(), order_.end(), number), order_.end());
  int level = windows_[number].level;
  // Within its level: above/below the given window, or at the front/back of the level.
  auto pos = order_.end();
  auto rel = std::find(order_.begin(), order_.end(), relativeTo);
  // A relative window on another level is ignored, because honouring it would break the sorting by
  // level.
  if (relativeTo != 0 && rel != order_.end() && windows_[relativeTo].level == level) {
    // The list runs front to back, so above means inserting at the other window's place and below
    // means just after it.
    pos = mode == HVWindowOrderingMode::Above ? rel : rel + 1;
  } else if (mode == HVWindowOrderingMode::Above) {
    // With levels 3, 0, 0 in the list, a level 0 window ordered above goes in at index 1; ordered
    // below, it goes to the end.
    pos = std::find_if(order_.begin(), order_.end(), [&](int n) { return windows_[n].level <= level; });
  } else {
    pos = std::find_if(order_.begin(), order_.end(), [&](int n) { return windows_[n].level < level; });
  }
  order_.insert(pos, number);
}

void HVHeadlessServer::presentWindow(int number, cairo_surface_t* surface, const HVRect&) {
  auto it = windows_.find(number);
  // A present for an unknown window or without a surface is dropped and not counted.
  if (it == windows_.end() || !surface) return;
  // Keep a copy: the window goes on drawing into its own surface.
  int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
  // The whole surface is copied whatever part was dirty, so the stored image is complete and takes
  // the size of the latest present.
  cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(copy);
  cairo_surface_flush(surface);
  cairo_set_source_surface(cr, surface, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  if (it->second.surface) cairo_surface_destroy(it->second.surface);
  it->second.surface = copy;
  ++it->second.presents;
}

void HVHeadlessServer::takePendingEvents(std::vector<HVRef<HVEvent>>& out) {
  while (!pending_.empty()) {
    // Events are appended in the order they were injected; what out already holds is kept.
    out.push_back(pending_.front());
    pending_.pop_front();
  }
}

void HVHeadlessServer::injectEvent(HVRef<HVEvent> event) {
  if (event) pending_.push_back(std::move(event));
}

void HVHeadlessServer::injectMouse(int window, HVEventType type, const HVPoint& loc, unsigned flags, int clicks) {
  auto e = HVEvent::mouseEvent(type, loc, flags, now(), window, clicks);
  // For a window at 100, 200 the point 10, 20 becomes 110, 220 on the screen. With an unknown
  // number the event is still queued, but the mouse location does not move.
  if (auto it = windows_.find(window); it != windows_.end()) {
    mouse_ = {it->second.frame.origin.x + loc.x, it->second.frame.origin.y + loc.y};
    e->setLocationOnScreen(mouse_);
  }
  injectEvent(e);
}

void HVHeadlessServer::injectMouseAtScreenPoint(HVEventType type, const HVPoint& p, unsigned flags, int clicks) {
  mouse_ = p;
  // The list is front to back, so the first frame containing the point is the frontmost. Only the
  // frame is tested, so transparent pixels also catch the event.
  for (int n : order_) {
    const HVRect& f = windows_[n].frame;
    if (HVPointInRect(p, f)) {
      auto e = HVEvent::mouseEvent(type, {p.x - f.origin.x, p.y - f.origin.y}, flags, now(), n, clicks);
      e->setLocationOnScreen(p);
      injectEvent(e);
      return;
    }
  }
  auto e = HVEvent::mouseEvent(type, p, flags, now(), 0, clicks);
  e->setLocationOnScreen(p);
  injectEvent(e);
}

void HVHeadlessServer::injectKeyDown(const std::string& chars, unsigned flags, const std::string& ignoring,
                                     unsigned short keyCode) {
  // The event is addressed to the window that is key at the time of injection; a later change of
  // key window does not redirect it.
  injectEvent(HVEvent::keyEvent(HVEventType::KeyDown, {}, flags, now(), key_, chars,
                                ignoring.empty() ? chars : ignoring, false, keyCode));
}

void HVHeadlessServer::injectKey(const std::string& chars, unsigned flags, const std::string& ignoring,
                                 unsigned short keyCode) {
  injectKeyDown(chars, flags, ignoring, keyCode);
  injectEvent(HVEvent::keyEvent(HVEventType::KeyUp, {}, flags, now(), key_, chars,
                                ignoring.empty() ? chars : ignoring, false, keyCode));
}

bool HVHeadlessServer::isWindowVisible(int number) const {
  auto it = windows_.find(number);
  return it != windows_.end() && it->second.visible;
}

HVRect HVHeadlessServer::windowFrame(int number) const {
  auto it = windows_.find(number);
  return it == windows_.end() ? HVRect{} : it->second.frame;
}

std::string HVHeadlessServer::windowTitle(int number) const {
  auto it = windows_.find(number);
  return it == windows_.end() ? std::string() : it->second.title;
}

int HVHeadlessServer::presentCount(int number) const {
  auto it = windows_.find(number);
  return it == windows_.end() ? 0 : it->second.presents;
}

bool HVHeadlessServer::writeWindowPNG(int number, const std::string& path) const {
  auto it = windows_.find(number);
  if (it == windows_.end() || !it->second.surface) return false;
  return cairo_surface_write_to_png(it->second.surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

bool HVHeadlessServer::writeScreenPNG(const std::string& path) const {
  int w = static_cast<int>(screen_.width), h = static_cast<int>(screen_.height);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 0.45, 0.45, 0.5);
  cairo_paint(cr);
  // Painted from back to front, so nearer windows cover those behind them.
  for (auto it = order_.rbegin(); it != order_.rend(); ++it) {
    const Window& win = windows_.at(*it);
    if (!win.surface) continue;
    // Screen y grows upwards; surfaces are stored top-down.
    double top = screen_.height - (win.frame.origin.y + win.frame.size.height);
    cairo_set_source_surface(cr, win.surface, win.frame.origin.x, top);
    cairo_paint(cr);
  }
  cairo_destroy(cr);
  bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(s);
  return ok;
}

unsigned HVHeadlessServer::pixel(int number, int x, int y) const {
  auto it = windows_.find(number);
  if (it == windows_.end() || !it->second.surface) return 0;
  cairo_surface_t* s = it->second.surface;
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  if (x < 0 || y < 0 || x >= w || y >= h) return 0;
  const unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  // Rows are stride bytes apart, which may be more than w * 4. Cairo keeps ARGB32 as a native
  // 32-bit value with alpha in the top byte and colours premultiplied, so half-transparent white
  // reads near 0x80808080.
  return *reinterpret_cast<const std::uint32_t*>(data + y * stride + x * 4);
}
