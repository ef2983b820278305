/*
 * Keeps a clip view, its scrollers, rulers and border laid out, and keeps scrollers and clip view
 * in step in both directions. Setters that change the layout end in tile(), which cuts strips off
 * the bounds and leaves the rest to the clip view. reflectScrolledClipView() turns the clip view's
 * bounds into scroller values; scrollerMoved() turns a scroller's hit part or value back into a
 * clip origin. Lines, pages, wheel and scrollers all go through scrollClipViewToPoint(). While
 * tiling_ is set, nested layout and scroller updates return at once.
 */
#include "panelor/controls/HVScrollView.h"

#include <algorithm>
#include <cmath>

#include "dps/HVGraphicsContext.h"
#include "dps/PSOperators.h"
#include "panelor/HVEvent.h"

// The "scrollerMoved:" name must match the string given to the scrollers as their action. The
// "setBorderType:" entry takes the integer form, which turns values outside 0 to 3 into NoBorder.
HV_CLASS_DEFINE(HVScrollView,
                {"setHasVerticalScroller:", HVMethodOf(&HVScrollView::setHasVerticalScroller)},
                {"setHasHorizontalScroller:", HVMethodOf(&HVScrollView::setHasHorizontalScroller)},
                {"setBorderType:", HVMethodOf(&HVScrollView::setBorderTypeNumber)},
                {"setDocumentView:", HVMethodOf(&HVScrollView::setDocumentView)},
                {"setLineScroll:", HVMethodOf(&HVScrollView::setLineScroll)},
                {"setPageScroll:", HVMethodOf(&HVScrollView::setPageScroll)},
                {"setRulersVisible:", HVMethodOf(&HVScrollView::setRulersVisible)},
                {"scrollerMoved:", HVMethodOf(&HVScrollView::scrollerMoved)},
                {"tile", HVMethodOf(&HVScrollView::tile)})

namespace {
double borderWidth(HVBorderType b) {
  switch (b) {
    case HVBorderType::NoBorder: return 0;
    case HVBorderType::Line: return 1;
    default: return 2;
  }
}
}  // namespace

HVScrollView::HVScrollView() : HVScrollView(HVRect{}) {}

HVScrollView::HVScrollView(const HVRect& frame) : HVView(frame) {
  setContentView(HVMake<HVClipView>());
}

void HVScrollView::setContentView(HVRef<HVClipView> clip) {
  // Holds the document before the old clip view goes, so that it survives the swap. It moves over
  // only if the new clip view has no document of its own.
  HVRef<HVView> doc = clip_ ? HVRef<HVView>(clip_->documentView()) : HVRef<HVView>();
  if (clip_) clip_->removeFromSuperview();
  clip_ = std::move(clip);
  addSubview(clip_);
  if (doc && !clip_->documentView()) clip_->setDocumentView(doc);
  tile();
}

void HVScrollView::setDocumentView(HVRef<HVView> view) {
  clip_->setDocumentView(std::move(view));
  tile();
}

// A 200 by 100 frame with a Line border and only a vertical scroller gives 179 by 98: 2 off each
// axis, then 18 + 1 off the width. Rulers are not counted, so with them tile() leaves less.
HVSize HVScrollView::contentSizeForFrameSize(const HVSize& fs, bool hScroller, bool vScroller, HVBorderType border) {
  double b = borderWidth(border);
  HVSize s{fs.width - 2 * b, fs.height - 2 * b};
  if (vScroller) s.width -= HVScroller::scrollerWidth() + 1;
  if (hScroller) s.height -= HVScroller::scrollerWidth() + 1;
  return {std::max(0.0, s.width), std::max(0.0, s.height)};
}

void HVScrollView::setHasVerticalScroller(bool f) {
  hasV_ = f;
  // Asking twice keeps the existing scroller. Its first frame is taller than wide because
  // HVScroller takes its orientation from the frame; tile() then sets the real one.
  if (f && !v_) {
    v_ = HVMake<HVScroller>(HVMakeRect(0, 0, HVScroller::scrollerWidth(), 100));
    v_->setTarget(this);
    v_->setAction("scrollerMoved:");
    addSubview(v_);
  } else if (!f && v_) {
    v_->removeFromSuperview();
    v_.reset();
  }
  tile();
}

