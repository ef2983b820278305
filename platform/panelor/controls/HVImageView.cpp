/*
 * Draws a frame style over the whole bounds and then the image on top of it. imageRect works out
 * the place in steps: the area inside the frame, the image's size after scaling, a centred origin,
 * and last the edges the alignment asks for. The setters only store a value and mark the view for
 * redrawing, so the place is worked out anew on each draw.
 */
#include "panelor/controls/HVImageView.h"

#include <algorithm>
#include <cmath>

#include "dps/HVGraphicsContext.h"
#include "dps/PSOperators.h"

HV_CLASS_DEFINE(HVImageView,
                {"setImage:", HVMethodOf(&HVImageView::setImage)},
                {"setImageNamed:", HVMethodOf(&HVImageView::setImageNamed)},
                {"setImageFrameStyle:", HVMethodOf(&HVImageView::setImageFrameStyleNumber)},
                {"setImageScaling:", HVMethodOf(&HVImageView::setImageScalingNumber)})

void HVImageView::setImage(HVRef<HVImage> i) {
  image_ = std::move(i);
  setNeedsDisplay(true);
}
void HVImageView::setImageFrameStyle(HVImageFrameStyle s) {
  style_ = s;
  setNeedsDisplay(true);
}
void HVImageView::setImageAlignment(HVImageAlignment a) {
  alignment_ = a;
  setNeedsDisplay(true);
}
void HVImageView::setImageScaling(HVImageScaling s) {
  scaling_ = s;
  setNeedsDisplay(true);
}

HVRect HVImageView::imageRect() const {
  if (!image_) return HVRect{};
  // Any style but None keeps the image's area 4 units in from the edges.
  HVRect area = style_ == HVImageFrameStyle::None ? bounds() : HVInsetRect(bounds(), 4, 4);
  HVSize s = image_->size();
  if (s.width <= 0 || s.height <= 0) return HVRect{};
  // Fills the area whatever the proportions, so alignment has no say.
  if (scaling_ == HVImageScaling::AxesIndependently) return area;
  // Shrinks only, by the tighter axis: 64 by 32 in an area of 48 by 48 gives k = 0.75 and a size
  // of 48 by 24.
  if (scaling_ == HVImageScaling::ProportionallyDown && (s.width > area.size.width || s.height > area.size.height)) {
    double k = std::min(area.size.width / s.width, area.size.height / s.height);
    s = {std::floor(s.width * k), std::floor(s.height * k)};
  }
  double x = area.origin.x + std::floor((area.size.width - s.width) / 2);
  double y = area.origin.y + std::floor((area.size.height - s.height) / 2);
  // Each switch moves one axis and otherwise leaves it centred, so Top changes only y and TopLeft
  // both.
  switch (alignment_) {
    case HVImageAlignment::Left: case HVImageAlignment::TopLeft: case HVImageAlignment::BottomLeft:
      x = area.origin.x; break;
    case HVImageAlignment::Right: case HVImageAlignment::TopRight: case HVImageAlignment::BottomRight:
      x = HVMaxX(area) - s.width; break;
    default: break;
  }
  switch (alignment_) {
    case HVImageAlignment::Top: case HVImageAlignment::TopLeft: case HVImageAlignment::TopRight:
      y = HVMaxY(area) - s.height; break;
    case HVImageAlignment::Bottom: case HVImageAlignment::BottomLeft: case HVImageAlignment::BottomRight:
      y = area.origin.y; break;
    default: break;
  }
  return HVMakeRect(x, y, s.width, s.height);
}

void HVImageView::drawRect(const HVRect&) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  switch (style_) {
    case HVImageFrameStyle::None: break;
    case HVImageFrameStyle::Photo:
      ctx.setColor(HVColor::whiteColor());
      ctx.rectFill(bounds());
      ctx.setColor(HVColor::blackColor());
      HVFrameRect(bounds());
      break;
    case HVImageFrameStyle::GrayBezel: HVDrawBezel(bounds(), true, false); break;
    case HVImageFrameStyle::Groove:
      ctx.setColor(HVColor::darkGrayColor());
      HVFrameRect(bounds());
      break;
    case HVImageFrameStyle::Button: HVDrawBezel(bounds(), false, false); break;
  }
  HVRect r = imageRect();
  // With no image, or one without a size, the frame alone is drawn.
  if (!image_ || HVIsEmptyRect(r)) return;
  image_->drawInRect(r, HVCompositingOperation::SourceOver);
}
