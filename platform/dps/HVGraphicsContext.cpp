/*
 * Draws paths, text and images on a cairo surface with PostScript-style operators. Cairo holds the
 * transform, clip, line width, fill rule and path, while state_ holds the colours, font and
 * compositing operator, which reach cairo only for the length of a painting call. gsave and
 * grestore therefore move both stacks together. Fills and strokes go through paint, text through
 * showAt, and images through paintSource. The helpers that draw rectangles, text or images put the
 * caller's path aside first, since cairo's own save and restore do not cover it. A per-thread
 * stack says which context is current.
 */
#include "dps/HVGraphicsContext.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <numbers>

#include "DPSPango.h"
#include "dps/HVFont.h"
#include "plinthar/HVException.h"

HV_CLASS_DEFINE(HVGraphicsContext)

namespace {

// Each thread has its own stack, so a context pushed on one thread is not current on another. The
// entries hold references, which keep a context alive while it is pushed.
thread_local std::vector<HVRef<HVGraphicsContext>> focusStack;

cairo_operator_t cairoOperator(HVCompositingOperation op) {
  switch (op) {
    case HVCompositingOperation::Clear: return CAIRO_OPERATOR_CLEAR;
    case HVCompositingOperation::Copy: return CAIRO_OPERATOR_SOURCE;
    case HVCompositingOperation::SourceOver: return CAIRO_OPERATOR_OVER;
    case HVCompositingOperation::SourceIn: return CAIRO_OPERATOR_IN;
    case HVCompositingOperation::SourceOut: return CAIRO_OPERATOR_OUT;
    case HVCompositingOperation::SourceAtop: return CAIRO_OPERATOR_ATOP;
    case HVCompositingOperation::DestinationOver: return CAIRO_OPERATOR_DEST_OVER;
    case HVCompositingOperation::DestinationIn: return CAIRO_OPERATOR_DEST_IN;
    case HVCompositingOperation::DestinationOut: return CAIRO_OPERATOR_DEST_OUT;
    case HVCompositingOperation::DestinationAtop: return CAIRO_OPERATOR_DEST_ATOP;
    case HVCompositingOperation::XOR: return CAIRO_OPERATOR_XOR;
    case HVCompositingOperation::PlusLighter: return CAIRO_OPERATOR_ADD;
    // Only paths and text get here with Dissolve, and they draw it as source-over; paintSource
    // handles it for images before asking for an operator.
    case HVCompositingOperation::Dissolve: return CAIRO_OPERATOR_OVER;
  }
  return CAIRO_OPERATOR_OVER;
}

// Cairo lets these act on the whole clip, also outside the painted shape;
// our operators change only what is painted, so we clip first.
bool isUnbounded(HVCompositingOperation op) {
  switch (op) {
    case HVCompositingOperation::SourceIn:
    case HVCompositingOperation::SourceOut:
    case HVCompositingOperation::DestinationIn:
    case HVCompositingOperation::DestinationAtop:
      return true;
    default:
      return false;
  }
}

void setSource(cairo_t* cr, const HVColor& c) {
  cairo_set_source_rgba(cr, c.redComponent(), c.greenComponent(), c.blueComponent(), c.alphaComponent());
}

// Runs `body` with the current path put aside and restored afterwards.
template <class F>
void keepingPath(cairo_t* cr, F&& body) {
  // The copy is in user coordinates, so `body` must leave the transform as it found it, or the
  // path would come back in another place. Bodies that change it do so between cairo_save and
  // cairo_restore.
  cairo_path_t* path = cairo_copy_path(cr);
  cairo_new_path(cr);
  body();
  cairo_new_path(cr);
  // Appending a path whose copy failed would put the context into cairo's lasting error state.
  if (path->status == CAIRO_STATUS_SUCCESS) cairo_append_path(cr, path);
  cairo_path_destroy(path);
}

}  // namespace

// Cairo's y runs down from the top. Unless the context is flipped, the transform moves the origin
// to the bottom and turns y upwards: with height 100, the point (10, 20) lands on device (10, 80).
// The context takes its own reference to the surface, so the caller keeps and must release its
// own.
HVGraphicsContext::HVGraphicsContext(cairo_surface_t* surface, double height, bool flipped)
    : surface_(cairo_surface_reference(surface)), cr_(cairo_create(surface)) {
  if (!flipped) {
    cairo_translate(cr_, 0, height);
    cairo_scale(cr_, 1, -1);
  }
  cairo_set_line_width(cr_, 1.0);
  state_.fill = HVColor::blackColor();
  state_.stroke = HVColor::blackColor();
}

