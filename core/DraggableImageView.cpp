/*
 * Takes one image file dropped on the view and lets the shown file be dragged out or opened. An
 * incoming drag is previewed at once: draggingEntered swaps in the new image and keeps the old
 * one, which draggingExited puts back and performDragOperation discards before telling the
 * delegate. mouseDown goes the other way, turning the current file name into an open request or a
 * new drag.
 */
#include "core/DraggableImageView.h"

#include "panelor/HVApplication.h"
#include "panelor/HVDraggingInfo.h"
#include "panelor/HVEvent.h"
#include "panelor/HVPasteboard.h"
#include "plinthar/HVRunLoop.h"

HV_CLASS_DEFINE(DraggableImageView,
                {"setDelegate:", HVMethodOf(&DraggableImageView::setDelegate)},
                {"setImageFileName:", HVMethodOf(&DraggableImageView::setImageFileName)},
                {"clearImageFileName", HVMethodOf(&DraggableImageView::clearImageFileName)})

void DraggableImageView::setImageValue(HVRef<HVImage> image) {
  // Tested before the move on the next line, which gives the reference away.
  if (!image) alternate_.reset();
  setImage(std::move(image));
}

void DraggableImageView::setImageFileName(const std::string& path) {
  setImage(HVImage::imageWithContentsOfFile(path));
  imageName_ = path;
  alternate_.reset();
}

HVDragOperation DraggableImageView::draggingEntered(HVObject* sender) {
  auto* info = dynamic_cast<HVDraggingInfo*>(sender);
  HVPasteboard* pb = info ? info->draggingPasteboard() : nullptr;
  if (!pb) return HVDragOperationNone;
  std::optional<HVValue> names = pb->propertyListForType(HVFilenamesPboardType);
  // Exactly one file is accepted; two dragged together are refused before the view changes.
  if (!names || !names->isArray() || names->array().size() != 1) return HVDragOperationNone;
  std::string path = names->array()[0].stringValue();
  auto* d = imageDelegate();
  if (path.empty() || (d && !d->draggableImageViewCanDragFile(this, path))) return HVDragOperationNone;
  HVRef<HVImage> img = HVImage::imageWithContentsOfFile(path);
  // A file that cannot be read as an image shows the picture being dragged instead.
  if (!img && info->draggedImage()) img = HVRef<HVImage>(info->draggedImage());
  previous_ = image();
  setImage(img);
  imageName_ = path;
  return HVDragOperationCopy;
}

void DraggableImageView::draggingExited(HVObject*) {
  setImage(previous_);
  previous_.reset();
}

bool DraggableImageView::performDragOperation(HVObject*) {
  previous_.reset();
  if (auto* d = imageDelegate()) d->draggableImageViewImageWasSetTo(this, imageName_.value_or(""));
  return true;
}

void DraggableImageView::mouseDown(HVEvent* e) {
  // The alternate file, when set, wins over the shown one.
  std::optional<std::string> file = alternate_ ? alternate_ : imageName_;
  if (!file) return;
  // Keeps the view alive through openFile and the nested event wait.
  HVRef<DraggableImageView> hold(this);
  if (e->clickCount() >= 2) {
    // Opening goes through the application (the workspace's job on desktops).
    if (HVApplication* app = HVApplication::sharedApplication()) app->openFile(*file);
    return;
  }
  HVApplication* app = HVApplication::sharedApplication();
  HVRef<HVEvent> next = app->nextEventMatchingMask(HVLeftMouseDraggedMask | HVLeftMouseUpMask, HVDistantFuture,
                                                   HVEventTrackingRunLoopMode, false);
  // A release before any movement is a plain click and starts no drag.
  if (!next || next->type() != HVEventType::LeftMouseDragged) return;
  HVRef<HVPasteboard> pb = HVPasteboard::pasteboardWithName(HVDragPboard);
  pb->declareTypes({HVFilenamesPboardType}, nullptr);
  pb->setPropertyList(HVValue::makeArray({HVValue(*file)}), HVFilenamesPboardType);
  HVRef<HVImage> img = image() ? image() : HVMake<HVImage>(HVSize{32, 32});
  dragImage(img, bounds().origin, {0, 0}, e, pb, this, false);
}
