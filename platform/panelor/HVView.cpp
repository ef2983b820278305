/*
 * Keeps a tree of rectangles in step with its window: where each view lies, what must be redrawn,
 * and which view a point hits. A superview owns its subviews, while the links up to superview and
 * window are weak and are set in addSubview, removeFromSuperview and setWindow. Conversions,
 * clipping and hit testing all rest on transformToSuperview, chained up to the window's base
 * coordinates. Changes only mark areas through setNeedsDisplayInRect; displayTree later draws a
 * view and then its subviews, back to front, between lockFocus and unlockFocus.
 */
#include "panelor/HVView.h"

#include <algorithm>
#include <cmath>

#include "dps/HVGraphicsContext.h"
#include "panelor/HVApplication.h"
#include "panelor/HVCursor.h"
#include "panelor/HVWindow.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVScopeExit.h"

HV_CLASS_DEFINE(HVView,
                {"setNeedsDisplay:", HVMethodOf(&HVView::setNeedsDisplay)},
                {"display", HVMethodOf(&HVView::display)},
                {"removeFromSuperview", HVMethodOf(&HVView::removeFromSuperview)},
                {"setAutoresizingMask:", HVMethodOf(&HVView::setAutoresizingMask)},
                {"autoresizingMask", HVMethodOf(&HVView::autoresizingMask)},
                {"setAutoresizesSubviews:", HVMethodOf(&HVView::setAutoresizesSubviews)},
                {"setFlipped:", HVMethodOf(&HVView::setFlipped)},
                {"setHidden:", HVMethodOf(&HVView::setHidden)},
                {"isFlipped", HVMethodOf(&HVView::isFlipped)},
                {"tag", HVMethodOf(&HVView::tag)},
                {"setPostsFrameChangedNotifications:", HVMethodOf(&HVView::setPostsFrameChangedNotifications)},
                {"unregisterDraggedTypes", HVMethodOf(&HVView::unregisterDraggedTypes)},
                {"print:", HVMethodOf(&HVView::print)})

namespace {
// A static inside a function is made on first use, so a factory can be set even while other static
// objects are still being built.
HVView::Factory& viewFactory() {
  static HVView::Factory f;
  return f;
}
HVView::PrintHandler& printHandler() {
  static HVView::PrintHandler h;
  return h;
}
// Gives the same area with positive sizes: x 10 with width -4 becomes x 6 with width 4.
HVRect normalized(const HVRect& r) {
  HVRect n = r;
  if (n.size.width < 0) n.origin.x += n.size.width, n.size.width = -n.size.width;
  if (n.size.height < 0) n.origin.y += n.size.height, n.size.height = -n.size.height;
  return n;
}
}  // namespace

HVView::HVView(const HVRect& frame) : frame_(frame), bounds_({{0, 0}, frame.size}) {}

HVView::~HVView() {
  // Others may still hold a subview after its superview is gone, so the link up is cleared here.
  for (auto& v : subviews_) v->superview_.reset();
}

HVRef<HVView> HVView::create(const HVRect& frame) {
  HVRef<HVView> v = viewFactory() ? viewFactory()() : HVMake<HVView>();
  // A factory that answers null still leaves the caller with a plain view.
  if (!v) v = HVMake<HVView>();
  // The frame is set after construction, so a subclass's own setFrame runs.
  v->setFrame(frame);
  return v;
}

HVView::Factory HVView::setViewFactory(Factory factory) {
  Factory old = std::move(viewFactory());
  viewFactory() = std::move(factory);
  return old;
}

HVView::PrintHandler HVView::setPrintHandler(PrintHandler handler) {
  PrintHandler old = std::move(printHandler());
  printHandler() = std::move(handler);
  return old;
}

bool HVView::print(HVObject*) {
  // A copy: the handler may be replaced while it runs its panel.
  PrintHandler handler = printHandler();
  if (!handler) {
    HVBeep();
    return false;
  }
  return handler(this);
}

// --- Geometry ------------------------------------------------------------------