void HVScrollView::setHasHorizontalScroller(bool f) {
  hasH_ = f;
  if (f && !h_) {
    h_ = HVMake<HVScroller>(HVMakeRect(0, 0, 100, HVScroller::scrollerWidth()));
    h_->setTarget(this);
    h_->setAction("scrollerMoved:");
    addSubview(h_);
  } else if (!f && h_) {
    h_->removeFromSuperview();
    h_.reset();
  }
  tile();
}

void HVScrollView::setBorderType(HVBorderType b) {
  border_ = b;
  tile();
}

void HVScrollView::setHorizontalRulerView(HVRef<HVView> ruler) {
  if (hRuler_) hRuler_->removeFromSuperview();
  hRuler_ = std::move(ruler);
  if (hRuler_ && rulersVisible_) addSubview(hRuler_);
  tile();
}

void HVScrollView::setVerticalRulerView(HVRef<HVView> ruler) {
  if (vRuler_) vRuler_->removeFromSuperview();
  vRuler_ = std::move(ruler);
  if (vRuler_ && rulersVisible_) addSubview(vRuler_);
  tile();
}

void HVScrollView::setRulersVisible(bool f) {
  if (f == rulersVisible_) return;
  rulersVisible_ = f;
  for (HVView* r : {hRuler_.get(), vRuler_.get()}) {
    if (!r) continue;
    if (f) addSubview(HVRef<HVView>(r));
    else r->removeFromSuperview();
  }
  tile();
}

// Each step takes its strip from what the earlier ones left, so the order decides who gets the
// corners. With 200 by 100, no border or rulers and both scrollers, the vertical one gets 18 by 81
// at the left, the horizontal one 181 by 18 at y 82, and the clip view 181 by 81 at x 19.
void HVScrollView::tile() {
  if (tiling_ || !clip_) return;
  tiling_ = true;
  // Flipped: y grows downwards from the top edge.
  double b = borderWidth(border_);
  HVRect inner = HVInsetRect(bounds(), b, b);
  double sw = HVScroller::scrollerWidth();
  if (rulersVisible_ && hRuler_) {
    double h = hRuler_->frame().size.height;
    hRuler_->setFrame(HVMakeRect(inner.origin.x, inner.origin.y, inner.size.width, h));
    inner.origin.y += h, inner.size.height -= h;
  }
  if (hasV_ && v_) {
    double hh = hasH_ ? sw + 1 : 0;
    v_->setFrame(HVMakeRect(inner.origin.x, inner.origin.y, sw, std::max(0.0, inner.size.height - hh)));
    inner.origin.x += sw + 1, inner.size.width -= sw + 1;
  }
  if (hasH_ && h_) {
    h_->setFrame(HVMakeRect(inner.origin.x, HVMaxY(inner) - sw, inner.size.width, sw));
    inner.size.height -= sw + 1;
  }
  if (rulersVisible_ && vRuler_) {
    double w = vRuler_->frame().size.width;
    vRuler_->setFrame(HVMakeRect(inner.origin.x, inner.origin.y, w, inner.size.height));
    inner.origin.x += w, inner.size.width -= w;
  }
  inner.size.width = std::max(0.0, inner.size.width);
  inner.size.height = std::max(0.0, inner.size.height);
  clip_->setFrame(inner);
  // Cleared before the next call, which would otherwise return without updating the scrollers for
  // the final clip size.
  tiling_ = false;
  reflectScrolledClipView(clip_.get());
  setNeedsDisplay(true);
}

void HVScrollView::resizeSubviewsWithOldSize(const HVSize&) { tile(); }

double HVScrollView::verticalFraction() const {
  HVRect d = clip_->documentRect();
  HVRect b = clip_->bounds();
  double range = d.size.height - b.size.height;
  if (range <= 0) return 0;
  // The top of an unflipped document is its largest y. With 500 high and 100 visible from y 300,
  // fromTop is 500 - 400 = 100; over a range of 400 that gives 0.25.
  double fromTop = clip_->isFlipped() ? b.origin.y - d.origin.y : HVMaxY(d) - HVMaxY(b);
  return std::clamp(fromTop / range, 0.0, 1.0);
}

void HVScrollView::reflectScrolledClipView(HVClipView* clip) {
  if (clip != clip_.get() || tiling_) return;
  HVRect d = clip_->documentRect();
  HVRect b = clip_->bounds();
  if (v_) {
    // An empty document counts as fully visible: proportion 1, which also disables the scroller.
    double prop = d.size.height > 0 ? b.size.height / d.size.height : 1;
    v_->setDoubleValueKnobProportion(verticalFraction(), prop);
    v_->setEnabled(prop < 1);
  }
  if (h_) {
    double range = d.size.width - b.size.width;
    double prop = d.size.width > 0 ? b.size.width / d.size.width : 1;
    h_->setDoubleValueKnobProportion(range > 0 ? (b.origin.x - d.origin.x) / range : 0, prop);
    h_->setEnabled(prop < 1);
  }
}

