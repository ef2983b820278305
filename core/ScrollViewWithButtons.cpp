/*
 * Puts two buttons at the right end of the horizontal scroller's row by shortening the scroller.
 * Setup makes the buttons once, and each later layout pass places them again.
 */
#include "core/ScrollViewWithButtons.h"

#include "core/BWAlerts.h"

HV_CLASS_DEFINE(ScrollViewWithButtons)

ScrollViewWithButtons::ScrollViewWithButtons() : ScrollViewWithButtons(HVRect{}) {}
ScrollViewWithButtons::ScrollViewWithButtons(const HVRect& frame) : HVScrollView(frame) { setUp(); }

void ScrollViewWithButtons::setUp() {
  auto make = [this](const char* title) {
    auto b = HVMake<HVButton>(HVMakeRect(0, 0, 10, 10));
    b->setButtonType(HVButtonType::MomentaryPush);
    b->setTitle(BWLocalized(title));
    // The fitted width is what tile later reserves; the 10 by 10 frame is only a start.
    b->sizeToFit();
    addSubview(b);
    return b;
  };
  add_ = make("Add");
  delete_ = make("Delete");
  tile();
}

void ScrollViewWithButtons::addButtonSetTargetAction(HVObject* target, const HVSelector& action) {
  add_->setTarget(target);
  add_->setAction(action);
}
void ScrollViewWithButtons::deleteButtonSetTargetAction(HVObject* target, const HVSelector& action) {
  delete_->setTarget(target);
  delete_->setAction(action);
}

void ScrollViewWithButtons::tile() {
  HVScrollView::tile();
  HVScroller* h = horizontalScroller();
  // Layout can run before both buttons exist or without a horizontal scroller.
  if (!h || !add_ || !delete_) return;
  HVRect f = h->frame();
  double aw = add_->frame().size.width, dw = delete_->frame().size.width;
  // A 200-point row with buttons of 40 and 50 leaves the scroller 110, Add starting at 110 and
  // Delete at 150.
  f.size.width = std::max(0.0, f.size.width - aw - dw);
  h->setFrame(f);
  add_->setFrame(HVMakeRect(HVMaxX(f), f.origin.y, aw, f.size.height));
  delete_->setFrame(HVMakeRect(HVMaxX(f) + aw, f.origin.y, dw, f.size.height));
}
