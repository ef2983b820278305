#include <gtest/gtest.h>

#include "DrawingTestSupport.h"
#include "dps/HVBezierPath.h"
#include "dps/HVFont.h"
#include "dps/HVFontManager.h"
#include "dps/HVImage.h"
#include "dps/PSOperators.h"

// A window-like picture using most of the library, written to the build
// folder (dps-sample.png) for a person to look at.
TEST(SampleDrawing, WritesAPictureWithEveryKindOfInk) {
  const int W = 360, H = 220;
  auto ctx = HVGraphicsContext::imageContext(W, H, true);  // flipped, as views will be
  HVFocusGuard focus(ctx);

  HVColor::lightGrayColor().set();
  HVRectFill(HVMakeRect(0, 0, W, H));
  HVColor::blackColor().set();
  HVRectFill(HVMakeRect(0, 0, W, 22));
  HVColor::whiteColor().set();
  HVRef<HVFont> title = HVFontManager::sharedFontManager().convertFontToHaveTrait(HVFont::userFontOfSize(12),
                                                                                  HVBoldFontMask);
  title->set();
  std::string caption = "Brimwork \xe2\x80\x94 Sketch.project";
  ctx->showAt(caption, {(W - title->widthOfString(caption)) / 2, 16});

  // A text area in the fixed-pitch font with a selection behind one line.
  HVColor::whiteColor().set();
  HVRectFill(HVMakeRect(10, 32, 220, 100));
  HVColor::blackColor().set();
  HVFrameRect(HVMakeRect(10, 32, 220, 100));
  HVRef<HVFont> mono = HVFont::userFixedPitchFontOfSize(12);
  HVColor::colorWithCalibratedWhite(0.67).set();
  HVRectFill(HVMakeRect(11, 33 + mono->lineHeight(), 218, mono->lineHeight()));
  const char* lines[] = {"int main(int argc, char **argv)", "{", "    return argc > 1;", "}"};
  double y = 33;
  for (const char* line : lines) {
    // Keyword colour of the syntax colouring defaults.
    HVColor::colorWithCalibratedRed(0.256, 0.003, 0.297).set();
    mono->set();
    ctx->showAt(line, {15, y + mono->ascender()});
    y += mono->lineHeight();
  }

  // Two buttons: framed, with centred labels.
  HVRef<HVFont> label = HVFont::userFontOfSize(12);
  const char* names[] = {"Build", "Run"};
  for (int i = 0; i < 2; ++i) {
    HVRect b = HVMakeRect(10 + i * 80, 145, 70, 24);
    HVColor::colorWithCalibratedWhite(0.85).set();
    HVRectFill(b);
    HVColor::blackColor().set();
    HVFrameRect(b);
    label->set();
    ctx->showAt(names[i], {HVMidX(b) - label->widthOfString(names[i]) / 2, HVMidY(b) + 4});
  }

  // A merge arrow as a bezier path, stroked and filled.
  HVBezierPath arrow;
  arrow.moveToPoint({250, 60});
  arrow.lineToPoint({300, 60});
  arrow.lineToPoint({300, 45});
  arrow.lineToPoint({340, 80});
  arrow.lineToPoint({300, 115});
  arrow.lineToPoint({300, 100});
  arrow.curveToPoint({250, 60}, {270, 100}, {250, 80});
  arrow.closePath();
  HVColor::colorWithDeviceCyan(0.59, 1, 0.93, 0).set();  // the error colour
  arrow.fill();
  HVColor::blackColor().set();
  arrow.setLineWidth(2);
  arrow.stroke();

  // An icon drawn into an image, composited plain and dissolved.
  auto icon = HVMake<HVImage>(HVMakeSize(32, 32));
  ASSERT_TRUE(icon->lockFocus());
  HVColor::blueColor().set();
  PSarc(16, 16, 14, 0, 360);
  PSfill();
  HVColor::whiteColor().set();
  PSrectfill(10, 10, 12, 12);
  icon->unlockFocus();
  icon->compositeToPoint({250, 170}, HVCompositingOperation::SourceOver);
  icon->dissolveToPoint({290, 170}, 0.4);

  // A translucent dark bar over the lower right, as drag feedback shows it.
  HVColor::colorWithCalibratedWhite(0, 0.5).set();
  HVRectFillUsingOperation(HVMakeRect(240, 180, 110, 6), HVCompositingOperation::SourceOver);

  // Rotated text in a y-up sub-space.
  PSgsave();
  PStranslate(180, 210);
  PSscale(1, -1);
  PSrotate(15);
  HVColor::redColor().set();
  HVFont::fontWithName("Helvetica-Oblique", 14)->set();
  PSmoveto(0, 0);
  PSshow("dps sample");
  PSgrestore();

  std::string path = std::string(BW_BIN_DIR) + "/../dps-sample.png";
  ASSERT_TRUE(ctx->writePNG(path));
  HVRef<HVImage> back = HVImage::imageWithContentsOfFile(path);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->size(), HVMakeSize(W, H));
  // Not blank: the title bar is black, the text area white, the arrow red-ish.
  EXPECT_EQ(pixelAt(*ctx, 2, 2), (Pixel{0, 0, 0, 255}));
  EXPECT_EQ(pixelAt(*ctx, 200, 120), (Pixel{255, 255, 255, 255}));
  Pixel a = pixelAt(*ctx, 305, 80);
  EXPECT_GT(a.r, 80);
  EXPECT_LT(a.g, 20);
}
