// TileScrollView: a scroll view with accessory views beside its scrollers:
// one at the end of the horizontal scroller's row, one at the top of the
// vertical scroller's column (the editor's line and mode indicators).
#pragma once

#include "panelor/controls/HVScrollView.h"

class TileScrollView : public HVScrollView {
  HV_CLASS(TileScrollView, HVScrollView)
 public:
  TileScrollView();
  explicit TileScrollView(const HVRect& frame);

  HVView* horizView() const { return horiz_.get(); }
  void setHorizView(HVRef<HVView> v);
  HVView* vertView() const { return vert_.get(); }
  void setVertView(HVRef<HVView> v);
  void setDocumentView(HVRef<HVView> view);
  void tile() override;
  // Only the scroll view's own clip view scrolls.
  void scrollClipViewToPoint(HVClipView* clip, const HVPoint& point) override;

 private:
  HVRef<HVView> horiz_, vert_;
};
