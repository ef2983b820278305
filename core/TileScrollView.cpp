/*
 * Shares each scroller's strip with an optional extra view: one above the vertical scroller, one
 * at the right end of the horizontal scroller. The setters only store the views; tile attaches and
 * places them once the matching scroller exists.
 */
#include "core/TileScrollView.h"

HV_CLASS_DEFINE(TileScrollView)

TileScrollView::TileScrollView() : TileScrollView(HVRect{}) {}
TileScrollView::TileScrollView(const HVRect& frame) : HVScrollView(frame) {
  setAutoresizesSubviews(true);
  setAutoresizingMask(HVViewWidthSizable | HVViewHeightSizable);
}

void TileScrollView::setHorizView(HVRef<HVView> v) {
  // The old view leaves the hierarchy here, but the new one appears only at the next tile.
  if (horiz_) horiz_->removeFromSuperview();
  horiz_ = std::move(v);
}
void TileScrollView::setVertView(HVRef<HVView> v) {
  if (vert_) vert_->removeFromSuperview();
  vert_ = std::move(v);
}

void TileScrollView::setDocumentView(HVRef<HVView> view) {
  HVScrollView::setDocumentView(std::move(view));
  contentView()->setAutoresizesSubviews(true);
  contentView()->setAutoresizingMask(HVViewWidthSizable | HVViewHeightSizable);
}

void TileScrollView::tile() {
  // Runs first because the cuts below start from the scroller frames it lays out.
  HVScrollView::tile();
  // The scroll view is flipped: a scroller's minimum-y edge is its top.
  if (vert_ && verticalScroller()) {
    if (vert_->superview() != this) addSubview(vert_);
    HVRect f = verticalScroller()->frame();
    // Capped at the strip's height so the scroller's length cannot go negative. A 16-point view in
    // a 200-point strip leaves the scroller 184, starting 16 lower.
    double h = std::min(vert_->frame().size.height, f.size.height);
    HVRect slice = HVMakeRect(f.origin.x, f.origin.y, f.size.width, h);
    verticalScroller()->setFrame(HVMakeRect(f.origin.x, f.origin.y + h, f.size.width, f.size.height - h));
    vert_->setFrame(HVMakeRect(slice.origin.x + 1, slice.origin.y, slice.size.width, slice.size.height));
  }
  if (horiz_ && horizontalScroller()) {
    if (horiz_->superview() != this) addSubview(horiz_);
    HVRect f = horizontalScroller()->frame();
    double w = std::min(horiz_->frame().size.width, f.size.width);
    horizontalScroller()->setFrame(HVMakeRect(f.origin.x, f.origin.y, f.size.width - w, f.size.height));
    // One point up: towards the document in these flipped coordinates.
    horiz_->setFrame(HVMakeRect(HVMaxX(f) - w, f.origin.y - 1, w, f.size.height));
  }
}

void TileScrollView::scrollClipViewToPoint(HVClipView* clip, const HVPoint& point) {
  // Requests from any other clip view are ignored.
  if (clip == contentView()) HVScrollView::scrollClipViewToPoint(clip, point);
}
