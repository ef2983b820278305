#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "DrawingTestSupport.h"
#include "dps/HVImage.h"
#include "dps/PSOperators.h"

namespace fs = std::filesystem;

namespace {

const Pixel kClear{0, 0, 0, 0};
const Pixel kRed{255, 0, 0, 255};
const Pixel kBlue{0, 0, 255, 255};

// A 4×4 image: red, with a blue bottom row (in its own y-up coordinates).
HVRef<HVImage> redWithBlueFoot() {
  auto image = HVMake<HVImage>(HVMakeSize(4, 4));
  EXPECT_TRUE(image->lockFocus());
  HVColor::redColor().set();
  HVRectFill(HVMakeRect(0, 0, 4, 4));
  HVColor::blueColor().set();
  HVRectFill(HVMakeRect(0, 0, 4, 1));
  image->unlockFocus();
  return image;
}

struct TempDir {
  fs::path path;
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "dps-test-XXXXXX").string();
    path = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path); }
};

}  // namespace

TEST(HVImage, LockFocusDrawsIntoTheImageAndRestoresTheContext) {
  auto outer = HVGraphicsContext::imageContext(10, 10);
  HVFocusGuard focus(outer);
  HVRef<HVImage> image = redWithBlueFoot();
  EXPECT_EQ(HVGraphicsContext::current(), outer.get());
  HVRef<HVBitmapImageRep> bits = image->bitmapRepresentation();
  ASSERT_TRUE(bits);
  EXPECT_EQ(bits->pixelsWide(), 4);
  // Bitmap rows count from the top: the blue foot is the last row.
  EXPECT_EQ(bits->colorAt(0, 3), HVColor::colorWithCalibratedRed(0, 0, 1));
  EXPECT_EQ(bits->colorAt(0, 0), HVColor::colorWithCalibratedRed(1, 0, 0));
  EXPECT_EQ(bits->colorAt(9, 9).alphaComponent(), 0);
  EXPECT_FALSE(HVMake<HVImage>()->lockFocus());  // no size, nothing to draw into
}

TEST(HVImage, CompositeToPointPlacesTheBottomLeftCornerUpright) {
  for (bool flipped : {false, true}) {
    SCOPED_TRACE(flipped ? "flipped" : "y-up");
    auto ctx = HVGraphicsContext::imageContext(10, 10, flipped);
    HVFocusGuard focus(ctx);
    HVRef<HVImage> image = redWithBlueFoot();
    // In a flipped view the bottom-left corner is at (left, top + height).
    image->compositeToPoint(flipped ? HVMakePoint(2, 7) : HVMakePoint(2, 3), HVCompositingOperation::SourceOver);
    // Either way the image occupies device rows 3..6 with its foot at row 6.
    EXPECT_EQ(pixelAt(*ctx, 2, 3), kRed);
    EXPECT_EQ(pixelAt(*ctx, 5, 5), kRed);
    EXPECT_EQ(pixelAt(*ctx, 3, 6), kBlue);
    EXPECT_EQ(pixelAt(*ctx, 3, 7), kClear);
    EXPECT_EQ(pixelAt(*ctx, 1, 4), kClear);
    EXPECT_EQ(pixelAt(*ctx, 6, 4), kClear);
  }
}

TEST(HVBitmapImageRep, FocusedViewRectReadsTheContextsPixelsUpright) {
  for (bool flipped : {false, true}) {
    SCOPED_TRACE(flipped ? "flipped" : "y-up");
    auto ctx = HVGraphicsContext::imageContext(10, 10, flipped);
    HVFocusGuard focus(ctx);
    // The image on device rows 1..4; the rectangle read takes them and one clear column at the right.
    redWithBlueFoot()->compositeToPoint(HVMakePoint(2, 5), HVCompositingOperation::Copy);
    HVRef<HVBitmapImageRep> bits =
        HVBitmapImageRep::imageRepWithFocusedViewRect(flipped ? HVMakeRect(2, 1, 5, 4) : HVMakeRect(2, 5, 5, 4));
    ASSERT_TRUE(bits);
    EXPECT_EQ(bits->pixelsWide(), 5);
    EXPECT_EQ(bits->pixelsHigh(), 4);
    EXPECT_EQ(bits->size(), HVMakeSize(5, 4));
    EXPECT_EQ(pixelAt(bits->surface(), 0, 0), kRed);
    EXPECT_EQ(pixelAt(bits->surface(), 3, 3), kBlue);
    EXPECT_EQ(pixelAt(bits->surface(), 4, 1), kClear);
    // Put back somewhere else, it shows the same picture.
    auto image = HVMake<HVImage>(bits->size());
    image->addRepresentation(bits);
    image->compositeToPoint(flipped ? HVMakePoint(0, 10) : HVMakePoint(0, 0), HVCompositingOperation::Copy);
    EXPECT_EQ(pixelAt(*ctx, 0, 6), kRed);
    EXPECT_EQ(pixelAt(*ctx, 1, 9), kBlue);
  }
  EXPECT_FALSE(HVBitmapImageRep::imageRepWithFocusedViewRect(HVMakeRect(0, 0, 5, 5)));  // nothing focused
}