void HVView::setFrame(const HVRect& frame) {
  HVSize oldSize = frame_.size;
  // Marks the old place while frame_ still holds it; frameChanged marks the new one.
  if (superview_) superview()->setNeedsDisplayInRect(frame_);
  frame_ = frame;
  // The bounds follow the frame's size until setBounds gives them a different one. After that they
  // stay as set, and resizing the frame changes the scale instead.
  if (!boundsScaled_) bounds_.size = frame.size;
  frameChanged(oldSize);
}

void HVView::setFrameOrigin(const HVPoint& origin) { setFrame({origin, frame_.size}); }
void HVView::setFrameSize(const HVSize& size) { setFrame({frame_.origin, size}); }

void HVView::frameChanged(const HVSize& oldSize) {
  // A plain move leaves the subviews alone. They are resized before the notification goes out, so
  // observers find the new layout in place.
  if (oldSize != frame_.size && autoresizesSubviews_) resizeSubviewsWithOldSize(oldSize);
  setNeedsDisplay(true);
  if (window()) window()->invalidateCursorRectsForView(this);
  if (postsFrame_) HVNotificationCenter::defaultCenter()->post(HVViewFrameDidChangeNotification, HVValue(this));
}

void HVView::setBounds(const HVRect& bounds) {
  bounds_ = bounds;
  // Only the size counts: scrolling by the bounds origin does not stop the bounds from following
  // the frame's size.
  boundsScaled_ = bounds.size != frame_.size;
  setNeedsDisplay(true);
  if (postsBounds_) HVNotificationCenter::defaultCenter()->post(HVViewBoundsDidChangeNotification, HVValue(this));
}

void HVView::setBoundsOrigin(const HVPoint& origin) { setBounds({origin, bounds_.size}); }
void HVView::setBoundsSize(const HVSize& size) { setBounds({bounds_.origin, size}); }

// --- Hierarchy -----------------------------------------------------------------

void HVView::addSubview(const HVRef<HVView>& view) { addSubview(view, true, nullptr); }

void HVView::addSubview(const HVRef<HVView>& view, bool above, HVView* relativeTo) {
  // Adding a view to itself or to one of its own descendants would close a loop, and the walks up
  // through superview() would never end.
  if (!view || view.get() == this || isDescendantOf(view.get())) return;
  HVRef<HVView> hold = view;
  if (view->superview()) view->removeFromSuperview();
  // The place is looked up after the removal, because the view may have been in this same list and
  // erasing it would spoil an earlier iterator. A relativeTo that is not found puts the view in
  // front.
  auto pos = subviews_.end();
  if (relativeTo) {
    auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == relativeTo; });
    if (it != subviews_.end()) pos = above ? it + 1 : it;
  } else if (!above) {
    pos = subviews_.begin();
  }
  subviews_.insert(pos, view);
  // The links and the window are set before the two hooks run, so a hook can already rely on
  // superview() and window().
  view->superview_ = this;
  view->setNextResponder(this);
  view->setWindow(window());
  view->viewDidMoveToSuperview();
  didAddSubview(view.get());
  view->setNeedsDisplay(true);
}

void HVView::replaceSubview(HVView* oldView, const HVRef<HVView>& newView) {
  auto it = std::find_if(subviews_.begin(), subviews_.end(), [&](const auto& v) { return v.get() == oldView; });
  if (it == subviews_.end() || !newView) return;
  // Remembers the neighbour behind, since the removal makes the iterator useless. Replacing B in
  // A, B, C finds A and gives A, N, C; the backmost view has no neighbour, so the new one goes to
  // the back.
  HVView* after = it == subviews_.begin() ? nullptr : (it - 1)->get();
  oldView->removeFromSuperview();
  if (after)
    addSubview(newView, true, after);
  else
    addSubview(newView, false, nullptr);
}

void HVView::removeFromSuperview() {
  HVRef<HVView> sup(superview());
  if (!sup) return;
  // The superview's list may hold the last reference; without this one the view could be destroyed
  // halfway through.
  HVRef<HVView> hold(this);
  // The superview's hook may take the superview itself out of the tree (a
  // stub that holds only this view goes away); it must outlive this call.
  sup->willRemoveSubview(this);
  sup->setNeedsDisplayInRect(frame_);
  // The window must let go of a first responder inside this subtree while window() still answers;
  // afterwards keys would go to a view that is no longer shown.
  if (window() && window()->firstResponder() && isDescendantOfOrSame(window()->firstResponder()))
    window()->makeFirstResponder(nullptr);
  auto& subs = sup->subviews_;
  subs.erase(std::remove_if(subs.begin(), subs.end(), [&](const auto& v) { return v.get() == this; }), subs.end());
  superview_.reset();
  setNextResponder(nullptr);
  setWindow(nullptr);
  // The hook runs for removals too, with superview() and window() already null.
  viewDidMoveToSuperview();
}

