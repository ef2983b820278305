/*
 * Draws into small image contexts and reads single pixels back to check blending, operators,
 * paths, clipping, transforms and the stack of current contexts. Each drawing test creates its
 * context, focuses it with an HVFocusGuard, draws through PS operators or path objects, then
 * samples points well inside or outside the expected shape. Device rows count from the top
 * whatever the space, so tests in a y-up context must turn user y round. Path and transform
 * arithmetic is also checked without drawing.
 */
#include <gtest/gtest.h>

#include <thread>

#include "DrawingTestSupport.h"
#include "dps/HVBezierPath.h"
#include "dps/HVFont.h"
#include "dps/PSOperators.h"
#include "plinthar/HVException.h"

namespace {
// Expected values are premultiplied, as pixelAt returns them: red at half alpha reads as 128, 0,
// 0, 128.
const Pixel kClear{0, 0, 0, 0};
const Pixel kRed{255, 0, 0, 255};
const Pixel kBlue{0, 0, 255, 255};
const Pixel kWhite{255, 255, 255, 255};
}  // namespace

// Half-transparent red over white keeps red at 255 and leaves 255 * 0.5, about 128, of green and
// blue. The near comparison absorbs the rounding of that half.
TEST(HVGraphicsContext, ColoursWithAlphaBlendOverWhatIsThere) {
  auto ctx = HVGraphicsContext::imageContext(20, 20);
  HVFocusGuard focus(ctx);
  PSsetgray(1);
  PSrectfill(0, 0, 20, 20);
  HVColor::colorWithCalibratedRed(1, 0, 0, 0.5).set();
  PSrectfill(0, 0, 10, 20);
  PSsetcmykcolor(0, 1, 1, 0);  // red again, and setcmykcolor keeps the alpha
  // User y 0 to 10 lies in device rows 10 to 19, hence the sample at row 15 and the still white
  // pixel at row 5.
  PSrectfill(10, 0, 10, 10);
  EXPECT_TRUE(near(pixelAt(*ctx, 5, 5), {255, 128, 128, 255})) << pixelAt(*ctx, 5, 5);
  EXPECT_TRUE(near(pixelAt(*ctx, 15, 15), {255, 128, 128, 255})) << pixelAt(*ctx, 15, 15);
  EXPECT_EQ(pixelAt(*ctx, 15, 5), kWhite);  // y-up: user y 10..20 is the device's top half
  PSsetalpha(1);
  PSrectfill(10, 10, 10, 10);
  EXPECT_EQ(pixelAt(*ctx, 15, 5), kRed);
}

// Destination: opaque blue on the left half, transparent on the right; a
// red rectangle over the middle rows is painted with each operator.
TEST(HVGraphicsContext, CompositingOperatorsOnRectangles) {
  struct Case {
    HVCompositingOperation op;
    double alpha;
    Pixel left, right;
  };
  // With opaque colours each operator comes down to which side survives. XOR clears where both are
  // present and keeps red where the destination was empty; DestinationIn keeps blue just where red
  // covers it; PlusLighter adds the channels, so red and blue make magenta.
  const Case cases[] = {
      {HVCompositingOperation::SourceOver, 1, kRed, kRed},
      {HVCompositingOperation::SourceAtop, 1, kRed, kClear},
      {HVCompositingOperation::Copy, 0.5, {128, 0, 0, 128}, {128, 0, 0, 128}},
      {HVCompositingOperation::Clear, 1, kClear, kClear},
      {HVCompositingOperation::XOR, 1, kClear, kRed},
      {HVCompositingOperation::DestinationOver, 1, kBlue, kRed},
      {HVCompositingOperation::SourceIn, 1, kRed, kClear},
      {HVCompositingOperation::DestinationIn, 1, kBlue, kClear},
      {HVCompositingOperation::DestinationOut, 1, kClear, kClear},
      {HVCompositingOperation::PlusLighter, 1, {255, 0, 255, 255}, kRed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.op));
    // A fresh context per case gives each operator the same destination and the default
    // compositing operation for laying down the blue.
    auto ctx = HVGraphicsContext::imageContext(20, 20, true);
    HVFocusGuard focus(ctx);
    HVColor::blueColor().set();
    PSrectfill(0, 0, 10, 20);
    HVColor::colorWithCalibratedRed(1, 0, 0, c.alpha).set();
    // Covers rows 5 to 14 across both halves. Row 10 is sampled inside it, rows 2 and 17 outside.
    PScompositerect(0, 5, 20, 10, c.op);
    EXPECT_TRUE(near(pixelAt(*ctx, 5, 10), c.left)) << pixelAt(*ctx, 5, 10);
    EXPECT_TRUE(near(pixelAt(*ctx, 15, 10), c.right)) << pixelAt(*ctx, 15, 10);
    // Operators act only inside the painted rectangle.
    EXPECT_EQ(pixelAt(*ctx, 5, 2), kBlue);
    EXPECT_EQ(pixelAt(*ctx, 15, 17), kClear);
  }
}

