/*
 * Shows and hides a buttons view as the mouse enters and leaves, and steps the integer of a target
 * cell. awakeFromGxf enters the popup in a shared list, which mouseEntered walks to close the
 * others and the static methods walk to set or remove tracking rects. The buttons move between the
 * subviews and cache_, and that field doubles as the visibility state.
 */
#include "core/Popup.h"

#include <algorithm>

#include "core/BWDefaults.h"
#include "dps/HVGraphicsContext.h"
#include "panelor/controls/HVControl.h"

HV_CLASS_DEFINE(Popup,
                {"awakeFromGxf", HVMethodOf(&Popup::awakeFromGxf)},
                {"increment:", HVMethodOf(&Popup::increment)},
                {"decrement:", HVMethodOf(&Popup::decrement)},
                {"setVisible:", HVMethodOf(&Popup::setVisible)},
                {"setButtons:", HVMethodOf(&Popup::setButtons)})

namespace {
// Process-wide: every popup, made on the first registration.
std::vector<HVWeak<Popup>>& list() {
  static auto* popups = new std::vector<HVWeak<Popup>>;  // never destroyed: members may leave after exit began
  return *popups;
}
bool persistent() { return isDefaultTrue("persistentIndentationPopups"); }
}  // namespace

Popup::~Popup() { delInstance(this); }

void Popup::newInstance(Popup* p) {
  auto& l = list();
  // Registering twice has no effect, so a popup is not visited twice.
  if (std::none_of(l.begin(), l.end(), [&](const HVWeak<Popup>& w) { return w.get() == p; })) l.emplace_back(p);
}

void Popup::delInstance(Popup* p) {
  // Entries whose popup is already gone are dropped in the same sweep.
  std::erase_if(list(), [&](const HVWeak<Popup>& w) { return !w.get() || w.get() == p; });
}

const std::vector<HVWeak<Popup>>& Popup::instances() { return list(); }

void Popup::installTrackingRects() {
  if (persistent()) return;
  for (auto& w : list())
    if (Popup* p = w.get()) p->installTrackingRect();
}

void Popup::deinstallTrackingRects() {
  if (persistent()) return;
  for (auto& w : list())
    if (Popup* p = w.get()) p->deinstallTrackingRect();
}

void Popup::awakeFromGxf() {
  newInstance(this);
  setVisible(persistent());
}

void Popup::installTrackingRect() {
  // The old rect goes first, so calling again after a resize tracks the new bounds without leaving
  // a second rect behind. A tag of 0 means none.
  if (trackingTag_) removeTrackingRect(trackingTag_);
  trackingTag_ = addTrackingRect(bounds(), this, 0, false);
}

void Popup::deinstallTrackingRect() {
  if (!trackingTag_) return;
  removeTrackingRect(trackingTag_);
  trackingTag_ = 0;
}

void Popup::mouseEntered(HVEvent*) {
  // This popup is hidden along with the rest and then shown again.
  for (auto& w : list())
    if (Popup* p = w.get()) p->setVisible(false);
  setVisible(true);
}

void Popup::mouseExited(HVEvent*) { setVisible(false); }

void Popup::setVisible(bool flag) {
  if (flag) {
    // An empty cache_ means the buttons are already showing, or were never set.
    if (!cache_) return;
    addSubview(cache_);
    cache_.reset();
  } else {
    if (cache_ || subviews().empty()) return;
    // The reference is taken before removal, so the buttons survive while out of the view tree.
    cache_ = subviews().front();
    cache_->removeFromSuperview();
  }
  setNeedsDisplay(true);
}

void Popup::setButtons(HVRef<HVView> buttons) {
  if (!buttons) return;
  addSubview(buttons);
  buttons->setFrameOrigin({0, 0});
}

void Popup::step(int by) {
  HVCell* c = target_.get();
  if (!c) return;
  int v = c->intValue();
  if (by < 0 && v <= 0) return;  // never below 0
  c->setIntValue(v + by);
  if (auto* control = dynamic_cast<HVControl*>(c->controlView())) {
    control->setNeedsDisplay(true);
    // The control's action is sent as well, so its target hears of the new value.
    control->sendAction(control->action(), control->target());
  }
}

void Popup::increment(HVObject*) { step(1); }
void Popup::decrement(HVObject*) { step(-1); }

void Popup::drawRect(const HVRect& rect) {
  HVGraphicsContext& ctx = HVGraphicsContext::requireCurrent();
  ctx.setColor(HVControlColor());
  ctx.rectFill(rect);
}
