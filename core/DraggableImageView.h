// DraggableImageView: an image well for one image file (application icons
// in the inspector). A single image file dropped on it is shown and
// reported to the delegate (DraggableImageViewDelegate); the file it shows
// can be dragged out again.
#pragma once

#include <optional>
#include <string>

#include "panelor/controls/HVImageView.h"

class DraggableImageView;

class DraggableImageViewDelegate {
 public:
  virtual ~DraggableImageViewDelegate() = default;
  virtual bool draggableImageViewCanDragFile(DraggableImageView*, const std::string& path) { return true; }
  virtual void draggableImageViewImageWasSetTo(DraggableImageView*, const std::string& path) {}
};

class DraggableImageView : public HVImageView {
  HV_CLASS(DraggableImageView, HVImageView)
 public:
  using HVImageView::HVImageView;

  HVObject* delegate() const { return delegate_.get(); }
  void setDelegate(HVObject* d) { delegate_ = d; }
  // A none image also forgets the alternate file.
  void setImageValue(HVRef<HVImage> image);
  void setImageFileName(const std::string& path);
  void clearImageFileName() { imageName_.reset(); }
  void setAlternateFilename(const std::optional<std::string>& path) { alternate_ = path; }
  const std::optional<std::string>& imageName() const { return imageName_; }
  const std::optional<std::string>& alternateFilename() const { return alternate_; }

  HVDragOperation draggingEntered(HVObject* sender) override;
  void draggingExited(HVObject* sender) override;
  bool prepareForDragOperation(HVObject*) override { return true; }
  bool performDragOperation(HVObject* sender) override;
  void mouseDown(HVEvent* e) override;

 private:
  DraggableImageViewDelegate* imageDelegate() const {
    return dynamic_cast<DraggableImageViewDelegate*>(delegate_.get());
  }

  HVWeak<HVObject> delegate_;
  HVRef<HVImage> previous_;
  std::optional<std::string> imageName_;
  std::optional<std::string> alternate_;
};
