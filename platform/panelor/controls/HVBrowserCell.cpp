/*
 * Draws one row of a browser column: background, title and, for a branch, a mark at the right
 * edge. The leaf flag decides both how far the title may run and whether the mark is drawn. A
 * branch image is preferred, and a filled triangle stands in when there is none.
 */
#include "panelor/controls/HVBrowserCell.h"

#include <cmath>

#include "dps/HVGraphicsContext.h"

HV_CLASS_DEFINE(HVBrowserCell,
                {"setLeaf:", HVMethodOf(&HVBrowserCell::setLeaf)},
                {"isLeaf", HVMethodOf(&HVBrowserCell::isLeaf)},
                {"setLoaded:", HVMethodOf(&HVBrowserCell::setLoaded)},
                {"isLoaded", HVMethodOf(&HVBrowserCell::isLoaded)})

namespace {
constexpr double kArrow = 12;
}

HVBrowserCell::HVBrowserCell() = default;
HVBrowserCell::HVBrowserCell(const std::string& title) : HVCell(title) {}

void HVBrowserCell::takeSettingsFrom(const HVCell& other) {
  HVCell::takeSettingsFrom(other);
  // A source of another cell class has neither flag, so this cell then keeps its own.
  if (auto* b = dynamic_cast<const HVBrowserCell*>(&other)) leaf_ = b->leaf_, loaded_ = b->loaded_;
}

HVRef<HVImage> HVBrowserCell::branchImage() { return HVImage::imageNamed("HVMenuArrow"); }
HVRef<HVImage> HVBrowserCell::highlightedBranchImage() { return HVImage::imageNamed("HVMenuArrowH"); }

HVSize HVBrowserCell::cellSizeForBounds(const HVRect& bounds) const {
  HVSize s = HVCell::cellSizeForBounds(bounds);
  // Leaves get the extra 14 points too, so the size does not depend on setLeaf.
  s.width += kArrow + 2;
  return s;
}

void HVBrowserCell::drawInteriorWithFrame(const HVRect& frame, HVView* view) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  ctx.setColor(isHighlighted() ? HVColor::whiteColor() : HVControlColor());
  ctx.rectFill(frame);
  HVRect text = frame;
  if (!leaf_) text.size.width -= kArrow + 2;
  drawText(stringValue(), text, isEnabled() ? HVColor::blackColor() : HVColor::darkGrayColor());
  if (leaf_) return;
  HVRef<HVImage> img = isHighlighted() ? highlightedBranchImage() : branchImage();
  // With a frame from x 0 to 100, cx is 92: the triangle spans 89 to 95, clear of the title, which
  // ends at 86.
  double cx = HVMaxX(frame) - kArrow / 2 - 2, cy = HVMidY(frame);
  if (img) {
    HVSize s = img->size();
    bool flipped = view && view->isFlipped();
    img->compositeToPoint({std::floor(cx - s.width / 2), std::floor(cy - s.height / 2) + (flipped ? s.height : 0)},
                          HVCompositingOperation::SourceOver);
    return;
  }
  ctx.setColor(HVColor::blackColor());
  ctx.newPath();
  ctx.moveTo(cx - 3, cy - 4);
  ctx.lineTo(cx - 3, cy + 4);
  ctx.lineTo(cx + 3, cy);
  ctx.closePath();
  ctx.fill();
}
