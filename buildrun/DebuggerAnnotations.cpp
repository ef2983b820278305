/*
 * Places, fades and draws the debugger's margin images and follows their drags. Each margin has
 * its own ViewInfo, from whose position calcExtentWithViewInfo derives the rectangle that
 * drawInView hands to drawImage. The fade fraction belongs to the annotation, so the margins
 * showing it share one value. In a drag, beginDragWithInitialPosition records the margin;
 * trackMouse then limits the point to the visible part, and for a breakpoint updates the fade,
 * before the base class gets the point.
 */
#include "buildrun/DebuggerAnnotations.h"

#include <algorithm>
#include <cmath>

#include "dps/PSOperators.h"
#include "editor/MarginView.h"
#include "panelor/HVEvent.h"

HV_CLASS_DEFINE(DragableImageAnnotation)
HV_CLASS_DEFINE(BreakpointAnnotation)
HV_CLASS_DEFINE(PCAnnotation)

// ---- DragableImageAnnotation ----

void DragableImageAnnotation::calcExtentWithViewInfo(ViewInfo& info) {
  HVSize s = imageSize();
  // The line height comes from the ViewInfo, else the view, else the image itself. A 12-point
  // image on a 16-point line is offset by 2.
  double line = info.lineSize > 0 ? info.lineSize : (info.view ? info.view->lineSize() : s.height);
  info.extent = HVMakeRect(info.pos.x, info.pos.y + (line - s.height) / 2, s.width, s.height);
  info.extentInvalid = false;
}

void DragableImageAnnotation::drawInView(MarginView* view) {
  ViewInfo* info = infoFor(view);
  if (!info) return;
  HVRect r = extentWithViewInfo(*info);
  PSgsave();
  drawImage(r);
  if (dissolve_ < 1.0f) {
    // The fade is a veil of grey over the finished image: fraction 0.25 paints it with alpha 0.75.
    // PSgrestore ends the alpha set here.
    PSsetgray(0.84);
    PSsetalpha(1.0 - dissolve_);
    PSrectfill(r.origin.x, r.origin.y, r.size.width, r.size.height);
  }
  PSgrestore();
}

// ---- BreakpointAnnotation ----

void BreakpointAnnotation::setEnabled(bool flag) {
  if (flag == enabled_) return;
  enabled_ = flag;
  redrawInAllViews();
}

void BreakpointAnnotation::updatePosition(const HVPoint& p, ViewInfo& info) {
  // With x fixed at 0, sideways movement changes the fade but not the place.
  DragableAnnotation::updatePosition({0, p.y}, info);
}

void BreakpointAnnotation::beginDragWithInitialPosition(const HVPoint& mouse, HVEvent* e, MarginView* view) {
  // Each press starts at full strength, so a fade left by an earlier drag cannot count towards a
  // deletion.
  setDissolveFraction(1.0f);
  DragableAnnotation::beginDragWithInitialPosition(mouse, e, view);
  doDrag_ = !(e && (e->modifierFlags() & HVShiftKeyMask));
  dragView_ = view;
}

float BreakpointAnnotation::fractionForX(double x, double width) {
  // Distance counts from the nearer edge: for width 12, x = -5 and x = 17 both give 0.75, and x =
  // 32 or more gives 0.
  if (x < 0) return static_cast<float>(1.0 - std::min(-x, 20.0) / 20.0);
  if (x > width) return static_cast<float>(1.0 - std::min(x - width, 20.0) / 20.0);
  return 1.0f;
}

void BreakpointAnnotation::trackMouse(const HVPoint& p) {
  if (!doDrag_) return;
  HVPoint at = p;
  if (dragView_) {
    // Taking off the image height keeps the whole sign, not just its top, above the visible
    // bottom.
    double bottom = dragView_->scrollOffset() + HVMaxY(dragView_->visibleRect()) - imageSize().height;
    at.y = std::min(at.y, bottom);
  }
  float before = dissolveFraction();
  setDissolveFraction(fractionForX(p.x, imageSize().width));
  // A purely sideways move leaves the sign's place unchanged, so a changed fade asks for its own
  // redraw.
  if (before != dissolveFraction() && dragView_) dragView_->setNeedsDisplayInMarginRect(extentInView(dragView_));
  DragableAnnotation::trackMouse(at);
}

void BreakpointAnnotation::drawImage(const HVRect& r) {
  // An octagon: red when enabled, a grey outline when not.
  double cx = r.origin.x + r.size.width / 2, cy = r.origin.y + r.size.height / 2;
  double rad = std::min(r.size.width, r.size.height) / 2 - 0.5;
  PSnewpath();
  for (int i = 0; i < 8; ++i) {
    // Starting at 22.5 degrees in steps of 45 gives the octagon flat sides at top, bottom, left
    // and right.
    double a = (22.5 + 45.0 * i) * M_PI / 180.0;
    double x = cx + rad * std::cos(a), y = cy + rad * std::sin(a);
    if (i == 0)
      PSmoveto(x, y);
    else
      PSlineto(x, y);
  }
  PSclosepath();
  if (enabled_) {
    if (highlighted())
      PSsetrgbcolor(1.0, 0.35, 0.3);
    else
      PSsetrgbcolor(0.82, 0.08, 0.08);
    PSfill();
  } else {
    PSsetrgbcolor(0.45, 0.45, 0.45);
    PSsetlinewidth(1.5);
    PSstroke();
  }
}

// ---- PCAnnotation ----

void PCAnnotation::updatePosition(const HVPoint& p, ViewInfo& info) {
  // In a margin 20 points wide the 12-point arrow starts at x = 8.
  double x = info.view ? info.view->bounds().size.width - imageSize().width : 0;
  DragableAnnotation::updatePosition({std::max(0.0, x), p.y}, info);
}

void PCAnnotation::beginDragWithInitialPosition(const HVPoint& mouse, HVEvent* e, MarginView* view) {
  DragableAnnotation::beginDragWithInitialPosition(mouse, e, view);
  dragView_ = view;
}

void PCAnnotation::trackMouse(const HVPoint& p) {
  HVPoint at = p;
  if (dragView_) at.y = std::min(at.y, dragView_->scrollOffset() + HVMaxY(dragView_->visibleRect()));
  DragableAnnotation::trackMouse(at);
}

void PCAnnotation::drawImage(const HVRect& r) {
  // An arrow pointing at the line, right.
  double x0 = r.origin.x, y0 = r.origin.y, w = r.size.width, h = r.size.height;
  PSnewpath();
  PSmoveto(x0, y0 + h * 0.3);
  PSlineto(x0 + w * 0.5, y0 + h * 0.3);
  PSlineto(x0 + w * 0.5, y0);
  PSlineto(x0 + w, y0 + h * 0.5);
  PSlineto(x0 + w * 0.5, y0 + h);
  PSlineto(x0 + w * 0.5, y0 + h * 0.7);
  PSlineto(x0, y0 + h * 0.7);
  PSclosepath();
  if (highlighted())
    PSsetrgbcolor(0.3, 0.8, 0.3);
  else
    PSsetrgbcolor(0.05, 0.55, 0.1);
  PSfill();
}
