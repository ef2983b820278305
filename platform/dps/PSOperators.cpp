/*
 * Forwards free-standing drawing calls to the thread's current HVGraphicsContext and keeps no
 * state here: colour, transform, path and clip live in that context. Calls therefore depend on
 * order: a path built with PSmoveto and PSlineto is what a later PSfill, PSstroke or PSclip works
 * on. The rectangle helpers at the end pass the compositing operation explicitly when they fill,
 * and the frame helpers build a border from four such fills.
 */
#include "dps/PSOperators.h"

namespace {
// Looked up afresh on each call, so an operator follows a focus change made between two calls.
HVGraphicsContext& ctx() { return HVGraphicsContext::requireCurrent(); }
}  // namespace

void PSgsave() { ctx().gsave(); }
void PSgrestore() { ctx().grestore(); }
void PSsetgray(double white) { ctx().setGray(white); }
void PSsetrgbcolor(double red, double green, double blue) { ctx().setRGBColor(red, green, blue); }
void PSsetcmykcolor(double cyan, double magenta, double yellow, double black) {
  ctx().setCMYKColor(cyan, magenta, yellow, black);
}
void PSsetalpha(double alpha) { ctx().setAlpha(alpha); }
void PSsetlinewidth(double width) { ctx().setLineWidth(width); }

void PStranslate(double dx, double dy) { ctx().translate(dx, dy); }
void PSrotate(double degrees) { ctx().rotate(degrees); }
void PSscale(double sx, double sy) { ctx().scale(sx, sy); }
void PSconcat(const HVAffineTransform& t) { ctx().concat(t); }

void PSnewpath() { ctx().newPath(); }
void PSmoveto(double x, double y) { ctx().moveTo(x, y); }
void PSlineto(double x, double y) { ctx().lineTo(x, y); }
void PSrmoveto(double dx, double dy) { ctx().relativeMoveTo(dx, dy); }
void PSrlineto(double dx, double dy) { ctx().relativeLineTo(dx, dy); }
void PScurveto(double x1, double y1, double x2, double y2, double x3, double y3) {
  ctx().curveTo(x1, y1, x2, y2, x3, y3);
}
void PSarc(double cx, double cy, double radius, double startDegrees, double endDegrees) {
  ctx().arc(cx, cy, radius, startDegrees, endDegrees);
}
void PSclosepath() { ctx().closePath(); }
void PSfill() { ctx().fill(); }
void PSeofill() { ctx().eofill(); }
void PSstroke() { ctx().stroke(); }
void PSclip() { ctx().clip(); }
void PSeoclip() { ctx().eoclip(); }

void PSrectfill(double x, double y, double w, double h) { ctx().rectFill(HVMakeRect(x, y, w, h)); }
void PSrectstroke(double x, double y, double w, double h) { ctx().rectStroke(HVMakeRect(x, y, w, h)); }
void PSrectclip(double x, double y, double w, double h) { ctx().rectClip(HVMakeRect(x, y, w, h)); }
void PScompositerect(double x, double y, double w, double h, HVCompositingOperation op) {
  ctx().rectFill(HVMakeRect(x, y, w, h), op);
}

void PSshow(const std::string& utf8) { ctx().show(utf8); }

void HVRectFill(const HVRect& r) { ctx().rectFill(r, HVCompositingOperation::Copy); }
void HVRectFillUsingOperation(const HVRect& r, HVCompositingOperation op) { ctx().rectFill(r, op); }
void HVRectClip(const HVRect& r) { ctx().rectClip(r); }
// The default width is one user-space unit, so a scaled context scales the frame too.
void HVFrameRect(const HVRect& r) { HVFrameRectWithWidth(r, 1.0); }

void HVFrameRectWithWidth(const HVRect& r, double width) {
  // An empty rectangle or a width of zero or less returns before the context is looked up, so such
  // a call does not raise even when nothing is focused.
  if (HVIsEmptyRect(r) || width <= 0) return;
  HVGraphicsContext& c = ctx();
  // Each strip is held to half the side it runs across, so opposite strips can meet but not
  // overlap. A 10 by 4 rectangle with width 3 gives w = 3 and h = 2: the top and bottom strips
  // cover it all.
  double w = std::min(width, r.size.width / 2), h = std::min(width, r.size.height / 2);
  // Four strips inside the edges; the sides stop short of the top and
  // bottom strips so no pixel is painted twice.
  c.rectFill(HVMakeRect(HVMinX(r), HVMinY(r), r.size.width, h), HVCompositingOperation::Copy);
  c.rectFill(HVMakeRect(HVMinX(r), HVMaxY(r) - h, r.size.width, h), HVCompositingOperation::Copy);
  // The clamp on h keeps this height from going negative; in the 10 by 4 example it is 4 - 2 * 2 =
  // 0.
  c.rectFill(HVMakeRect(HVMinX(r), HVMinY(r) + h, w, r.size.height - 2 * h), HVCompositingOperation::Copy);
  c.rectFill(HVMakeRect(HVMaxX(r) - w, HVMinY(r) + h, w, r.size.height - 2 * h), HVCompositingOperation::Copy);
}
