/*
 * Lays out panes along one axis with dividers between them, and moves a divider when it is
 * dragged. adjustSubviews brings the subview list into order, stubs at even indexes and dividers
 * at odd ones, then shares out the length; getDimBounds, resizeViewsAt and the index lookups count
 * on that order, so it has to run after panes are added. A press goes from Divider::mouseDown to
 * dragDivider, which takes its limits from getDimBounds and sets frames through resizeViewsAt. A
 * stub no longer than the delegate's snap size takes its pane out and holds it until there is room
 * again.
 */
#include "core/NewSplitView.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "dps/HVGraphicsContext.h"
#include "dps/HVImage.h"
#include "panelor/HVApplication.h"
#include "panelor/HVEvent.h"
#include "panelor/HVWindow.h"
#include "panelor/controls/HVCell.h"
#include "panelor/controls/HVSplitView.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVRunLoop.h"

HV_CLASS_DEFINE(Divider)
HV_CLASS_DEFINE(StubView)
HV_CLASS_DEFINE(NewSplitView,
                {"adjustSubviews", HVMethodOf(&NewSplitView::adjustSubviews)},
                {"setDelegate:", HVMethodOf(&NewSplitView::setDelegate)},
                {"splitHorizontally:", HVMethodOf(&NewSplitView::splitHorizontally)},
                {"isRealTime:", HVMethodOf(&NewSplitView::setRealTime)},
                {"setDividerBorder:", HVMethodOf(&NewSplitView::setDividerBorder)})

// --- Divider -------------------------------------------------------------------------

HVRef<HVImage> Divider::dimple() {
  static HVRef<HVImage> image = HVImage::imageNamed("dimple");  // looked up once
  return image;
}

void Divider::drawRect(const HVRect&) {
  HVRef<HVImage> img = dimple();
  HVRect b = bounds();
  // Centres a mark 8 wide: for a width of 100 this gives 1 + floor(92 / 2) = 47. The y below is
  // the mark's bottom edge, which in a flipped view is the larger value: a height of 8 gives 8
  // when flipped and 0 when not.
  double x = b.origin.x + 1 + std::floor((b.size.width - 8) / 2);
  double y = b.origin.y + std::floor((b.size.height + (isFlipped() ? 8 : -8)) / 2);
  if (img) {
    img->compositeToPoint({x, y}, HVCompositingOperation::SourceOver);
  } else {
    HVDrawBezel(HVMakeRect(x, y - (isFlipped() ? 8 : 0), 6, 6), false, isFlipped());
  }
}

void Divider::mouseDown(HVEvent* e) {
  auto* sv = dynamic_cast<NewSplitView*>(superview());
  // A divider that is the first subview has no pane before it to resize, so the press is ignored.
  if (!sv || (!sv->subviews().empty() && sv->subviews().front().get() == this)) return;
  sv->dragDivider(this, e);
}

// --- StubView ------------------------------------------------------------------------

HVView* StubView::oldView() const {
  // A hidden pane is not among the subviews, so it is looked for first; the delegate is thus asked
  // about the same pane whether it is shown or snapped shut.
  if (hidden_) return hidden_.get();
  return subviews().empty() ? nullptr : subviews().front().get();
}

void StubView::replaceSubviewWith(HVView* oldView, const HVRef<HVView>& newView) {
  // The count tells willRemoveSubview that the pane is being exchanged; without it the stub would
  // leave the split view along with the old pane.
  ++ignoreRemoval_;
  replaceSubview(oldView, newView);
  --ignoreRemoval_;
}

void StubView::willRemoveSubview(HVView*) {
  if (ignoreRemoval_ > 0) return;
  // A stub does not outlive its pane: it leaves too, and NewSplitView::willRemoveSubview then
  // takes out the divider before it.
  removeFromSuperview();
}

