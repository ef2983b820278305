/*
 * Lays out and draws a border with a title around one content view. The layout is derived from the
 * bounds each time: titleHeight feeds borderRect, and titleRect and contentRect build on both.
 * Setters that affect the geometry change their field and then call resizeSubviewsWithOldSize,
 * which places the content view again and asks for a redraw. setFrameFromContentFrame and
 * sizeToFit work the other way, from the content to the box's frame.
 */
#include "panelor/controls/HVBox.h"

#include <algorithm>
#include <cmath>

#include "dps/HVGraphicsContext.h"
#include "dps/PSOperators.h"

// Title position and border type are bound through their int forms, which replace numbers out of
// range by 2 and 3 before the cast to the enum.
HV_CLASS_DEFINE(HVBox,
                {"setTitle:", HVMethodOf(&HVBox::setTitle)},
                {"title", HVMethodOf(&HVBox::title)},
                {"setTitlePosition:", HVMethodOf(&HVBox::setTitlePositionNumber)},
                {"setBorderType:", HVMethodOf(&HVBox::setBorderTypeNumber)},
                {"setTitleFont:", HVMethodOf(&HVBox::setTitleFont)},
                {"setContentView:", HVMethodOf(&HVBox::setContentView)},
                {"sizeToFit", HVMethodOf(&HVBox::sizeToFit)})

HVBox::HVBox() : HVBox(HVRect{}) {}
// font_ has to be set before the body runs, because contentRect measures the default title with
// it.
HVBox::HVBox(const HVRect& frame) : HVView(frame), font_(HVFont::userFontOfSize(12)) {
  setContentView(HVView::create(contentRect()));
}

void HVBox::setTitle(const std::string& t) {
  title_ = t;
  resizeSubviewsWithOldSize(frame().size);
}
void HVBox::setTitlePosition(HVTitlePosition p) {
  titlePosition_ = p;
  resizeSubviewsWithOldSize(frame().size);
}
void HVBox::setBorderType(HVBorderType b) {
  border_ = b;
  resizeSubviewsWithOldSize(frame().size);
}
// A null font keeps the current one, since titleHeight uses font_ without a check.
void HVBox::setTitleFont(HVRef<HVFont> f) {
  if (f) font_ = std::move(f);
  resizeSubviewsWithOldSize(frame().size);
}
void HVBox::setContentViewMargins(const HVSize& m) {
  margins_ = m;
  resizeSubviewsWithOldSize(frame().size);
}

// Null leaves the box without a content view; resizeSubviewsWithOldSize and sizeToFit test for
// that.
void HVBox::setContentView(HVRef<HVView> v) {
  if (content_) content_->removeFromSuperview();
  content_ = std::move(v);
  if (!content_) return;
  addSubview(content_);
  content_->setFrame(contentRect());
}

// Zero means there is no title to place, which makes titleRect empty and ends drawRect after the
// border.
double HVBox::titleHeight() const {
  if (titlePosition_ == HVTitlePosition::NoTitle || title_.empty()) return 0;
  return std::ceil(font_->lineHeight());
}

// The box is not flipped: y grows upwards, the top is at MaxY.
HVRect HVBox::borderRect() const {
  HVRect r = bounds();
  double th = titleHeight();
  switch (titlePosition_) {
    case HVTitlePosition::AboveTop: r.size.height -= th; break;
    // The border's top edge runs through the middle of the title. For a title height of 15 it
    // drops by 7, and contentRect takes off the other 8, so the content stays clear of the title.
    case HVTitlePosition::AtTop: r.size.height -= std::floor(th / 2); break;
    case HVTitlePosition::AboveBottom: r.origin.y += th, r.size.height -= th; break;
    case HVTitlePosition::AtBottom: r.origin.y += std::floor(th / 2), r.size.height -= std::floor(th / 2); break;
    default: break;
  }
  return r;
}

HVRect HVBox::titleRect() const {
  double th = titleHeight();
  if (th == 0) return HVRect{};
  double w = std::ceil(font_->widthOfString(title_)) + 4;
  HVRect b = bounds();
  double x = b.origin.x + 10, y = 0;
  HVRect br = borderRect();
  double inset = border_ == HVBorderType::NoBorder ? 0 : 2;
  switch (titlePosition_) {
    case HVTitlePosition::AboveTop: y = HVMaxY(br); break;
    case HVTitlePosition::AtTop: y = HVMaxY(b) - th; break;
    case HVTitlePosition::BelowTop: y = HVMaxY(br) - inset - th; break;
    case HVTitlePosition::AboveBottom: y = br.origin.y + inset; break;
    case HVTitlePosition::AtBottom: y = b.origin.y; break;
    case HVTitlePosition::BelowBottom: y = b.origin.y + inset; break;
    default: break;
  }
  // AboveBottom puts the title under the border, in the strip borderRect left free; BelowBottom
  // puts it inside the border.
  if (titlePosition_ == HVTitlePosition::AboveBottom) y = br.origin.y - th;
  if (titlePosition_ == HVTitlePosition::BelowBottom) y = br.origin.y + inset;
  return HVMakeRect(x, y, w, th);
}

