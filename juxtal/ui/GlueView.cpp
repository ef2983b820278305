/*
 * Paints the strip between the two panes and turns mouse presses in it into calls on the
 * controller. drawAt culls and stores the differences in locations_; painting, hit testing and
 * cursor rectangles all read that list and build their shapes with setupPathFor. Adding a location
 * asks for no redraw, while forceClear does, so the usual order is to clear and then add. Cursor
 * rectangles are rebuilt separately, by updateCursors. The arrow functions draw into whatever
 * context is current, which lets the strip and the button images share them.
 */
#include "juxtal/ui/GlueView.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "dps/HVFont.h"
#include "dps/HVGraphicsContext.h"
#include "dps/PSOperators.h"
#include "juxtal/ui/FileDiffController.h"
#include "panelor/HVApplication.h"
#include "panelor/HVEvent.h"
#include "panelor/HVWindow.h"

namespace juxtal::ui {

namespace {

constexpr double kShadingGray = 0.833;

// Looked up on the first call and then kept by the static reference. Callers still test for null,
// since the lookup may give no font.
HVFont* numberFont() {
  static HVRef<HVFont> f = HVFont::userFontOfSize(10);
  return f.get();
}
HVFont* orderFont() {
  static HVRef<HVFont> f = HVFont::userFontOfSize(8);
  return f.get();
}

void showAt(const std::string& text, HVFont* font, double x, double y, bool mirrored) {
  if (!font) return;
  font->set();
  PSmoveto(x, y);
  PSshow(text);
  (void)mirrored;
}

// Draws the arrow once, either as black shadow or in its own colours. State 8 has no shaft. The
// shaft runs from x - 15 to x + 15, and the heads continue it to x - 25 and x + 25. A conflict
// turns only the shaft red.
void arrowPass(int state, double x, double y, bool conflict, double dir, bool shadow) {
  if (state != 8) {
    if (!shadow && conflict)
      PSsetrgbcolor(0.9, 0.1, 0.1);
    else
      PSsetgray(shadow ? 0 : 1.0 / 3);
    PSsetlinewidth(1);
    PSnewpath();
    PSmoveto(x - 15, y);
    PSlineto(x + 15, y);
    PSstroke();
  }
  // The shaft may have left the colour red, so the gray is set again for the heads.
  PSsetgray(shadow ? 0 : 1.0 / 3);
  // sx is the tip, and s points from the tip back to the shaft: 1 for a left head, -1 for a right
  // one. With x = 50 the left head has its tip at 25 and its base at 35, where the shaft starts.
  auto head = [&](double sx, double s) {
    PSnewpath();
    PSmoveto(sx, y);
    PSrlineto(10 * s, -3 * dir);
    PSrlineto(0, 6 * dir);
    PSrlineto(-10 * s, -3 * dir);
    PSclosepath();
    PSfill();
  };
  // States 4 and 6 get both heads; they differ only in the order digits that drawArrowWithNumber
  // adds.
  if (state == 1 || state == 4 || state == 6) head(x - 25, 1);
  if (state == 2 || state == 4 || state == 6) head(x + 25, -1);
}

}  // namespace

void drawArrowWithNumber(int number, int state, double x, double y, bool conflict, bool mirrored) {
  const double dir = mirrored ? -1 : 1;
  // The shadow goes first so that the arrow covers it. Multiplying by dir puts it one point lower
  // on the page whichever way y grows.
  arrowPass(state, x + 1, y + dir, conflict, dir, true);
  arrowPass(state, x, y, conflict, dir, false);
  PSsetgray(0);
  // The number's baseline sits 3 points below the arrow's middle.
  if (number > 0) {
    // Centred by its width: a number 12 points wide at x = 50 starts at 44. Without a font the
    // width counts as 0 and showAt draws nothing.
    const std::string n = std::to_string(number);
    const double w = numberFont() ? numberFont()->widthOfString(n) : 0;
    showAt(n, numberFont(), x - w / 2, y + 3 * dir, mirrored);
  }
  // The side taken first is marked 1, the other 2, above the shaft.
  if (state == 4 || state == 6) {
    // State 4 marks the left side 1 and the right side 2; state 6 is the reverse.
    showAt(state == 4 ? "2" : "1", orderFont(), x + 18, y - 4 * dir, mirrored);
    showAt(state == 4 ? "1" : "2", orderFont(), x - 25, y - 4 * dir, mirrored);
  }
}

// The number 0 suppresses the difference number, but states 4 and 6 still get their order digits.
// If focus can't be locked, the image is returned with nothing drawn in it.
HVRef<HVImage> imageForCellWithState(int state, const HVSize& size) {
  auto image = HVMake<HVImage>(size);
  if (!image->lockFocus()) return image;
  // The image's y runs upwards: the figure is drawn mirrored.
  drawArrowWithNumber(0, state, size.width / 2 - 1, size.height / 2, false, true);
  image->unlockFocus();
  return image;
}

void GlueView::init(FileDiffController* delegate) {
  delegate_ = HVWeak<FileDiffController>(delegate);
  forceClear();
}

// Skips the redraw request when the list is already empty. forceClear makes the request
// regardless.
void GlueView::clear() {
  if (isClear_) return;
  forceClear();
}

void GlueView::forceClear() {
  isClear_ = true;
  locations_.clear();
  setNeedsDisplay(true);
}

void GlueView::addToDrawLocations(const DrawLocation& location) {
  // Every visible difference gets its band, however many there are.
  locations_.push_back(location);
  isClear_ = false;
}

// Here y grows downwards, so left2 and rite2 are the lower edges. A band is dropped only when both
// sides lie beyond the same edge: with the top at 0, left2 = -5 and rite2 = 10 is kept, because
// the band slants into view.
void GlueView::drawAt(double left1, double left2, double rite1, double rite2, int number, int state, bool conflict) {
  const HVRect b = bounds();
  if (left2 < b.origin.y && rite2 < b.origin.y) return;
  if (left1 > HVMaxY(b) && rite1 > HVMaxY(b)) return;
  addToDrawLocations({left1 + 1.0, left2 + 1.0, rite1 + 1.0, rite2 + 1.0, number, state, conflict});
}

// The closed shape of a band: down the left edge, across the bottom, up the right edge and back
// along the top. Each control point has the y of its nearer end, so the curves leave both edges
// horizontally. At a width of 30 they lie at x = 10 and x = 20.
HVBezierPath GlueView::setupPathFor(const DrawLocation& l) const {
  const double w = bounds().size.width, c = w / 3;
  HVBezierPath p;
  p.moveToPoint({0, l.left1});
  p.lineToPoint({0, l.left2});
  p.curveToPoint({w, l.rite2}, {c, l.left2}, {w - c, l.rite2});
  p.lineToPoint({w, l.rite1});
  p.curveToPoint({0, l.left1}, {w - c, l.rite1}, {c, l.left1});
  p.closePath();
  return p;
}

// Only the top and bottom curves, as two open pieces, so no line is stroked along the strip's
// edges. The bottom one is raised by 1 to keep the line within the shading.
HVBezierPath GlueView::setupOutlinePathFor(const DrawLocation& l) const {
  const double w = bounds().size.width, c = w / 3;
  HVBezierPath p;
  p.moveToPoint({0, l.left1});
  p.curveToPoint({w, l.rite1}, {c, l.left1}, {w - c, l.rite1});
  p.moveToPoint({0, l.left2 - 1});
  p.curveToPoint({w, l.rite2 - 1}, {c, l.left2 - 1}, {w - c, l.rite2 - 1});
  return p;
}

void GlueView::drawRect(const HVRect&) { draw(true); }

void GlueView::draw(bool allowArrows) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  const HVRect b = bounds();
  ctx.setFillColor(HVColor::whiteColor());
  // The view declares itself opaque, so it has to paint its whole bounds before the bands.
  ctx.rectFill(b);
  FileDiffController* c = delegate_.get();
  for (const DrawLocation& l : locations_) {
    ctx.setFillColor(HVColor::colorWithCalibratedWhite(kShadingGray));
    setupPathFor(l).fill();
    if (c && c->showOutlineForDiff(l.diffNumber)) {
      ctx.setStrokeColor(l.conflict ? HVColor::colorWithCalibratedRed(1, 0, 0) : HVColor::blackColor());
      HVBezierPath o = setupOutlinePathFor(l);
      o.setLineWidth(1);
      o.stroke();
    }
  }
  // A second pass, so that no later band can cover an earlier arrow.
  if (allowArrows && c && c->arrowsShown()) {
    for (const DrawLocation& l : locations_) {
      // The mean of the two sides' middles: 10 to 30 on the left and 50 to 70 on the right give
      // (20 + 60) / 2 = 40.
      const double y = ((l.left1 + l.left2) / 2 + (l.rite1 + l.rite2) / 2) / 2;
      // The arrow asks the controller for the present conflict, whereas the outline uses the flag
      // stored with the location. The test against diffCount keeps an outdated number from
      // indexing past the end.
      const bool conflict = l.diffNumber < c->diffCount() && c->diffAt(l.diffNumber).conflictInMergeChoice();
      // diffNumber counts from 0 and is shown from 1; passing 0 means no number.
      drawArrowWithNumber(c->numbersShown() ? l.diffNumber + 1 : 0, l.state, frame().size.width / 2, y, conflict,
                          false);
    }
  }
  ctx.setFillColor(HVColor::blackColor());
  ctx.rectFill({{b.origin.x, b.origin.y}, {b.size.width, 1}});
  ctx.rectFill({{b.origin.x, HVMaxY(b) - 1}, {b.size.width, 1}});
}