TEST(HVImage, CompositingOperatorsAndDissolve) {
  struct Case {
    HVCompositingOperation op;
    double fraction;
    Pixel overBlue, overClear;
  };
  const Case cases[] = {
      {HVCompositingOperation::SourceOver, 1, kRed, kRed},
      {HVCompositingOperation::SourceOver, 0.5, {128, 0, 128, 255}, {128, 0, 0, 128}},
      // Source-atop paints only where the destination has alpha.
      {HVCompositingOperation::SourceAtop, 1, kRed, kClear},
      // Copy replaces, alpha included.
      {HVCompositingOperation::Copy, 1, kRed, kRed},
      {HVCompositingOperation::Copy, 0.5, {128, 0, 0, 128}, {128, 0, 0, 128}},
      // Dissolve blends source and destination by the fraction.
      {HVCompositingOperation::Dissolve, 0.25, {64, 0, 191, 255}, {64, 0, 0, 64}},
      {HVCompositingOperation::Dissolve, 1, kRed, kRed},
      {HVCompositingOperation::Dissolve, 0, kBlue, kClear},
  };
  HVRef<HVImage> red = HVMake<HVImage>(HVMakeSize(8, 4));
  red->lockFocus();
  HVColor::redColor().set();
  HVRectFill(HVMakeRect(0, 0, 8, 4));
  red->unlockFocus();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(static_cast<int>(c.op)) + " " + std::to_string(c.fraction));
    auto ctx = HVGraphicsContext::imageContext(12, 4, true);
    HVFocusGuard focus(ctx);
    HVColor::blueColor().set();
    HVRectFill(HVMakeRect(0, 0, 4, 4));  // blue on the left third, transparent elsewhere
    if (c.op == HVCompositingOperation::Dissolve)
      red->dissolveToPoint({0, 4}, c.fraction);
    else
      red->compositeToPoint({0, 4}, c.op, c.fraction);
    EXPECT_TRUE(near(pixelAt(*ctx, 1, 1), c.overBlue)) << pixelAt(*ctx, 1, 1);
    EXPECT_TRUE(near(pixelAt(*ctx, 6, 1), c.overClear)) << pixelAt(*ctx, 6, 1);
    EXPECT_EQ(pixelAt(*ctx, 10, 1), kClear);  // outside the image: untouched
  }
}

TEST(HVImage, ScalingAndFromRect) {
  auto ctx = HVGraphicsContext::imageContext(16, 16, true);
  HVFocusGuard focus(ctx);
  HVRef<HVImage> image = redWithBlueFoot();
  image->setSize(HVMakeSize(8, 8));
  EXPECT_EQ(image->size(), HVMakeSize(8, 8));
  image->compositeToPoint({0, 8}, HVCompositingOperation::Copy);
  // Scaled smoothly: rows 0-4 stay red, the last row blue, rows 5-6 blend.
  EXPECT_EQ(pixelAt(*ctx, 7, 0), kRed);
  EXPECT_EQ(pixelAt(*ctx, 7, 4), kRed);
  EXPECT_EQ(pixelAt(*ctx, 7, 7), kBlue);
  EXPECT_EQ(pixelAt(*ctx, 8, 0), kClear);
  EXPECT_EQ(pixelAt(*ctx, 0, 8), kClear);

  // Only the foot (image coordinates, y up), at the bottom-right.
  image->compositeToPoint({8, 16}, HVMakeRect(0, 0, 8, 2), HVCompositingOperation::Copy);
  EXPECT_EQ(pixelAt(*ctx, 12, 15), kBlue);
  EXPECT_EQ(pixelAt(*ctx, 12, 13), kClear);

  // drawInRect follows the context's scale.
  auto small = HVGraphicsContext::imageContext(16, 16, false);
  HVFocusGuard f2(small);
  PSscale(2, 2);
  redWithBlueFoot()->drawInRect(HVMakeRect(0, 0, 4, 4));
  EXPECT_EQ(pixelAt(*small, 3, 8), kRed);
  EXPECT_EQ(pixelAt(*small, 3, 12), kRed);
  EXPECT_EQ(pixelAt(*small, 3, 15), kBlue);  // the foot at the bottom of a y-up space
  EXPECT_EQ(pixelAt(*small, 3, 7), kClear);
}