// With bounds of 200 by 100, a title height of 15 and the default groove, position and margins,
// the border is 200 by 93. An inset of 2 + 5 on each side leaves 186 by 79 at (7, 7), and the
// title's lower half makes that 186 by 71.
HVRect HVBox::contentRect() const {
  HVRect r = borderRect();
  double inset = border_ == HVBorderType::NoBorder ? 0 : (border_ == HVBorderType::Line ? 1 : 2);
  r = HVInsetRect(r, inset + margins_.width, inset + margins_.height);
  double th = titleHeight();
  if (titlePosition_ == HVTitlePosition::AtTop || titlePosition_ == HVTitlePosition::BelowTop)
    r.size.height -= titlePosition_ == HVTitlePosition::AtTop ? std::ceil(th / 2) : th;
  if (titlePosition_ == HVTitlePosition::AtBottom || titlePosition_ == HVTitlePosition::BelowBottom) {
    double d = titlePosition_ == HVTitlePosition::AtBottom ? std::ceil(th / 2) : th;
    r.origin.y += d, r.size.height -= d;
  }
  r.size.width = std::max(0.0, r.size.width);
  r.size.height = std::max(0.0, r.size.height);
  return r;
}

void HVBox::resizeSubviewsWithOldSize(const HVSize&) {
  if (content_) content_->setFrame(contentRect());
  setNeedsDisplay(true);
}

void HVBox::setFrameFromContentFrame(const HVRect& cf) {
  // The difference between frame and content rect does not depend on the size.
  HVRect now = contentRect();
  // For the 200 by 100 box above, extra is 14 by 29 and offset is (7, 7). A content frame of 100
  // by 40 at (50, 50) then gives a box of 114 by 69 at (43, 43).
  HVSize extra{bounds().size.width - now.size.width, bounds().size.height - now.size.height};
  HVPoint offset{now.origin.x - bounds().origin.x, now.origin.y - bounds().origin.y};
  setFrame(HVMakeRect(cf.origin.x - offset.x, cf.origin.y - offset.y, cf.size.width + extra.width,
                      cf.size.height + extra.height));
}

void HVBox::sizeToFit() {
  if (!content_) return;
  HVRect u{};
  bool any = false;
  for (const auto& v : content_->subviews()) {
    // The first frame starts the union, so the zero rect in u doesn't pull the origin into it.
    u = any ? HVUnionRect(u, v->frame()) : v->frame();
    any = true;
  }
  if (!any) return;
  // Move the subviews so that their union starts at the content's origin.
  for (const auto& v : content_->subviews())
    v->setFrameOrigin({v->frame().origin.x - u.origin.x, v->frame().origin.y - u.origin.y});
  HVRect cf = content_->frame();
  HVPoint contentOrigin = convertPointFromView(cf.origin, this);
  HVRect target = HVMakeRect(frame().origin.x + contentOrigin.x, frame().origin.y + contentOrigin.y, u.size.width,
                             u.size.height);
  setFrameFromContentFrame(target);
}

void HVBox::drawRect(const HVRect&) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  HVRect br = borderRect();
  switch (border_) {
    case HVBorderType::NoBorder: break;
    case HVBorderType::Line:
      ctx.setColor(HVColor::blackColor());
      HVFrameRect(br);
      break;
    case HVBorderType::Bezel: HVDrawBezel(br, true, false); break;
    case HVBorderType::Groove:
      // Two outlines, each one unit smaller than the border and shifted against each other, make
      // the groove. White comes second and wins where they cross.
      ctx.setColor(HVColor::darkGrayColor());
      HVFrameRect(HVMakeRect(br.origin.x, br.origin.y + 1, br.size.width - 1, br.size.height - 1));
      ctx.setColor(HVColor::whiteColor());
      HVFrameRect(HVMakeRect(br.origin.x + 1, br.origin.y, br.size.width - 1, br.size.height - 1));
      break;
  }
  HVRect tr = titleRect();
  if (HVIsEmptyRect(tr)) return;
  // The fill hides the border line behind the title, so it has to come after the border.
  ctx.setColor(HVControlColor());
  ctx.rectFill(tr);
  auto c = HVMake<HVCell>(title_);
  c->setFont(font_);
  c->drawInteriorWithFrame(tr, this);
}
