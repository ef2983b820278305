// Drag and drop between the program's windows: HVDraggingInfo is what a
// destination view is told about the drag in progress (the `sender` of its
// dragging members); HVDraggingSource is what the view that started the drag
// may hear. HVView::dragImage runs a drag; HVPerformExternalFileDrop hands a
// drop of files from another program (through the window server) to the view
// under it.
#pragma once

#include <string>
#include <vector>

#include "dps/HVImage.h"
#include "panelor/HVPasteboard.h"
#include "panelor/HVView.h"

class HVWindow;

// What the source of a drag may hear; every member is optional. A source is
// an HVObject that also derives from this interface.
class HVDraggingSource {
 public:
  virtual ~HVDraggingSource() = default;
  // The operations the source allows, within the program or to others.
  virtual HVDragOperation draggingSourceOperationMaskForLocal(bool isLocal) { return HVDragOperationEvery; }
  virtual void draggedImageBeganAt(HVImage* image, const HVPoint& screenPoint) {}
  // `operation` is what the destination did (HVDragOperationNone when nothing took the drop).
  virtual void draggedImageEndedAt(HVImage* image, const HVPoint& screenPoint, HVDragOperation operation) {}
};

class HVDraggingInfo : public HVObject {
  HV_CLASS(HVDraggingInfo, HVObject)
 public:
  HVDraggingInfo() = default;

  HVPasteboard* draggingPasteboard() const { return pasteboard_.get(); }
  // The mouse in the destination window's base coordinates.
  HVPoint draggingLocation() const { return location_; }
  HVWindow* draggingDestinationWindow() const { return window_.get(); }
  HVDragOperation draggingSourceOperationMask() const { return mask_; }
  // Null for a drop from another program.
  HVObject* draggingSource() const { return source_.get(); }
  HVImage* draggedImage() const { return image_.get(); }
  int draggingSequenceNumber() const { return sequence_; }

  // For the drag loop.
  void setPasteboard(HVRef<HVPasteboard> pb) { pasteboard_ = std::move(pb); }
  void setLocation(const HVPoint& p, HVWindow* window);
  void setSourceOperationMask(HVDragOperation mask) { mask_ = mask; }
  void setSource(HVObject* source) { source_ = source; }
  void setImage(HVRef<HVImage> image) { image_ = std::move(image); }
  void setSequenceNumber(int n) { sequence_ = n; }

 private:
  HVRef<HVPasteboard> pasteboard_;
  HVPoint location_;
  HVWeak<HVWindow> window_;
  HVDragOperation mask_ = HVDragOperationEvery;
  HVWeak<HVObject> source_;
  HVRef<HVImage> image_;
  int sequence_ = 0;
};

// The view that would take a drop at a screen point: the deepest view of the
// frontmost window there, or an ancestor, that registered a type the
// pasteboard holds. Null when none.
HVView* HVDragDestinationAtScreenPoint(const HVPoint& screenPoint, HVPasteboard& pasteboard, HVWindow** window);

// A drop of files from outside: the paths go on the drag pasteboard as file
// names and the view under the point (window base coordinates) is asked to
// take them. Answers whether it did.
bool HVPerformExternalFileDrop(int windowNumber, const HVPoint& locationInWindow, const std::vector<std::string>& paths);