// Compares two independent answers for the same path: what filling paints and what containsPoint
// says, pixel by pixel.
TEST(HVGraphicsContext, PathFillAgreesWithContainsPoint) {
  auto ctx = HVGraphicsContext::imageContext(40, 40, true);
  HVFocusGuard focus(ctx);
  HVBezierPath path;
  path.moveToPoint({5, 5});
  path.lineToPoint({35, 8});
  // The end point comes first, followed by the two control points.
  path.curveToPoint({10, 35}, {40, 30}, {30, 40});
  path.closePath();
  HVColor::blackColor().set();
  path.fill();
  int checked = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 40; ++x) {
      // Pixel x covers x to x + 1, so its centre lies half a unit in.
      HVPoint centre{x + 0.5, y + 0.5};
      // Pixels on the edge are partly covered; judge only whole ones.
      bool in = path.containsPoint(centre);
      // Probes the four corners of a 2 by 2 square around the centre. If they agree, the edge is
      // taken to be far enough away for the pixel to be fully covered or fully empty; mixed
      // answers skip the pixel.
      bool allIn = true, allOut = true;
      for (double dx : {-1.0, 1.0})
        for (double dy : {-1.0, 1.0}) {
          bool c = path.containsPoint({centre.x + dx, centre.y + dy});
          allIn = allIn && c;
          allOut = allOut && !c;
        }
      if (!(allIn || allOut)) continue;
      ++checked;
      EXPECT_EQ(pixelAt(*ctx, x, y).a == 255, in) << x << "," << y;
      EXPECT_EQ(pixelAt(*ctx, x, y).a == 0, !in) << x << "," << y;
    }
  }
  // Without this floor the test would pass even if nearly every pixel were skipped.
  EXPECT_GT(checked, 1000);
}

TEST(HVBezierPath, WindingRulesBoundsAndWidth) {
  HVBezierPath ring;
  ring.appendBezierPathWithRect(HVMakeRect(0, 0, 30, 30));
  ring.appendBezierPathWithRect(HVMakeRect(10, 10, 10, 10));
  EXPECT_TRUE(ring.containsPoint({15, 15}));  // same direction: non-zero fills the hole
  ring.setWindingRule(HVWindingRule::EvenOdd);
  // A point in the inner square is enclosed twice. Even-odd counts two as outside, while non-zero
  // sees a winding of 2 and counts it as inside.
  EXPECT_FALSE(ring.containsPoint({15, 15}));
  EXPECT_TRUE(ring.containsPoint({5, 5}));
  EXPECT_FALSE(ring.containsPoint({35, 5}));
  EXPECT_EQ(ring.bounds(), HVMakeRect(0, 0, 30, 30));

  HVBezierPath arch;
  arch.moveToPoint({0, 0});
  arch.curveToPoint({30, 0}, {0, 40}, {30, 40});
  // bounds follows the curve itself and controlPointBounds the control polygon. At the middle of
  // the curve y is 3/8 * 40 + 3/8 * 40 = 30, while the control points reach 40.
  HVRect b = arch.bounds();
  EXPECT_NEAR(HVMinX(b), 0, 0.01);
  EXPECT_NEAR(HVMaxX(b), 30, 0.01);
  EXPECT_NEAR(HVMaxY(b), 30, 0.5);  // the curve peaks at 3/4 of its control height
  EXPECT_EQ(arch.controlPointBounds(), HVMakeRect(0, 0, 30, 40));
  // An empty path has the zero rectangle as its bounds and contains no point, not even the origin.
  EXPECT_EQ(HVBezierPath().bounds(), HVRect());
  EXPECT_FALSE(HVBezierPath().containsPoint({0, 0}));

  auto ctx = HVGraphicsContext::imageContext(20, 20, true);
  HVFocusGuard focus(ctx);
  HVBezierPath line;
  line.moveToPoint({0, 10});
  line.lineToPoint({20, 10});
  line.setLineWidth(6);
  // Set after the path's width and before stroking, so a stroke using the context's width would
  // paint one row or so. Width 6 centred on y 10 covers 7 to 13, which is rows 7 to 12.
  PSsetlinewidth(1);
  line.stroke();
  EXPECT_EQ(pixelAt(*ctx, 10, 7).a, 255);
  EXPECT_EQ(pixelAt(*ctx, 10, 12).a, 255);
  EXPECT_EQ(pixelAt(*ctx, 10, 14).a, 0);
  EXPECT_EQ(ctx->lineWidth(), 1);  // the path's width is its own
}

