/*
 * Keeps each colour in the model it was made with and converts when another model's components are
 * asked for. The factories clamp their input to 0..1, the range the conversions work in. Red,
 * green and blue are the hub: outside its own model, white or black is computed from them, and
 * cyan, magenta and yellow from them and black. The set methods pass the colour to the current
 * graphics context.
 */
#include "dps/HVColor.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "dps/HVGraphicsContext.h"
#include "plinthar/HVFormat.h"

namespace {
double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
}  // namespace

HVColor HVColor::colorWithCalibratedWhite(double white, double alpha) {
  // The unused entries of c_ keep their zeros, which matters because the defaulted operator==
  // compares all four.
  HVColor c;
  c.model_ = Model::Gray;
  c.c_[0] = clamp01(white);
  c.alpha_ = clamp01(alpha);
  return c;
}

HVColor HVColor::colorWithCalibratedRed(double red, double green, double blue, double alpha) {
  HVColor c;
  c.model_ = Model::RGB;
  c.c_[0] = clamp01(red);
  c.c_[1] = clamp01(green);
  c.c_[2] = clamp01(blue);
  c.alpha_ = clamp01(alpha);
  return c;
}

HVColor HVColor::colorWithDeviceCyan(double cyan, double magenta, double yellow, double black, double alpha) {
  HVColor c;
  c.model_ = Model::CMYK;
  c.c_[0] = clamp01(cyan);
  c.c_[1] = clamp01(magenta);
  c.c_[2] = clamp01(yellow);
  c.c_[3] = clamp01(black);
  c.alpha_ = clamp01(alpha);
  return c;
}

std::string HVColor::colorSpaceName() const {
  switch (model_) {
    case Model::Gray: return HVCalibratedWhiteColorSpace;
    case Model::RGB: return HVCalibratedRGBColorSpace;
    case Model::CMYK: return HVDeviceCMYKColorSpace;
  }
  // Reached only if model_ holds none of the enumerators.
  return HVCalibratedRGBColorSpace;
}

// Alpha carries over unchanged. Going through grey loses the hue: pure red becomes white 0.3, and
// converting that to RGB gives 0.3 for each component.
std::optional<HVColor> HVColor::colorUsingColorSpaceName(const std::string& name) const {
  if (name == HVCalibratedWhiteColorSpace || name == HVDeviceWhiteColorSpace)
    return colorWithCalibratedWhite(whiteComponent(), alpha_);
  if (name == HVCalibratedRGBColorSpace || name == HVDeviceRGBColorSpace)
    return colorWithCalibratedRed(redComponent(), greenComponent(), blueComponent(), alpha_);
  if (name == HVDeviceCMYKColorSpace)
    return colorWithDeviceCyan(cyanComponent(), magentaComponent(), yellowComponent(), blackComponent(), alpha_);
  return std::nullopt;
}

// CMYK to RGB the PostScript way: each of red, green, blue is one minus its
// ink plus black, so CMYK built from RGB converts back exactly.
double HVColor::redComponent() const {
  switch (model_) {
    case Model::Gray: return c_[0];
    case Model::RGB: return c_[0];
    // The sum is capped because ink and black can exceed 1 together: cyan 0.8 with black 0.5 gives
    // red 0, not -0.3.
    case Model::CMYK: return 1.0 - std::min(1.0, c_[0] + c_[3]);
  }
  return 0;
}

double HVColor::greenComponent() const {
  switch (model_) {
    case Model::Gray: return c_[0];
    case Model::RGB: return c_[1];
    case Model::CMYK: return 1.0 - std::min(1.0, c_[1] + c_[3]);
  }
  return 0;
}

double HVColor::blueComponent() const {
  switch (model_) {
    case Model::Gray: return c_[0];
    case Model::RGB: return c_[2];
    case Model::CMYK: return 1.0 - std::min(1.0, c_[2] + c_[3]);
  }
  return 0;
}

double HVColor::whiteComponent() const {
  if (model_ == Model::Gray) return c_[0];
  // The weights add up to 1, so full red, green and blue give white 1; the clamp absorbs rounding.
  return clamp01(0.3 * redComponent() + 0.59 * greenComponent() + 0.11 * blueComponent());
}