TEST(HVImage, PNGRoundTrip) {
  TempDir dir;
  HVRef<HVImage> image = redWithBlueFoot();
  HVData png = image->PNGRepresentation();
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.bytes[1], 'P');

  HVRef<HVImage> again = HVImage::imageWithData(png);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->size(), HVMakeSize(4, 4));
  EXPECT_EQ(again->bitmapRepresentation()->colorAt(2, 3), HVColor::colorWithCalibratedRed(0, 0, 1));

  std::string path = (dir.path / "foot.png").string();
  ASSERT_TRUE(image->writeToFile(path));
  HVRef<HVImage> fromFile = HVImage::imageWithContentsOfFile(path);
  ASSERT_TRUE(fromFile);
  EXPECT_EQ(fromFile->PNGRepresentation(), png);

  // Referencing reads the file when first asked.
  HVRef<HVImage> lazy = HVImage::imageByReferencingFile(path);
  EXPECT_TRUE(lazy->isValid());
  EXPECT_EQ(lazy->size(), HVMakeSize(4, 4));

  // Unreadable input gives no image rather than a broken one.
  EXPECT_FALSE(HVImage::imageWithContentsOfFile((dir.path / "missing.png").string()));
  std::ofstream(dir.path / "junk.png") << "not a picture";
  EXPECT_FALSE(HVImage::imageWithContentsOfFile((dir.path / "junk.png").string()));
  HVData truncated(std::vector<std::uint8_t>(png.bytes.begin(), png.bytes.begin() + png.size() / 2));
  EXPECT_FALSE(HVImage::imageWithData(truncated));
  EXPECT_FALSE(HVImage::imageByReferencingFile((dir.path / "missing.png").string())->isValid());
  EXPECT_FALSE(image->writeToFile((dir.path / "no-such-dir" / "x.png").string()));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);  // no temporaries left
}

TEST(HVImage, NamedImageRegistry) {
  TempDir dir;
  HVRef<HVImage> image = redWithBlueFoot();
  EXPECT_TRUE(image->setName("DpsTestFoot"));
  EXPECT_EQ(HVImage::imageNamed("DpsTestFoot"), image);
  EXPECT_EQ(image->name(), "DpsTestFoot");
  EXPECT_TRUE(image->setName("DpsTestFoot"));  // its own name again
  EXPECT_FALSE(redWithBlueFoot()->setName("DpsTestFoot"));  // the first registration wins
  EXPECT_FALSE(image->setName(""));
  EXPECT_EQ(HVImage::imageNamed("DpsTestFoot"), image);

  // A second name replaces the first.
  EXPECT_TRUE(image->setName("DpsTestFoot2"));
  EXPECT_FALSE(HVImage::imageNamed("DpsTestFoot"));
  EXPECT_EQ(HVImage::imageNamed("DpsTestFoot2"), image);

  // Images found in the search directories are registered on first use.
  ASSERT_TRUE(image->writeToFile((dir.path / "DpsTestArrow.png").string()));
  EXPECT_FALSE(HVImage::imageNamed("DpsTestArrow"));
  HVImage::addImageSearchDirectory(dir.path.string());
  HVRef<HVImage> arrow = HVImage::imageNamed("DpsTestArrow");
  ASSERT_TRUE(arrow);
  EXPECT_EQ(arrow->name(), "DpsTestArrow");
  EXPECT_EQ(HVImage::imageNamed("DpsTestArrow"), arrow);
  EXPECT_FALSE(HVImage::imageNamed("DpsTestNothing"));
  EXPECT_FALSE(HVImage::imageNamed("../DpsTestArrow"));
}

