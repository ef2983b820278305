/*
 * Records a path as a list of elements and replays it into cairo: into a private one-pixel context
 * for hit tests and extents, or into the current graphics context for painting and clipping. The
 * building methods keep the current point and the subpath start in step with the list, and they
 * ensure that a non-empty list begins with a MoveTo. The winding rule selects the matching variant
 * for hit tests, fills and clips alike.
 */
#include "dps/HVBezierPath.h"

#include <cairo.h>

#include <algorithm>

namespace {

// Adds to whatever path the context already holds, so callers start from an empty one.
void replay(cairo_t* cr, const std::vector<HVBezierPath::Element>& elements) {
  using T = HVBezierPath::ElementType;
  for (const auto& e : elements) {
    switch (e.type) {
      case T::MoveTo: cairo_move_to(cr, e.points[0].x, e.points[0].y); break;
      case T::LineTo: cairo_line_to(cr, e.points[0].x, e.points[0].y); break;
      case T::CurveTo:
        cairo_curve_to(cr, e.points[0].x, e.points[0].y, e.points[1].x, e.points[1].y, e.points[2].x, e.points[2].y);
        break;
      case T::ClosePath: cairo_close_path(cr); break;
    }
  }
}

// A private cairo context for geometry questions that need no drawing.
cairo_t* scratch() {
  struct Scratch {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    ~Scratch() {
      cairo_destroy(cr);
      cairo_surface_destroy(surface);
    }
  };
  // One context per thread, so questions asked on different threads share no cairo state. It is
  // destroyed when the thread ends.
  thread_local Scratch s;
  // Path and matrix are reset on every call, but the fill rule is not; containsPoint sets it
  // before testing.
  cairo_new_path(s.cr);
  cairo_identity_matrix(s.cr);
  return s.cr;
}

}  // namespace

HVBezierPath HVBezierPath::bezierPathWithRect(const HVRect& r) {
  HVBezierPath p;
  p.appendBezierPathWithRect(r);
  return p;
}

void HVBezierPath::moveToPoint(const HVPoint& p) {
  elements_.push_back({ElementType::MoveTo, {p}});
  current_ = subpathStart_ = p;
  hasCurrent_ = true;
}

void HVBezierPath::lineToPoint(const HVPoint& p) {
  if (!hasCurrent_) {
    moveToPoint(p);
    return;
  }
  elements_.push_back({ElementType::LineTo, {p}});
  current_ = p;
}

void HVBezierPath::curveToPoint(const HVPoint& end, const HVPoint& control1, const HVPoint& control2) {
  // cairo_curve_to treats a missing current point the same way, starting at the first control
  // point.
  if (!hasCurrent_) moveToPoint(control1);
  elements_.push_back({ElementType::CurveTo, {control1, control2, end}});
  current_ = end;
}

void HVBezierPath::closePath() {
  if (!hasCurrent_) return;
  elements_.push_back({ElementType::ClosePath, {}});
  // hasCurrent_ stays true: a line added after closing starts from the subpath's first point, as
  // it does in cairo.
  current_ = subpathStart_;
}

void HVBezierPath::appendBezierPathWithRect(const HVRect& r) {
  moveToPoint({HVMinX(r), HVMinY(r)});
  lineToPoint({HVMaxX(r), HVMinY(r)});
  lineToPoint({HVMaxX(r), HVMaxY(r)});
  lineToPoint({HVMinX(r), HVMaxY(r)});
  closePath();
}

// Goes through the building methods so that current_ and subpathStart_ follow. Curves are stored
// as control, control, end, while curveToPoint takes the end first, hence index 2 before 0 and 1.
void HVBezierPath::appendBezierPath(const HVBezierPath& other) {
  for (const auto& e : other.elements_) {
    switch (e.type) {
      case ElementType::MoveTo: moveToPoint(e.points[0]); break;
      case ElementType::LineTo: lineToPoint(e.points[0]); break;
      case ElementType::CurveTo: curveToPoint(e.points[2], e.points[0], e.points[1]); break;
      case ElementType::ClosePath: closePath(); break;
    }
  }
}

// The line width and winding rule survive.
void HVBezierPath::removeAllPoints() {
  elements_.clear();
  hasCurrent_ = false;
  current_ = subpathStart_ = {};
}

void HVBezierPath::transformUsingAffineTransform(const HVAffineTransform& t) {
  for (auto& e : elements_)
    for (auto& p : e.points) p = t.transformPoint(p);
  // The remembered points must move with the elements, or a later closePath would set a current
  // point in the old coordinates. The line width is not scaled.
  current_ = t.transformPoint(current_);
  subpathStart_ = t.transformPoint(subpathStart_);
}

bool HVBezierPath::containsPoint(const HVPoint& p) const {
  if (elements_.empty()) return false;
  cairo_t* cr = scratch();
  cairo_set_fill_rule(cr, rule_ == HVWindingRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  replay(cr, elements_);
  bool inside = cairo_in_fill(cr, p.x, p.y);
  cairo_new_path(cr);
  return inside;
}

HVRect HVBezierPath::bounds() const {
  if (elements_.empty()) return {};
  cairo_t* cr = scratch();
  replay(cr, elements_);
  double x0, y0, x1, y1;
  // Measures the bare path; the line width adds nothing.
  cairo_path_extents(cr, &x0, &y0, &x1, &y1);
  cairo_new_path(cr);
  return HVMakeRect(x0, y0, x1 - x0, y1 - y0);
}

HVRect HVBezierPath::controlPointBounds() const {
  bool any = false;
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  for (const auto& e : elements_) {
    // Counts the points in use. ClosePath has none, and counting its zero-filled slots would
    // stretch the box to the origin.
    int n = e.type == ElementType::CurveTo ? 3 : e.type == ElementType::ClosePath ? 0 : 1;
    for (int i = 0; i < n; ++i) {
      const HVPoint& p = e.points[i];
      // The first point seeds the box, so a path starting at (5, 5) does not reach back to 0. With
      // no points the result is the zero rectangle.
      if (!any) {
        x0 = x1 = p.x;
        y0 = y1 = p.y;
        any = true;
      }
      x0 = std::min(x0, p.x);
      x1 = std::max(x1, p.x);
      y0 = std::min(y0, p.y);
      y1 = std::max(y1, p.y);
    }
  }
  return HVMakeRect(x0, y0, x1 - x0, y1 - y0);
}

void HVBezierPath::appendToContext(HVGraphicsContext& ctx) const {
  ctx.newPath();
  replay(ctx.cairo(), elements_);
}

void HVBezierPath::fill() const {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  appendToContext(ctx);
  rule_ == HVWindingRule::EvenOdd ? ctx.eofill() : ctx.fill();
}

void HVBezierPath::stroke() const {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  // The context's own width is put back afterwards, so stroking a path does not change later
  // drawing.
  double saved = ctx.lineWidth();
  ctx.setLineWidth(lineWidth_);
  appendToContext(ctx);
  ctx.stroke();
  ctx.setLineWidth(saved);
}

void HVBezierPath::addClip() const {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  appendToContext(ctx);
  rule_ == HVWindingRule::EvenOdd ? ctx.eoclip() : ctx.clip();
}
