// DragView: the view class every view made through the layer is. A view can
// hand its drag-destination messages to a separate object (its dragger), and
// it tells its superview before it is removed. Installed by MyWindow.
#pragma once

#include <string>
#include <vector>

#include "panelor/HVView.h"

class DragView : public HVView {
  HV_CLASS(DragView, HVView)
 public:
  DragView() = default;
  ~DragView() override;

  // The dragger is not owned: once it is gone the view answers for itself.
  DragView* registerForDraggedTypes(const std::vector<std::string>& types, HVObject* dragger);
  void unregisterDraggedTypes() override;
  HVObject* dragger() const;

  HVDragOperation draggingEntered(HVObject* sender) override;
  HVDragOperation draggingUpdated(HVObject* sender) override;
  void draggingExited(HVObject* sender) override;
  bool prepareForDragOperation(HVObject* sender) override;
  bool performDragOperation(HVObject* sender) override;
  void concludeDragOperation(HVObject* sender) override;

  void removeFromSuperview() override;
  // Sent to the superview before a subview is removed; splitting views fill it.
  virtual void subviewWillBeRemoved(HVView* subview) {}
};
