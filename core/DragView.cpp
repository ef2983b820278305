/*
 * Lets another object, the dragger, handle the drag messages a view receives.
 * registerForDraggedTypes records the dragger in a table shared by all DragViews, and each drag
 * method looks it up there, sends it the message of the same name, or falls back to HVView's
 * behaviour.
 */
#include "core/DragView.h"

#include <map>

HV_CLASS_DEFINE(DragView)

namespace {
// View to dragger; neither owned (views leave the map when they go).
std::map<const HVView*, HVWeak<HVObject>>& draggers() {
  static std::map<const HVView*, HVWeak<HVObject>> map;
  return map;
}

// The dragger, when it answers the message.
HVObject* draggerFor(const DragView* view, const char* selector) {
  // Checked for each message, so a dragger may implement just some of them and HVView handles the
  // others.
  HVObject* d = view->dragger();
  return d && d->respondsToSelector(HVSelector(selector)) ? d : nullptr;
}

HVValue senderValue(HVObject* sender) { return HVValue(sender); }
}  // namespace

// The table is keyed by address. Without this, a later view created at the same address would
// inherit the dead view's dragger.
DragView::~DragView() { draggers().erase(this); }

DragView* DragView::registerForDraggedTypes(const std::vector<std::string>& types, HVObject* dragger) {
  // Assignment replaces an earlier dragger, so registering again leaves one per view.
  draggers()[this] = dragger;
  HVView::registerForDraggedTypes(types);
  return this;
}

void DragView::unregisterDraggedTypes() {
  draggers().erase(this);
  HVView::unregisterDraggedTypes();
}

HVObject* DragView::dragger() const {
  auto it = draggers().find(this);
  return it == draggers().end() ? nullptr : it->second.get();
}

HVDragOperation DragView::draggingEntered(HVObject* sender) {
  // The reply comes back as an HVValue, and its integer is taken as the drag operation.
  if (HVObject* d = draggerFor(this, "draggingEntered:"))
    return static_cast<HVDragOperation>(d->perform(HVSelector("draggingEntered:"), senderValue(sender)).integerValue());
  return HVView::draggingEntered(sender);
}

HVDragOperation DragView::draggingUpdated(HVObject* sender) {
  if (HVObject* d = draggerFor(this, "draggingUpdated:"))
    return static_cast<HVDragOperation>(d->perform(HVSelector("draggingUpdated:"), senderValue(sender)).integerValue());
  return HVView::draggingUpdated(sender);
}

void DragView::draggingExited(HVObject* sender) {
  if (HVObject* d = draggerFor(this, "draggingExited:"))
    d->perform(HVSelector("draggingExited:"), senderValue(sender));
  else
    HVView::draggingExited(sender);
}

bool DragView::prepareForDragOperation(HVObject* sender) {
  if (HVObject* d = draggerFor(this, "prepareForDragOperation:"))
    return d->perform(HVSelector("prepareForDragOperation:"), senderValue(sender)).boolValue();
  return HVView::prepareForDragOperation(sender);
}

bool DragView::performDragOperation(HVObject* sender) {
  if (HVObject* d = draggerFor(this, "performDragOperation:"))
    return d->perform(HVSelector("performDragOperation:"), senderValue(sender)).boolValue();
  return HVView::performDragOperation(sender);
}

void DragView::concludeDragOperation(HVObject* sender) {
  if (HVObject* d = draggerFor(this, "concludeDragOperation:"))
    d->perform(HVSelector("concludeDragOperation:"), senderValue(sender));
  else
    HVView::concludeDragOperation(sender);
}

void DragView::removeFromSuperview() {
  // The parent is told first, while superview() still leads to it. A parent that is not a DragView
  // gets no such call.
  if (auto* parent = dynamic_cast<DragView*>(superview())) parent->subviewWillBeRemoved(this);
  HVView::removeFromSuperview();
}
