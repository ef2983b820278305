/*
 * Draws and drags annotations in a strip beside a text view, and switches such strips on and off
 * in a scroll view. Drawing, hit tests and drags convert between the margin's coordinates and the
 * text's with scrollOffset(), read afresh each time. A drag runs from mouseDown through
 * mouseDragged to mouseUp with dragAnno_ as its state, while a repeating run loop request scrolls
 * the text if the pointer stays outside. In the scroll view, showRuler makes rulers on demand and
 * swaps them in; adjustSizes must follow to lay the views out again.
 */
#include "editor/MarginView.h"

#include <algorithm>
#include <cmath>

#include "core/BWAlerts.h"
#include "dps/HVFont.h"
#include "dps/PSOperators.h"
#include "editor/GenericText.h"
#include "panelor/HVEvent.h"
#include "panelor/HVWindow.h"
#include "panelor/controls/HVClipView.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVSelector.h"

HV_CLASS_DEFINE(MarginView, {"periodicScroll:", HVMethodOf(&MarginView::periodicScroll)})
HV_CLASS_DEFINE(SyncScrollView, {"showMarginView:", HVMethodOf(&SyncScrollView::showMarginView)},
                {"showHideRulers:", HVMethodOf(&SyncScrollView::showHideRulers)})

MarginView::MarginView() = default;
MarginView::MarginView(const HVRect& frame) : HVView(frame) {}

MarginView::~MarginView() {
  // Annotations forget this margin; they may live on in other margins.
  for (auto& a : std::vector<HVRef<Annotation>>(annotations_)) a->removeFromView(this);
}

void MarginView::addAnnotation(Annotation* a, bool isTop) {
  if (!a) return;
  // Compared by identity, so adding an annotation twice keeps one entry; the second call can still
  // make it the top one.
  if (std::none_of(annotations_.begin(), annotations_.end(), [&](auto& x) { return x.get() == a; }))
    annotations_.push_back(HVRef<Annotation>(a));
  if (isTop) topAnno_ = HVWeak<Annotation>(a);
}

void MarginView::removeAnnotation(Annotation* a) {
  // Holds the annotation to the end of the method, since the margin's own references are dropped
  // on the way.
  HVRef<Annotation> keep(a);
  if (topAnno_.get() == a) topAnno_ = nullptr;
  if (dragAnno_.get() == a) dragAnno_ = nullptr;
  if (a && a->isInView(this)) {
    // The extent is asked for before removeFromView, while the annotation still has a place in
    // this view.
    setNeedsDisplayInMarginRect(a->extentInView(this));
    a->removeFromView(this);
  }
  std::erase_if(annotations_, [&](auto& x) { return x.get() == a; });
}

GenericText* MarginView::companionView() {
  if (GenericText* t = companion_.get()) return t;
  // Searches the enclosing scroll view's clip views for a GenericText document and remembers it
  // weakly, so a text view that has gone is searched for again.
  if (auto* sv = dynamic_cast<HVScrollView*>(superview())) {
    for (const auto& sub : sv->subviews())
      if (auto* clip = dynamic_cast<HVClipView*>(sub.get()))
        if (auto* t = dynamic_cast<GenericText*>(clip->documentView())) {
          companion_ = HVWeak<GenericText>(t);
          return t;
        }
  }
  return nullptr;
}

double MarginView::lineSize() {
  if (lineSize_ > 0) return lineSize_;
  GenericText* t = companionView();
  if (t) {
    double h = t->yPositionForLine(2) - t->yPositionForLine(1);
    if (h <= 0 && t->font()) h = t->font()->lineHeight();
    if (h > 0) return lineSize_ = h;
  }
  if (!warned_) {
    HVLogLine("MarginView: the companion is not a code text view; lines are 10 points");
    warned_ = true;
  }
  return 10;
}

double MarginView::scrollOffset() {
  GenericText* t = companionView();
  return t ? t->visibleRect().origin.y : 0;
}

void MarginView::setNeedsDisplayInMarginRect(const HVRect& r) {
  HVRect v = r;
  // Text to margin coordinates: with the text scrolled to 480, a rectangle at y 500 is redrawn at
  // y 20.
  v.origin.y -= scrollOffset();
  setNeedsDisplayInRect(v);
}

void MarginView::drawRect(const HVRect& rect) {
  PSsetgray(0.84);
  PSrectfill(rect.origin.x, rect.origin.y, rect.size.width, rect.size.height);
  double off = scrollOffset();
  HVRect textRect = rect;
  textRect.origin.y += off;
  PSgsave();
  PStranslate(0, -off);
  // The top annotation is held only weakly by the margin, so a strong reference keeps it alive
  // until it is drawn, last and over the others.
  HVRef<Annotation> top(topAnno_.get());
  auto drawOne = [&](Annotation* a) {
    if (a && a->visible() && HVIntersectsRect(a->extentInView(this), textRect)) a->drawInView(this);
  };
  // Walks a copy, so the loop stays valid if drawing an annotation changes the list.
  for (auto& a : std::vector<HVRef<Annotation>>(annotations_))
    if (a.get() != dragAnno_.get() && a.get() != top.get()) drawOne(a.get());
  drawOne(dragAnno_.get());
  drawOne(top.get());
  PSgrestore();
}

