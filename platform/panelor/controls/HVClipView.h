// HVClipView: the view a scroll view shows its document through. Its bounds
// origin is the scroll position; it keeps the document view in place as it
// changes size and tells its scroll view to update the scrollers.
#pragma once

#include "dps/HVColor.h"
#include "panelor/HVView.h"

class HVClipView : public HVView {
  HV_CLASS(HVClipView, HVView)
 public:
  HVClipView();
  explicit HVClipView(const HVRect& frame);
  ~HVClipView() override;

  HVView* documentView() const { return document_.get(); }
  void setDocumentView(HVRef<HVView> view);
  // The document's frame, and the part of it the clip view shows, in the
  // clip view's coordinates.
  HVRect documentRect() const;
  HVRect documentVisibleRect() const;
  // Scrolls so that `point` (clip-view coordinates) is at the bounds origin,
  // constrained to the document.
  void scrollToPoint(const HVPoint& point);
  HVPoint constrainScrollPoint(const HVPoint& proposed) const;

  bool isFlipped() const override;
  const HVColor& backgroundColor() const { return background_; }
  void setBackgroundColor(const HVColor& c) { background_ = c; }
  bool drawsBackground() const { return drawsBackground_; }
  void setDrawsBackground(bool f) { drawsBackground_ = f; }
  // Kept for callers that set it: every scroll redraws what it shows.
  bool copiesOnScroll() const { return copiesOnScroll_; }
  void setCopiesOnScroll(bool f) { copiesOnScroll_ = f; }

  void setFrame(const HVRect& frame) override;
  bool autoscroll(HVEvent* e) override;
  bool scrollRectToVisible(const HVRect& rect) override;
  void drawRect(const HVRect& rect) override;
  bool isOpaque() const override { return drawsBackground_; }

 private:
  void documentChanged();
  void tellScrollView();

  HVRef<HVView> document_;
  HVColor background_ = HVColor::whiteColor();
  bool drawsBackground_ = true;
  bool copiesOnScroll_ = true;
};
