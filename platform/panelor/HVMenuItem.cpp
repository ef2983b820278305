/*
 * Stores the values of one menu entry and tells the menu holding it when something that affects
 * its look changes. The setters for title, key, state, enabling and submenu end in changed, which
 * leads to HVMenu::itemChanged and a refit; an item in no menu just keeps the value. The link to
 * the menu is set by HVMenu as items come and go.
 */
#include "panelor/HVMenuItem.h"

#include "panelor/HVMenu.h"
#include "plinthar/HVFormat.h"

HV_CLASS_DEFINE(HVMenuItem,
                {"setTitle:", HVMethodOf(&HVMenuItem::setTitle)},
                {"title", HVMethodOf(&HVMenuItem::title)},
                {"setAction:", HVMethodOf(&HVMenuItem::setActionName)},
                {"action", HVMethodOf(&HVMenuItem::actionName)},
                {"setTarget:", HVMethodOf(&HVMenuItem::setTarget)},
                {"setKeyEquivalent:", HVMethodOf(&HVMenuItem::setKeyEquivalent)},
                {"keyEquivalent", HVMethodOf(&HVMenuItem::keyEquivalent)},
                {"setKeyEquivalentModifierMask:", HVMethodOf(&HVMenuItem::setKeyEquivalentModifierMask)},
                {"setTag:", HVMethodOf(&HVMenuItem::setTag)},
                {"tag", HVMethodOf(&HVMenuItem::tag)},
                {"setState:", HVMethodOf(&HVMenuItem::setState)},
                {"state", HVMethodOf(&HVMenuItem::state)},
                {"setEnabled:", HVMethodOf(&HVMenuItem::setEnabled)},
                {"isEnabled", HVMethodOf(&HVMenuItem::isEnabled)},
                {"setSubmenu:", HVMethodOf(&HVMenuItem::setSubmenu)},
                {"setRepresentedObject:", HVMethodOf(&HVMenuItem::setRepresentedObject)})

HVMenuItem::HVMenuItem() = default;

HVMenuItem::HVMenuItem(std::string title, HVSelector action, std::string keyEquivalent)
    : title_(std::move(title)), action_(action), key_(std::move(keyEquivalent)) {}

HVMenuItem::~HVMenuItem() = default;

void HVMenuItem::changed() {
  if (HVMenu* m = menu()) m->itemChanged(this);
}

void HVMenuItem::setTitle(const std::string& title) {
  title_ = title;
  changed();
}

void HVMenuItem::setKeyEquivalent(const std::string& key) {
  key_ = key;
  changed();
}

void HVMenuItem::setState(int state) {
  state_ = state;
  changed();
}

void HVMenuItem::setEnabled(bool enabled) {
  // HVMenu::update sets this on each item it validates, so the early return spares a refit when
  // nothing changed.
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  changed();
}

void HVMenuItem::setSubmenu(HVRef<HVMenu> submenu) {
  // The old submenu is unlinked before the new one is linked, so setting the same submenu again
  // still ends with the right supermenu. In an item without a menu the link is null until
  // insertItem fills it in.
  if (submenu_) submenu_->setSupermenu(nullptr);
  submenu_ = std::move(submenu);
  if (submenu_) submenu_->setSupermenu(menu());
  changed();
}

bool HVMenuItem::matchesKeyEquivalent(const HVEvent& e) const {
  if (key_.empty() || e.type() != HVEventType::KeyDown) return false;
  // Shift is left out, so it can neither help nor prevent a match by itself; the characters alone
  // tell "s" from "S". The other three must agree exactly: command and alternate together do not
  // match a plain command key.
  const unsigned relevant = HVCommandKeyMask | HVControlKeyMask | HVAlternateKeyMask;
  if ((e.modifierFlags() & relevant) != (keyMask_ & relevant)) return false;
  const std::string& chars = e.charactersIgnoringModifiers().empty() ? e.characters() : e.charactersIgnoringModifiers();
  return chars == key_;
}

std::string HVMenuItem::description() const {
  return HVFormat("<HVMenuItem \"%@\" action %@ key \"%@\" tag %d>", title_, action_.name(), key_, tag_);
}