MarginViewDelegate* MarginView::marginDelegate() {
  if (!delegate_.get()) {
    if (GenericText* t = companionView()) delegate_ = HVWeak<HVObject>(t);
  }
  return dynamic_cast<MarginViewDelegate*>(delegate_.get());
}

HVPoint MarginView::marginPointForEvent(HVEvent* e) {
  HVPoint p = convertPointFromView(e->locationInWindow(), nullptr);
  p.y += scrollOffset();
  return p;
}

void MarginView::mouseDown(HVEvent* e) {
  MarginViewDelegate* d = marginDelegate();
  // Without a delegate that answers, input is allowed.
  if (d && !d->allowInputToMarginView(this)) return;
  HVPoint p = marginPointForEvent(e);
  DragableAnnotation* hit = nullptr;
  auto* top = dynamic_cast<DragableAnnotation*>(topAnno_.get());
  if (top && top->visible() && HVPointInRect(p, top->extentInView(this))) {
    hit = top;
  } else {
    // No break on a hit: later annotations are drawn over earlier ones, so the last match is the
    // one seen under the pointer.
    for (auto& a : annotations_)
      if (auto* da = dynamic_cast<DragableAnnotation*>(a.get()))
        if (da->visible() && HVPointInRect(p, da->extentInView(this))) hit = da;
  }
  if (!hit) {
    if (e->clickCount() == 2 && d) d->marginViewDoubleClick(this, p);
    return;
  }
  dragAnno_ = HVRef<DragableAnnotation>(hit);
  hit->beginDragWithInitialPosition(p, e, this);
}

void MarginView::mouseDragged(HVEvent* e) {
  if (!dragAnno_) return;
  HVPoint p = marginPointForEvent(e);
  double off = scrollOffset();
  HVRect visible = visibleRect();
  double top = off + visible.origin.y, bottom = top + visible.size.height;
  if (p.y < top || p.y > bottom) {
    keptEvent_ = HVRef<HVEvent>(e);
    // Only the first event outside schedules the scrolling; later ones just replace the kept
    // event, so requests do not pile up.
    if (!periodic_) {
      periodic_ = true;
      if (HVRunLoop* loop = HVRunLoop::currentRunLoop())
        loop->performSelector(this, HVSelector("periodicScroll:"), HVValue(), 0.1);
    }
  } else {
    stopPeriodic();
  }
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp
  // requires, when less than one point is visible.
  p.y = std::clamp(p.y + dragAnno_->yOffset(), top, std::max(top, bottom - 1));
  double ls = lineSize();
  // Snaps down to a line's top: with lines of 12, y 30 becomes floor(2.5) * 12 = 24.
  p.y = std::floor(p.y / ls) * ls;
  float y = static_cast<float>(p.y);
  dragAnno_->limitYRangeForDrag(&y);
  p.y = y;
  dragAnno_->trackMouse(p);
}

void MarginView::stopPeriodic() {
  periodic_ = false;
  keptEvent_ = nullptr;
  if (HVRunLoop* loop = HVRunLoop::currentRunLoop())
    loop->cancelPreviousPerformRequests(this, HVSelector("periodicScroll:"), HVValue());
}

void MarginView::periodicScroll(HVObject*) {
  // The drag may have ended or its annotation been removed since the request was made; stopping
  // here ends the chain.
  if (!periodic_ || !keptEvent_ || !dragAnno_) return stopPeriodic();
  if (GenericText* t = companionView()) {
    double before = scrollOffset();
    // A pointer held still sends no new drag events, so the last one is replayed.
    t->autoscroll(keptEvent_.get());
    if (scrollOffset() != before) setNeedsDisplay(true);
  }
  if (HVRunLoop* loop = HVRunLoop::currentRunLoop())
    loop->performSelector(this, HVSelector("periodicScroll:"), HVValue(), 0.1);
}

void MarginView::mouseUp(HVEvent*) {
  stopPeriodic();
  if (!dragAnno_) return;
  // Moved out first: the margin's drag state is given up before endDrag runs, and the local
  // reference keeps the annotation alive through it.
  HVRef<DragableAnnotation> a = std::move(dragAnno_);
  a->endDrag();
  setNeedsDisplay(true);
}

void MarginView::showPosition(double start, double end) { BWPrintf("MarginView: showPosition: %f %f", start, end); }
void MarginView::hidePosition() { BWPrintf("%@", std::string("MarginView: hidePosition")); }