namespace {
class ArrowDrawer : public HVObject {
  HV_CLASS(ArrowDrawer, HVObject)
 public:
  int calls = 0;
  HVSize seenSize;
  void draw(HVCustomImageRep* rep) {
    ++calls;
    seenSize = rep->size();
    HVColor::blueColor().set();
    HVRectFill(HVMakeRect(0, 0, rep->size().width / 2, rep->size().height / 2));
  }
};
HV_CLASS_DEFINE(ArrowDrawer, {"draw:", HVMethodOf(&ArrowDrawer::draw)})
}  // namespace

TEST(HVImage, CustomRepresentationDrawsOnEveryComposite) {
  auto drawer = HVMake<ArrowDrawer>();
  auto image = HVMake<HVImage>(HVMakeSize(8, 8));
  image->addRepresentation(HVMake<HVCustomImageRep>(drawer.get(), HVSelector("draw:"), HVMakeSize(8, 8)));
  EXPECT_EQ(drawer->calls, 0);

  auto ctx = HVGraphicsContext::imageContext(8, 8, true);
  HVFocusGuard focus(ctx);
  image->compositeToPoint({0, 8}, HVCompositingOperation::SourceOver);
  EXPECT_EQ(drawer->calls, 1);
  EXPECT_EQ(drawer->seenSize, HVMakeSize(8, 8));
  // The drawing is in the image's own y-up space: its bottom-left quarter.
  EXPECT_EQ(pixelAt(*ctx, 1, 6), kBlue);
  EXPECT_EQ(pixelAt(*ctx, 1, 1), kClear);
  EXPECT_EQ(pixelAt(*ctx, 6, 6), kClear);
  image->compositeToPoint({0, 8}, HVCompositingOperation::SourceOver);
  EXPECT_EQ(drawer->calls, 2);

  // A function works the same way; a drawer that is gone draws nothing.
  int calls = 0;
  auto fn = HVMake<HVImage>(HVMakeSize(2, 2));
  fn->addRepresentation(HVMake<HVCustomImageRep>([&](HVCustomImageRep&) { ++calls; }, HVMakeSize(2, 2)));
  fn->drawInRect(HVMakeRect(0, 0, 2, 2));
  EXPECT_EQ(calls, 1);
  auto rep = HVMake<HVCustomImageRep>(drawer.get(), HVSelector("draw:"), HVMakeSize(2, 2));
  drawer.reset();
  EXPECT_FALSE(rep->draw());

  // Lock focus keeps what the custom representation showed.
  auto drawer2 = HVMake<ArrowDrawer>();
  auto kept = HVMake<HVImage>(HVMakeSize(8, 8));
  kept->addRepresentation(HVMake<HVCustomImageRep>(drawer2.get(), HVSelector("draw:"), HVMakeSize(8, 8)));
  ASSERT_TRUE(kept->lockFocus());
  HVColor::redColor().set();
  HVRectFill(HVMakeRect(6, 6, 2, 2));
  kept->unlockFocus();
  HVRef<HVBitmapImageRep> bits = kept->bitmapRepresentation();
  ASSERT_TRUE(bits);
  EXPECT_EQ(bits->colorAt(1, 6), HVColor::colorWithCalibratedRed(0, 0, 1));
  EXPECT_EQ(bits->colorAt(7, 0), HVColor::colorWithCalibratedRed(1, 0, 0));
}

TEST(HVBitmapImageRep, PixelAccessRoundTrips) {
  HVBitmapImageRep rep(3, 2);
  EXPECT_EQ(rep.colorAt(1, 1).alphaComponent(), 0);
  rep.setColor(HVColor::colorWithCalibratedRed(1, 0.5, 0, 0.6), 1, 1);
  HVColor c = rep.colorAt(1, 1);
  EXPECT_NEAR(c.redComponent(), 1, 0.01);
  EXPECT_NEAR(c.greenComponent(), 0.5, 0.01);
  EXPECT_NEAR(c.alphaComponent(), 0.6, 0.01);
  rep.setColor(HVColor::redColor(), 5, 5);  // outside: ignored
  EXPECT_EQ(rep.colorAt(-1, 0), HVColor::clearColor());
}
