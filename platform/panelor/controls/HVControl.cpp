/*
 * Forwards a control's value, settings and drawing to its cell, and turns a completed mouse press
 * into an action. Value accessors go to selectedCell(), which a subclass may override, while
 * enabling, font, alignment, target, action and tag go to the control's own cell_. That cell is
 * made on first use through the CELL macro, so a control works without a prior setCell. A tracked
 * press advances the cell's state, asks for a redraw and then sends the action through the shared
 * application.
 */
#include "panelor/controls/HVControl.h"

#include "panelor/HVApplication.h"
#include "panelor/HVEvent.h"
#include "panelor/HVWindow.h"
#include "panelor/controls/HVActionCell.h"

HV_CLASS_DEFINE(HVControl,
                {"stringValue", HVMethodOf(&HVControl::stringValue)},
                {"setStringValue:", HVMethodOf(&HVControl::setStringValue)},
                {"intValue", HVMethodOf(&HVControl::intValue)},
                {"setIntValue:", HVMethodOf(&HVControl::setIntValue)},
                {"doubleValue", HVMethodOf(&HVControl::doubleValue)},
                {"setDoubleValue:", HVMethodOf(&HVControl::setDoubleValue)},
                {"state", HVMethodOf(&HVControl::state)},
                {"setState:", HVMethodOf(&HVControl::setState)},
                {"isEnabled", HVMethodOf(&HVControl::isEnabled)},
                {"setEnabled:", HVMethodOf(&HVControl::setEnabled)},
                {"setFont:", HVMethodOf(&HVControl::setFont)},
                {"setAlignment:", HVMethodOf(&HVControl::setAlignmentNumber)},
                {"setContinuous:", HVMethodOf(&HVControl::setContinuous)},
                {"setTarget:", HVMethodOf(&HVControl::setTarget)},
                {"setAction:", HVMethodOf(&HVControl::setActionName)},
                {"tag", HVMethodOf(&HVControl::tag)},
                {"setTag:", HVMethodOf(&HVControl::setTag)},
                {"selectedTag", HVMethodOf(&HVControl::selectedTag)},
                {"performClick:", HVMethodOf(&HVControl::performClick)},
                {"sizeToFit", HVMethodOf(&HVControl::sizeToFit)})

HVControl::HVControl() : HVControl(HVRect{}) {}

// The cell comes from makeCell once the object is complete (virtual calls
// do not reach subclasses in a constructor), so it is made lazily by
// setCell or on first use through ensureCell.
HVControl::HVControl(const HVRect& frame) : HVView(frame) {}

HVRef<HVCell> HVControl::makeCell() const { return HVMake<HVActionCell>(); }

// A cell given here before first use keeps makeCell from running. Null empties the slot, so the
// next use of CELL makes a default cell again.
void HVControl::setCell(HVRef<HVCell> cell) {
  cell_ = std::move(cell);
  if (cell_) cell_->setControlView(this);
  setNeedsDisplay(true);
}

namespace {
// Calls the virtual makeCell only while the slot is empty, and points the new cell back at its
// control. The const_cast at the call lets const getters fill the slot too.
HVCell* ensure(const HVControl* c, HVRef<HVCell>& slot) {
  if (!slot) {
    slot = c->makeCell();
    if (slot) slot->setControlView(const_cast<HVControl*>(c));
  }
  return slot.get();
}
}  // namespace

#define CELL (ensure(this, const_cast<HVControl*>(this)->cell_))

// Unlike the value getters this does not make the cell, so the base class answers -1 until
// something else has.
int HVControl::selectedTag() const {
  HVCell* c = selectedCell();
  return c ? c->tag() : -1;
}

