/*
 * Keeps a colour and takes part in a shared list of active wells, which the colour panel reads to
 * decide where its changes go. A click toggles the well: activating it adds it to the list and
 * brings up the panel with its colour, deactivating just clears its flag. The list holds weak
 * links and may contain wells that are gone or switched off until the next activation sweeps them
 * out, so active_ decides who counts.
 */
#include "panelor/controls/HVColorWell.h"

#include "dps/HVGraphicsContext.h"
#include "dps/PSOperators.h"
#include "panelor/HVApplication.h"
#include "panelor/HVEvent.h"
#include "panelor/HVWindow.h"
#include "panelor/controls/HVColorPanel.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVRunLoop.h"

HV_CLASS_DEFINE(HVColorWell,
                {"setColor:", HVMethodOf(&HVColorWell::setColorText)},
                {"color", HVMethodOf(&HVColorWell::colorText)},
                {"takeColorFrom:", HVMethodOf(&HVColorWell::takeColorFrom)},
                {"setBordered:", HVMethodOf(&HVColorWell::setBordered)},
                {"deactivate", HVMethodOf(&HVColorWell::deactivate)})

namespace {
// Wells that are active now, so that an exclusive activation turns the others off.
std::vector<HVWeak<HVColorWell>>& activeWells() {
  static auto* wells = new std::vector<HVWeak<HVColorWell>>;  // never destroyed: members may leave after exit began
  return *wells;
}
}  // namespace

// Sends no action and leaves the panel alone, which lets the panel call it during a drag.
void HVColorWell::setColor(const HVColor& c) {
  color_ = c;
  setNeedsDisplay(true);
}

void HVColorWell::setColorText(const std::string& text) {
  if (auto c = HVColor::colorFromRGBText(text)) setColor(*c);
}

// Opacity is left out of the text: white gives "1.000 1.000 1.000" whatever its alpha.
std::string HVColorWell::colorText() const {
  auto rgb = color_.colorUsingColorSpaceName(HVColor::HVCalibratedRGBColorSpace);
  HVColor c = rgb ? *rgb : color_;
  return HVFormat("%1.3f %1.3f %1.3f", c.redComponent(), c.greenComponent(), c.blueComponent());
}

void HVColorWell::takeColorFrom(HVObject* sender) {
  if (auto* w = dynamic_cast<HVColorWell*>(sender)) setColor(w->color());
}

void HVColorWell::activate(bool exclusive) {
  auto& wells = activeWells();
  if (exclusive)
    for (auto& w : wells)
      if (HVColorWell* other = w.get(); other && other != this) {
        other->active_ = false;
        other->setNeedsDisplay(true);
      }
  // Sweeping before active_ is set below removes this well's own stale entry if it was deactivated
  // earlier; otherwise it would be listed twice. A well that is still active keeps its entry and
  // its place in the order.
  std::erase_if(wells, [](const HVWeak<HVColorWell>& w) { return !w.get() || !w.get()->active_; });
  if (!active_) wells.emplace_back(this);
  active_ = true;
  setNeedsDisplay(true);
  HVColorPanel* panel = HVColorPanel::sharedColorPanel();
  panel->setColor(color_);
  panel->orderFront(nullptr);
}

// The pointers are not owned, so a caller that runs actions while using them should hold the wells
// itself.
std::vector<HVColorWell*> HVColorWell::activeColorWells() {
  std::vector<HVColorWell*> out;
  for (auto& w : activeWells())
    if (HVColorWell* well = w.get(); well && well->active_) out.push_back(well);
  return out;
}

void HVColorWell::deactivate() {
  active_ = false;
  setNeedsDisplay(true);
}

void HVColorWell::setBordered(bool f) {
  bordered_ = f;
  setNeedsDisplay(true);
}

void HVColorWell::drawRect(const HVRect&) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  HVRect swatch = bounds();
  // The bezel is drawn pressed while the well is active; without a border the colour fills the
  // bounds and the state does not show.
  if (bordered_) {
    HVDrawBezel(bounds(), active_, false);
    swatch = HVInsetRect(bounds(), 5, 5);
    HVDrawWhiteBezel(HVInsetRect(swatch, -1, -1), false);
  }
  ctx.setColor(color_);
  ctx.rectFill(swatch);
}

// Drags are swallowed and where the mouse goes up decides: outside the bounds nothing changes and
// no action is sent.
void HVColorWell::mouseDown(HVEvent* e) {
  if (!isEnabled()) return;
  HVRef<HVColorWell> hold(this);
  HVApplication* app = HVApplication::sharedApplication();
  bool inside = true;
  while (HVRef<HVEvent> next = app->nextEventMatchingMask(HVLeftMouseDraggedMask | HVLeftMouseUpMask, HVDistantFuture,
                                                           HVEventTrackingRunLoopMode, true)) {
    if (next->type() == HVEventType::LeftMouseUp) {
      inside = mouseInRect(convertPointFromView(next->locationInWindow(), nullptr), bounds());
      break;
    }
  }
  if (!inside) return;
  // Clicking an active well turns it off and leaves other wells active. Shift on the mouse-down
  // adds this well to the active ones instead of replacing them. The action follows in either
  // case.
  if (active_) deactivate();
  else activate(!(e->modifierFlags() & HVShiftKeyMask));
  sendAction(action(), target());
}
