// Pixel reading for the drawing tests: device pixels counted from the top
// left, premultiplied bytes as cairo stores them.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <cstring>
#include <ostream>

#include "dps/HVGraphicsContext.h"
#include "plinthar/HVGeometry.h"

struct Pixel {
  int r, g, b, a;
  bool operator==(const Pixel&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Pixel& p) {
  return os << "(" << p.r << "," << p.g << "," << p.b << "," << p.a << ")";
}

inline Pixel pixelAt(cairo_surface_t* s, int x, int y) {
  cairo_surface_flush(s);
  const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  std::uint32_t px;
  std::memcpy(&px, row + 4 * x, 4);
  return {static_cast<int>((px >> 16) & 0xFF), static_cast<int>((px >> 8) & 0xFF), static_cast<int>(px & 0xFF),
          static_cast<int>(px >> 24)};
}

inline Pixel pixelAt(HVGraphicsContext& ctx, int x, int y) { return pixelAt(ctx.surface(), x, y); }

inline bool near(const Pixel& p, const Pixel& q, int tolerance = 2) {
  auto close = [&](int a, int b) { return a - b <= tolerance && b - a <= tolerance; };
  return close(p.r, q.r) && close(p.g, q.g) && close(p.b, q.b) && close(p.a, q.a);
}

// Bounding box of the pixels with any alpha, in device pixels; empty when none.
inline HVRect inkBounds(cairo_surface_t* s) {
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  int x0 = w, y0 = h, x1 = -1, y1 = -1;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      if (pixelAt(s, x, y).a > 0) {
        x0 = std::min(x0, x);
        y0 = std::min(y0, y);
        x1 = std::max(x1, x);
        y1 = std::max(y1, y);
      }
  if (x1 < 0) return {};
  return HVMakeRect(x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}