void StubView::resizeSubviewsWithOldSize(const HVSize& oldSize) {
  auto* sv = dynamic_cast<NewSplitView*>(superview());
  std::optional<double> snap = sv ? sv->snapSizeOfSubview(this) : std::nullopt;
  if (snap) {
    // Hiding and showing share one limit: with a snap size of 40 the pane goes at a length of 40
    // and returns at anything above 40.
    bool horiz = sv->isSplitHorizontally();
    double len = horiz ? bounds().size.width : bounds().size.height;
    if (hidden_ && len > *snap) {
      // Back into view, at its old offset across the axis.
      HVRect r = bounds();
      double off = horiz ? hiddenOffset_.y : hiddenOffset_.x;
      // Only the near side is moved in: an offset of 5 in a stub 100 high gives y 5 and height 95.
      if (horiz) r.origin.y += off, r.size.height -= off;
      else r.origin.x += off, r.size.width -= off;
      // The local reference keeps the pane alive between clearing hidden_ and adding it as a
      // subview.
      HVRef<HVView> pane = hidden_;
      hidden_.reset();
      pane->setFrame(r);
      addSubview(pane);
      return;
    }
    if (!hidden_ && len <= *snap && !subviews().empty()) {
      HVRef<HVView> pane = subviews().front();
      hiddenOffset_ = pane->frame().origin;
      // Counted as an exchange, so that hiding the pane does not remove the stub itself. The local
      // reference owns the pane until hidden_ takes it.
      ++ignoreRemoval_;
      pane->removeFromSuperview();
      --ignoreRemoval_;
      hidden_ = pane;
      return;
    }
  }
  // Without a snap size, or when the pane stays as it is, the ordinary autoresizing applies.
  HVView::resizeSubviewsWithOldSize(oldSize);
}

void StubView::drawRect(const HVRect&) {
  auto* sv = dynamic_cast<NewSplitView*>(superview());
  if (!sv) return;
  HVRect b = bounds();
  bool horiz = sv->isSplitHorizontally();
  // A pane dragged shut is left exactly dividerBorder long by the limits in getDimBounds, which is
  // why equality is the test. The first pane is the exception, as it can shrink to 0.
  if ((horiz ? b.size.width : b.size.height) != sv->dividerBorder()) return;
  // A collapsed pane: a groove along its length.
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  if (horiz) {
    ctx.setColor(HVColor::darkGrayColor());
    ctx.rectFill(HVMakeRect(b.origin.x, b.origin.y, 1, b.size.height));
    ctx.setColor(HVColor::whiteColor());
    ctx.rectFill(HVMakeRect(b.origin.x + 1, b.origin.y, 1, b.size.height));
  } else {
    ctx.setColor(HVColor::darkGrayColor());
    ctx.rectFill(HVMakeRect(b.origin.x, b.origin.y + 2, b.size.width, 1));
    ctx.setColor(HVColor::whiteColor());
    ctx.rectFill(HVMakeRect(b.origin.x, b.origin.y + 1, b.size.width, 1));
  }
}

// --- NewSplitView --------------------------------------------------------------------

NewSplitView::NewSplitView() : NewSplitView(HVRect{}) {}
// The divider class is set from the start because makeDivider uses it without a null check.
NewSplitView::NewSplitView(const HVRect& frame) : HVView(frame), dividerClass_(&Divider::staticClass()) {
  setAutoresizesSubviews(true);
}

void NewSplitView::setDividerClass(const HVClass* cls) {
  // Null goes back to the plain Divider. The layout pass that follows exchanges dividers of
  // another class for new ones.
  dividerClass_ = cls ? cls : &Divider::staticClass();
  adjustSubviews();
}

HVRef<Divider> NewSplitView::makeDivider() const {
  // A class whose instances are not Dividers yields a plain Divider, so callers need not test the
  // result for null.
  HVRef<Divider> d = HVCast<Divider>(dividerClass_->createInstance());
  return d ? d : HVMake<Divider>();
}

double NewSplitView::dividerThickness() const {
  // The class's thickness: asked of an instance, as the class decides it.
  return makeDivider()->dividerThickness();
}

// Turns a position and length along the split axis into a rectangle that fills the view across it:
// in a view 200 high split horizontally, slab(50, 8) is x 50, y 0, 8 by 200.
HVRect NewSplitView::slab(double start, double length) const {
  HVRect b = bounds();
  if (horiz_) return HVMakeRect(start, b.origin.y, length, b.size.height);
  return HVMakeRect(b.origin.x, start, b.size.width, length);
}

void NewSplitView::posted() {
  HVNotificationCenter::defaultCenter()->post(HVSplitViewDidResizeSubviewsNotification, HVValue(this));
}

bool NewSplitView::shouldResizeSubview(StubView* stub) {
  auto* d = splitDelegate();
  if (!d || !stub) return true;
  // No delegate, or one that gives no answer, means the pane may be resized.
  std::optional<bool> r = d->splitViewShouldResizeSubview(this, stub->oldView());
  return !r || *r;
}

