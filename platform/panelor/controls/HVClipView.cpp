/*
 * Shows part of a document view by moving its own bounds origin, which is the scroll position.
 * Scrolling, resizing and changes of the document's frame all pass the wanted origin through
 * constrainScrollPoint before setting it, then tell the enclosing scroll view. The frame changes
 * arrive through an observer that setDocumentView moves from the old document to the new one.
 */
#include "panelor/controls/HVClipView.h"

#include <algorithm>
#include <cmath>

#include "dps/HVGraphicsContext.h"
#include "panelor/HVEvent.h"
#include "panelor/controls/HVScrollView.h"
#include "plinthar/HVNotification.h"
#include "plinthar/HVNotificationCenter.h"

HV_CLASS_DEFINE(HVClipView,
                {"setDrawsBackground:", HVMethodOf(&HVClipView::setDrawsBackground)},
                {"setCopiesOnScroll:", HVMethodOf(&HVClipView::setCopiesOnScroll)})

HVClipView::HVClipView() : HVClipView(HVRect{}) {}
HVClipView::HVClipView(const HVRect& frame) : HVView(frame) { setAutoresizesSubviews(false); }
// The observer's handler captures this, so it must be gone before the object is.
HVClipView::~HVClipView() { HVNotificationCenter::defaultCenter()->removeObserver(this); }

// Follows the document's orientation, so setDocumentView has to store document_ before it works
// out the starting point.
bool HVClipView::isFlipped() const { return document_ ? document_->isFlipped() : false; }

void HVClipView::setDocumentView(HVRef<HVView> view) {
  HVNotificationCenter* nc = HVNotificationCenter::defaultCenter();
  if (document_) {
    nc->removeObserver(this);
    document_->removeFromSuperview();
  }
  document_ = std::move(view);
  if (document_) {
    addSubview(document_);
    document_->setPostsFrameChangedNotifications(true);
    nc->addObserver(this, [this](const HVNotification&) { documentChanged(); }, HVViewFrameDidChangeNotification,
                    HVValue(document_.get()));
    // A new document starts at its beginning: the top for flipped ones.
    HVRect d = document_->frame();
    // Unflipped, the top is the high end: a document from 0 to 500 in a clip view 200 high starts
    // at y 300.
    HVPoint start = isFlipped() ? d.origin : HVMakePoint(d.origin.x, HVMaxY(d) - bounds().size.height);
    setBoundsOrigin(constrainScrollPoint(start));
  }
  tellScrollView();
  setNeedsDisplay(true);
}

HVRect HVClipView::documentRect() const {
  if (!document_) return bounds();
  HVRect d = document_->frame();
  // A document smaller than the clip view is shown in a rect the clip view's size.
  d.size.width = std::max(d.size.width, bounds().size.width);
  d.size.height = std::max(d.size.height, bounds().size.height);
  return d;
}

HVRect HVClipView::documentVisibleRect() const {
  if (!document_) return HVRect{};
  return HVIntersectionRect(bounds(), document_->frame());
}

// Without a document, documentRect is the current bounds, so the point is pulled back to the
// present origin. With a document from 0 to 500 and 200 showing, a proposed y of 350.4 becomes
// 300.
HVPoint HVClipView::constrainScrollPoint(const HVPoint& p) const {
  HVRect d = documentRect();
  HVSize s = bounds().size;
  HVPoint q = p;
  q.x = std::clamp(q.x, d.origin.x, std::max(d.origin.x, HVMaxX(d) - s.width));
  q.y = std::clamp(q.y, d.origin.y, std::max(d.origin.y, HVMaxY(d) - s.height));
  q.x = std::round(q.x), q.y = std::round(q.y);
  return q;
}

void HVClipView::scrollToPoint(const HVPoint& point) {
  HVPoint q = constrainScrollPoint(point);
  if (q == bounds().origin) return;
  setBoundsOrigin(q);
  setNeedsDisplay(true);
  tellScrollView();
}

void HVClipView::setFrame(const HVRect& frame) {
  // The base call goes first because the constraint reads the new bounds size.
  HVView::setFrame(frame);
  // Keep the origin legal for the new size (and the top in view when not flipped).
  setBoundsOrigin(constrainScrollPoint(bounds().origin));
  tellScrollView();
}

void HVClipView::documentChanged() {
  setBoundsOrigin(constrainScrollPoint(bounds().origin));
  setNeedsDisplay(true);
  tellScrollView();
}

void HVClipView::tellScrollView() {
  if (auto* sv = dynamic_cast<HVScrollView*>(superview())) sv->reflectScrolledClipView(this);
}

// Moves each axis no further than needed. With 0 to 100 showing, a rect from 150 to 170 gives
// origin 70; one from 150 to 300 cannot fit, so min picks 150 and its start shows. The answer
// compares origins after constraining, so it is false when the document's edge stops the move
// altogether.
bool HVClipView::scrollRectToVisible(const HVRect& rect) {
  HVRect b = bounds();
  HVPoint o = b.origin;
  if (rect.origin.x < o.x) o.x = rect.origin.x;
  else if (HVMaxX(rect) > HVMaxX(b)) o.x = std::min(rect.origin.x, HVMaxX(rect) - b.size.width);
  if (rect.origin.y < o.y) o.y = rect.origin.y;
  else if (HVMaxY(rect) > HVMaxY(b)) o.y = std::min(rect.origin.y, HVMaxY(rect) - b.size.height);
  HVPoint before = bounds().origin;
  scrollToPoint(o);
  return !(bounds().origin == before);
}

// The further out the pointer, the bigger the step: at 110 with 0 to 100 showing, the one-unit
// rect ends at 111 and the view scrolls by 11.
bool HVClipView::autoscroll(HVEvent* e) {
  HVPoint p = convertPointFromView(e->locationInWindow(), nullptr);
  HVRect b = bounds();
  if (HVPointInRect(p, b)) return false;
  return scrollRectToVisible(HVMakeRect(p.x, p.y, 1, 1));
}

void HVClipView::drawRect(const HVRect& rect) {
  if (!drawsBackground_) return;
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  ctx.setColor(background_);
  ctx.rectFill(rect);
}