HVGraphicsContext::~HVGraphicsContext() {
  cairo_destroy(cr_);
  cairo_surface_destroy(surface_);
}

HVRef<HVGraphicsContext> HVGraphicsContext::imageContext(int width, int height, bool flipped) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 0), std::max(height, 0));
  HVRef<HVGraphicsContext> ctx = HVMake<HVGraphicsContext>(s, static_cast<double>(height), flipped);
  // Drops the creation reference; the context's own keeps the surface alive.
  cairo_surface_destroy(s);
  return ctx;
}

HVGraphicsContext* HVGraphicsContext::current() { return focusStack.empty() ? nullptr : focusStack.back().get(); }

HVGraphicsContext& HVGraphicsContext::requireCurrent() {
  HVGraphicsContext* c = current();
  if (!c) throw HVException("HVGraphicsContextException", "no graphics context is current on this thread");
  return *c;
}

void HVGraphicsContext::push(HVRef<HVGraphicsContext> ctx) { focusStack.push_back(std::move(ctx)); }

// Popping an empty stack does nothing, so an extra pop is harmless.
void HVGraphicsContext::pop() {
  if (!focusStack.empty()) focusStack.pop_back();
}

void HVGraphicsContext::flush() { cairo_surface_flush(surface_); }

bool HVGraphicsContext::isDrawingToScreen() const {
  // Only the vector document surfaces answer false; an image surface counts as the screen.
  switch (cairo_surface_get_type(surface_)) {
    case CAIRO_SURFACE_TYPE_PDF:
    case CAIRO_SURFACE_TYPE_PS:
    case CAIRO_SURFACE_TYPE_SVG:
      return false;
    default:
      return true;
  }
}