void HVScrollView::scrollClipViewToPoint(HVClipView* clip, const HVPoint& point) {
  if (clip) clip->scrollToPoint(point);
}

void HVScrollView::scrollLines(double lines) {
  HVPoint o = clip_->bounds().origin;
  double dy = lines * lineScroll_;
  o.y += clip_->isFlipped() ? dy : -dy;
  scrollClipViewToPoint(clip_.get(), o);
}

void HVScrollView::scrollPages(double pages) {
  HVPoint o = clip_->bounds().origin;
  // With 100 visible and a pageScroll_ of 10, a page is 90. The minimum of 1 keeps the direction
  // right when the overlap exceeds the visible height.
  double dy = pages * std::max(1.0, clip_->bounds().size.height - pageScroll_);
  o.y += clip_->isFlipped() ? dy : -dy;
  scrollClipViewToPoint(clip_.get(), o);
}

void HVScrollView::scrollerMoved(HVScroller* s) {
  if (!s) return;
  HVRect d = clip_->documentRect();
  HVRect b = clip_->bounds();
  bool vertical = s == v_.get();
  HVPoint o = b.origin;
  double line = lineScroll_;
  double page = std::max(1.0, (vertical ? b.size.height : b.size.width) - pageScroll_);
  double delta = 0;
  // The part is still set here because HVScroller::mouseDown() clears it only after the action
  // returns.
  switch (s->hitPart()) {
    case HVScrollerPart::DecrementLine: delta = -line; break;
    case HVScrollerPart::IncrementLine: delta = line; break;
    case HVScrollerPart::DecrementPage: delta = -page; break;
    case HVScrollerPart::IncrementPage: delta = page; break;
    default: {
      // The knob: its value places the document.
      if (vertical) {
        double range = std::max(0.0, d.size.height - b.size.height);
        double fromTop = s->doubleValue() * range;
        // Inverse of verticalFraction(): value 0.25 with 500 high and 100 visible gives fromTop
        // 100 and, unflipped, y 500 - 100 - 100 = 300.
        o.y = clip_->isFlipped() ? d.origin.y + fromTop : HVMaxY(d) - b.size.height - fromTop;
      } else {
        o.x = d.origin.x + s->doubleValue() * std::max(0.0, d.size.width - b.size.width);
      }
      scrollClipViewToPoint(clip_.get(), o);
      return;
    }
  }
  if (vertical) o.y += clip_->isFlipped() ? delta : -delta;
  else o.x += delta;
  scrollClipViewToPoint(clip_.get(), o);
}

void HVScrollView::scrollWheel(HVEvent* e) {
  // Positive deltaY scrolls towards the start of the document.
  if (e->deltaY() != 0) scrollLines(-e->deltaY());
  if (e->deltaX() != 0) {
    HVPoint o = clip_->bounds().origin;
    o.x -= e->deltaX() * lineScroll_;
    scrollClipViewToPoint(clip_.get(), o);
  }
}

void HVScrollView::drawRect(const HVRect&) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  ctx.setColor(HVControlColor());
  ctx.rectFill(bounds());
  switch (border_) {
    case HVBorderType::NoBorder: break;
    case HVBorderType::Line:
      ctx.setColor(HVColor::blackColor());
      HVFrameRect(bounds());
      break;
    case HVBorderType::Bezel:
    case HVBorderType::Groove: {
      HVRect r = bounds();
      // Dark top and left edges with white bottom and right ones look sunken. Each is 1 wide, so
      // the second unit that borderWidth() reserves stays in the background colour.
      ctx.setColor(HVColor::darkGrayColor());
      ctx.rectFill(HVMakeRect(r.origin.x, r.origin.y, r.size.width, 1));
      ctx.rectFill(HVMakeRect(r.origin.x, r.origin.y, 1, r.size.height));
      ctx.setColor(HVColor::whiteColor());
      ctx.rectFill(HVMakeRect(r.origin.x, HVMaxY(r) - 1, r.size.width, 1));
      ctx.rectFill(HVMakeRect(HVMaxX(r) - 1, r.origin.y, 1, r.size.height));
      break;
    }
  }
}