// CELL is evaluated for its side effect: the base selectedCell() returns cell_ as it is, null
// before first use. An override may still answer null, hence the fallback value.
std::string HVControl::stringValue() const {
  (void)CELL;
  HVCell* c = selectedCell();
  return c ? c->stringValue() : std::string();
}
void HVControl::setStringValue(const std::string& s) {
  (void)CELL;
  if (HVCell* c = selectedCell()) c->setStringValue(s);
  valueChanged();
}
int HVControl::intValue() const {
  (void)CELL;
  HVCell* c = selectedCell();
  return c ? c->intValue() : 0;
}
// Goes through the virtual setStringValue, so a subclass's override sees integers too; 42 arrives
// as "42".
void HVControl::setIntValue(int v) { setStringValue(std::to_string(v)); }
double HVControl::doubleValue() const {
  (void)CELL;
  HVCell* c = selectedCell();
  return c ? c->doubleValue() : 0;
}
void HVControl::setDoubleValue(double v) {
  (void)CELL;
  if (HVCell* c = selectedCell()) c->setDoubleValue(v);
  valueChanged();
}
int HVControl::state() const {
  (void)CELL;
  HVCell* c = selectedCell();
  return c ? c->state() : HVOffState;
}
void HVControl::setState(int s) {
  (void)CELL;
  if (HVCell* c = selectedCell()) c->setState(s);
  valueChanged();
}

bool HVControl::isEnabled() const { return CELL->isEnabled(); }
void HVControl::setEnabled(bool f) {
  CELL->setEnabled(f);
  valueChanged();
}
HVRef<HVFont> HVControl::font() const { return CELL->font(); }
void HVControl::setFont(HVRef<HVFont> f) {
  CELL->setFont(std::move(f));
  valueChanged();
}
HVTextAlignment HVControl::alignment() const { return CELL->alignment(); }
void HVControl::setAlignment(HVTextAlignment a) {
  CELL->setAlignment(a);
  valueChanged();
}
void HVControl::setAlignmentNumber(int a) {
  CELL->setAlignmentNumber(a);
  valueChanged();
}
bool HVControl::isContinuous() const { return CELL->isContinuous(); }
void HVControl::setContinuous(bool f) { CELL->setContinuous(f); }

HVObject* HVControl::target() const { return CELL->target(); }
void HVControl::setTarget(HVObject* t) { CELL->setTarget(t); }
HVSelector HVControl::action() const { return CELL->action(); }
void HVControl::setAction(const HVSelector& a) { CELL->setAction(a); }
int HVControl::tag() const { return CELL->tag(); }
void HVControl::setTag(int t) { CELL->setTag(t); }

bool HVControl::sendAction(const HVSelector& action, HVObject* target) {
  if (action.empty()) return false;
  HVApplication* app = HVApplication::sharedApplication();
  return app && app->sendAction(action, target, this);
}

void HVControl::performClick(HVObject*) {
  // Keeps the control alive to the end of the call even if the action's receiver drops its last
  // other reference.
  HVRef<HVControl> hold(this);
  HVCell* c = CELL;
  if (!c->isEnabled()) return;
  // The state advances before the action goes out, so a receiver that asks for state() reads the
  // new one.
  c->setNextState();
  valueChanged();
  sendAction(action(), target());
}

void HVControl::sizeToFit() {
  HVSize s = CELL->cellSize();
  setFrameSize(s);
  setNeedsDisplay(true);
}

void HVControl::updateCell(HVCell*) { setNeedsDisplay(true); }

void HVControl::drawRect(const HVRect&) {
  if (HVCell* c = CELL) c->drawWithFrame(bounds(), this);
}

void HVControl::mouseDown(HVEvent* e) {
  HVRef<HVControl> hold(this);
  HVCell* c = CELL;
  if (!c->isEnabled()) return;
  // With multi-clicks ignored, the second press of a double click (clickCount 2) ends here,
  // without highlight, state change or action.
  if (ignoresMultiClick_ && e->clickCount() > 1) return;
  c->highlight(true, bounds(), this);
  // Draws the highlight now, before trackMouse takes over the press.
  displayIfNeeded();
  bool up = c->trackMouse(e, bounds(), this, true);
  c->highlight(false, bounds(), this);
  // When tracking answers false, only the highlight is undone; state and action stay untouched.
  if (up) {
    c->setNextState();
    valueChanged();
    sendAction(action(), target());
  }
  displayIfNeeded();
}