std::optional<double> NewSplitView::snapSizeOfSubview(StubView* stub) {
  auto* d = splitDelegate();
  if (!d || !stub) return std::nullopt;
  return d->splitViewGetSnapSizeOfSubview(this, stub->oldView());
}

void NewSplitView::adjustSubviews() {
  // Wrapping panes and setting frames can lead back here through resizing, so a nested call
  // returns at once and leaves the work to the outer pass.
  if (subviews().empty() || adjusting_) return;
  adjusting_ = true;
  // Keeps the view alive while delegate calls and the notification run.
  HVRef<NewSplitView> hold(this);
  enum class After { Nothing, Divider, Pane } after = After::Nothing;
  double resizable = 0, fixed = 0, dividers = 0;
  // The loop adds, replaces and removes subviews, so it walks a copy, which also keeps removed
  // views alive until the end.
  std::vector<HVRef<HVView>> snapshot = subviews();
  // Going from last to first, `after` tells what was kept just behind the current view, which is
  // enough to decide whether a divider is surplus or lacking.
  for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
    HVRef<HVView> v = *it;
    if (auto* d = dynamic_cast<Divider*>(v.get())) {
      // Only a divider with a pane right behind it stays. In pane, divider, divider, pane the
      // second divider is kept and the first one is dropped; a divider at the very end goes too.
      if (after != After::Pane) {
        if (highlit_.get() == d) highlit_.reset();
        d->removeFromSuperview();
        continue;  // what follows stays what it was
      }
      // The class must match exactly, so an instance of a subclass is exchanged as well. The new
      // divider keeps the old start but has its own thickness.
      if (&d->hvClass() != dividerClass_) {
        HVRef<Divider> fresh = makeDivider();
        if (highlit_.get() == d) highlit_.reset();
        fresh->setFrame(slab(startOf(d->frame()), fresh->dividerThickness()));
        replaceSubview(d, fresh);
        dividers += fresh->dividerThickness();
      } else {
        dividers += d->dividerThickness();
      }
      after = After::Divider;
      continue;
    }
    auto* stub = dynamic_cast<StubView*>(v.get());
    HVRef<StubView> made;
    if (!stub) {
      made = HVMake<StubView>(v->frame());
      made->setAutoresizingMask(HVViewWidthSizable | HVViewHeightSizable);
      made->setAutoresizesSubviews(true);
      // The stub takes the pane's place in the list first, so the order of panes is kept; the pane
      // then moves inside it, at the stub's origin because the stub already has its old frame.
      replaceSubview(v.get(), made);
      made->addSubview(v);
      v->setFrameOrigin({0, 0});
      stub = made.get();
    }
    (shouldResizeSubview(stub) ? resizable : fixed) += lengthOf(stub->frame());
    // Two panes met in a row, so a divider goes directly after the nearer one, at the end of its
    // frame.
    if (after == After::Pane) {
      HVRef<Divider> d = makeDivider();
      d->setFrame(slab(startOf(stub->frame()) + lengthOf(stub->frame()), d->dividerThickness()));
      addSubview(d, true, stub);
      dividers += d->dividerThickness();
    }
    after = After::Pane;
  }
  const auto& subs = subviews();
  // With no resizable length to share by, the sum becomes 1 so that the division below stays
  // defined, and the first subview gets a matching length of 1.
  if (resizable == 0) {
    resizable = 1.0;
    if (!subs.empty()) subs.front()->setFrame(slab(startOf(bounds()), 1.0));
  }
  double length = lengthOf(frame());
  double fixedScale, resizableScale;
  if (length <= fixed + dividers) {
    resizableScale = 0;
    fixedScale = fixed > 0 ? length / fixed : 0;
  } else {
    fixedScale = 1.0;
    // Resizable panes keep their proportions. With a length of 316, fixed panes of 100, two
    // dividers of 8 and resizable panes of 300 and 100, the scale is 200 / 400 = 0.5, giving 150
    // and 50.
    resizableScale = std::max(0.0, length - fixed - dividers) / resizable;
  }
  double pos = startOf(bounds());
  double end = startOf(bounds()) + lengthOf(bounds());
  for (std::size_t i = 0; i < subs.size(); i += 2) {
    auto* stub = dynamic_cast<StubView*>(subs[i].get());
    if (!stub) continue;
    // The last pane runs to the end of the view, whatever its scale, so fractions lost to rounding
    // down before it leave no gap.
    if (i + 1 >= subs.size()) {
      setFrameOfStubView(slab(pos, std::max(0.0, end - pos)), stub);
      break;
    }
    double scale = shouldResizeSubview(stub) ? resizableScale : fixedScale;
    double size = std::floor(scale * lengthOf(stub->frame()));
    setFrameOfStubView(slab(pos, size), stub);
    auto* d = dynamic_cast<Divider*>(subs[i + 1].get());
    double t = d ? d->dividerThickness() : 0;
    if (d) d->setFrame(slab(pos + size, t));
    pos += size + t;
  }
  // Cleared before posting, so that an observer may ask for another layout.
  adjusting_ = false;
  posted();
  setNeedsDisplay(true);
}

