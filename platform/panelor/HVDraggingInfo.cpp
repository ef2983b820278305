/*
 * Runs a drag as a synchronous loop: dragImage fills an HVDraggingInfo, then pulls dragged and
 * mouse-up events from the application and feeds each position to a DragTracker. The tracker finds
 * the view under the point, sends it the entered, updated and exited messages, and on release
 * carries out the drop. A drop of files from outside uses the same tracker with a single move
 * followed at once by the drop.
 */
#include "panelor/HVDraggingInfo.h"

#include <algorithm>

#include "panelor/HVApplication.h"
#include "panelor/HVWindow.h"

HV_CLASS_DEFINE(HVDraggingInfo)

namespace {

int nextSequence() {
  static int n = 0;
  return ++n;
}

bool takesTypes(HVView* view, HVPasteboard& pb) {
  for (const auto& t : view->registeredDraggedTypes())
    if (std::find(pb.types().begin(), pb.types().end(), t) != pb.types().end()) return true;
  return false;
}

// Enter, update and exit as the destination under the mouse changes; the
// last operation a destination answered is kept in *op.
class DragTracker {
 public:
  DragTracker(HVDraggingInfo& info) : info_(info) {}

  void moveTo(const HVPoint& screen) {
    HVWindow* window = nullptr;
    HVView* dest = HVDragDestinationAtScreenPoint(screen, *info_.draggingPasteboard(), &window);
    // Set before the view is called, so that it sees the new position; with no window there the
    // point stays in screen coordinates.
    info_.setLocation(window ? window->convertScreenToBase(screen) : screen, window);
    if (dest != dest_.get()) {
      if (HVRef<HVView> old = dest_.lock()) old->draggingExited(&info_);
      dest_ = dest;
      // The view's answer is cut down to what the source allows. A new view gets entered alone on
      // this move, and updated from the next one.
      op_ = dest ? dest->draggingEntered(&info_) & info_.draggingSourceOperationMask() : HVDragOperationNone;
    } else if (dest) {
      op_ = dest->draggingUpdated(&info_) & info_.draggingSourceOperationMask();
    }
  }

  // The drop: what the destination did, or none.
  HVDragOperation drop() {
    HVRef<HVView> dest = dest_.lock();
    if (!dest) return HVDragOperationNone;
    if (op_ == HVDragOperationNone) {
      dest->draggingExited(&info_);
      return HVDragOperationNone;
    }
    // A refusal at either step ends the drop with none; concludeDragOperation is called only after
    // both succeed.
    if (!dest->prepareForDragOperation(&info_) || !dest->performDragOperation(&info_)) return HVDragOperationNone;
    dest->concludeDragOperation(&info_);
    return op_;
  }

 private:
  HVDraggingInfo& info_;
  // Weak, because a view may be destroyed between two moves; it then reads as null and drop
  // answers none.
  HVWeak<HVView> dest_;
  HVDragOperation op_ = HVDragOperationNone;
};

}  // namespace

void HVDraggingInfo::setLocation(const HVPoint& p, HVWindow* window) {
  location_ = p;
  window_ = window;
}

HVView* HVDragDestinationAtScreenPoint(const HVPoint& screen, HVPasteboard& pb, HVWindow** windowOut) {
  if (windowOut) *windowOut = nullptr;
  HVApplication* app = HVApplication::sharedApplication();
  for (HVWindow* w : app->orderedWindows()) {
    if (!HVPointInRect(screen, w->frame())) continue;
    if (windowOut) *windowOut = w;
    HVView* content = w->contentView();
    HVView* v = content ? content->hitTest(w->convertScreenToBase(screen)) : nullptr;
    for (; v; v = v->superview())
      if (takesTypes(v, pb)) return v;
    // The frontmost window under the point decides alone: windows behind it are not tried, even
    // when none of its views takes the types.
    return nullptr;
  }
  return nullptr;
}

void HVView::dragImage(HVRef<HVImage> image, const HVPoint& at, const HVSize& offset, HVEvent* event,
                       HVRef<HVPasteboard> pasteboard, HVObject* source, bool slideBack) {
  HVApplication* app = HVApplication::sharedApplication();
  // Keeps this view alive while the loop runs callbacks that could release it.
  HVRef<HVView> hold(this);
  HVWindow* own = window();
  if (!own || !pasteboard) return;
  auto* src = dynamic_cast<HVDraggingSource*>(source);
  auto info = HVMake<HVDraggingInfo>();
  info->setPasteboard(pasteboard);
  info->setSource(source);
  info->setImage(image);
  info->setSequenceNumber(nextSequence());
  info->setSourceOperationMask(src ? src->draggingSourceOperationMaskForLocal(true) : HVDragOperationEvery);
  HVPoint imageAt = convertPointToView(at, nullptr);
  HVPoint start = own->convertBaseToScreen({imageAt.x + offset.width, imageAt.y + offset.height});
  if (src) src->draggedImageBeganAt(image.get(), start);
  DragTracker tracker(*info);
  HVPoint screen = event ? own->convertBaseToScreen(event->locationInWindow()) : start;
  tracker.moveTo(screen);
  HVDragOperation op = HVDragOperationNone;
  for (;;) {
    HVRef<HVEvent> e = app->nextEventMatchingMask(HVLeftMouseDraggedMask | HVLeftMouseUpMask, HVDistantFuture,
                                                  HVEventTrackingRunLoopMode, true);
    if (!e) break;  // the drag was broken off: nothing is dropped
    HVWindow* w = e->window();
    screen = w ? w->convertBaseToScreen(e->locationInWindow()) : e->locationInWindow();
    // Also done for the mouse-up, so the drop goes to the view under the release point.
    tracker.moveTo(screen);
    if (e->type() == HVEventType::LeftMouseUp) {
      op = tracker.drop();
      break;
    }
  }
  (void)slideBack;  // the image is not shown sliding back
  if (src) src->draggedImageEndedAt(image.get(), screen, op);
}

bool HVPerformExternalFileDrop(int windowNumber, const HVPoint& location, const std::vector<std::string>& paths) {
  HVApplication* app = HVApplication::sharedApplication();
  HVWindow* w = app->windowWithWindowNumber(windowNumber);
  if (!w || paths.empty()) return false;
  HVRef<HVPasteboard> pb = HVPasteboard::pasteboardWithName(HVDragPboard);
  pb->declareTypes({HVFilenamesPboardType}, nullptr);
  HVArray list;
  for (const auto& p : paths) list.emplace_back(p);
  pb->setPropertyList(HVValue(list), HVFilenamesPboardType);
  auto info = HVMake<HVDraggingInfo>();
  info->setPasteboard(pb);
  info->setSequenceNumber(nextSequence());
  info->setSourceOperationMask(HVDragOperationCopy | HVDragOperationLink | HVDragOperationGeneric);
  DragTracker tracker(*info);
  // The point goes through screen coordinates again, so a window in front of the numbered one at
  // that point gets the drop instead.
  tracker.moveTo(w->convertBaseToScreen(location));
  return tracker.drop() != HVDragOperationNone;
}
