/*
 * Checks HVColor as a value, without a graphics context: reading components across the white, RGB
 * and CMYK models, converting between them, clamping, and the three-number text form. Tables of
 * cases drive the component and text tests, with SCOPED_TRACE naming the case that failed.
 * Comparisons allow 1e-9 where arithmetic is involved and are exact where a value should be stored
 * or clamped as it is.
 */
#include <gtest/gtest.h>

#include "dps/HVColor.h"

// Any component can be asked of a colour in any model. White is weighted brightness: for red 1,
// green 0.5, blue 0.25 it is 0.3 + 0.59 * 0.5 + 0.11 * 0.25 = 0.6225. CMYK turns into RGB by
// subtraction, so cyan 0.2 with black 0.5 gives red 1 - 0.2 - 0.5 = 0.3. A CMYK colour reports its
// own stored black, which is why full cyan, magenta and yellow still expects 0.
TEST(HVColor, ComponentsInEveryModel) {
  struct Case {
    HVColor c;
    double r, g, b, w, k;
  };
  const Case cases[] = {
      {HVColor::colorWithCalibratedWhite(0.5), 0.5, 0.5, 0.5, 0.5, 0.5},
      {HVColor::colorWithDeviceRed(1, 0.5, 0.25), 1, 0.5, 0.25, 0.6225, 0},
      // Error-line colour of result lists: cyan 0.59, magenta 1, yellow 0.93.
      {HVColor::colorWithDeviceCyan(0.59, 1, 0.93, 0), 0.41, 0, 0.07, 0.1307, 0},
      {HVColor::colorWithDeviceCyan(0.2, 0, 0, 0.5), 0.3, 0.5, 0.5, 0.44, 0.5},
      {HVColor::colorWithDeviceCyan(1, 1, 1, 0), 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.c.description());
    EXPECT_NEAR(c.c.redComponent(), c.r, 1e-9);
    EXPECT_NEAR(c.c.greenComponent(), c.g, 1e-9);
    EXPECT_NEAR(c.c.blueComponent(), c.b, 1e-9);
    EXPECT_NEAR(c.c.whiteComponent(), c.w, 1e-9);
    EXPECT_NEAR(c.c.blackComponent(), c.k, 1e-9);
    EXPECT_EQ(c.c.alphaComponent(), 1.0);
  }
}

// Black is what the largest component leaves: 1 - 0.9 = 0.1. Cyan is then 1 - 0.2 - 0.1 = 0.7, and
// going back gives 1 - 0.7 - 0.1 = 0.2, so the round trip loses nothing beyond rounding.
TEST(HVColor, RGBToCMYKAndBackIsExact) {
  HVColor rgb = HVColor::colorWithCalibratedRed(0.2, 0.6, 0.9, 0.4);
  auto cmyk = rgb.colorUsingColorSpaceName(HVColor::HVDeviceCMYKColorSpace);
  ASSERT_TRUE(cmyk);
  EXPECT_EQ(cmyk->model(), HVColor::Model::CMYK);
  EXPECT_NEAR(cmyk->blackComponent(), 0.1, 1e-9);
  EXPECT_NEAR(cmyk->alphaComponent(), 0.4, 1e-9);
  auto back = cmyk->colorUsingColorSpaceName(HVColor::HVDeviceRGBColorSpace);
  ASSERT_TRUE(back);
  EXPECT_NEAR(back->redComponent(), 0.2, 1e-9);
  EXPECT_NEAR(back->greenComponent(), 0.6, 1e-9);
  EXPECT_NEAR(back->blueComponent(), 0.9, 1e-9);
  // An unknown space name yields an empty optional, not a default colour.
  EXPECT_FALSE(rgb.colorUsingColorSpaceName("NoSuchSpace"));
}

TEST(HVColor, DeviceAndCalibratedAreOneSpace) {
  EXPECT_EQ(HVColor::colorWithDeviceRed(0.1, 0.2, 0.3), HVColor::colorWithCalibratedRed(0.1, 0.2, 0.3));
  EXPECT_EQ(HVColor::colorWithDeviceWhite(0.7, 0.5), HVColor::colorWithCalibratedWhite(0.7, 0.5));
  // A colour made through a device constructor reports the calibrated name, so code comparing
  // space names must expect that one.
  EXPECT_EQ(HVColor::colorWithDeviceWhite(0.7).colorSpaceName(), "HVCalibratedWhiteColorSpace");
}

TEST(HVColor, ComponentsAreClamped) {
  HVColor c = HVColor::colorWithCalibratedRed(-1, 2, 0.5, 3);
  EXPECT_EQ(c.redComponent(), 0);
  EXPECT_EQ(c.greenComponent(), 1);
  EXPECT_EQ(c.alphaComponent(), 1);
  EXPECT_EQ(c.colorWithAlphaComponent(-0.5).alphaComponent(), 0);
}

TEST(HVColor, RGBTextForm) {
  EXPECT_EQ(HVColor::colorWithCalibratedRed(1, 0.5, 0.25).rgbText(), "1.000 0.500 0.250");
  // Alpha is not part of the text: 0.2 is dropped here, and a colour read back from text is
  // opaque.
  EXPECT_EQ(HVColor::colorWithCalibratedWhite(0.67, 0.2).rgbText(), "0.670 0.670 0.670");
  EXPECT_EQ(HVColor::colorWithDeviceCyan(0.59, 1, 0.93, 0).rgbText(), "0.410 0.000 0.070");

  struct Case {
    const char* text;
    bool ok;
    double r, g, b;
  };
  // Three finite numbers are enough, and text after them is ignored. Too few numbers, words and
  // nan are all refused.
  const Case cases[] = {
      {"1.000 0.500 0.250", true, 1, 0.5, 0.25},
      {"0.67 0.67 0.67", true, 0.67, 0.67, 0.67},
      {"0.0 0.0 0.0", true, 0, 0, 0},
      {"1 1 1 extra", true, 1, 1, 1},
      {"0.5 0.5", false, 0, 0, 0},
      {"", false, 0, 0, 0},
      {"red green blue", false, 0, 0, 0},
      {"nan 0 0", false, 0, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto color = HVColor::colorFromRGBText(c.text);
    // This has to be an ASSERT: it leaves the test on a mismatch, before an empty optional could
    // be dereferenced below.
    ASSERT_EQ(color.has_value(), c.ok);
    if (!c.ok) continue;
    EXPECT_NEAR(color->redComponent(), c.r, 1e-9);
    EXPECT_NEAR(color->greenComponent(), c.g, 1e-9);
    EXPECT_NEAR(color->blueComponent(), c.b, 1e-9);
    EXPECT_EQ(color->alphaComponent(), 1.0);
    EXPECT_EQ(color->model(), HVColor::Model::RGB);
  }
}