void NewSplitView::resizeSubviewsWithOldSize(const HVSize& oldSize) {
  if (auto* d = splitDelegate())
    if (d->splitViewResizeSubviewsWithOldSize(this, oldSize)) {
      posted();
      return;
    }
  adjustSubviews();
}

void NewSplitView::setFrameOfStubView(const HVRect& rect, StubView* stub) {
  if (!(stub->frame() == rect)) stub->setFrame(rect);
  auto* d = splitDelegate();
  // Tested after setFrame, since the new length may just have hidden the pane or brought it back.
  // The inset is applied even when the stub's frame did not change.
  if (!d || stub->hidden_ || stub->subviews().empty()) return;
  std::optional<double> inset = d->splitViewGetInsetOfSubview(this, stub->oldView());
  if (!inset) return;
  HVRect r = stub->bounds();
  // The inset counts on both sides: 5 in a stub 100 high leaves the pane at y 5 with height 90.
  if (horiz_) r.origin.y += *inset, r.size.height -= 2 * *inset;
  else r.origin.x += *inset, r.size.width -= 2 * *inset;
  stub->subviews().front()->setFrame(r);
}

// Limits are for the divider's start. The caller must pass an `i` with a pane on both sides, as
// the indexes are not checked. With panes at 0 to 100 and 108 to 308, a thickness of 8 and a
// border of 4, divider 0 may go from 0 to 308 - 12 = 296.
void NewSplitView::getDimBounds(int i, double* min, double* max, double* minSnap, double* maxSnap) {
  const auto& subs = subviews();
  HVRect a = subs[static_cast<std::size_t>(2 * i)]->frame();
  HVRect b = subs[static_cast<std::size_t>(2 * i + 2)]->frame();
  double lo = startOf(a) + (i == 0 ? 0 : border_);
  double hi = startOf(b) + lengthOf(b) - (dividerThickness() + border_);
  *min = lo, *max = hi;
  // The delegate finds the full range filled in and may narrow it, but not widen it; if its
  // minimum ends up above its maximum, the full range is used.
  if (auto* d = splitDelegate(); d && d->splitViewConstrainMinMax(this, min, max, i)) {
    *min = std::clamp(*min, lo, std::max(lo, hi));
    *max = std::clamp(*max, lo, std::max(lo, hi));
    if (*max < *min) *min = lo, *max = hi;
  }
  auto* sa = dynamic_cast<StubView*>(subs[static_cast<std::size_t>(2 * i)].get());
  auto* sb = dynamic_cast<StubView*>(subs[static_cast<std::size_t>(2 * i + 2)].get());
  // A pane without a snap size has its snap limit equal to the plain limit, so nothing snaps. With
  // a minimum of 0 and a snap size of 40 the limit is 40.
  std::optional<double> snapA = snapSizeOfSubview(sa), snapB = snapSizeOfSubview(sb);
  *minSnap = snapA ? *min + *snapA : *min;
  *maxSnap = snapB ? *max - *snapB : *max;
}