bool HVView::isDescendantOfOrSame(HVResponder* r) const {
  // A responder that is not a view, such as the window itself, casts to null and gives false.
  for (HVView* v = dynamic_cast<HVView*>(r); v; v = v->superview())
    if (v == this) return true;
  return false;
}

// A view counts as its own descendant, which addSubview and ancestorSharedWithView rely on.
bool HVView::isDescendantOf(const HVView* view) const {
  for (const HVView* v = this; v; v = v->superview())
    if (v == view) return true;
  return false;
}

HVView* HVView::ancestorSharedWithView(HVView* view) {
  for (HVView* v = this; v; v = v->superview())
    if (view && view->isDescendantOf(v)) return v;
  return nullptr;
}

HVView* HVView::opaqueAncestor() {
  // When no view on the way up is opaque, the answer is the topmost view.
  HVView* v = this;
  while (v && !v->isOpaque() && v->superview()) v = v->superview();
  return v;
}

void HVView::setWindow(HVWindow* window) {
  // Stops here when nothing changes, so the hooks do not run twice for one window. The subviews
  // are then not visited either.
  if (window_.get() == window) return;
  viewWillMoveToWindow(window);
  window_ = window;
  for (auto& v : subviews_) v->setWindow(window);
  if (window) window->invalidateCursorRectsForView(this);
  // Runs after the subviews have moved, so the whole subtree is in the new window by then.
  viewDidMoveToWindow();
}

void HVView::setHidden(bool hidden) {
  if (hidden_ == hidden) return;
  hidden_ = hidden;
  // The superview is marked in both directions: it uncovers what lay behind a hidden view, and
  // drawing it also draws a view shown again.
  if (superview()) superview()->setNeedsDisplayInRect(frame_);
}

HVView* HVView::viewWithTag(int t) {
  // The search takes the view itself first, then each subtree from back to front. The default tag
  // is -1, so looking for -1 usually finds the starting view.
  if (tag() == t) return this;
  for (auto& v : subviews_)
    if (HVView* found = v->viewWithTag(t)) return found;
  return nullptr;
}

// --- Autoresizing ----------------------------------------------------------------

void HVView::resizeSubviewsWithOldSize(const HVSize& oldSize) {
  for (auto v : subviews_) v->resizeWithOldSuperviewSize(oldSize);
}

void HVView::resizeWithOldSuperviewSize(const HVSize& oldSize) {
  HVView* sup = superview();
  if (!sup || autoresizingMask_ == HVViewNotSizable) return;
  // The superview's bounds must already have their new size here; setFrame updates them before it
  // calls frameChanged.
  HVSize now = sup->bounds().size;
  HVRect f = frame_;
  // The change is shared equally by the parts that may change.
  auto share = [](double delta, bool minFlex, bool sizeFlex, bool maxFlex, double* origin, double* size) {
    int parts = (minFlex ? 1 : 0) + (sizeFlex ? 1 : 0) + (maxFlex ? 1 : 0);
    if (parts == 0) return;
    // With the width going from 100 to 130 and the left margin and width flexible, each part gets
    // 15: the view moves right by 15 and grows by 15. A flexible far margin takes its share
    // without changing anything stored, so two flexible margins keep a view centred.
    double each = delta / parts;
    if (minFlex) *origin += each;
    if (sizeFlex) *size = std::max(0.0, *size + each);
  };
  unsigned m = autoresizingMask_;
  share(now.width - oldSize.width, m & HVViewMinXMargin, m & HVViewWidthSizable, m & HVViewMaxXMargin, &f.origin.x,
        &f.size.width);
  share(now.height - oldSize.height, m & HVViewMinYMargin, m & HVViewHeightSizable, m & HVViewMaxYMargin,
        &f.origin.y, &f.size.height);
  // An unchanged frame causes no redraw and no notification.
  if (f != frame_) setFrame(f);
}

