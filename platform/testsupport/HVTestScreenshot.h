// HVTestScreenshot: what the headless window server shows of a window,
// written as a PNG for a person to look at and read back for the test to
// check pixels. A copy goes to PANELOR_SCREENSHOT_DIR when that names a
// directory, so that a run can keep its pictures.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "panelor/backend/headless/HVHeadlessServer.h"

// A picture read from a PNG file: pixels by column and row from the top-left.
class HVTestPicture {
 public:
  explicit HVTestPicture(const std::string& path) : surface_(cairo_image_surface_create_from_png(path.c_str())) {
    if (cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS) cairo_surface_flush(surface_);
  }
  ~HVTestPicture() { cairo_surface_destroy(surface_); }
  HVTestPicture(const HVTestPicture&) = delete;
  HVTestPicture& operator=(const HVTestPicture&) = delete;

  bool isValid() const { return cairo_surface_status(surface_) == CAIRO_STATUS_SUCCESS; }
  int width() const { return isValid() ? cairo_image_surface_get_width(surface_) : 0; }
  int height() const { return isValid() ? cairo_image_surface_get_height(surface_) : 0; }
  // 0xRRGGBB of the pixel; 0 outside the picture.
  std::uint32_t rgb(int x, int y) const {
    if (x < 0 || y < 0 || x >= width() || y >= height()) return 0;
    const unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
    return reinterpret_cast<const std::uint32_t*>(row)[x] & 0xFFFFFF;
  }
  // The pixel at a point of the window's base coordinates (origin at the
  // bottom-left, y up), the way views place things.
  std::uint32_t rgbAtBasePoint(double x, double y) const {
    return rgb(static_cast<int>(x), height() - 1 - static_cast<int>(y));
  }

 private:
  cairo_surface_t* surface_;
};

// Writes the window's picture to path (and the copy); false when it could not.
inline bool HVTestWriteScreenshot(const HVHeadlessServer& server, int window, const std::string& path) {
  if (!server.writeWindowPNG(window, path)) return false;
  if (const char* dir = std::getenv("PANELOR_SCREENSHOT_DIR")) {
    auto slash = path.rfind('/');
    server.writeWindowPNG(window, std::string(dir) + "/" + (slash == std::string::npos ? path : path.substr(slash + 1)));
  }
  return true;
}
