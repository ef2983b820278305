/*
 * Draws a form entry and measures it, splitting the frame at one title width, set or measured, so
 * that the drawn text and the editor's place agree.
 */
#include "panelor/controls/HVFormCell.h"

#include <cmath>

#include "dps/HVGraphicsContext.h"

HV_CLASS_DEFINE(HVFormCell, {"setTitleWidth:", HVMethodOf(&HVFormCell::setTitleWidth)})

HVFormCell::HVFormCell() : titleFont_(HVFont::userFontOfSize(12)) {
  setEditable(true);
  setBezeled(true);
}
HVFormCell::HVFormCell(const std::string& title) : HVFormCell() { title_ = title; }

void HVFormCell::takeSettingsFrom(const HVCell& other) {
  HVActionCell::takeSettingsFrom(other);
  // Another kind of cell gives only the base settings; title, font and width stay as they were.
  if (auto* f = dynamic_cast<const HVFormCell*>(&other)) {
    title_ = f->title_;
    titleFont_ = f->titleFont_;
    titleWidth_ = f->titleWidth_;
  }
}

void HVFormCell::setTitleFont(HVRef<HVFont> f) {
  if (f) titleFont_ = std::move(f);
}

double HVFormCell::titleWidth() const {
  if (titleWidth_ > 0) return titleWidth_;
  // A title measuring 41.3 gives 42 + 6 = 48.
  return std::ceil(titleFont_->widthOfString(title_)) + 6;
}

HVRect HVFormCell::textRectForBounds(const HVRect& frame) const {
  double tw = titleWidth();
  // A title of 120 in a frame of 100 leaves a text width of 0, not -20.
  return HVMakeRect(frame.origin.x + tw, frame.origin.y, std::max(0.0, frame.size.width - tw), frame.size.height);
}

HVSize HVFormCell::cellSizeForBounds(const HVRect& bounds) const {
  HVSize text = HVActionCell::cellSizeForBounds(bounds);
  return {titleWidth() + std::max(text.width, 40.0), std::max(text.height, std::ceil(titleFont_->lineHeight()) + 4)};
}

void HVFormCell::drawWithFrame(const HVRect& frame, HVView* view) {
  setControlView(view);
  // Two less than the title's width leaves a gap before the bezel.
  HVRect titleRect = HVMakeRect(frame.origin.x, frame.origin.y, titleWidth() - 2, frame.size.height);
  auto t = HVMake<HVCell>(title_);
  t->setFont(titleFont_);
  t->setAlignment(HVTextAlignment::Right);
  t->drawInteriorWithFrame(titleRect, view);
  HVRect text = textRectForBounds(frame);
  HVDrawWhiteBezel(text, view && view->isFlipped());
  drawText(stringValue(), drawingRectForBounds(text), isEnabled() ? HVColor::blackColor() : HVColor::darkGrayColor());
}
