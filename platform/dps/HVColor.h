// HVColor: a colour value (grey, RGB or CMYK components with alpha) used by
// drawing, text attributes, colour wells and the colour defaults. Calibrated
// and device spaces are the same RGB space here; only the component model
// differs, and any colour answers every model's components.
#pragma once

#include <optional>
#include <string>

class HVColor {
 public:
  enum class Model { Gray, RGB, CMYK };

  // Names of the colour spaces; calibrated and device names of a model are
  // interchangeable.
  static constexpr const char* HVCalibratedWhiteColorSpace = "HVCalibratedWhiteColorSpace";
  static constexpr const char* HVDeviceWhiteColorSpace = "HVDeviceWhiteColorSpace";
  static constexpr const char* HVCalibratedRGBColorSpace = "HVCalibratedRGBColorSpace";
  static constexpr const char* HVDeviceRGBColorSpace = "HVDeviceRGBColorSpace";
  static constexpr const char* HVDeviceCMYKColorSpace = "HVDeviceCMYKColorSpace";

  // Opaque black.
  HVColor() = default;

  static HVColor colorWithCalibratedWhite(double white, double alpha = 1.0);
  static HVColor colorWithDeviceWhite(double white, double alpha = 1.0) { return colorWithCalibratedWhite(white, alpha); }
  static HVColor colorWithCalibratedRed(double red, double green, double blue, double alpha = 1.0);
  static HVColor colorWithDeviceRed(double red, double green, double blue, double alpha = 1.0) {
    return colorWithCalibratedRed(red, green, blue, alpha);
  }
  static HVColor colorWithDeviceCyan(double cyan, double magenta, double yellow, double black, double alpha = 1.0);

  static HVColor blackColor() { return colorWithCalibratedWhite(0); }
  static HVColor darkGrayColor() { return colorWithCalibratedWhite(1.0 / 3); }
  static HVColor grayColor() { return colorWithCalibratedWhite(0.5); }
  static HVColor lightGrayColor() { return colorWithCalibratedWhite(2.0 / 3); }
  static HVColor whiteColor() { return colorWithCalibratedWhite(1); }
  static HVColor clearColor() { return colorWithCalibratedWhite(0, 0); }
  static HVColor redColor() { return colorWithCalibratedRed(1, 0, 0); }
  static HVColor greenColor() { return colorWithCalibratedRed(0, 1, 0); }
  static HVColor blueColor() { return colorWithCalibratedRed(0, 0, 1); }
  static HVColor yellowColor() { return colorWithCalibratedRed(1, 1, 0); }

  Model model() const { return model_; }
  // The calibrated name for grey and RGB colours, the device name for CMYK.
  std::string colorSpaceName() const;
  // This colour in the model of the named space; nullopt for an unknown name.
  std::optional<HVColor> colorUsingColorSpaceName(const std::string& name) const;

  // Components in any model, converted as PostScript converts them.
  double redComponent() const;
  double greenComponent() const;
  double blueComponent() const;
  double whiteComponent() const;
  double cyanComponent() const;
  double magentaComponent() const;
  double yellowComponent() const;
  double blackComponent() const;
  double alphaComponent() const { return alpha_; }
  void getRed(double* red, double* green, double* blue, double* alpha) const;
  void getWhite(double* white, double* alpha) const;
  void getCyan(double* cyan, double* magenta, double* yellow, double* black, double* alpha) const;

  HVColor colorWithAlphaComponent(double alpha) const;

  // Red, green and blue as "%1.3f %1.3f %1.3f" (the form colour settings are
  // stored in); alpha is not part of it.
  std::string rgbText() const;
  // Three numbers separated by blanks, read as calibrated RGB with alpha 1;
  // nullopt when the text does not start with three numbers.
  static std::optional<HVColor> colorFromRGBText(const std::string& text);

  // Sets this colour as the fill and stroke colour of the current graphics
  // context; setFill and setStroke set one of them.
  void set() const;
  void setFill() const;
  void setStroke() const;

  std::string description() const;

  // Same model, same components and alpha.
  bool operator==(const HVColor&) const = default;

 private:
  Model model_ = Model::Gray;
  // Grey uses c_[0]; RGB c_[0..2]; CMYK c_[0..3].
  double c_[4] = {0, 0, 0, 0};
  double alpha_ = 1.0;
};