bool HVGraphicsContext::writePNG(const std::string& path) {
  flush();
  return cairo_surface_write_to_png(surface_, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

void HVGraphicsContext::gsave() {
  cairo_save(cr_);
  saved_.push_back(state_);
}

void HVGraphicsContext::grestore() {
  // Without a matching gsave this returns early, because an unmatched cairo_restore would put the
  // context into an error state. saved_ has one entry for each cairo_save made by gsave, so it can
  // stand for both stacks.
  if (saved_.empty()) return;
  cairo_restore(cr_);
  state_ = std::move(saved_.back());
  saved_.pop_back();
}

void HVGraphicsContext::setColor(const HVColor& c) {
  state_.fill = c;
  state_.stroke = c;
}
void HVGraphicsContext::setFillColor(const HVColor& c) { state_.fill = c; }
void HVGraphicsContext::setStrokeColor(const HVColor& c) { state_.stroke = c; }

// Sets both colours, and both take the alpha of the fill colour; a different alpha on the stroke
// colour is lost. setRGBColor and setCMYKColor work the same way.
void HVGraphicsContext::setGray(double white) {
  setColor(HVColor::colorWithCalibratedWhite(white, state_.fill.alphaComponent()));
}
void HVGraphicsContext::setRGBColor(double red, double green, double blue) {
  setColor(HVColor::colorWithCalibratedRed(red, green, blue, state_.fill.alphaComponent()));
}
void HVGraphicsContext::setCMYKColor(double cyan, double magenta, double yellow, double black) {
  setColor(HVColor::colorWithDeviceCyan(cyan, magenta, yellow, black, state_.fill.alphaComponent()));
}
void HVGraphicsContext::setAlpha(double alpha) {
  state_.fill = state_.fill.colorWithAlphaComponent(alpha);
  state_.stroke = state_.stroke.colorWithAlphaComponent(alpha);
}

void HVGraphicsContext::translate(double dx, double dy) { cairo_translate(cr_, dx, dy); }
void HVGraphicsContext::rotate(double degrees) {
  HVAffineTransform r = HVAffineTransform::rotation(degrees);
  concat(r);
}
void HVGraphicsContext::scale(double sx, double sy) {
  if (sx == 0 || sy == 0) return;  // cairo would enter an error state for good
  cairo_scale(cr_, sx, sy);
}
// The new transform applies before the existing one, so later drawing is in the coordinates of
// `t`. A matrix that cannot be inverted is ignored, as it would leave cairo in an error state.
void HVGraphicsContext::concat(const HVAffineTransform& t) {
  if (!t.isInvertible()) return;
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.m11, t.m12, t.m21, t.m22, t.tX, t.tY);
  cairo_transform(cr_, &m);
}

HVAffineTransform HVGraphicsContext::currentTransform() const {
  cairo_matrix_t m;
  cairo_get_matrix(cr_, &m);
  // Cairo's order is xx, yx, xy, yy, so yx pairs with m12 and xy with m21, matching the calls to
  // cairo_matrix_init.
  return {m.xx, m.yx, m.xy, m.yy, m.x0, m.y0};
}

// Replaces the whole transform, including the turn to y-up made by the constructor.
void HVGraphicsContext::setTransform(const HVAffineTransform& t) {
  if (!t.isInvertible()) return;
  cairo_matrix_t m;
  cairo_matrix_init(&m, t.m11, t.m12, t.m21, t.m22, t.tX, t.tY);
  cairo_set_matrix(cr_, &m);
}

// Read from the transform itself, so it follows later changes: the y-up setup has determinant -1,
// rotation keeps the sign, and mirroring one axis reverses it.
bool HVGraphicsContext::isFlipped() const { return currentTransform().determinant() > 0; }

void HVGraphicsContext::newPath() { cairo_new_path(cr_); }
void HVGraphicsContext::moveTo(double x, double y) { cairo_move_to(cr_, x, y); }
void HVGraphicsContext::lineTo(double x, double y) {
  // A line without a current point starts the path at its end point.
  if (cairo_has_current_point(cr_)) cairo_line_to(cr_, x, y);
  else cairo_move_to(cr_, x, y);
}
void HVGraphicsContext::relativeMoveTo(double dx, double dy) {
  // A relative step has nothing to start from without a current point; cairo would treat that as
  // an error, so it is skipped.
  if (cairo_has_current_point(cr_)) cairo_rel_move_to(cr_, dx, dy);
}
void HVGraphicsContext::relativeLineTo(double dx, double dy) {
  if (cairo_has_current_point(cr_)) cairo_rel_line_to(cr_, dx, dy);
}
void HVGraphicsContext::curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
  // Without a current point the curve starts at its first control point.
  if (!cairo_has_current_point(cr_)) cairo_move_to(cr_, x1, y1);
  cairo_curve_to(cr_, x1, y1, x2, y2, x3, y3);
}
// If a current point exists, a line joins it to the start of the arc. An end angle below the start
// is raised by full turns, so 350 to 10 degrees draws the 20 degrees across the +x axis.
void HVGraphicsContext::arc(double cx, double cy, double radius, double startDegrees, double endDegrees) {
  // Cairo's positive angles run from +x towards +y, which is PostScript's
  // counter-clockwise in a y-up space.
  cairo_arc(cr_, cx, cy, radius, startDegrees * std::numbers::pi / 180, endDegrees * std::numbers::pi / 180);
}
void HVGraphicsContext::closePath() { cairo_close_path(cr_); }
void HVGraphicsContext::appendRect(const HVRect& r) {
  cairo_rectangle(cr_, r.origin.x, r.origin.y, r.size.width, r.size.height);
}
bool HVGraphicsContext::hasCurrentPoint() const { return cairo_has_current_point(cr_); }
HVPoint HVGraphicsContext::currentPoint() const {
  double x = 0, y = 0;
  cairo_get_current_point(cr_, &x, &y);
  return {x, y};
}
void HVGraphicsContext::setLineWidth(double w) { cairo_set_line_width(cr_, std::max(w, 0.0)); }
double HVGraphicsContext::lineWidth() const { return cairo_get_line_width(cr_); }
void HVGraphicsContext::setWindingRule(HVWindingRule rule) {
  cairo_set_fill_rule(cr_, rule == HVWindingRule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
}

// Paints the current path with the colour and operator from state_. The save and restore keep
// source, operator and any clip made here from leaking out, but they do not restore the path, so
// each branch leaves it in place for the last line to keep or drop.
void HVGraphicsContext::paint(bool strokeIt, bool preserve) {
  cairo_save(cr_);
  setSource(cr_, strokeIt ? state_.stroke : state_.fill);
  cairo_set_operator(cr_, cairoOperator(state_.op));
  if (isUnbounded(state_.op)) {
    // Clipping uses up the path, so a copy is needed to stroke it or to put it back.
    cairo_path_t* path = cairo_copy_path(cr_);
    if (strokeIt) {
      double x0, y0, x1, y1;
      // The stroke's bounding box becomes the clip. A level line from (10, 10) to (50, 10) of
      // width 4 with butt caps gives x 10 to 50 and y 8 to 12.
      cairo_stroke_extents(cr_, &x0, &y0, &x1, &y1);
      cairo_new_path(cr_);
      cairo_rectangle(cr_, x0, y0, x1 - x0, y1 - y0);
      cairo_clip(cr_);
      cairo_append_path(cr_, path);
      cairo_stroke(cr_);
    } else {
      // Clipping to the path and painting the clip covers the same area as a fill, and obeys the
      // fill rule eofill may have set.
      cairo_clip(cr_);
      cairo_paint(cr_);
    }
    cairo_new_path(cr_);
    if (preserve) cairo_append_path(cr_, path);
    cairo_path_destroy(path);
  } else if (strokeIt) {
    cairo_stroke_preserve(cr_);
  } else {
    cairo_fill_preserve(cr_);
  }
  cairo_restore(cr_);
  if (!preserve) cairo_new_path(cr_);
}

void HVGraphicsContext::fill() { paint(false, false); }
// The even-odd rule holds for this call only; the rule from setWindingRule is put back afterwards.
void HVGraphicsContext::eofill() {
  cairo_fill_rule_t old = cairo_get_fill_rule(cr_);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
  paint(false, false);
  cairo_set_fill_rule(cr_, old);
}
void HVGraphicsContext::stroke() { paint(true, false); }
void HVGraphicsContext::clip() { cairo_clip(cr_); }
void HVGraphicsContext::eoclip() {
  cairo_fill_rule_t old = cairo_get_fill_rule(cr_);
  cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_clip(cr_);
  cairo_set_fill_rule(cr_, old);
}

void HVGraphicsContext::rectFill(const HVRect& r) { rectFill(r, state_.op); }

void HVGraphicsContext::rectFill(const HVRect& r, HVCompositingOperation op) {
  keepingPath(cr_, [&] {
    // paint reads the operator from state_, so `op` is lent to it and the caller's operator is
    // restored.
    HVCompositingOperation saved = state_.op;
    state_.op = op;
    appendRect(r);
    paint(false, false);
    state_.op = saved;
  });
}

void HVGraphicsContext::rectStroke(const HVRect& r) {
  keepingPath(cr_, [&] {
    appendRect(r);
    paint(true, false);
  });
}

void HVGraphicsContext::rectClip(const HVRect& r) {
  // The new clip lasts until the enclosing grestore; only the path is restored here.
  keepingPath(cr_, [&] {
    appendRect(r);
    cairo_clip(cr_);
  });
}

HVRect HVGraphicsContext::clipBounds() const {
  double x0, y0, x1, y1;
  // The bounds are in current user coordinates, so under a rotation they can enclose more than the
  // clip itself.
  cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
  return HVMakeRect(x0, y0, x1 - x0, y1 - y0);
}

void HVGraphicsContext::setFont(HVRef<HVFont> font) { state_.font = std::move(font); }

void HVGraphicsContext::showAt(const std::string& utf8, const HVPoint& baseline) {
  if (utf8.empty()) return;
  // The font is chosen before the Pango lock is taken below; with none set, size 0 selects the
  // default user font.
  HVRef<HVFont> font = state_.font ? state_.font : HVFont::userFontOfSize(0);
  keepingPath(cr_, [&] {
    std::lock_guard<std::mutex> lock(dps_detail::pangoLock());
    PangoLayout* layout = dps_detail::newLayout(font->pangoDescription(), utf8);
    // Pango measures in units of 1/PANGO_SCALE, with PANGO_SCALE being 1024: a baseline of 12288
    // is 12 units below the layout's top.
    double base = static_cast<double>(pango_layout_get_baseline(layout)) / PANGO_SCALE;
    cairo_save(cr_);
    cairo_translate(cr_, baseline.x, baseline.y);
    // Pango sets glyphs y-down; in a y-up space turn them upright.
    if (!isFlipped()) cairo_scale(cr_, 1, -1);
    setSource(cr_, state_.fill);
    cairo_set_operator(cr_, cairoOperator(state_.op));
    if (isUnbounded(state_.op)) {
      PangoRectangle ink;
      pango_layout_get_extents(layout, &ink, nullptr);
      // The ink box is measured from the layout's top, so subtracting `base` shifts it to the
      // origin used here, which is the baseline.
      cairo_rectangle(cr_, static_cast<double>(ink.x) / PANGO_SCALE, static_cast<double>(ink.y) / PANGO_SCALE - base,
                      static_cast<double>(ink.width) / PANGO_SCALE, static_cast<double>(ink.height) / PANGO_SCALE);
      cairo_clip(cr_);
    }
    // The layout is drawn from its top left corner, so starting at -base puts the first baseline
    // on y 0, the point the caller gave.
    cairo_move_to(cr_, 0, -base);
    pango_cairo_show_layout(cr_, layout);
    cairo_restore(cr_);
    g_object_unref(layout);
  });
}

// Text starts at the current point, or at the origin when there is none. Afterwards the current
// point moves right by the text's width, so successive calls continue on the same line.
void HVGraphicsContext::show(const std::string& utf8) {
  HVPoint p = hasCurrentPoint() ? currentPoint() : HVPoint{0, 0};
  showAt(utf8, p);
  HVRef<HVFont> font = state_.font ? state_.font : HVFont::userFontOfSize(0);
  cairo_move_to(cr_, p.x + font->widthOfString(utf8), p.y);
}

// Paints the source already set in cairo over the whole clip. Callers must clip to the target
// first and wrap the call in a save and restore, because source and operator are left changed.
void HVGraphicsContext::paintSource(HVCompositingOperation op, double fraction) {
  fraction = std::clamp(fraction, 0.0, 1.0);
  if (op == HVCompositingOperation::Dissolve) {
    // fraction × source + (1 − fraction) × destination, colour and alpha
    // alike: fade what is there, then add the faded source.
    cairo_pattern_t* pattern = cairo_get_source(cr_);
    // The source is only borrowed, and setting black below would release it; the extra reference
    // keeps it until it is set again.
    cairo_pattern_reference(pattern);
    cairo_set_source_rgba(cr_, 0, 0, 0, 1);
    cairo_set_operator(cr_, CAIRO_OPERATOR_DEST_IN);
    // With fraction 0.25, what is there keeps 0.75 of its value: a channel of 200 becomes 150, and
    // a source channel of 100 then adds 25, giving 175.
    cairo_paint_with_alpha(cr_, 1.0 - fraction);
    cairo_set_source(cr_, pattern);
    cairo_pattern_destroy(pattern);
    cairo_set_operator(cr_, CAIRO_OPERATOR_ADD);
    cairo_paint_with_alpha(cr_, fraction);
    return;
  }
  if (fraction < 1.0) {
    // The fraction scales the source's alpha before the operator sees it
    // (cairo's own paint-with-alpha would blend Copy with what is there).
    cairo_push_group(cr_);
    cairo_paint_with_alpha(cr_, fraction);
    cairo_pop_group_to_source(cr_);
  }
  cairo_set_operator(cr_, cairoOperator(op));
  cairo_paint(cr_);
}

// Copies the source rectangle at its pixel size: the transform places `point` but does not scale
// or turn the image. `point` is the lower left corner on the device, so the height is subtracted
// to find the top: device (10.4, 80.2) with a 16 by 16 source gives x 10 and y 64.
void HVGraphicsContext::compositeSurface(cairo_surface_t* source, const HVRect& fromRect, const HVPoint& point,
                                         HVCompositingOperation op, double fraction) {
  if (!source || HVIsEmptyRect(fromRect)) return;
  HVPoint d = currentTransform().transformPoint(point);
  // Compositing copies pixels: place them on whole device pixels.
  double x = std::round(d.x), y = std::round(d.y - fromRect.size.height);
  keepingPath(cr_, [&] {
    cairo_save(cr_);
    cairo_identity_matrix(cr_);
    cairo_rectangle(cr_, x, y, fromRect.size.width, fromRect.size.height);
    cairo_clip(cr_);
    // The offset brings the corner of fromRect in the source onto (x, y); the clip hides the rest
    // of the surface.
    cairo_set_source_surface(cr_, source, x - fromRect.origin.x, y - fromRect.origin.y);
    paintSource(op, fraction);
    cairo_restore(cr_);
  });
}

void HVGraphicsContext::drawSurface(cairo_surface_t* source, const HVRect& fromRect, const HVRect& rect,
                                    HVCompositingOperation op, double fraction) {
  if (!source || HVIsEmptyRect(fromRect) || HVIsEmptyRect(rect)) return;
  bool flipped = isFlipped();
  keepingPath(cr_, [&] {
    cairo_save(cr_);
    // The clip is made before the scaling below, while `rect` is still in the caller's
    // coordinates.
    appendRect(rect);
    cairo_clip(cr_);
    // Moves the origin to the top edge of `rect`, which is its smallest y when flipped and its
    // largest otherwise. The negative scale then makes the source rows run downwards, keeping the
    // image upright. A 20 by 10 source in a 40 by 30 rectangle is scaled by 2 and 3.
    cairo_translate(cr_, rect.origin.x, flipped ? rect.origin.y : HVMaxY(rect));
    cairo_scale(cr_, rect.size.width / fromRect.size.width,
                (flipped ? 1 : -1) * rect.size.height / fromRect.size.height);
    cairo_set_source_surface(cr_, source, -fromRect.origin.x, -fromRect.origin.y);
    // Scaled edges take the border pixels, not a fade into nothing.
    cairo_pattern_set_extend(cairo_get_source(cr_), CAIRO_EXTEND_PAD);
    paintSource(op, fraction);
    cairo_restore(cr_);
  });
}
