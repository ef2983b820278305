/*
 * Lays out and draws a button's picture and title, and lets the button type decide how state and
 * highlight show. Layout rests on markSize, which follows showsAlternate, and on
 * effectivePosition, which ignores the chosen position when there is no mark. The size, rect and
 * drawing methods all use these two, so they agree on whether a picture is present. drawWithFrame
 * paints the bezel and hands over to drawInteriorWithFrame, which draws the picture first and the
 * title after it.
 */
#include "panelor/controls/HVButtonCell.h"

#include <algorithm>
#include <cmath>

#include "dps/HVGraphicsContext.h"
#include "dps/PSOperators.h"
#include "panelor/HVView.h"

HV_CLASS_DEFINE(HVButtonCell,
                {"setAlternateTitle:", HVMethodOf(&HVButtonCell::setAlternateTitle)},
                {"setAlternateImage:", HVMethodOf(&HVButtonCell::setAlternateImage)},
                {"setImagePosition:", HVMethodOf(&HVButtonCell::setImagePositionNumber)},
                {"setButtonType:", HVMethodOf(&HVButtonCell::setButtonTypeNumber)},
                {"setKeyEquivalent:", HVMethodOf(&HVButtonCell::setKeyEquivalent)},
                {"setKeyEquivalentModifierMask:", HVMethodOf(&HVButtonCell::setKeyEquivalentModifierMask)},
                {"setTransparent:", HVMethodOf(&HVButtonCell::setTransparent)})

namespace {
constexpr double kMark = 14;  // side of the switch box and radio circle
constexpr double kGap = 4;    // between image and title
}  // namespace

HVButtonCell::HVButtonCell() {
  // The title constructor delegates here, so it starts bordered and centred too; setButtonType
  // changes both for switches and radio buttons.
  setBordered(true);
  setAlignment(HVTextAlignment::Center);
}
HVButtonCell::HVButtonCell(const std::string& title) : HVButtonCell() { title_ = title; }

void HVButtonCell::takeSettingsFrom(const HVCell& other) {
  HVActionCell::takeSettingsFrom(other);
  if (auto* b = dynamic_cast<const HVButtonCell*>(&other)) {
    title_ = b->title_;
    alternateTitle_ = b->alternateTitle_;
    alternateImage_ = b->alternateImage_;
    imagePosition_ = b->imagePosition_;
    type_ = b->type_;
    keyEquivalent_ = b->keyEquivalent_;
    keyMask_ = b->keyMask_;
    transparent_ = b->transparent_;
  }
}

// HVCell's number accessors are built on the string value, so through this pair they read and set
// the state.
std::string HVButtonCell::stringValue() const { return std::to_string(state()); }
// Text without a leading number reads as 0 and switches the button off.
void HVButtonCell::setStringValue(const std::string& s) { setState(std::atoi(s.c_str())); }

void HVButtonCell::setImage(HVRef<HVImage> image) {
  // Must be read before the base call replaces the image: a position is picked only when the first
  // image arrives, so swapping images keeps the layout.
  bool had = static_cast<bool>(this->image());
  HVCell::setImage(std::move(image));
  setType(HVCellType::Text);  // the title stays; the image goes beside it
  if (!had && this->image() && imagePosition_ == HVCellImagePosition::NoImage)
    imagePosition_ = title_.empty() ? HVCellImagePosition::ImageOnly : HVCellImagePosition::ImageLeft;
}

void HVButtonCell::setButtonType(HVButtonType t) {
  type_ = t;
  if (t == HVButtonType::Switch || t == HVButtonType::Radio) {
    setBordered(false);
    setAlignment(HVTextAlignment::Left);
    // With NoImage the switch or radio mark would not be drawn at all, because effectivePosition
    // returns the stored position once the mark has a width.
    if (imagePosition_ == HVCellImagePosition::NoImage) imagePosition_ = HVCellImagePosition::ImageLeft;
  }
}

bool HVButtonCell::keepsState() const {
  switch (type_) {
    case HVButtonType::PushOnPushOff:
    case HVButtonType::Toggle:
    case HVButtonType::Switch:
    case HVButtonType::Radio:
    case HVButtonType::OnOff:
      return true;
    default:
      return false;
  }
}

// A momentary type answers with its present state, so advancing to the next state leaves it
// unchanged.
int HVButtonCell::nextState() const { return keepsState() ? HVCell::nextState() : state(); }