TEST(HVGraphicsContext, ClipAndGraphicsStateNest) {
  auto ctx = HVGraphicsContext::imageContext(20, 20, true);
  HVFocusGuard focus(ctx);
  PSsetgray(0);
  PSgsave();
  HVRectClip(HVMakeRect(5, 5, 5, 5));
  HVColor::redColor().set();
  // Asks for the whole image so that the clip alone decides what turns red: columns and rows 5 to
  // 9.
  PSrectfill(0, 0, 20, 20);
  EXPECT_EQ(ctx->clipBounds(), HVMakeRect(5, 5, 5, 5));
  PSgrestore();
  // Both colour and clip belong to the saved state, so the gray 0 set before PSgsave is back.
  EXPECT_EQ(ctx->fillColor(), HVColor::blackColor());
  EXPECT_EQ(pixelAt(*ctx, 7, 7), kRed);
  EXPECT_EQ(pixelAt(*ctx, 4, 7), kClear);
  EXPECT_EQ(pixelAt(*ctx, 10, 10), kClear);
  // After grestore the clip is gone.
  PSrectfill(15, 15, 5, 5);
  EXPECT_EQ(pixelAt(*ctx, 17, 17), (Pixel{0, 0, 0, 255}));
  // An unbalanced grestore does nothing.
  PSgrestore();
  // The surplus restore must leave the depth at zero rather than take it below.
  EXPECT_EQ(ctx->gstateDepth(), 0);
}

