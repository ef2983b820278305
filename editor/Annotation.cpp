/*
 * Keeps a separate placement of one mark for each margin that shows it, and turns changes of
 * placement into redraw requests. addToView fills a table slot, setPosition writes the point into
 * it, and extentWithViewInfo measures again only while extentInvalid is set. A drag goes through
 * beginDragWithInitialPosition, trackMouse and endDrag on one remembered margin, and the last step
 * tells the delegate of a click or a drag. Placement calls for a margin not in the table change
 * nothing, and queries return zeros.
 */
#include "editor/Annotation.h"

#include "dps/PSOperators.h"
#include "editor/MarginView.h"
#include "panelor/HVEvent.h"
#include "plinthar/HVLog.h"

HV_CLASS_DEFINE(Annotation)
HV_CLASS_DEFINE(DragableAnnotation)
HV_CLASS_DEFINE(RectAnnotation)

// ---- CheapDict ----

ViewInfo* CheapDict::objectForKey(const MarginView* key) {
  // Free slots hold a null key, so a null lookup would otherwise match the first free slot.
  if (!key) return nullptr;
  for (Slot& s : slots_)
    if (s.key == key) return &s.value;
  return nullptr;
}

bool CheapDict::setObjectForKey(const ViewInfo& value, MarginView* key) {
  if (!key) return false;
  // The whole table is searched before a free slot is taken: removal leaves holes, and a hole
  // ahead of the key's own slot would otherwise get a second entry for it.
  if (ViewInfo* old = objectForKey(key)) {
    *old = value;
    return true;
  }
  for (Slot& s : slots_)
    if (!s.key) {
      s.key = key;
      s.live = HVWeak<MarginView>(key);
      s.value = value;
      return true;
    }
  HVLogLine("Annotation list of views overflowed.");
  return false;
}

void CheapDict::removeObjectForKey(const MarginView* key) {
  for (Slot& s : slots_)
    if (key && s.key == key) s = Slot{};
}

void CheapDict::removeAllObjects() { slots_.fill(Slot{}); }

// The table has one cursor, so foreachKey must come before each pass and two passes cannot be
// nested. Holes are skipped.
MarginView* CheapDict::nextKey() {
  while (++cursor_ < kCapacity)
    if (slots_[static_cast<std::size_t>(cursor_)].key) return slots_[static_cast<std::size_t>(cursor_)].key;
  return nullptr;
}

int CheapDict::count() const {
  int n = 0;
  for (const Slot& s : slots_) n += s.key ? 1 : 0;
  return n;
}

// ---- Annotation ----

Annotation::~Annotation() {
  // Margins hold their annotations, so none still shows this one; the
  // table only has to let go of its links.
  views_.removeAllObjects();
}

void Annotation::addToView(MarginView* view) {
  if (!view) return;
  // posValid starts false, so the first setPosition has no old area to redraw.
  ViewInfo info;
  info.view = view;
  info.isFlipped = view->isFlipped();
  info.lineSize = view->lineSize();
  views_.setObjectForKey(info, view);
  view->addAnnotation(this, isTop_);
}

void Annotation::removeFromView(MarginView* view) {
  if (!view) return;
  // The margin's reference may be the last one; this one keeps the object alive until the method
  // returns.
  HVRef<Annotation> keep(this);
  views_.removeObjectForKey(view);
  view->removeAnnotation(this);
}

void Annotation::removeFromAllViews() {
  HVRef<Annotation> keep(this);
  // The keys are copied out because the table is emptied before the margins are told, and nextKey
  // reads the table.
  std::vector<MarginView*> views;
  views_.foreachKey();
  while (MarginView* v = views_.nextKey()) views.push_back(v);
  views_.removeAllObjects();
  for (MarginView* v : views) v->removeAnnotation(this);
}

void Annotation::updatePosition(const HVPoint& p, ViewInfo& info) {
  info.pos = p;
  info.posValid = true;
  info.extentInvalid = true;
}

void Annotation::setPosition(const HVPoint& p, MarginView* view) {
  ViewInfo* info = infoFor(view);
  if (!info) return;
  // The old extent is measured before the point is overwritten, since measuring starts from
  // info.pos. A RectAnnotation moved from y 20 to y 50 asks for 20 to 30, then 50 to 60.
  if (info->posValid) {
    calcExtentWithViewInfo(*info);
    view->setNeedsDisplayInMarginRect(info->extent);
  }
  updatePosition(p, *info);
  calcExtentWithViewInfo(*info);
  view->setNeedsDisplayInMarginRect(info->extent);
}