bool HVButtonCell::showsAlternate() const {
  if (type_ == HVButtonType::MomentaryChange) return isHighlighted();
  // Only the full on state counts; a mixed state keeps the normal title and image.
  return keepsState() && state() == HVOnState;
}

HVSize HVButtonCell::markSize() const {
  // The size follows the image now showing, so layout can change with the state when the two
  // images differ in size.
  if (image()) return (showsAlternate() && alternateImage_ ? alternateImage_ : image())->size();
  if (type_ == HVButtonType::Switch || type_ == HVButtonType::Radio) return {kMark, kMark};
  return {0, 0};
}

HVCellImagePosition HVButtonCell::effectivePosition() const {
  HVSize m = markSize();
  // A button set to ImageLeft but given no image is thus laid out as a plain title, without a gap.
  if (m.width == 0) return HVCellImagePosition::NoImage;
  return imagePosition_;
}

HVSize HVButtonCell::cellSizeForBounds(const HVRect&) const {
  // An empty alternate title falls back to the normal one; drawInteriorWithFrame makes the same
  // choice, so the title measured is the title drawn.
  const std::string& t = showsAlternate() && !alternateTitle_.empty() ? alternateTitle_ : title_;
  HVSize text{std::ceil(font()->widthOfString(t)), std::ceil(font()->lineHeight())};
  HVSize m = markSize();
  HVSize s = text;
  switch (effectivePosition()) {
    case HVCellImagePosition::NoImage: break;
    case HVCellImagePosition::ImageOnly: s = m; break;
    case HVCellImagePosition::ImageLeft:
    case HVCellImagePosition::ImageRight:
      s = {m.width + (t.empty() ? 0 : kGap + text.width), std::max(m.height, text.height)};
      break;
    case HVCellImagePosition::ImageAbove:
    case HVCellImagePosition::ImageBelow:
      // The gap counts only with a title. A 32 by 32 image above a 40 by 15 title gives 40 by 51,
      // and a border makes that 52 by 57.
      s = {std::max(m.width, text.width), m.height + (t.empty() ? 0 : kGap + text.height)};
      break;
    case HVCellImagePosition::ImageOverlaps: s = {std::max(m.width, text.width), std::max(m.height, text.height)}; break;
  }
  if (isBordered()) s.width += 12, s.height += 6;
  return s;
}

HVRect HVButtonCell::imageRectForBounds(const HVRect& frame) const {
  HVRect r = isBordered() ? HVInsetRect(frame, 2, 2) : frame;
  HVSize m = markSize();
  switch (effectivePosition()) {
    case HVCellImagePosition::ImageLeft: return HVMakeRect(r.origin.x + 2, r.origin.y, m.width, r.size.height);
    case HVCellImagePosition::ImageRight:
      return HVMakeRect(HVMaxX(r) - 2 - m.width, r.origin.y, m.width, r.size.height);
    case HVCellImagePosition::ImageAbove:
    case HVCellImagePosition::ImageBelow: {
      // The comparison works as an exclusive or: above means the high y end in an unflipped view
      // and the low end in a flipped one. In an unbordered frame 60 high from y 0, a 20 high image
      // above the title lies at y 40 unflipped and y 0 flipped.
      bool top = (effectivePosition() == HVCellImagePosition::ImageAbove) != (controlView() && controlView()->isFlipped());
      double y = top ? HVMaxY(r) - m.height : r.origin.y;
      return HVMakeRect(r.origin.x, y, r.size.width, m.height);
    }
    default: return r;
  }
}

HVRect HVButtonCell::titleRectForBounds(const HVRect& frame) const {
  HVRect r = isBordered() ? HVInsetRect(frame, 2, 2) : frame;
  HVSize m = markSize();
  switch (effectivePosition()) {
    case HVCellImagePosition::ImageLeft: {
      // The 2 matches the image's own margin in imageRectForBounds, so a 14 point mark starts the
      // title area 20 points in.
      double dx = m.width + kGap + 2;
      return HVMakeRect(r.origin.x + dx, r.origin.y, r.size.width - dx, r.size.height);
    }
    case HVCellImagePosition::ImageRight:
      return HVMakeRect(r.origin.x, r.origin.y, r.size.width - m.width - kGap - 2, r.size.height);
    case HVCellImagePosition::ImageAbove:
    case HVCellImagePosition::ImageBelow: {
      HVRect ir = imageRectForBounds(frame);
      double h = r.size.height - m.height - kGap;
      // The side is read off the image rect, which keeps the flip rule in one place. With a 60
      // high frame and a 20 high image, the title is 36 high and starts at y 0 or y 24.
      double y = ir.origin.y > r.origin.y ? r.origin.y : HVMaxY(ir) + kGap;
      return HVMakeRect(r.origin.x, y, r.size.width, h);
    }
    default: return r;
  }
}