// --- Conversion --------------------------------------------------------------------

HVAffineTransform HVView::transformToSuperview() const {
  // Empty bounds get scale 1 to avoid dividing by zero. For a frame at x 20, 100 wide, with bounds
  // from x 10, 50 wide, the scale is 2 and x 15 becomes 5, then 10, then 30 in the superview.
  double sx = bounds_.size.width != 0 ? frame_.size.width / bounds_.size.width : 1;
  double sy = bounds_.size.height != 0 ? frame_.size.height / bounds_.size.height : 1;
  bool superFlipped = superview() ? superview()->isFlipped() : false;
  // Points of the view: minus the bounds origin, scaled, then placed at the
  // frame; when only one of the two is flipped, y runs from the other edge.
  HVAffineTransform t = HVAffineTransform::translation(-bounds_.origin.x, -bounds_.origin.y);
  t = t.appending(HVAffineTransform::scaling(sx, sy));
  // Comes after the scaling because it mirrors within the frame's height: in a frame 40 high, y 10
  // becomes 30.
  if (isFlipped() != superFlipped) t = t.appending(HVAffineTransform{1, 0, 0, -1, 0, frame_.size.height});
  return t.appending(HVAffineTransform::translation(frame_.origin.x, frame_.origin.y));
}

HVAffineTransform HVView::transformToBase() const {
  HVAffineTransform t = transformToSuperview();
  // The order matters: the view's own step comes first, then each ancestor's, from the inside out.
  for (const HVView* v = superview(); v; v = v->superview()) t = t.appending(v->transformToSuperview());
  return t;
}

HVPoint HVView::convertPointFromView(const HVPoint& p, const HVView* view) const {
  HVPoint base = view ? view->transformToBase().transformPoint(p) : p;
  // Both views are measured from the base of their own tree, so the answer means something only
  // when they share one.
  return transformToBase().inverted().transformPoint(base);
}

HVPoint HVView::convertPointToView(const HVPoint& p, const HVView* view) const {
  HVPoint base = transformToBase().transformPoint(p);
  return view ? view->transformToBase().inverted().transformPoint(base) : base;
}

HVRect HVView::convertRectFromView(const HVRect& r, const HVView* view) const {
  HVAffineTransform t = view ? view->transformToBase() : HVAffineTransform::identity();
  return normalized(t.appending(transformToBase().inverted()).transformRect(r));
}

HVRect HVView::convertRectToView(const HVRect& r, const HVView* view) const {
  HVAffineTransform t = transformToBase();
  if (view) t = t.appending(view->transformToBase().inverted());
  return normalized(t.transformRect(r));
}

HVSize HVView::convertSizeFromView(const HVSize& s, const HVView* view) const {
  // Converted as a rectangle at the origin, so scale applies, position does not, and a flip never
  // yields a negative size.
  HVRect r = convertRectFromView({{0, 0}, s}, view);
  return r.size;
}

HVSize HVView::convertSizeToView(const HVSize& s, const HVView* view) const {
  HVRect r = convertRectToView({{0, 0}, s}, view);
  return r.size;
}

HVRect HVView::visibleRect() const {
  if (hidden_ || !window()) return {};
  HVView* sup = superview();
  if (!sup) return bounds_;
  HVRect supVisible = sup->visibleRect();
  if (HVIsEmptyRect(supVisible)) return {};
  // Clipping builds up from the top down. A hidden ancestor has an empty visible rect, which makes
  // everything below it empty too.
  return HVIntersectionRect(bounds_, convertRectFromView(supVisible, sup));
}

// --- Drawing --------------------------------------------------------------------------

void HVView::setNeedsDisplay(bool flag) {
  if (flag)
    setNeedsDisplayInRect(bounds_);
  else
    needsDisplay_ = false, invalidRect_ = {};
}

