// HVScrollView: a document shown through a clip view, with a vertical and a
// horizontal scroller and optional rulers. Scrollers follow the clip view
// (reflectScrolledClipView); scroller clicks, the wheel and programs scroll
// through scrollClipView:toPoint: by lines and pages.
#pragma once

#include "panelor/controls/HVClipView.h"
#include "panelor/controls/HVScroller.h"

enum class HVBorderType { NoBorder = 0, Line = 1, Bezel = 2, Groove = 3 };

class HVScrollView : public HVView {
  HV_CLASS(HVScrollView, HVView)
 public:
  HVScrollView();
  explicit HVScrollView(const HVRect& frame);

  HVClipView* contentView() const { return clip_.get(); }
  void setContentView(HVRef<HVClipView> clip);
  HVView* documentView() const { return clip_->documentView(); }
  void setDocumentView(HVRef<HVView> view);
  HVRect documentVisibleRect() const { return clip_->documentVisibleRect(); }
  // The clip view's size for a scroll view of `frameSize` with these scrollers.
  static HVSize contentSizeForFrameSize(const HVSize& frameSize, bool hScroller, bool vScroller, HVBorderType border);
  HVSize contentSize() const { return clip_->frame().size; }

  bool hasVerticalScroller() const { return hasV_; }
  void setHasVerticalScroller(bool f);
  bool hasHorizontalScroller() const { return hasH_; }
  void setHasHorizontalScroller(bool f);
  HVScroller* verticalScroller() const { return v_.get(); }
  HVScroller* horizontalScroller() const { return h_.get(); }
  HVBorderType borderType() const { return border_; }
  void setBorderType(HVBorderType b);
  void setBorderTypeNumber(int b) { setBorderType(static_cast<HVBorderType>(b < 0 || b > 3 ? 0 : b)); }

  // Rulers: views the program supplies, laid out above and to the left.
  void setHorizontalRulerView(HVRef<HVView> ruler);
  void setVerticalRulerView(HVRef<HVView> ruler);
  HVView* horizontalRulerView() const { return hRuler_.get(); }
  HVView* verticalRulerView() const { return vRuler_.get(); }
  bool rulersVisible() const { return rulersVisible_; }
  void setRulersVisible(bool f);

  double lineScroll() const { return lineScroll_; }
  void setLineScroll(double d) { lineScroll_ = d; }
  // Page scrolls keep this much of the previous page in view.
  double pageScroll() const { return pageScroll_; }
  void setPageScroll(double d) { pageScroll_ = d; }
  void setScrollsDynamically(bool f) { dynamic_ = f; }

  // Lays out border, rulers, scrollers and clip view.
  virtual void tile();
  void reflectScrolledClipView(HVClipView* clip);
  virtual void scrollClipViewToPoint(HVClipView* clip, const HVPoint& point);
  // The scrollers' action.
  void scrollerMoved(HVScroller* scroller);
  // By lines (negative: towards the start) and pages, vertically.
  void scrollLines(double lines);
  void scrollPages(double pages);

  void resizeSubviewsWithOldSize(const HVSize& oldSize) override;
  void drawRect(const HVRect& rect) override;
  void scrollWheel(HVEvent* e) override;
  bool isFlipped() const override { return true; }

 private:
  // Scroll position along the document, 0..1, from a clip view's origin.
  double verticalFraction() const;

  HVRef<HVClipView> clip_;
  HVRef<HVScroller> v_, h_;
  HVRef<HVView> hRuler_, vRuler_;
  bool hasV_ = false, hasH_ = false, rulersVisible_ = false, dynamic_ = true;
  HVBorderType border_ = HVBorderType::NoBorder;
  double lineScroll_ = 10, pageScroll_ = 10;
  bool tiling_ = false;
};
