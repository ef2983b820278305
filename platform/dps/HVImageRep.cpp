/*
 * Supplies the pixels and the drawing behind images. A bitmap owns one cairo surface, which starts
 * blank, is decoded from a PNG or is copied from the current context; decoded surfaces are
 * converted to premultiplied ARGB before a bitmap adopts them. Pixel count and size() are
 * separate: drawing maps the whole surface onto size(), so a new size scales the picture and
 * leaves the pixels alone. A custom representation holds no pixels and calls its function or
 * delegate on each draw. Bitmap drawing goes to the current context, so one must be pushed first.
 */
#include "dps/HVImageRep.h"

#include "plinthar/HVFileManager.h"

#include <cairo.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "dps/HVGraphicsContext.h"

HV_CLASS_DEFINE(HVImageRep)
HV_CLASS_DEFINE(HVBitmapImageRep)
HV_CLASS_DEFINE(HVCustomImageRep)

namespace {

// Takes over the caller's reference: it returns the same surface, or destroys it and returns a
// converted one. Either way the caller owns just the result.
cairo_surface_t* toARGB(cairo_surface_t* s) {
  // PNGs load as RGB24 or A8 too; keep every bitmap in one format.
  if (cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32) return s;
  int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
  cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
  cairo_t* cr = cairo_create(out);
  cairo_set_source_surface(cr, s, 0, 0);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_destroy(s);
  return out;
}

struct ReadCursor {
  const HVData* data;
  std::size_t offset = 0;
};

// Gives cairo the full length or an error, with no short reads. The offset never passes the size,
// so the subtraction cannot wrap, and a truncated PNG ends as a read error.
cairo_status_t readFromData(void* closure, unsigned char* out, unsigned int length) {
  auto* c = static_cast<ReadCursor*>(closure);
  if (c->data->size() - c->offset < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, c->data->data() + c->offset, length);
  c->offset += length;
  return CAIRO_STATUS_SUCCESS;
}

cairo_status_t appendToData(void* closure, const unsigned char* bytes, unsigned int length) {
  auto* d = static_cast<HVData*>(closure);
  d->bytes.insert(d->bytes.end(), bytes, bytes + length);
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

HVBitmapImageRep::HVBitmapImageRep(int pixelsWide, int pixelsHigh)
    : HVBitmapImageRep(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(pixelsWide, 0), std::max(pixelsHigh, 0))) {}

// Takes ownership without adding a reference; the destructor releases it. The size starts at one
// unit per pixel.
HVBitmapImageRep::HVBitmapImageRep(cairo_surface_t* adopted) : surface_(adopted) {
  size_ = {static_cast<double>(pixelsWide()), static_cast<double>(pixelsHigh())};
}

HVBitmapImageRep::~HVBitmapImageRep() { cairo_surface_destroy(surface_); }

HVRef<HVBitmapImageRep> HVBitmapImageRep::imageRepWithContentsOfFile(const std::string& path) {
  cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
  // On failure cairo returns a surface in an error state rather than null, so the status is what
  // tells.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return {};
  }
  return HVRef<HVBitmapImageRep>(new HVBitmapImageRep(toARGB(s)));
}

HVRef<HVBitmapImageRep> HVBitmapImageRep::imageRepWithFocusedViewRect(const HVRect& rect) {
  HVGraphicsContext* ctx = HVGraphicsContext::current();
  if (!ctx || HVIsEmptyRect(rect)) return {};
  // Finishes pending drawing so that the copy sees it.
  ctx->flush();
  // Whole device pixels, as compositing places them.
  HVRect d = ctx->currentTransform().transformRect(rect);
  double x = std::round(d.origin.x), y = std::round(d.origin.y);
  int w = static_cast<int>(std::round(d.size.width)), h = static_cast<int>(std::round(d.size.height));
  // A rectangle that is not empty in user space can still round to no pixels, for example one 0.4
  // pixels wide.
  if (w <= 0 || h <= 0) return {};
  HVRef<HVBitmapImageRep> rep = HVMake<HVBitmapImageRep>(w, h);
  cairo_t* cr = cairo_create(rep->surface());
  // The negative offset brings the rectangle's top-left device pixel to 0,0. On a y-up surface 100
  // pixels high, a 10 by 10 rectangle at 5,5 starts at device 5,85.
  cairo_set_source_surface(cr, ctx->surface(), -x, -y);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_mark_dirty(rep->surface());
  // Records user units, not pixels: under a scale of 2, a 10 by 10 rectangle yields 20 by 20
  // pixels that still draw at 10 by 10.
  rep->setSize(rect.size);
  return rep;
}