void HVView::setNeedsDisplayInRect(const HVRect& rect) {
  HVRect r = HVIntersectionRect(rect, bounds_);
  if (HVIsEmptyRect(r)) return;
  // A view that does not cover its frame shows what lies behind it: that
  // must be drawn again too, or the old drawing stays visible under it.
  if (!isOpaque() && superview()) superview()->setNeedsDisplayInRect(convertRectToView(r, superview()));
  // One rectangle stands for all marks, so two small marks in opposite corners cause the area
  // between them to be drawn as well. Without a pending mark the stored rectangle is replaced.
  invalidRect_ = needsDisplay_ ? HVUnionRect(invalidRect_, r) : r;
  needsDisplay_ = true;
  if (window()) window()->setViewsNeedDisplay(true);
}

// Stricter than lockFocus, which also succeeds for a view that is wholly clipped.
bool HVView::canDraw() const { return window() && !HVIsEmptyRect(visibleRect()); }

bool HVView::lockFocus() {
  HVWindow* w = window();
  HVGraphicsContext* ctx = w ? w->graphicsContext() : nullptr;
  if (!ctx) return false;
  HVGraphicsContext::push(HVRef<HVGraphicsContext>(ctx));
  // Saves the state so that unlockFocus can undo the transform and clip below. Each successful
  // call needs one unlockFocus; a false answer needs none.
  ctx->gsave();
  ctx->concat(transformToBase());
  HVRect visible = visibleRect();
  ctx->rectClip(visible);
  ++focusDepth_;
  return true;
}

void HVView::unlockFocus() {
  // An unlock without a matching lock must not pop a context that someone else pushed.
  if (focusDepth_ == 0) return;
  --focusDepth_;
  if (HVGraphicsContext* ctx = HVGraphicsContext::current()) ctx->grestore();
  HVGraphicsContext::pop();
  // Reports the whole visible rect, as what was drawn in between is not tracked.
  if (HVWindow* w = window()) w->addDirtyRect(convertRectToView(visibleRect(), nullptr));
}

void HVView::display() { displayRect(visibleRect()); }

void HVView::displayRect(const HVRect& rect) {
  HVWindow* w = window();
  if (!w) return;
  // Holds back flushing so the tree appears at once instead of view by view; the enable below must
  // balance it.
  w->disableFlushWindow();
  // Drawing starts at the nearest view that paints its whole frame, so a
  // view without a background of its own never draws over its old pixels.
  HVView* top = opaqueAncestor();
  if (top == this)
    displayTree(rect, false);
  else
    top->displayTree(top->convertRectFromView(HVIntersectionRect(rect, visibleRect()), this), false);
  w->enableFlushWindow();
  w->flushWindowIfNeeded();
}

void HVView::displayIfNeeded() {
  HVWindow* w = window();
  if (!w) return;
  w->disableFlushWindow();
  // Can start at this view, without looking for an opaque one, because marking a see-through view
  // has already marked what lies behind it.
  displayTree(visibleRect(), true);
  w->enableFlushWindow();
  w->flushWindowIfNeeded();
}

void HVView::displayTree(const HVRect& rectInSelf, bool onlyNeeded) {
  // A hidden view returns before its marks are cleared, so they are still there when it is shown
  // again.
  if (hidden_) return;
  HVRef<HVView> hold(this);
  HVRect visible = visibleRect();
  HVRect area = HVIntersectionRect(rectInSelf, visible);
  // With onlyNeeded, a view without a mark is passed over but its subviews are still visited.
  bool drawSelf = !onlyNeeded || needsDisplay_;
  // What this view itself still needs is drawn too, not only the area asked.
  if (needsDisplay_)
    area = onlyNeeded ? HVIntersectionRect(invalidRect_, visible)
                      : HVUnionRect(area, HVIntersectionRect(invalidRect_, visible));
  // lockFocus comes last in the test, so it is not called when there is nothing to draw and no
  // unlock is owed.
  if (drawSelf && !HVIsEmptyRect(area) && lockFocus()) {
    HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
    ctx.rectClip(area);
    // Behind a content view without a background lies the window's own.
    if (!superview_ && !isOpaque() && window() && window()->contentView() == this) {
      ctx.gsave();
      ctx.setGray(HVWindow::contentBackgroundGray);
      ctx.rectFill(area);
      ctx.grestore();
    }
    // Gives up the focus when the block ends, even if drawRect throws. That is before any subview
    // locks focus, which matters because lockFocus adds a full transform to base onto the window's
    // context.
    HVScopeExit unlock([this] { unlockFocus(); });
    drawRect(area);
  }
  // Cleared after drawRect, so a mark the view puts on itself while drawing is dropped.
  if (drawSelf) needsDisplay_ = false, invalidRect_ = {};
  // Subviews over a redrawn area draw again; the others only where they need it.
  std::vector<HVRef<HVView>> subs = subviews_;
  // Walks a copy, because drawing may change the list; views that have left this one in the
  // meantime are skipped.
  for (auto& v : subs) {
    if (v->superview() != this) continue;
    HVRect inSub = v->convertRectFromView(area, this);
    // A redrawn superview has painted over its subviews there, so those must draw again even
    // without a mark of their own.
    bool overlaps = drawSelf && !HVIsEmptyRect(HVIntersectionRect(inSub, v->bounds()));
    if (overlaps)
      v->displayTree(inSub, false);
    else
      v->displayTree(v->bounds(), true);
  }
}