// ---- SyncScrollView ----

SyncScrollView::SyncScrollView() : rulerClass_(&MarginView::staticClass()) {}
SyncScrollView::SyncScrollView(const HVRect& frame) : HVScrollView(frame), rulerClass_(&MarginView::staticClass()) {}

bool SyncScrollView::setRulerClass(const HVClass& cls) {
  // Ruler is a plain C++ base that the class object cannot be asked about, so an instance is made
  // and cast. The subclass test comes first so that only view classes are instantiated.
  HVRef<HVObject> probe = cls.isSubclassOf(HVView::staticClass()) ? cls.createInstance() : HVRef<HVObject>();
  if (!dynamic_cast<Ruler*>(probe.get())) return false;
  rulerClass_ = &cls;
  return true;
}

HVRef<HVView> SyncScrollView::makeRuler(const HVRect& frame) {
  HVRef<HVView> ruler = HVCast<HVView>(rulerClass_->createInstance());
  if (ruler) ruler->setFrame(frame);
  return ruler;
}

bool SyncScrollView::makeRulers() {
  if (!rulerClass_ || (horizontalRulerWidth_ <= 0 && verticalRulerWidth_ <= 0)) return false;
  HVRect doc = documentView() ? documentView()->frame() : bounds();
  // Spans the document and the vertical strip beside it: 600 wide with a 19 strip gives 619. A
  // ruler already made is kept.
  if (horizontalRulerWidth_ > 0 && !hRuler_)
    hRuler_ = makeRuler(HVMakeRect(0, 0, doc.size.width + verticalRulerWidth_, horizontalRulerWidth_));
  if (verticalRulerWidth_ > 0 && !vRuler_) vRuler_ = makeRuler(HVMakeRect(0, 0, verticalRulerWidth_, doc.size.height));
  rulersMade_ = true;
  return (horizontalRulerWidth_ <= 0 || hRuler_) && (verticalRulerWidth_ <= 0 || vRuler_);
}

bool SyncScrollView::showRuler(bool show, bool horizontal) {
  bool& visible = horizontal ? horizontalVisible_ : verticalVisible_;
  if (show == visible) return false;
  if (show) {
    // Also tries again when just this ruler is missing, as when its width was 0 at the first
    // making.
    if (!rulersMade_ || !(horizontal ? hRuler_ : vRuler_)) makeRulers();
    if (!(horizontal ? hRuler_ : vRuler_)) return false;
  }
  visible = show;
  // An empty reference takes a hidden strip out of view, while hRuler_ and vRuler_ keep the rulers
  // for the next showing.
  setHorizontalRulerView(horizontalVisible_ ? hRuler_ : HVRef<HVView>());
  setVerticalRulerView(verticalVisible_ ? vRuler_ : HVRef<HVView>());
  setRulersVisible(eitherRulerIsVisible());
  return true;
}

void SyncScrollView::adjustSizes() {
  // The window's delegate may keep the window to sizes of its own: it is
  // asked again for the size the window has.
  if (HVWindow* w = window())
    if (auto* d = dynamic_cast<HVWindowDelegate*>(w->delegate())) {
      HVRect f = w->frame();
      f.size = d->windowWillResize(w, f.size);
      w->setFrame(f, false);
    }
  tile();
  setNeedsDisplay(true);
}

bool SyncScrollView::showVerticalRuler(bool show) {
  if (!showRuler(show, false)) return false;
  adjustSizes();
  return true;
}

bool SyncScrollView::showHorizontalRuler(bool show) {
  if (!showRuler(show, true)) return false;
  adjustSizes();
  return true;
}

void SyncScrollView::showHideRulers(HVObject*) {
  bool show = !bothRulersAreVisible();
  bool changed = showRuler(show, true);
  // showRuler stands before the || so that it runs even if the horizontal strip changed; the sizes
  // are then adjusted once for both.
  changed = showRuler(show, false) || changed;
  if (changed) adjustSizes();
}

void SyncScrollView::updateRulers(const HVRect& visible) {
  if (auto* r = dynamic_cast<Ruler*>(vRuler_.get()); r && verticalVisible_)
    r->showPosition(visible.origin.y, visible.origin.y + visible.size.height);
  if (auto* r = dynamic_cast<Ruler*>(hRuler_.get()); r && horizontalVisible_)
    r->showPosition(visible.origin.x, visible.origin.x + visible.size.width);
}

void SyncScrollView::scrollClipViewToPoint(HVClipView* clip, const HVPoint& point) {
  HVScrollView::scrollClipViewToPoint(clip, point);
  // The rulers draw from the text's coordinates: they follow by drawing again.
  if (vRuler_ && verticalVisible_) vRuler_->setNeedsDisplay(true);
  if (hRuler_ && horizontalVisible_) hRuler_->setNeedsDisplay(true);
}
