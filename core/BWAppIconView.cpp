#include "core/BWAppIconView.h"

#include "panelor/HVEvent.h"

HV_CLASS_DEFINE_NAMED(BWAppIconView, "_BWAppIconView",
                      {"setAppImage:", HVMethodOf(&BWAppIconView::setAppImage)},
                      {"setAppShadowImage:", HVMethodOf(&BWAppIconView::setAppShadowImage)},
                      {"setTarget:", HVMethodOf(&BWAppIconView::setTarget)},
                      {"setAction:", HVMethodOf(&BWAppIconView::setAction)},
                      {"setEnabled:", HVMethodOf(&BWAppIconView::setEnabled)},
                      {"isEnabled", HVMethodOf(&BWAppIconView::isEnabled)})

void BWAppIconView::setEnabled(bool flag) {
  enabled_ = flag;
  display();
}

void BWAppIconView::drawRect(const HVRect&) {
  if (drawing_) return;
  drawing_ = true;
  // Not opaque: what lies under the icon is drawn first, or a pressed icon
  // would leave its old place on the screen. That redraw comes back here.
  if (HVView* sv = superview()) sv->displayRect(frame());
  if (_appShadowImage) _appShadowImage->compositeToPoint({0, 0}, HVCompositingOperation::SourceOver);
  // Pressed in: 2 points right and 2 down, nearer its shadow.
  if (_appImage)
    _appImage->compositeToPoint(highlighted_ ? HVPoint{6, 10} : HVPoint{4, 12}, HVCompositingOperation::SourceOver);
  drawing_ = false;
}

void BWAppIconView::mouseDown(HVEvent* e) {
  if (e->clickCount() >= 2 || !enabled_) return;
  highlighted_ = true;
  mouseDown_ = true;
  display();
  if (trackingRect_) removeTrackingRect(trackingRect_);
  trackingRect_ = addTrackingRect(bounds(), this, 0, true);
}

void BWAppIconView::mouseEntered(HVEvent*) {
  if (!mouseDown_) return;
  highlighted_ = true;
  display();
}

void BWAppIconView::mouseExited(HVEvent*) {
  if (!mouseDown_ || doingAction_) return;
  highlighted_ = false;
  display();
}

void BWAppIconView::mouseUp(HVEvent* e) {
  if (e->clickCount() >= 2) return;
  mouseDown_ = false;
  if (enabled_ && highlighted_) {
    doingAction_ = true;
    HVRef<HVObject> target = target_.lock();
    if (target && !action_.empty() && target->respondsToSelector(action_)) target->perform(action_, HVValue(this));
    doingAction_ = false;
  }
  // Released outside the icon as well: the rect goes, or the icon would
  // light up under a mouse that merely passes over it later.
  highlighted_ = false;
  display();
  if (trackingRect_) removeTrackingRect(trackingRect_);
  trackingRect_ = 0;
}
