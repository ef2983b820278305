// MarginView: the margin beside a code text view, in which annotations are
// drawn and dragged and where a double click asks for a breakpoint. It
// keeps the text's vertical coordinates: an annotation placed at a line's
// y stays beside that line however the text scrolls. SyncScrollView is the
// scroll view that shows the margin as its vertical ruler strip.
#pragma once

#include <vector>

#include "editor/Annotation.h"
#include "editor/GenericText.h"
#include "panelor/HVView.h"
#include "panelor/controls/HVScrollView.h"

class MarginView;

// What a ruler of a SyncScrollView offers: it is told the extent of the
// text it stands beside (along the ruler) and when that goes.
class Ruler {
 public:
  virtual ~Ruler() = default;
  virtual void showPosition(double start, double end) = 0;
  virtual void hidePosition() = 0;
};

// What the margin's delegate (by default the text view) may answer.
class MarginViewDelegate {
 public:
  virtual ~MarginViewDelegate() = default;
  virtual bool allowInputToMarginView(MarginView* margin) { return true; }
  virtual void marginViewDoubleClick(MarginView* margin, const HVPoint& position) {}
};

class MarginView : public HVView, public Ruler {
  HV_CLASS(MarginView, HVView)
 public:
  MarginView();
  explicit MarginView(const HVRect& frame);
  ~MarginView() override;

  void addAnnotation(Annotation* a, bool isTop);
  void removeAnnotation(Annotation* a);
  const std::vector<HVRef<Annotation>>& annotations() const { return annotations_; }
  Annotation* topAnnotation() const { return topAnno_.get(); }
  DragableAnnotation* dragAnnotation() const { return dragAnno_.get(); }

  // The text view beside the margin (found through the scroll view when
  // not set) and its line height (10 when there is none).
  void setCompanionView(GenericText* view) { companion_ = HVWeak<GenericText>(view); }
  GenericText* companionView();
  double lineSize();
  // The text's visible top: margin coordinates are text coordinates.
  double scrollOffset();

  void setDelegate(HVObject* delegate) { delegate_ = HVWeak<HVObject>(delegate); }
  HVObject* delegate() const { return delegate_.get(); }

  // A rectangle in text coordinates needs drawing.
  virtual void setNeedsDisplayInMarginRect(const HVRect& r);

  void drawRect(const HVRect& rect) override;
  void mouseDown(HVEvent* e) override;
  void mouseDragged(HVEvent* e) override;
  void mouseUp(HVEvent* e) override;
  bool isFlipped() const override { return true; }
  // The margin draws from the text's own coordinates: nothing to follow.
  void showPosition(double start, double end) override;
  void hidePosition() override;
  // The point of an event in text coordinates.
  HVPoint marginPointForEvent(HVEvent* e);
  // While a drag is held beyond the visible area the text scrolls by the
  // kept drag event every 0.1 s.
  void periodicScroll(HVObject*);
  bool isScrollingForDrag() const { return periodic_; }

 private:
  MarginViewDelegate* marginDelegate();
  void stopPeriodic();
  HVRef<HVEvent> keptEvent_;
  bool periodic_ = false;
  std::vector<HVRef<Annotation>> annotations_;
  HVRef<DragableAnnotation> dragAnno_;
  HVWeak<Annotation> topAnno_;
  HVWeak<GenericText> companion_;
  HVWeak<HVObject> delegate_;
  double lineSize_ = 0;
  bool warned_ = false;
};

// The scroll view of a code text view: besides the text it can show a
// vertical strip (the margin) and a horizontal one, each a ruler view of the
// ruler class that keeps in step with the text. The rulers are made when a
// strip is first shown and kept; hiding a strip only takes it out of view.
class SyncScrollView : public HVScrollView {
  HV_CLASS(SyncScrollView, HVScrollView)
 public:
  SyncScrollView();
  explicit SyncScrollView(const HVRect& frame);
  // Only a view class whose views are Rulers is taken; false otherwise.
  bool setRulerClass(const HVClass& cls);
  const HVClass* rulerClass() const { return rulerClass_; }
  void setRulerWidths(double horizontal, double vertical) {
    horizontalRulerWidth_ = horizontal;
    verticalRulerWidth_ = vertical;
  }
  double horizontalRulerWidth() const { return horizontalRulerWidth_; }
  double verticalRulerWidth() const { return verticalRulerWidth_; }
  void setRulerOrigin(int origin) { rulerOrigin_ = origin; }
  int rulerOrigin() const { return rulerOrigin_; }
  // Makes the ruler views for the widths above 0; false without a ruler
  // class or with both widths 0.
  bool makeRulers();
  // Shows or hides one strip; true when that changed something.
  bool showRuler(bool show, bool horizontal);
  bool showVerticalRuler(bool show);
  bool showHorizontalRuler(bool show);
  bool verticalRulerIsVisible() const { return verticalVisible_; }
  bool horizontalRulerIsVisible() const { return horizontalVisible_; }
  bool bothRulersAreVisible() const { return verticalVisible_ && horizontalVisible_; }
  bool eitherRulerIsVisible() const { return verticalVisible_ || horizontalVisible_; }
  // Both strips hidden when both are shown, else both shown.
  void showHideRulers(HVObject*);
  void showMarginView(HVObject*) { showVerticalRuler(!verticalVisible_); }
  MarginView* verticalRuler() const { return dynamic_cast<MarginView*>(vRuler_.get()); }
  HVView* verticalRulerView() const { return vRuler_.get(); }
  HVView* horizontalRuler() const { return hRuler_.get(); }
  // Rulers that show a visible range are told the rectangle's extent.
  void updateRulers(const HVRect& visible);
  void scrollClipViewToPoint(HVClipView* clip, const HVPoint& point) override;

 private:
  HVRef<HVView> makeRuler(const HVRect& frame);
  void adjustSizes();
  const HVClass* rulerClass_;
  HVRef<HVView> hRuler_, vRuler_;
  double horizontalRulerWidth_ = 0, verticalRulerWidth_ = 19;
  int rulerOrigin_ = 2;
  bool verticalVisible_ = false, horizontalVisible_ = false, rulersMade_ = false;
};