// Takes as much black as the three inks have in common. RGB 0.2 0.5 0.4 gives black 0.5, then cyan
// 0.3, magenta 0 and yellow 0.1; going back, red is 1 - (0.3 + 0.5) = 0.2.
double HVColor::blackComponent() const {
  if (model_ == Model::CMYK) return c_[3];
  return 1.0 - std::max({redComponent(), greenComponent(), blueComponent()});
}

double HVColor::cyanComponent() const {
  if (model_ == Model::CMYK) return c_[0];
  // Black is never more than 1 minus red, so just rounding could make this negative. A grey yields
  // no coloured ink: 0.4 has black 0.6 and cyan 0.
  return clamp01(1.0 - redComponent() - blackComponent());
}

double HVColor::magentaComponent() const {
  if (model_ == Model::CMYK) return c_[1];
  return clamp01(1.0 - greenComponent() - blackComponent());
}

double HVColor::yellowComponent() const {
  if (model_ == Model::CMYK) return c_[2];
  return clamp01(1.0 - blueComponent() - blackComponent());
}

// A null pointer skips that component, here and in getWhite and getCyan.
void HVColor::getRed(double* red, double* green, double* blue, double* alpha) const {
  if (red) *red = redComponent();
  if (green) *green = greenComponent();
  if (blue) *blue = blueComponent();
  if (alpha) *alpha = alpha_;
}

void HVColor::getWhite(double* white, double* alpha) const {
  if (white) *white = whiteComponent();
  if (alpha) *alpha = alpha_;
}

void HVColor::getCyan(double* cyan, double* magenta, double* yellow, double* black, double* alpha) const {
  if (cyan) *cyan = cyanComponent();
  if (magenta) *magenta = magentaComponent();
  if (yellow) *yellow = yellowComponent();
  if (black) *black = blackComponent();
  if (alpha) *alpha = alpha_;
}

HVColor HVColor::colorWithAlphaComponent(double alpha) const {
  // Copying keeps the model and its components, so changing alpha involves no conversion.
  HVColor c = *this;
  c.alpha_ = clamp01(alpha);
  return c;
}

// Not an exact round trip: 1/3 is written as 0.333, and a grey or CMYK colour is read back as RGB
// with alpha 1.
std::string HVColor::rgbText() const {
  return HVFormat("%1.3f %1.3f %1.3f", redComponent(), greenComponent(), blueComponent());
}

std::optional<HVColor> HVColor::colorFromRGBText(const std::string& text) {
  // from_chars: independent of the process locale, and no "nan" or hex forms.
  double v[3];
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (double& x : v) {
    while (p < end && (*p == ' ' || *p == '\t' || *p == '\n')) ++p;
    // The fixed format takes no exponent, and from_chars accepts no leading plus sign.
    auto [next, ec] = std::from_chars(p, end, x, std::chars_format::fixed);
    // from_chars can parse the words for infinity and not-a-number; isfinite is what turns them
    // away.
    if (ec != std::errc() || !std::isfinite(x)) return std::nullopt;
    p = next;
  }
  // Text after the third number is ignored, and the factory clamps, so "2 0 0 x" reads as pure
  // red.
  return colorWithCalibratedRed(v[0], v[1], v[2], 1.0);
}

std::string HVColor::description() const {
  // Prints the components as stored, without converting them, so the text also shows the model.
  switch (model_) {
    case Model::Gray: return HVFormat("HVCalibratedWhiteColorSpace %g %g", c_[0], alpha_);
    case Model::RGB: return HVFormat("HVCalibratedRGBColorSpace %g %g %g %g", c_[0], c_[1], c_[2], alpha_);
    case Model::CMYK:
      return HVFormat("HVDeviceCMYKColorSpace %g %g %g %g %g", c_[0], c_[1], c_[2], c_[3], alpha_);
  }
  return {};
}

// The whole colour is handed over, model and alpha included, not a converted RGB triple.
void HVColor::set() const { HVGraphicsContext::requireCurrent().setColor(*this); }
void HVColor::setFill() const { HVGraphicsContext::requireCurrent().setFillColor(*this); }
void HVColor::setStroke() const { HVGraphicsContext::requireCurrent().setStrokeColor(*this); }