void HVButtonCell::drawWithFrame(const HVRect& frame, HVView* view) {
  // Comes first because imageRectForBounds asks the control view whether it is flipped.
  setControlView(view);
  if (transparent_) return;
  if (isBordered()) {
    // MomentaryChange shows a press by its alternate title and image, so its bezel stays raised;
    // PushOnPushOff stays sunk while it is on.
    bool pressed = (isHighlighted() && type_ != HVButtonType::MomentaryChange) ||
                   (type_ == HVButtonType::PushOnPushOff && state() == HVOnState);
    HVDrawBezel(frame, pressed, view && view->isFlipped());
  }
  drawInteriorWithFrame(frame, view);
}

void HVButtonCell::drawInteriorWithFrame(const HVRect& frame, HVView* view) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  bool flipped = view && view->isFlipped();
  HVCellImagePosition pos = effectivePosition();
  if (pos != HVCellImagePosition::NoImage) {
    HVRect ir = imageRectForBounds(frame);
    HVSize m = markSize();
    double x = ir.origin.x + std::floor((ir.size.width - m.width) / 2);
    double y = ir.origin.y + std::floor((ir.size.height - m.height) / 2);
    HVRef<HVImage> img = showsAlternate() && alternateImage_ ? alternateImage_ : image();
    if (img) {
      // A disabled button's picture is faded, as its title is greyed.
      img->compositeToPoint({x, y + (flipped ? m.height : 0)}, HVCompositingOperation::SourceOver,
                            isEnabled() ? 1.0 : 0.4);
    } else if (type_ == HVButtonType::Switch) {
      HVRect box = HVMakeRect(x, y, kMark, kMark);
      HVDrawWhiteBezel(box, flipped);
      if (state() != HVOffState) {
        ctx.setColor(HVColor::blackColor());
        if (state() == HVMixedState) {
          // The dash is 8 by 2 in the middle of the 14 point box, so it looks the same flipped or
          // not.
          ctx.rectFill(HVMakeRect(x + 3, y + 6, kMark - 6, 2));
        } else {
          ctx.setLineWidth(2);
          ctx.newPath();
          // b is the box's lower edge on screen and s the upward direction, which keeps the tick
          // upright. For y 0 its corners lie at heights 7, 3, 11 unflipped and 7, 11, 3 flipped.
          double b = flipped ? y + kMark : y, s = flipped ? -1 : 1;
          ctx.moveTo(x + 3, b + s * 7);
          ctx.lineTo(x + 6, b + s * 3);
          ctx.lineTo(x + 11, b + s * 11);
          ctx.stroke();
        }
      }
    } else if (type_ == HVButtonType::Radio) {
      double cx = x + kMark / 2, cy = y + kMark / 2;
      ctx.setColor(HVColor::whiteColor());
      ctx.newPath();
      // Half a point less than the radius of 7 keeps the 1 point outline inside the mark.
      ctx.arc(cx, cy, kMark / 2 - 0.5, 0, 360);
      ctx.fill();
      ctx.setColor(HVColor::darkGrayColor());
      ctx.setLineWidth(1);
      ctx.newPath();
      ctx.arc(cx, cy, kMark / 2 - 0.5, 0, 360);
      ctx.stroke();
      if (state() == HVOnState) {
        ctx.setColor(HVColor::blackColor());
        ctx.newPath();
        ctx.arc(cx, cy, 3.5, 0, 360);
        ctx.fill();
      }
    }
  }
  if (pos == HVCellImagePosition::ImageOnly) return;
  const std::string& t = showsAlternate() && !alternateTitle_.empty() ? alternateTitle_ : title_;
  drawText(t, titleRectForBounds(frame), isEnabled() ? HVColor::blackColor() : HVColor::darkGrayColor());
}
