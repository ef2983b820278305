// HVSDLFileDrop: files dropped on one of our windows from outside (the
// desktop's file manager). The paths go on the drag pasteboard as file
// names and the view under the drop point that takes file names gets the
// drag-destination messages with an HVSDLDraggingInfo as the sender.
#pragma once

#include <string>
#include <vector>

#include "panelor/HVPasteboard.h"
#include "panelor/HVView.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVGeometry.h"

class HVWindow;

// The dragging information of a drop from outside: no source inside the
// program, copy as the only operation.
class HVSDLDraggingInfo : public HVObject {
  HV_CLASS(HVSDLDraggingInfo, HVObject)
 public:
  HVSDLDraggingInfo() = default;
  HVSDLDraggingInfo(HVWindow* window, const HVPoint& location, HVRef<HVPasteboard> pasteboard)
      : window_(window), location_(location), pasteboard_(std::move(pasteboard)) {}
  HVWindow* draggingDestinationWindow() const { return window_; }
  // In the destination window's base coordinates.
  HVPoint draggingLocation() const { return location_; }
  HVPasteboard* draggingPasteboard() const { return pasteboard_.get(); }
  HVObject* draggingSource() const { return nullptr; }
  HVDragOperation draggingSourceOperationMask() const { return HVDragOperationCopy; }

 private:
  HVWindow* window_ = nullptr;
  HVPoint location_;
  HVRef<HVPasteboard> pasteboard_;
};

// Delivers a drop at `locationInWindow` (base coordinates). Answers the
// view that took it, or null when no view there registered for file names
// or the destination refused.
HVView* HVDeliverFileDrop(HVWindow* window, const HVPoint& locationInWindow, const std::vector<std::string>& paths);
