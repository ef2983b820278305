// HVImageView: shows an image, aligned and scaled within a frame style
// (icons in inspectors and the info panel).
#pragma once

#include "panelor/HVView.h"
#include "panelor/controls/HVControl.h"

// setImageFrameStyleNumber casts plain numbers to these, so the values must run from 0 to 4
// without a gap; a new style needs the bound there raised too.
enum class HVImageFrameStyle { None = 0, Photo = 1, GrayBezel = 2, Groove = 3, Button = 4 };
enum class HVImageAlignment { Center = 0, Top = 1, TopLeft = 2, TopRight = 3, Left = 4, Bottom = 5, BottomLeft = 6, BottomRight = 7, Right = 8 };
// ProportionallyDown does not enlarge, and None keeps the image's own size even where it is larger
// than the area.
enum class HVImageScaling { ProportionallyDown = 0, AxesIndependently = 1, None = 2 };

class HVImageView : public HVControl {
  HV_CLASS(HVImageView, HVControl)
 public:
  using HVControl::HVControl;
  HVRef<HVImage> image() const { return image_; }
  void setImage(HVRef<HVImage> i);
  void setImageNamed(const std::string& name) { setImage(HVImage::imageNamed(name)); }
  HVImageFrameStyle imageFrameStyle() const { return style_; }
  void setImageFrameStyle(HVImageFrameStyle s);
  // Numbers out of range mean None: both -1 and 5 give 0.
  void setImageFrameStyleNumber(int s) { setImageFrameStyle(static_cast<HVImageFrameStyle>(s < 0 || s > 4 ? 0 : s)); }
  HVImageAlignment imageAlignment() const { return alignment_; }
  void setImageAlignment(HVImageAlignment a);
  HVImageScaling imageScaling() const { return scaling_; }
  void setImageScaling(HVImageScaling s);
  // Out of range falls back to ProportionallyDown.
  void setImageScalingNumber(int s) { setImageScaling(static_cast<HVImageScaling>(s < 0 || s > 2 ? 0 : s)); }
  // Where the image is drawn, in the view's bounds.
  HVRect imageRect() const;

  void drawRect(const HVRect& rect) override;
  // Clicks end here: the inherited mouse handling does not run.
  void mouseDown(HVEvent*) override {}

 private:
  HVRef<HVImage> image_;
  HVImageFrameStyle style_ = HVImageFrameStyle::None;
  HVImageAlignment alignment_ = HVImageAlignment::Center;
  HVImageScaling scaling_ = HVImageScaling::ProportionallyDown;
};
