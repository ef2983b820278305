// GlueView: the centre strip of a file comparison window. It joins each
// visible difference on the left to its counterpart on the right with a
// shaded band and shows the difference's merge choice as an arrow with its
// number; a click on a band selects the difference, a drag elsewhere moves
// the strip sideways. The arrow figure also makes the choice buttons' images.
#pragma once

#include <vector>

#include "dps/HVImage.h"
#include "dps/HVBezierPath.h"
#include "panelor/HVCursor.h"
#include "panelor/HVView.h"

namespace juxtal::ui {

class FileDiffController;

struct DrawLocation {
  double left1 = 0, left2 = 0, rite1 = 0, rite2 = 0;
  int diffNumber = 0;
  int state = 0;
  bool conflict = false;
};

// The arrow of a merge state centred at (x, y): number > 0 is written in it.
// dir -1 mirrors it vertically (for a view whose y grows upwards).
void drawArrowWithNumber(int number, int state, double x, double y, bool conflict, bool mirrored);
// The image of a choice button: the arrow without number.
HVRef<HVImage> imageForCellWithState(int state, const HVSize& size);

class GlueView : public HVView {
  HV_CLASS(GlueView, HVView)

 public:
  GlueView() = default;
  explicit GlueView(const HVRect& frame) : HVView(frame) {}

  void init(FileDiffController* delegate);
  static double minWidth() { return 20.0; }
  bool isFlipped() const override { return true; }
  bool isOpaque() const override { return true; }

  void clear();
  void forceClear();
  void addToDrawLocations(const DrawLocation& location);
  // Adds a location unless it lies wholly above or below the strip.
  void drawAt(double left1, double left2, double rite1, double rite2, int number, int state, bool conflict);
  const std::vector<DrawLocation>& locations() const { return locations_; }
  bool isClear() const { return isClear_; }

  HVBezierPath setupPathFor(const DrawLocation& l) const;
  HVBezierPath setupOutlinePathFor(const DrawLocation& l) const;
  void drawRect(const HVRect& rect) override;
  void draw(bool allowArrows);
  // The location under a point of the window, or -1.
  int drawLocationForPoint(const HVPoint& windowPoint) const;

  void mouseDown(HVEvent* e) override;
  // The pointer over the bands (a click selects), the place cursor beside
  // them (a drag moves the strip).
  void resetCursorRects() override;
  void updateCursors();
  static HVRef<HVCursor> placeCursor();
  static HVRef<HVCursor> pointerCursor();
  bool acceptsFirstMouse(HVEvent*) override { return true; }

 private:
  void mouseDownSelectDiff(HVEvent* e, int location);
  void mouseDownMoveMarkView(HVEvent* e);

  HVWeak<FileDiffController> delegate_;
  std::vector<DrawLocation> locations_;
  bool isClear_ = false;
};

}  // namespace juxtal::ui
