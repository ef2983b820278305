/*
 * Holds a cell's value, look and state, and measures, draws and tracks it on behalf of a view. The
 * value is kept as one string: the number accessors parse it or format into it, so a subclass that
 * overrides the string accessors changes them too. Drawing runs from drawWithFrame, which paints
 * the edge, to drawInteriorWithFrame, which paints the content inside it. trackMouse runs an event
 * loop of its own and returns once the mouse is released or tracking ends early.
 */
#include "panelor/controls/HVCell.h"

#include <cmath>
#include <cstdlib>

#include "dps/HVGraphicsContext.h"
#include "dps/PSOperators.h"
#include "panelor/HVApplication.h"
#include "panelor/HVEvent.h"
#include "panelor/HVView.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVRunLoop.h"

HV_CLASS_DEFINE(HVCell,
                {"stringValue", HVMethodOf(&HVCell::stringValue)},
                {"setStringValue:", HVMethodOf(&HVCell::setStringValue)},
                {"intValue", HVMethodOf(&HVCell::intValue)},
                {"setIntValue:", HVMethodOf(&HVCell::setIntValue)},
                {"doubleValue", HVMethodOf(&HVCell::doubleValue)},
                {"setDoubleValue:", HVMethodOf(&HVCell::setDoubleValue)},
                {"title", HVMethodOf(&HVCell::title)},
                {"setTitle:", HVMethodOf(&HVCell::setTitle)},
                {"state", HVMethodOf(&HVCell::state)},
                {"setState:", HVMethodOf(&HVCell::setState)},
                {"isEnabled", HVMethodOf(&HVCell::isEnabled)},
                {"setEnabled:", HVMethodOf(&HVCell::setEnabled)},
                {"setBordered:", HVMethodOf(&HVCell::setBordered)},
                {"setBezeled:", HVMethodOf(&HVCell::setBezeled)},
                {"setEditable:", HVMethodOf(&HVCell::setEditable)},
                {"setSelectable:", HVMethodOf(&HVCell::setSelectable)},
                {"setContinuous:", HVMethodOf(&HVCell::setContinuous)},
                {"setAlignment:", HVMethodOf(&HVCell::setAlignmentNumber)},
                {"setFont:", HVMethodOf(&HVCell::setFont)},
                {"setImage:", HVMethodOf(&HVCell::setImage)},
                {"setAction:", HVMethodOf(&HVCell::setActionName)},
                {"setTarget:", HVMethodOf(&HVCell::setTarget)},
                {"tag", HVMethodOf(&HVCell::tag)},
                {"setTag:", HVMethodOf(&HVCell::setTag)},
                {"performClick:", HVMethodOf(&HVCell::performClick)})

HVColor HVControlColor() { return HVColor::colorWithCalibratedWhite(2.0 / 3); }

void HVDrawBezel(const HVRect& r, bool pressed, bool flipped) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  // For a rect from y 0 to 20 the top strip is at y 0 in a flipped view and at y 19 otherwise, so
  // the light falls from above in both.
  double top = flipped ? r.origin.y : HVMaxY(r) - 1;
  double bottom = flipped ? HVMaxY(r) - 1 : r.origin.y;
  ctx.setColor(pressed ? HVColor::whiteColor() : HVControlColor());
  ctx.rectFill(r);
  ctx.setColor(pressed ? HVColor::darkGrayColor() : HVColor::whiteColor());
  ctx.rectFill(HVMakeRect(r.origin.x, top, r.size.width, 1));
  ctx.rectFill(HVMakeRect(r.origin.x, r.origin.y, 1, r.size.height));
  // Painted after the light edges, so the two corners they share take this colour.
  ctx.setColor(pressed ? HVColor::whiteColor() : HVColor::blackColor());
  ctx.rectFill(HVMakeRect(r.origin.x, bottom, r.size.width, 1));
  ctx.rectFill(HVMakeRect(HVMaxX(r) - 1, r.origin.y, 1, r.size.height));
}

void HVDrawWhiteBezel(const HVRect& r, bool flipped) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  ctx.setColor(HVColor::whiteColor());
  ctx.rectFill(r);
  double top = flipped ? r.origin.y : HVMaxY(r) - 1;
  // Dark above and left with grey below and right makes the white area look sunken, the reverse of
  // a raised button.
  ctx.setColor(HVColor::darkGrayColor());
  ctx.rectFill(HVMakeRect(r.origin.x, top, r.size.width, 1));
  ctx.rectFill(HVMakeRect(r.origin.x, r.origin.y, 1, r.size.height));
  ctx.setColor(HVControlColor());
  ctx.rectFill(HVMakeRect(r.origin.x, flipped ? HVMaxY(r) - 1 : r.origin.y, r.size.width, 1));
  ctx.rectFill(HVMakeRect(HVMaxX(r) - 1, r.origin.y, 1, r.size.height));
}