// Returns an index into locations_, not a difference number. It tests the same path that was
// filled, and where bands overlap the first one added wins.
int GlueView::drawLocationForPoint(const HVPoint& windowPoint) const {
  const HVPoint p = convertPointFromView(windowPoint, nullptr);
  for (std::size_t i = 0; i < locations_.size(); ++i)
    if (setupPathFor(locations_[i]).containsPoint(p)) return static_cast<int>(i);
  return -1;
}

// With the alternate key held, a press beside the bands does nothing; without it, the press starts
// moving the strip.
void GlueView::mouseDown(HVEvent* e) {
  const int hit = drawLocationForPoint(e->locationInWindow());
  if (e->modifierFlags() & HVAlternateKeyMask) {
    if (hit >= 0) mouseDownSelectDiff(e, hit);
    return;
  }
  if (hit >= 0)
    mouseDownSelectDiff(e, hit);
  else
    mouseDownMoveMarkView(e);
}

void GlueView::mouseDownSelectDiff(HVEvent* e, int location) {
  if (FileDiffController* c = delegate_.get())
    c->notifySelectDiffNumber(locations_[static_cast<std::size_t>(location)].diffNumber,
                              (e->modifierFlags() & HVShiftKeyMask) != 0, false);
}

// Tracks the mouse in its own event loop until the button is released, reporting each step to the
// controller as a distance rather than a position.
void GlueView::mouseDownMoveMarkView(HVEvent* e) {
  FileDiffController* c = delegate_.get();
  if (!c || e->clickCount() > 1) return;
  HVApplication* app = HVApplication::sharedApplicationIfAny();
  if (!app) return;
  // The range the mouse may move in keeps each pane within its limits; the
  // strip follows the mouse as it goes.
  const double x0 = e->locationInWindow().x;
  // The distance from the strip's left edge to the mouse, added to both limits so they apply to
  // the mouse. With the strip at 200, 30 wide, and a press at 210, grab is 10; limits of 100 and
  // 500 become 110 and 480.
  const double grab = x0 - frame().origin.x;
  const double lo = c->getMinimumPositionForMarkView() + grab;
  const double hi = c->getMaximumPositionForMarkView() - frame().size.width + grab;
  double last = x0;
  for (;;) {
    HVRef<HVEvent> next = app->nextEventMatchingMask(HVLeftMouseUpMask | HVLeftMouseDraggedMask, HVDistantFuture,
                                                     HVEventTrackingRunLoopMode, true);
    if (!next) break;
    // std::clamp needs its bounds in order, and lo can exceed hi when the strip has less room than
    // its width.
    const double x = std::clamp(next->locationInWindow().x, std::min(lo, hi), std::max(lo, hi));
    if (x != last) {
      // Only the change since the last report is sent, so the steps add up to the whole movement.
      // The release is handled here too, before the loop ends.
      c->notifyMarkViewMoved(x - last);
      last = x;
    }
    if (next->type() == HVEventType::LeftMouseUp) break;
  }
}

HVRef<HVCursor> GlueView::placeCursor() {
  static HVRef<HVCursor> c = HVMake<HVCursor>("resizeLeftRight");
  return c;
}

HVRef<HVCursor> GlueView::pointerCursor() {
  static HVRef<HVCursor> c = HVMake<HVCursor>("pointingHand");
  return c;
}

void GlueView::resetCursorRects() {
  addCursorRect(bounds(), placeCursor());
  // Cursor areas are rectangles, so each band contributes its bounding box, while clicks are
  // tested against the curved path.
  for (const DrawLocation& l : locations_) addCursorRect(setupPathFor(l).bounds(), pointerCursor());
}

void GlueView::updateCursors() {
  // The old rectangles go first; otherwise those of earlier bands would remain beside the new
  // ones.
  discardCursorRects();
  resetCursorRects();
}

HV_CLASS_DEFINE(GlueView)

}  // namespace juxtal::ui