// --- Events -------------------------------------------------------------------------------

HVView* HVView::hitTest(const HVPoint& point) {
  if (hidden_) return nullptr;
  bool superFlipped = superview() ? superview()->isFlipped() : false;
  // The point must lie in this frame before subviews are asked, so a part of a subview that sticks
  // out cannot be hit.
  if (!HVMouseInRect(point, frame_, superFlipped)) return nullptr;
  HVPoint local = transformToSuperview().inverted().transformPoint(point);
  // Goes backwards because the last subview is drawn on top.
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it)
    if (HVView* hit = (*it)->hitTest(local)) return hit;
  return this;
}

bool HVView::mouseInRect(const HVPoint& point, const HVRect& rect) const {
  return HVMouseInRect(point, rect, isFlipped());
}

bool HVView::performKeyEquivalent(HVEvent* e) {
  // The control that takes the key may add or remove views, so a copy is walked. The first taker,
  // from the back, ends the search.
  std::vector<HVRef<HVView>> subs = subviews_;
  for (auto& v : subs)
    if (v->performKeyEquivalent(e)) return true;
  return false;
}

bool HVView::autoscroll(HVEvent* e) { return superview() ? superview()->autoscroll(e) : false; }

bool HVView::scrollRectToVisible(const HVRect& rect) {
  HVView* sup = superview();
  return sup ? sup->scrollRectToVisible(convertRectToView(rect, sup)) : false;
}

HVTrackingRectTag HVView::addTrackingRect(const HVRect& rect, HVResponder* owner, long userData, bool assumeInside) {
  // Without a window nothing is registered and the tag is 0.
  return window() ? window()->addTrackingRect(this, rect, owner, userData, assumeInside) : 0;
}

void HVView::removeTrackingRect(HVTrackingRectTag tag) {
  if (window()) window()->removeTrackingRect(tag);
}

void HVView::addCursorRect(const HVRect& rect, const HVRef<HVCursor>& cursor) {
  if (cursor) cursorRects_.push_back({rect, cursor});
}

void HVView::removeCursorRect(const HVRect& rect, const HVRef<HVCursor>& cursor) {
  // Removes every entry with this same rect and cursor, not just the first.
  cursorRects_.erase(std::remove_if(cursorRects_.begin(), cursorRects_.end(),
                                    [&](const CursorRect& c) { return c.rect == rect && c.cursor == cursor; }),
                     cursorRects_.end());
}

void HVView::discardCursorRects() { cursorRects_.clear(); }

void HVView::registerForDraggedTypes(const std::vector<std::string>& types) {
  // Types already registered are skipped, so repeated calls add no duplicates and the first order
  // stays.
  for (const auto& t : types)
    if (std::find(draggedTypes_.begin(), draggedTypes_.end(), t) == draggedTypes_.end()) draggedTypes_.push_back(t);
}

void HVView::unregisterDraggedTypes() { draggedTypes_.clear(); }

std::string HVView::description() const {
  return HVFormat("<%@ frame %@ bounds %@>", className(), HVStringFromRect(frame_), HVStringFromRect(bounds_));
}
