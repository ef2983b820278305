// BWAppIconView: the application icon of the Info panel, drawn over its
// shadow and pressed in while the mouse holds it. A single click sends the
// action to the target (the panel's controller starts its animation);
// double clicks do nothing. Registered as "_BWAppIconView" for the panel's
// interface file.
#pragma once

#include "dps/HVImage.h"
#include "panelor/HVView.h"
#include "plinthar/HVSelector.h"

class BWAppIconView : public HVView {
  HV_CLASS(BWAppIconView, HVView)
 public:
  BWAppIconView() = default;
  explicit BWAppIconView(const HVRect& frame) : HVView(frame) {}

  void setAppImage(HVRef<HVImage> image) { _appImage = std::move(image); }
  void setAppShadowImage(HVRef<HVImage> image) { _appShadowImage = std::move(image); }
  HVImage* appImage() const { return _appImage.get(); }
  HVImage* appShadowImage() const { return _appShadowImage.get(); }
  // The target is not retained.
  void setTarget(HVObject* target) { target_ = target; }
  HVObject* target() const { return target_.get(); }
  void setAction(const std::string& action) { action_ = HVSelector(action); }
  const HVSelector& action() const { return action_; }
  void setEnabled(bool flag);
  bool isEnabled() const { return enabled_; }
  bool isHighlighted() const { return highlighted_; }
  bool isMouseDown() const { return mouseDown_; }

  // No background of its own: the superview shows through.
  bool isOpaque() const override { return false; }
  void drawRect(const HVRect& rect) override;

  bool acceptsFirstMouse(HVEvent*) override { return true; }
  void mouseDown(HVEvent* e) override;
  void mouseUp(HVEvent* e) override;
  void mouseEntered(HVEvent* e) override;
  void mouseExited(HVEvent* e) override;

 private:
  HVRef<HVImage> _appImage;
  HVRef<HVImage> _appShadowImage;
  bool highlighted_ = false;
  bool mouseDown_ = false;
  bool doingAction_ = false;
  HVWeak<HVObject> target_;
  HVSelector action_;
  bool enabled_ = true;
  HVTrackingRectTag trackingRect_ = 0;
  bool drawing_ = false;
};