HVCell::HVCell() : font_(HVFont::userFontOfSize(12)) {}
HVCell::HVCell(const std::string& text) : HVCell() { string_ = text; }
HVCell::HVCell(HVRef<HVImage> image) : HVCell() {
  type_ = HVCellType::Image;
  image_ = std::move(image);
}

HVRef<HVCell> HVCell::copyCell() const {
  // Creating the copy from the runtime class keeps a subclass's type, and the virtual
  // takeSettingsFrom then fills in its own fields. A plain HVCell is used if no instance comes
  // back or it is not a cell.
  HVRef<HVCell> c = HVCast<HVCell>(hvClass().createInstance());
  if (!c) c = HVMake<HVCell>();
  c->takeSettingsFrom(*this);
  return c;
}

void HVCell::takeSettingsFrom(const HVCell& o) {
  type_ = o.type_;
  string_ = o.string_;
  image_ = o.image_;
  represented_ = o.represented_;
  font_ = o.font_;
  alignment_ = o.alignment_;
  state_ = o.state_;
  allowsMixed_ = o.allowsMixed_;
  enabled_ = o.enabled_;
  bordered_ = o.bordered_;
  bezeled_ = o.bezeled_;
  editable_ = o.editable_;
  selectable_ = o.selectable_;
  continuous_ = o.continuous_;
  // highlighted_ is left out, so a copy does not take over a press in progress.
  wraps_ = o.wraps_;
}

void HVCell::setStringValue(const std::string& s) {
  string_ = s;
  // Only Text and Image cells are measured and drawn, so an empty cell has to become Text for its
  // string to show; an image cell keeps its type.
  if (type_ == HVCellType::Null) type_ = HVCellType::Text;
}
// Parsing stops at the first character that does not fit: "12 pt" gives 12 and "abc" gives 0.
int HVCell::intValue() const { return static_cast<int>(std::strtol(stringValue().c_str(), nullptr, 10)); }
void HVCell::setIntValue(int v) { setStringValue(std::to_string(v)); }
double HVCell::doubleValue() const { return std::strtod(stringValue().c_str(), nullptr); }
// The format keeps six significant digits and no trailing zeros, so 2.50 is stored as "2.5" and
// 3.14159265 as "3.14159".
void HVCell::setDoubleValue(double v) { setStringValue(HVFormat("%g", v)); }

void HVCell::setImage(HVRef<HVImage> image) {
  image_ = std::move(image);
  // A text cell with a non-empty string stays Text, though the image is stored. Otherwise an image
  // makes this an image cell, while a null one leaves the type alone.
  if (type_ != HVCellType::Text || string_.empty()) type_ = image_ ? HVCellType::Image : type_;
}

void HVCell::setState(int s) {
  // Negative asks for mixed; a cell that does not allow it goes on instead. Any positive number
  // counts as on.
  if (s < 0)
    state_ = allowsMixed_ ? HVMixedState : HVOnState;
  else
    state_ = s > 0 ? HVOnState : HVOffState;
}

int HVCell::nextState() const {
  // The cycle is off, on, mixed, off, or just off and on when mixed is not allowed.
  if (state_ == HVOffState) return HVOnState;
  if (state_ == HVOnState && allowsMixed_) return HVMixedState;
  return HVOffState;
}

void HVCell::setEditable(bool f) {
  editable_ = f;
  // Editing needs selection, so it is switched on here; turning editing off leaves the cell
  // selectable.
  if (f) selectable_ = true;
}

void HVCell::setFont(HVRef<HVFont> f) {
  // A null font is ignored because measuring and drawing use font_ without testing it.
  if (f) font_ = std::move(f);
}

HVRect HVCell::drawingRectForBounds(const HVRect& frame) const {
  // Bezel is tested before border here, in cellSizeForBounds and in drawWithFrame, so a cell with
  // both flags counts as bezeled throughout.
  if (bezeled_) return HVInsetRect(frame, 2, 2);
  if (bordered_) return HVInsetRect(frame, 1, 1);
  return frame;
}

HVSize HVCell::cellSizeForBounds(const HVRect& bounds) const {
  HVSize s{0, 0};
  if (type_ == HVCellType::Text) {
    // The 4 covers the 2 point margin that drawText leaves at either side.
    s.width = std::ceil(font_->widthOfString(stringValue())) + 4;
    s.height = std::ceil(font_->lineHeight());
    if (wraps_ && s.width > bounds.size.width && bounds.size.width > 4) {
      // The line count is estimated from the total width, not from word breaks. Text 200 wide in
      // bounds 104 wide gives 200 / 100, so 2 lines; the test for more than 4 keeps the divisor
      // positive.
      double lines = std::ceil((s.width - 4) / (bounds.size.width - 4));
      s.width = bounds.size.width;
      s.height *= lines;
    }
  } else if (type_ == HVCellType::Image && image_) {
    s = image_->size();
  }
  if (bezeled_) s.width += 4, s.height += 4;
  else if (bordered_) s.width += 2, s.height += 2;
  return s;
}

