/*
 * Turns a list of dropped paths into a drag session on the nearest view, from the hit view
 * upwards, that accepts file names, and returns that view only if it took the drop.
 */
#include "panelor/backend/sdl/HVSDLFileDrop.h"

#include <algorithm>

#include "panelor/HVWindow.h"

HV_CLASS_DEFINE(HVSDLDraggingInfo)

namespace {
bool takesFileNames(const HVView* v) {
  const auto& types = v->registeredDraggedTypes();
  return std::find(types.begin(), types.end(), HVFilenamesPboardType) != types.end();
}
}  // namespace

HVView* HVDeliverFileDrop(HVWindow* window, const HVPoint& location, const std::vector<std::string>& paths) {
  if (!window || paths.empty() || !window->contentView()) return nullptr;
  HVView* top = window->contentView();
  while (top->superview()) top = top->superview();
  HVView* hit = top->hitTest(location);
  while (hit && !takesFileNames(hit)) hit = hit->superview();
  if (!hit) return nullptr;

  HVRef<HVPasteboard> pb = HVPasteboard::pasteboardWithName(HVDragPboard);
  // The pasteboard is filled before the view hears of the drag, so the view can already read the
  // paths in draggingEntered.
  pb->declareTypes({HVFilenamesPboardType}, nullptr);
  HVValue list = HVValue::makeArray({});
  for (const auto& p : paths) list.append(HVValue(p));
  pb->setPropertyList(list, HVFilenamesPboardType);

  // Keeps the view alive while its own handlers run, since one may remove it from its superview.
  HVRef<HVView> keep(hit);
  HVRef<HVSDLDraggingInfo> info = HVMake<HVSDLDraggingInfo>(window, location, pb);
  if (hit->draggingEntered(info.get()) == HVDragOperationNone) {
    hit->draggingExited(info.get());
    return nullptr;
  }
  if (!hit->prepareForDragOperation(info.get()) || !hit->performDragOperation(info.get())) return nullptr;
  hit->concludeDragOperation(info.get());
  return hit;
}