// Only the two neighbours change; the start of the first and the end of the second stay put. With
// panes at 0 to 100 and 108 to 308 and a thickness of 8, moving to 150 makes both panes 150 long.
// Frames are set directly, so the delegate is not asked for insets here.
void NewSplitView::resizeViewsAt(int i, double p) {
  const auto& subs = subviews();
  HVView* a = subs[static_cast<std::size_t>(2 * i)].get();
  HVView* d = subs[static_cast<std::size_t>(2 * i + 1)].get();
  HVView* b = subs[static_cast<std::size_t>(2 * i + 2)].get();
  double t = dividerThickness();
  double delta = p - (startOf(a->frame()) + lengthOf(a->frame()));
  HVRect bf = b->frame();
  // Taken before any frame is set, since the second pane's new length is measured back from this
  // end.
  double bEnd = startOf(bf) + lengthOf(bf);
  a->setFrame(slab(startOf(a->frame()), lengthOf(a->frame()) + delta));
  d->setFrame(slab(p, t));
  b->setFrame(slab(p + t, bEnd - p - t));
  posted();
  setNeedsDisplay(true);
  // Draws at once, because a live drag stays in its own event loop and would otherwise show the
  // change late.
  displayIfNeeded();
  if (window()) window()->invalidateCursorRectsForView(this);
}

namespace {
// A divider dragged into a pane's snap zone snaps that pane shut.
double snapped(double pos, double min, double max, double minSnap, double maxSnap) {
  // With a minimum of 0 and a snap limit of 40, a position of 25 becomes 0 while 40 itself is left
  // alone.
  if (pos < minSnap) return min;
  if (pos > maxSnap) return max;
  return pos;
}
}  // namespace

void NewSplitView::dragDivider(Divider* divider, HVEvent* e) {
  HVRef<NewSplitView> hold(this);
  const auto& subs = subviews();
  auto it = std::find_if(subs.begin(), subs.end(), [&](const auto& v) { return v.get() == divider; });
  if (it == subs.end()) return;
  // Dividers sit at odd indexes, so the one at subview 3 is (3 - 1) / 2 = 1, the divider after
  // pane 1.
  int i = static_cast<int>((it - subs.begin()) - 1) / 2;
  double min, max, minSnap, maxSnap;
  getDimBounds(i, &min, &max, &minSnap, &maxSnap);
  HVRect a = subs[static_cast<std::size_t>(2 * i)]->frame();
  // The inner max keeps the clamp valid when the view is too small and max falls below min.
  double start = std::clamp(startOf(a) + lengthOf(a), min, std::max(min, max));
  HVPoint p = convertPointFromView(e->locationInWindow(), nullptr);
  // The distance from the mouse to the divider's start is kept for the whole drag, so the bar does
  // not jump. Pressed at 103 with the divider at 100, it is -3, and a mouse at 150 puts the
  // divider at 147.
  double grab = start - (horiz_ ? p.x : p.y);
  double pos = start;
  HVWindow* w = window();
  HVApplication* app = HVApplication::sharedApplication();
  auto track = [&](const std::function<void()>& moved) {
    while (HVRef<HVEvent> next = app->nextEventMatchingMask(HVLeftMouseDraggedMask | HVLeftMouseUpMask,
                                                             HVDistantFuture, HVEventTrackingRunLoopMode, true)) {
      HVPoint q = convertPointFromView(next->locationInWindow(), nullptr);
      pos = std::clamp(snapped(grab + (horiz_ ? q.x : q.y), min, max, minSnap, maxSnap), min, std::max(min, max));
      // The release updates pos but does not call moved, so callers have to act on the final
      // position after track returns.
      if (next->type() == HVEventType::LeftMouseUp) break;
      moved();
    }
  };
  if (realTime_ || !w) {
    // Compared with where the divider is now, so a drag that comes back to
    // its start puts the divider back there too.
    double shown = start;
    auto follow = [&] {
      if (pos != shown) resizeViewsAt(i, pos), shown = pos;
    };
    track(follow);
    // Picks up the position of the release, which the loop did not pass on.
    follow();
    return;
  }
  // Not live: a translucent bar is composited over the window's pixels, and
  // what it covers is kept to be put back; the panes change once, on
  // release. Focus is taken only while drawing, so windows redisplayed
  // while events are awaited draw in their own coordinates.
  HVRef<HVWindow> holdWindow(w);
  auto drawing = [&](const std::function<void()>& draw) {
    if (!lockFocus()) return;
    draw();
    unlockFocus();
  };
  // The bar's present place, shared by the drawing steps below; it must still be the old place
  // when putBack runs.
  HVRect at = slab(start, dividerThickness());
  HVRef<HVImage> saved = HVMake<HVImage>(at.size);
  HVRef<HVImage> bar = HVMake<HVImage>(at.size);
  auto save = [&] {
    // A new image each time, so pixels saved at an earlier place are not kept in it.
    saved = HVMake<HVImage>(at.size);
    if (HVRef<HVBitmapImageRep> under = HVBitmapImageRep::imageRepWithFocusedViewRect(at))
      saved->addRepresentation(under);
  };
  auto putBack = [&] { saved->compositeToPoint(imageOrigin(at), HVCompositingOperation::Copy); };
  // The pixels are saved before the bar is drawn, or the bar itself would be put back later. The
  // bar is built once, so it carries the content of its starting place throughout the drag.
  drawing([&] {
    save();
    if (bar->lockFocus()) {
      HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
      ctx.setColor(HVColor::colorWithCalibratedWhite(dragGray_, dragComp_));
      ctx.rectFill(HVMakeRect(0, 0, at.size.width, at.size.height), HVCompositingOperation::Copy);
      saved->compositeToPoint({0, 0}, HVCompositingOperation::Dissolve, dragDis_);
      bar->unlockFocus();
    }
    bar->compositeToPoint(imageOrigin(at), HVCompositingOperation::SourceOver);
  });
  w->flushWindow();
  track([&] {
    HVRect there = slab(pos, dividerThickness());
    if (there == at) return;
    drawing([&] {
      // The order matters: restore the old place, move, save the new place, then draw. Where the
      // two places overlap, saving first would pick up the bar's own pixels.
      putBack();
      at = there;
      save();
      bar->compositeToPoint(imageOrigin(at), HVCompositingOperation::SourceOver);
    });
    w->flushWindow();
  });
  // The bar is erased before the panes change, while the saved pixels still fit what is around
  // them.
  drawing(putBack);
  if (pos != start)
    resizeViewsAt(i, pos);
  else
    w->flushWindow();
}

