/*
 * Passes a button's settings on to its cell, which holds them, and asks for redisplay after the
 * ones that change its look. The control keeps no copy, so the getters read the cell each time.
 * Key events are the exception to plain forwarding: performKeyEquivalent compares the event with
 * the cell's key and modifiers, and either clicks the button or leaves the event to HVControl.
 */
#include "panelor/controls/HVButton.h"

#include "panelor/HVEvent.h"

HV_CLASS_DEFINE(HVButton,
                {"title", HVMethodOf(&HVButton::title)},
                {"setTitle:", HVMethodOf(&HVButton::setTitle)},
                {"setAlternateTitle:", HVMethodOf(&HVButton::setAlternateTitle)},
                {"setImage:", HVMethodOf(&HVButton::setImage)},
                {"setAlternateImage:", HVMethodOf(&HVButton::setAlternateImage)},
                {"setImagePosition:", HVMethodOf(&HVButton::setImagePositionNumber)},
                {"setButtonType:", HVMethodOf(&HVButton::setButtonTypeNumber)},
                {"setBordered:", HVMethodOf(&HVButton::setBordered)},
                {"setTransparent:", HVMethodOf(&HVButton::setTransparent)},
                {"setKeyEquivalent:", HVMethodOf(&HVButton::setKeyEquivalent)},
                {"keyEquivalent", HVMethodOf(&HVButton::keyEquivalent)},
                {"setKeyEquivalentModifierMask:", HVMethodOf(&HVButton::setKeyEquivalentModifierMask)},
                {"highlight:", HVMethodOf(&HVButton::highlight)})

HVButtonCell* HVButton::buttonCell() const {
  (void)tag();  // makes the cell
  // Null when the cell is not an HVButtonCell, so callers test the result; setters then change
  // nothing and getters give an empty string or false.
  return dynamic_cast<HVButtonCell*>(cell());
}

std::string HVButton::title() const { return buttonCell() ? buttonCell()->title() : std::string(); }
void HVButton::setTitle(const std::string& t) {
  if (auto* c = buttonCell()) c->setTitle(t);
  setNeedsDisplay(true);
}
std::string HVButton::alternateTitle() const { return buttonCell() ? buttonCell()->alternateTitle() : std::string(); }
void HVButton::setAlternateTitle(const std::string& t) {
  if (auto* c = buttonCell()) c->setAlternateTitle(t);
  setNeedsDisplay(true);
}
void HVButton::setImage(HVRef<HVImage> i) {
  // The cell may pick a position as well: a first image moves NoImage to ImageOnly or ImageLeft,
  // depending on the title.
  if (auto* c = buttonCell()) c->setImage(std::move(i));
  setNeedsDisplay(true);
}
void HVButton::setAlternateImage(HVRef<HVImage> i) {
  if (auto* c = buttonCell()) c->setAlternateImage(std::move(i));
  setNeedsDisplay(true);
}
void HVButton::setImagePosition(HVCellImagePosition p) {
  if (auto* c = buttonCell()) c->setImagePosition(p);
  setNeedsDisplay(true);
}
void HVButton::setImagePositionNumber(int p) {
  // The cell turns numbers outside 0 to 6 into 0, which is NoImage.
  if (auto* c = buttonCell()) c->setImagePositionNumber(p);
  setNeedsDisplay(true);
}
void HVButton::setButtonType(HVButtonType t) {
  if (auto* c = buttonCell()) c->setButtonType(t);
  setNeedsDisplay(true);
}
void HVButton::setButtonTypeNumber(int t) {
  // Numbers outside 0 to 7 become 7, MomentaryPush.
  if (auto* c = buttonCell()) c->setButtonTypeNumber(t);
  setNeedsDisplay(true);
}
void HVButton::setBordered(bool f) {
  if (auto* c = buttonCell()) c->setBordered(f);
  setNeedsDisplay(true);
}
bool HVButton::isBordered() const { return buttonCell() && buttonCell()->isBordered(); }
void HVButton::setTransparent(bool f) {
  if (auto* c = buttonCell()) c->setTransparent(f);
  setNeedsDisplay(true);
}
std::string HVButton::keyEquivalent() const { return buttonCell() ? buttonCell()->keyEquivalent() : std::string(); }
void HVButton::setKeyEquivalent(const std::string& k) {
  // Neither the key nor its mask is drawn, so no redisplay is needed.
  if (auto* c = buttonCell()) c->setKeyEquivalent(k);
}
void HVButton::setKeyEquivalentModifierMask(unsigned m) {
  if (auto* c = buttonCell()) c->setKeyEquivalentModifierMask(m);
}
void HVButton::highlight(bool flag) {
  // The cell marks the bounds for redisplay itself, and only if the flag changes.
  if (auto* c = buttonCell()) c->highlight(flag, bounds(), this);
}

bool HVButton::performKeyEquivalent(HVEvent* e) {
  HVButtonCell* c = buttonCell();
  // The test for an empty key keeps a button without one from matching an event that carries no
  // characters.
  if (c && !c->keyEquivalent().empty() && c->isEnabled() && !isHidden() &&
      e->type() == HVEventType::KeyDown && e->charactersIgnoringModifiers() == c->keyEquivalent()) {
    constexpr unsigned relevant = HVControlKeyMask | HVAlternateKeyMask | HVCommandKeyMask;
    // Both sides are masked, so other modifier bits do not count: with a Command mask,
    // Command-Shift matches but Command-Control does not.
    if ((e->modifierFlags() & relevant) == (c->keyEquivalentModifierMask() & relevant)) {
      performClick(this);
      return true;
    }
  }
  return HVControl::performKeyEquivalent(e);
}