HVPoint Annotation::positionInView(MarginView* view) {
  ViewInfo* info = infoFor(view);
  return info ? info->pos : HVPoint{0, 0};
}

HVRect Annotation::extentWithViewInfo(ViewInfo& info) {
  if (info.extentInvalid) calcExtentWithViewInfo(info);
  return info.extent;
}

HVRect Annotation::extentInView(MarginView* view) {
  ViewInfo* info = infoFor(view);
  return info ? extentWithViewInfo(*info) : HVRect{{0, 0}, {0, 0}};
}

void Annotation::redrawInAllViews() {
  views_.foreachKey();
  while (MarginView* v = views_.nextKey()) setPosition(infoFor(v)->pos, v);
}

void Annotation::setVisible(bool flag) {
  if (flag == visible_) return;
  visible_ = flag;
  redrawInAllViews();
}

// ---- DragableAnnotation ----

void DragableAnnotation::setDelegate(HVObject* delegate) {
  Annotation::setDelegate(delegate);
  delegateClick_ = dynamic_cast<AnnotationClickDelegate*>(delegate) != nullptr;
  delegateDidDrag_ = dynamic_cast<AnnotationDragDelegate*>(delegate) != nullptr;
}

bool DragableAnnotation::limitYRangeForDrag(float* y) const {
  if (*y < yLimitMin_)
    *y = yLimitMin_;
  else if (*y > yLimitMax_)
    *y = yLimitMax_;
  return true;
}

void DragableAnnotation::beginDragWithInitialPosition(const HVPoint& mouse, HVEvent* e, MarginView* view) {
  ViewInfo* info = infoFor(view);
  if (!info) return;
  viewForDrag_ = view;
  // With the mark at y 40 and the mouse at 43 the offset is -3. trackMouse uses its point as
  // given, so adding the offset is left to the caller.
  yOffset_ = static_cast<float>(info->pos.y - mouse.y);
  posBeforeDrag_ = info->pos;
  dragModifiers_ = e ? e->modifierFlags() : 0;
  clickCount_ = e ? e->clickCount() : 1;
  setHighlighted(true);
  view->setNeedsDisplayInMarginRect(extentWithViewInfo(*info));
}

void DragableAnnotation::trackMouse(const HVPoint& p) {
  ViewInfo* info = infoFor(viewForDrag_);
  if (!info) return;
  // Copied before the move, so that the union covers both places: from y 20 to 25, a square of 10
  // redraws 20 to 35.
  HVRect before = extentWithViewInfo(*info);
  updatePosition(p, *info);
  HVRect after = extentWithViewInfo(*info);
  viewForDrag_->setNeedsDisplayInMarginRect(HVUnionRect(before, after));
}

void DragableAnnotation::endDrag() {
  MarginView* view = viewForDrag_;
  // Cleared first, so an endDrag without a drag looks up null, finds no placement and stops before
  // the delegate is reached.
  viewForDrag_ = nullptr;
  setHighlighted(false);
  ViewInfo* info = infoFor(view);
  if (!info) return;
  HVPoint at = info->pos;
  setPosition(at, view);
  HVRef<DragableAnnotation> keep(this);
  HVObject* d = delegate();
  if (!d) return;
  // Only y decides, so a purely sideways move is a click. An unmoved mark whose delegate takes no
  // clicks is still reported as a drag if the delegate takes drags.
  if (at.y == posBeforeDrag_.y && delegateClick_) {
    dynamic_cast<AnnotationClickDelegate*>(d)->dragableAnnotationClick(this, clickCount_, dragModifiers_, at);
  } else if (delegateDidDrag_) {
    dynamic_cast<AnnotationDragDelegate*>(d)->dragableAnnotationDidDrag(this, at, dragModifiers_);
  }
}

// ---- RectAnnotation ----

void RectAnnotation::calcExtentWithViewInfo(ViewInfo& info) {
  info.extent = HVMakeRect(info.pos.x, info.pos.y, 10.0, 10.0);
  // The base method clears extentInvalid; without it each query would measure again.
  Annotation::calcExtentWithViewInfo(info);
}

void RectAnnotation::drawInView(MarginView* view) {
  ViewInfo* info = infoFor(view);
  if (!info) return;
  if (highlighted())
    PSsetrgbcolor(0, 0.8, 0);
  else
    PSsetrgbcolor(0.9, 0, 0);
  HVRect r = extentWithViewInfo(*info);
  PSrectfill(r.origin.x, r.origin.y, r.size.width, r.size.height);
}
