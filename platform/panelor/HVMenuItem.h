// HVMenuItem: one entry of a menu: title, action and target (none: the
// first responder that answers the action), key equivalent, tag, state and
// an optional submenu.
#pragma once

#include <string>

#include "panelor/HVEvent.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVSelector.h"
#include "plinthar/HVValue.h"

class HVMenu;

class HVMenuItem : public HVObject {
  HV_CLASS(HVMenuItem, HVObject)
 public:
  HVMenuItem();
  HVMenuItem(std::string title, HVSelector action, std::string keyEquivalent);
  ~HVMenuItem() override;

  const std::string& title() const { return title_; }
  void setTitle(const std::string& title);
  const HVSelector& action() const { return action_; }
  void setAction(const HVSelector& action) { action_ = action; }
  // The same for interface files and performs (the selector's text).
  void setActionName(const std::string& text) { action_ = HVSelector(text); }
  std::string actionName() const { return action_.name(); }
  // Not owned.
  HVObject* target() const { return target_.get(); }
  void setTarget(HVObject* target) { target_ = target; }
  const std::string& keyEquivalent() const { return key_; }
  void setKeyEquivalent(const std::string& key);
  // Modifiers the key equivalent needs (command by default).
  unsigned keyEquivalentModifierMask() const { return keyMask_; }
  void setKeyEquivalentModifierMask(unsigned mask) { keyMask_ = mask; }
  int tag() const { return tag_; }
  void setTag(int tag) { tag_ = tag; }
  int state() const { return state_; }
  void setState(int state);
  bool isEnabled() const { return enabled_; }
  void setEnabled(bool enabled);
  const HVValue& representedObject() const { return represented_; }
  void setRepresentedObject(const HVValue& v) { represented_ = v; }

  HVMenu* submenu() const { return submenu_.get(); }
  bool hasSubmenu() const { return static_cast<bool>(submenu_); }
  void setSubmenu(HVRef<HVMenu> submenu);
  // The menu holding the item (not owned).
  HVMenu* menu() const { return menu_.get(); }
  void setMenu(HVMenu* menu) { menu_ = menu; }

  // True when the event's key and modifiers are this item's key equivalent.
  bool matchesKeyEquivalent(const HVEvent& e) const;

  std::string description() const override;

 private:
  void changed();

  std::string title_;
  HVSelector action_;
  HVWeak<HVObject> target_;
  std::string key_;
  unsigned keyMask_ = HVCommandKeyMask;
  int tag_ = 0;
  int state_ = 0;
  bool enabled_ = true;
  HVValue represented_;
  HVRef<HVMenu> submenu_;
  HVWeak<HVMenu> menu_;
};