TEST(HVGraphicsContext, TransformsAndFlippedSpaces) {
  struct Case {
    bool flipped;
    // A lambda without captures converts to a plain function pointer. It has to run after the
    // guard is in place, because the operators inside need a current context.
    void (*transform)();
    HVPoint inside, outside;  // device pixels
  };
  // The square's image is worked out by hand. Scaling by 3 and 2 makes it 12 by 8, so x 10 is
  // inside and 13 outside. After moving to (20, 20) and turning 90 degrees, its x runs from 16 to
  // 20 and its y from 20 to 24, which is device rows 16 to 19. The mirrored one spans x 26 to 30.
  const Case cases[] = {
      // A 4×4 square at user (0,0): bottom-left of a y-up space, top-left of a flipped one.
      {false, [] {}, {1, 38}, {1, 1}},
      {true, [] {}, {1, 1}, {1, 38}},
      {true, [] { PStranslate(10, 20); }, {11, 21}, {1, 1}},
      {true, [] { PSscale(3, 2); }, {10, 6}, {13, 6}},
      // Rotated a quarter turn about the origin, then moved into view.
      {false, [] { PStranslate(20, 20); PSrotate(90); }, {17, 18}, {22, 18}},
      {true, [] { PSconcat(HVAffineTransform::translation(30, 0).scaledBy(-1, 1)); }, {28, 1}, {31, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(HVStringFromPoint(c.inside));
    auto ctx = HVGraphicsContext::imageContext(40, 40, c.flipped);
    HVFocusGuard focus(ctx);
    EXPECT_EQ(ctx->isFlipped(), c.flipped);
    c.transform();
    PSsetgray(0);
    PSrectfill(0, 0, 4, 4);
    EXPECT_EQ(pixelAt(*ctx, static_cast<int>(c.inside.x), static_cast<int>(c.inside.y)).a, 255);
    EXPECT_EQ(pixelAt(*ctx, static_cast<int>(c.outside.x), static_cast<int>(c.outside.y)).a, 0);
  }
}

TEST(HVAffineTransform, ComposesAndInverts) {
  // Each chained call applies before the ones already in the transform, so the last one written,
  // the scaling, reaches the point first.
  HVAffineTransform t = HVAffineTransform::identity().translatedBy(10, 5).rotatedBy(90).scaledBy(2, 3);
  HVPoint p = t.transformPoint({1, 1});
  // scale → (2,3); rotate 90 → (-3,2); translate → (7,7)
  EXPECT_NEAR(p.x, 7, 1e-12);
  EXPECT_NEAR(p.y, 7, 1e-12);
  HVPoint back = t.inverted().transformPoint(p);
  EXPECT_NEAR(back.x, 1, 1e-12);
  EXPECT_NEAR(back.y, 1, 1e-12);
  // A scale of zero cannot be inverted; the result is then the identity, not an error.
  EXPECT_EQ(HVAffineTransform::scaling(0, 1).inverted(), HVAffineTransform::identity());
  // Rotating by -90 sends (2, 0) to (0, -2) and (0, 1) to (1, 0). The result is the box around the
  // turned corners, with a positive width and height.
  EXPECT_EQ(HVAffineTransform::rotation(-90).transformRect(HVMakeRect(0, 0, 2, 1)), HVMakeRect(0, -2, 1, 2));
}

// The rectangle covers pixels 2 to 9, and a width of 2 takes 2, 3, 8 and 9 on each axis. Pixel 4
// is the first of the hole; 1 and 10 lie just outside.
TEST(HVGraphicsContext, FrameRectPaintsOnlyTheBorderInside) {
  auto ctx = HVGraphicsContext::imageContext(12, 12, true);
  HVFocusGuard focus(ctx);
  PSsetgray(0);
  HVFrameRectWithWidth(HVMakeRect(2, 2, 8, 8), 2);
  EXPECT_EQ(pixelAt(*ctx, 2, 2).a, 255);
  EXPECT_EQ(pixelAt(*ctx, 3, 6).a, 255);
  EXPECT_EQ(pixelAt(*ctx, 9, 9).a, 255);
  EXPECT_EQ(pixelAt(*ctx, 4, 4).a, 0);
  EXPECT_EQ(pixelAt(*ctx, 1, 1).a, 0);
  EXPECT_EQ(pixelAt(*ctx, 10, 10).a, 0);
}

TEST(HVGraphicsContext, CurrentContextIsPerThreadAndNests) {
  EXPECT_EQ(HVGraphicsContext::current(), nullptr);
  // With nothing focused a drawing call raises instead of being dropped.
  EXPECT_THROW(PSfill(), HVException);
  auto a = HVGraphicsContext::imageContext(4, 4);
  auto b = HVGraphicsContext::imageContext(4, 4);
  {
    HVFocusGuard fa(a);
    {
      HVFocusGuard fb(b);
      EXPECT_EQ(HVGraphicsContext::current(), b.get());
      // Starts out non-null so that the null expected later can only have been written by the
      // thread. The join makes that write visible here.
      HVGraphicsContext* seen = a.get();
      std::thread([&] { seen = HVGraphicsContext::current(); }).join();
      EXPECT_EQ(seen, nullptr);
    }
    EXPECT_EQ(HVGraphicsContext::current(), a.get());
  }
  EXPECT_EQ(HVGraphicsContext::current(), nullptr);
  HVGraphicsContext::pop();  // popping an empty stack is harmless
  try {
    // Setting a colour needs a current context as much as painting does. The try block is used in
    // place of EXPECT_THROW because the exception's name is checked too.
    HVColor::redColor().set();
    FAIL() << "no exception";
  } catch (const HVException& e) {
    EXPECT_EQ(e.name(), "HVGraphicsContextException");
  }
}

// Cairo's IN-style operators would clear the whole clip outside the shape;
// ours change only the painted area, for strokes and text as for fills.
TEST(HVGraphicsContext, InOperatorsStayInsideWhatIsPainted) {
  auto ctx = HVGraphicsContext::imageContext(60, 30, true);
  HVFocusGuard focus(ctx);
  HVColor::blueColor().set();
  // The destination must be opaque: SourceIn scales the source by the destination's alpha, so
  // solid red results here and nothing would show on a clear background.
  HVRectFill(HVMakeRect(0, 0, 60, 30));
  HVColor::redColor().set();
  ctx->setCompositingOperation(HVCompositingOperation::SourceIn);
  PSmoveto(2, 5);
  PSlineto(20, 5);
  // Width 2 around y 5 covers rows 4 and 5 fully, so the sample at row 5 is pure red with no edge
  // blending.
  PSsetlinewidth(2);
  PSstroke();
  HVFont::userFontOfSize(12)->set();
  ctx->showAt("ab", {30, 20});
  ctx->setCompositingOperation(HVCompositingOperation::SourceOver);
  EXPECT_EQ(pixelAt(*ctx, 10, 5), kRed);
  // This pixel and the two after it lie away from both line and text; an operator acting on the
  // whole clip would have cleared them.
  EXPECT_EQ(pixelAt(*ctx, 10, 15), kBlue);
  EXPECT_EQ(pixelAt(*ctx, 55, 25), kBlue);
  EXPECT_EQ(pixelAt(*ctx, 1, 28), kBlue);
  int red = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 28; x < 50; ++x) red += pixelAt(*ctx, x, y).r > 128;
  // Glyph shapes depend on the installed font, so a modest count of mostly red pixels is required
  // instead of exact positions.
  EXPECT_GT(red, 10);  // the glyphs went in
}