void NewSplitView::removeDividerForView(StubView* stub) {
  const auto& subs = subviews();
  auto it = std::find_if(subs.begin(), subs.end(), [&](const auto& v) { return v.get() == stub; });
  // The first pane has no divider before it. When it leaves, the divider after it may become the
  // first subview, which mouseDown ignores.
  if (it == subs.end() || it == subs.begin()) return;
  HVRef<HVView> d = *(it - 1);
  if (!dynamic_cast<Divider*>(d.get())) return;
  if (highlit_.get() == d.get()) highlit_.reset();
  d->removeFromSuperview();
}

void NewSplitView::willRemoveSubview(HVView* subview) {
  if (auto* stub = dynamic_cast<StubView*>(subview)) removeDividerForView(stub);
}

void NewSplitView::highlightDivider(Divider* d) {
  // Null is allowed and just turns the present highlight off. The reference is weak, so a divider
  // that has gone needs no switching off.
  if (highlit_.get() == d) return;
  if (Divider* old = highlit_.get()) old->highlight(false);
  if (d) d->highlight(true);
  highlit_ = d;
}

HVView* NewSplitView::docViewAt(int index) const {
  // Panes are numbered from 0 and sit at even places: pane 2 is subview 4. A view not yet wrapped
  // by adjustSubviews is returned as it is.
  std::size_t at = static_cast<std::size_t>(2 * index);
  if (index < 0 || at >= subviews().size()) return nullptr;
  auto* stub = dynamic_cast<StubView*>(subviews()[at].get());
  return stub ? stub->oldView() : subviews()[at].get();
}

Divider* NewSplitView::dividerAt(int index) const {
  // Dividers are numbered from 1, by the pane they precede: 1 is subview 1 and 2 is subview 3. An
  // index of 0 gives null. This differs from getDimBounds and resizeViewsAt, which count from 0.
  std::size_t at = static_cast<std::size_t>(2 * index - 1);
  if (index <= 0 || at >= subviews().size()) return nullptr;
  return dynamic_cast<Divider*>(subviews()[at].get());
}

StubView* NewSplitView::stubViewFor(HVView* pane) const {
  if (auto* s = dynamic_cast<StubView*>(pane ? pane->superview() : nullptr)) return s;
  // A hidden pane is outside its stub's subviews, so its stub can only be found by comparing
  // hidden_.
  for (auto it = subviews().rbegin(); it != subviews().rend(); ++it)
    if (auto* s = dynamic_cast<StubView*>(it->get()); s && s->hidden_.get() == pane) return s;
  return nullptr;
}

void NewSplitView::drawRect(const HVRect& rect) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  ctx.setColor(HVControlColor());
  ctx.rectFill(rect);
}