HVRef<HVBitmapImageRep> HVBitmapImageRep::imageRepWithData(const HVData& png) {
  ReadCursor cursor{&png};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readFromData, &cursor);
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return {};
  }
  return HVRef<HVBitmapImageRep>(new HVBitmapImageRep(toARGB(s)));
}

int HVBitmapImageRep::pixelsWide() const { return cairo_image_surface_get_width(surface_); }
int HVBitmapImageRep::pixelsHigh() const { return cairo_image_surface_get_height(surface_); }

HVColor HVBitmapImageRep::colorAt(int x, int y) const {
  if (x < 0 || y < 0 || x >= pixelsWide() || y >= pixelsHigh()) return HVColor::clearColor();
  cairo_surface_flush(surface_);
  const unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
  std::uint32_t px;
  // Copied as a whole 32-bit word because cairo stores ARGB32 in native byte order; the shifts
  // then find alpha in the top bits on any machine.
  std::memcpy(&px, row + 4 * x, 4);
  double a = ((px >> 24) & 0xFF) / 255.0;
  // Fully transparent pixels keep no colour, and the division below would be by zero.
  if (a == 0) return HVColor::colorWithCalibratedRed(0, 0, 0, 0);
  double r = ((px >> 16) & 0xFF) / 255.0, g = ((px >> 8) & 0xFF) / 255.0, b = (px & 0xFF) / 255.0;
  // Undoes the premultiplication: 0x80400000 has alpha 128/255 and stored red 64/255, which gives
  // red 0.5.
  return HVColor::colorWithCalibratedRed(r / a, g / a, b / a, a);
}

void HVBitmapImageRep::setColor(const HVColor& c, int x, int y) {
  if (x < 0 || y < 0 || x >= pixelsWide() || y >= pixelsHigh()) return;
  cairo_surface_flush(surface_);
  unsigned char* row = cairo_image_surface_get_data(surface_) + y * cairo_image_surface_get_stride(surface_);
  double a = c.alphaComponent();
  // Rounds to the nearest step. Pure red at alpha 0.5 stores 128 for both alpha and red, the word
  // 0x80800000.
  auto byte = [](double v) { return static_cast<std::uint32_t>(v * 255.0 + 0.5); };
  std::uint32_t px = byte(a) << 24 | byte(c.redComponent() * a) << 16 | byte(c.greenComponent() * a) << 8 |
                     byte(c.blueComponent() * a);
  std::memcpy(row + 4 * x, &px, 4);
  // Tells cairo that the pixels changed behind its back; the flush before the write is the other
  // half of this rule.
  cairo_surface_mark_dirty(surface_);
}

HVData HVBitmapImageRep::PNGRepresentation() const {
  HVData out;
  cairo_surface_flush(surface_);
  // A failed encode drops the bytes gathered so far, so callers can take empty data as failure.
  if (cairo_surface_write_to_png_stream(surface_, appendToData, &out) != CAIRO_STATUS_SUCCESS) return {};
  return out;
}

bool HVBitmapImageRep::writeToFile(const std::string& path) const {
  HVData png = PNGRepresentation();
  // Stops before the file manager is called, so a failed encode does not replace an existing file
  // with an empty one.
  if (png.size() == 0) return false;
  return HVFileManager::defaultManager().writeAtomically(
      path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()));
}

bool HVBitmapImageRep::draw() {
  HVGraphicsContext* ctx = HVGraphicsContext::current();
  if (!ctx || pixelsWide() == 0 || pixelsHigh() == 0) return false;
  ctx->drawSurface(surface_, HVMakeRect(0, 0, pixelsWide(), pixelsHigh()), HVMakeRect(0, 0, size_.width, size_.height),
                   HVCompositingOperation::SourceOver);
  return true;
}

HVCustomImageRep::HVCustomImageRep(DrawFunction drawFunction, const HVSize& size)
    : function_(std::move(drawFunction)) {
  size_ = size;
}

HVCustomImageRep::HVCustomImageRep(HVObject* delegate, const HVSelector& drawSelector, const HVSize& size)
    : delegate_(delegate), selector_(drawSelector) {
  size_ = size;
}

bool HVCustomImageRep::draw() {
  // A function takes precedence and counts as drawn whatever it does; an empty one falls through
  // to the delegate.
  if (function_) {
    function_(*this);
    return true;
  }
  // The strong reference keeps the delegate alive during the call; a delegate already gone makes
  // the draw answer false.
  HVRef<HVObject> d = delegate_.lock();
  if (!d || selector_.empty()) return false;
  return d->tryToPerform(selector_, HVValue(static_cast<HVObject*>(this)));
}