void HVCell::drawText(const std::string& text, const HVRect& rect, const HVColor& color) const {
  if (text.empty()) return;
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  double w = font_->widthOfString(text);
  double x = rect.origin.x + 2;
  if (alignment_ == HVTextAlignment::Right) x = HVMaxX(rect) - 2 - w;
  else if (alignment_ == HVTextAlignment::Center) x = rect.origin.x + std::floor((rect.size.width - w) / 2);
  // Baseline so that the line box sits in the middle of the rect.
  double lineHeight = font_->ascender() - font_->descender();
  // With a height of 20, ascender 10 and descender -3, the line is 13 high and pad is 3, which
  // puts the baseline 13 points below the top edge.
  double pad = std::floor((rect.size.height - lineHeight) / 2);
  bool flipped = ctx.isFlipped();
  double y = flipped ? rect.origin.y + pad + font_->ascender() : HVMaxY(rect) - pad - font_->ascender();
  ctx.gsave();
  // Text wider than the rect is cut off here; the save and restore around it keep the clip, colour
  // and font from reaching later drawing.
  ctx.rectClip(rect);
  ctx.setColor(color);
  ctx.setFont(font_);
  ctx.showAt(text, {x, y});
  ctx.grestore();
}

void HVCell::drawWithFrame(const HVRect& frame, HVView* view) {
  setControlView(view);
  bool flipped = view ? view->isFlipped() : false;
  if (bezeled_) HVDrawWhiteBezel(frame, flipped);
  else if (bordered_) {
    HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
    ctx.setColor(HVColor::blackColor());
    HVFrameRect(frame);
  }
  drawInteriorWithFrame(frame, view);
}

void HVCell::drawInteriorWithFrame(const HVRect& frame, HVView* view) {
  HVRect inner = drawingRectForBounds(frame);
  if (highlighted_) {
    HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
    ctx.setColor(HVColor::whiteColor());
    // Only the inner rect is filled, so the bezel or border already drawn stays visible.
    ctx.rectFill(inner);
  }
  if (type_ == HVCellType::Text) {
    drawText(stringValue(), titleRectForBounds(frame),
             enabled_ ? HVColor::blackColor() : HVColor::darkGrayColor());
  } else if (type_ == HVCellType::Image && image_) {
    HVRect r = imageRectForBounds(frame);
    HVSize is = image_->size();
    bool flipped = view ? view->isFlipped() : false;
    double x = r.origin.x + std::floor((r.size.width - is.width) / 2);
    // In a flipped view the point moves by the image's height, to the edge with the larger y.
    double y = r.origin.y + std::floor((r.size.height - is.height) / 2) + (flipped ? is.height : 0);
    image_->compositeToPoint({x, y}, HVCompositingOperation::SourceOver);
  }
}

void HVCell::highlight(bool flag, const HVRect& frame, HVView* view) {
  // Setting the same value again costs no redraw.
  if (highlighted_ == flag) return;
  highlighted_ = flag;
  if (view) view->setNeedsDisplayInRect(frame);
}

bool HVCell::trackMouse(HVEvent* event, const HVRect& frame, HVView* view, bool untilMouseUp) {
  HVApplication* app = HVApplication::sharedApplication();
  HVPoint start = view->convertPointFromView(event->locationInWindow(), nullptr);
  HVPoint last = start;
  // Only continuous cells send their action from this method, once at the press and again on
  // drags; for others the caller has the return value to go by. The view must not be null.
  if (startTrackingAt(start, view) && isContinuous() && !action().empty()) app->sendAction(action(), target(), this);
  for (;;) {
    HVRef<HVEvent> e = app->nextEventMatchingMask(HVLeftMouseDraggedMask | HVLeftMouseUpMask, HVDistantFuture,
                                                  HVEventTrackingRunLoopMode, true);
    if (!e) return false;
    HVPoint p = view->convertPointFromView(e->locationInWindow(), nullptr);
    bool inside = view->mouseInRect(p, frame);
    if (e->type() == HVEventType::LeftMouseUp) {
      stopTracking(last, p, view, true);
      return inside;
    }
    // Leaving the frame ends tracking with false unless untilMouseUp is set; then drags go on
    // outside, and the place of release decides the result.
    if (!inside && !untilMouseUp) {
      stopTracking(last, p, view, false);
      return false;
    }
    if (continueTracking(last, p, view) && isContinuous() && !action().empty())
      app->sendAction(action(), target(), this);
    // Keeps the previous point, so continueTracking and stopTracking see where the mouse came
    // from.
    last = p;
  }
}

void HVCell::performClick(HVObject* sender) {
  // The state advances before the action is sent, so a target that reads it finds the new value.
  setNextState();
  if (!action().empty())
    if (HVApplication* app = HVApplication::sharedApplication()) app->sendAction(action(), target(), sender ? sender : this);
}

std::string HVCell::description() const {
  // The string value is a virtual call, so a button cell shows its state between the quotes, not
  // its title.
  return HVFormat("<%@ \"%@\" state %d>", hvClass().name(), stringValue(), state_);
}
