/*
 * Draws a short styled text into a cairo image and counts pixels to check that its colours land
 * where the layout manager says. Layout works in container coordinates while the drawing is
 * shifted by 10 both ways, so the layout's rectangles get the same shift before pixels are counted
 * in them.
 */
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdint>
#include <cstring>

#include "dps/HVFont.h"
#include "dps/HVGraphicsContext.h"
#include "panelor/text/HVLayoutManager.h"
#include "panelor/text/HVTextContainer.h"
#include "panelor/text/HVTextStorage.h"

namespace {
struct Px {
  int r, g, b, a;
};
Px pixelAt(cairo_surface_t* s, int x, int y) {
  // Cairo may still hold drawing back, so the surface has to be flushed before its memory is read
  // directly.
  cairo_surface_flush(s);
  const unsigned char* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
  std::uint32_t px;
  // A pixel is one 32-bit number in the machine's byte order with alpha on top. Copying it whole
  // and shifting gives the same channels on either byte order.
  std::memcpy(&px, row + 4 * x, 4);
  return {static_cast<int>((px >> 16) & 0xFF), static_cast<int>((px >> 8) & 0xFF), static_cast<int>(px & 0xFF),
          static_cast<int>(px >> 24)};
}
// Counts the pixels of a rectangle that are mostly of one primary colour.
int count(cairo_surface_t* s, const HVRect& r, int channel) {
  int n = 0;
  for (int y = static_cast<int>(r.origin.y); y < static_cast<int>(r.origin.y + r.size.height); ++y)
    for (int x = static_cast<int>(r.origin.x); x < static_cast<int>(r.origin.x + r.size.width); ++x) {
      Px p = pixelAt(s, x, y);
      int c[3] = {p.r, p.g, p.b};
      // The remainder picks the other two channels: for blue, 2, they are 0 and 1. White fails
      // because those are high, and the blended pixels at the edge of a letter mostly fall between
      // the limits.
      if (p.a > 200 && c[channel] > 150 && c[(channel + 1) % 3] < 100 && c[(channel + 2) % 3] < 100) ++n;
    }
  return n;
}
}  // namespace

// Draws coloured, underlined and highlighted text into an image the way a
// text view draws its visible lines, and keeps the picture to look at.
TEST(TextDrawing, ColouredTextLandsWhereTheLayoutSaysAndIsKeptAsAPicture) {
  auto font = HVFont::fontWithName("Courier", 14);
  auto ts = HVMake<HVTextStorage>(std::u16string(u"int main(void) {\n\treturn 0; /* red */\n}\nplain\u00e9 text\n"),
                                  HVTextAttributes{{HVFontAttributeName, font}});
  ts->addAttribute(HVForegroundColorAttributeName, HVColor::blueColor(), {0, 3});
  ts->addAttribute(HVForegroundColorAttributeName, HVColor::redColor(), {29, 9});
  ts->addAttribute(HVBackgroundColorAttributeName, HVColor::greenColor(), {41, 6});
  ts->addAttribute(HVUnderlineStyleAttributeName, HVUnderlineStyleSingle, {4, 4});
  ts->addAttribute(HVFontAttributeName, HVFont::fontWithName("Helvetica-Bold", 18), {4, 4});
  auto lm = HVMake<HVLayoutManager>();
  // The height is far more than the text needs, so lines wrap at 300 but do not run out of room.
  lm->addTextContainer(HVMake<HVTextContainer>(HVSize{300, 1e7}));
  ts->addLayoutManager(lm);

  auto ctx = HVGraphicsContext::imageContext(320, 120, true);
  {
    HVFocusGuard focus(ctx);
    ctx->setFillColor(HVColor::whiteColor());
    // The white ground makes the pixels opaque, and it counts for none of the three colours.
    ctx->rectFill(HVMakeRect(0, 0, 320, 120));
    HVRange visible = lm->glyphRangeForBoundingRect(HVMakeRect(0, 0, 300, 120));
    // Backgrounds come before glyphs, or the highlight would paint over its own text.
    lm->drawBackgroundForGlyphRange(visible, {10, 10});
    lm->drawGlyphsForGlyphRange(visible, {10, 10});
  }
  ctx->writePNG(std::string(BW_BIN_DIR) + "/../text-drawing.png");

  HVRect blue = lm->boundingRectForGlyphRange({0, 3});
  HVRect red = lm->boundingRectForGlyphRange({29, 9});
  HVRect green = lm->boundingRectForGlyphRange({41, 6});
  auto shifted = [](HVRect r) {
    r.origin.x += 10;
    r.origin.y += 10;
    return r;
  };
  EXPECT_GT(count(ctx->surface(), shifted(blue), 2), 10);
  EXPECT_GT(count(ctx->surface(), shifted(red), 0), 10);
  EXPECT_EQ(count(ctx->surface(), shifted(blue), 0), 0);
  // The highlight fills its rectangle apart from the letters on it, so more than half must be
  // green.
  EXPECT_GT(count(ctx->surface(), shifted(green), 1), static_cast<int>(green.size.width * green.size.height / 2));
  // The tab puts "return" at the first stop.
  EXPECT_NEAR(lm->locationForGlyphAtIndex(18).x, 5 + 28, 1e-9);
}
