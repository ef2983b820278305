// HVMenu: a menu is a panel of its own: a title bar with the menu's title
// above a column of items, resizing to fit them (sizeToFit). Items are
// validated before they are shown or their key equivalent is used: the
// target (or the first responder that answers the action) decides through
// "validateMenuItem:". The application's main menu sits at the top-left.
#pragma once

#include <string>
#include <vector>

#include "panelor/HVMenuItem.h"
#include "panelor/HVPanel.h"

class HVMenu : public HVPanel {
  HV_CLASS(HVMenu, HVPanel)
 public:
  HVMenu();
  explicit HVMenu(const std::string& title);
  ~HVMenu() override;

  static constexpr double kItemHeight = 20;

  void setTitle(const std::string& title) override;

  const std::vector<HVRef<HVMenuItem>>& items() const { return items_; }
  int numberOfItems() const { return static_cast<int>(items_.size()); }
  void addItem(const HVRef<HVMenuItem>& item);
  HVMenuItem* addItem(const std::string& title, const HVSelector& action, const std::string& keyEquivalent);
  void insertItem(const HVRef<HVMenuItem>& item, int index);
  void removeItem(HVMenuItem* item);
  HVMenuItem* itemAtIndex(int index) const;
  HVMenuItem* itemWithTitle(const std::string& title) const;
  HVMenuItem* itemWithTag(int tag) const;
  // -1 when not there.
  int indexOfItem(const HVMenuItem* item) const;
  void setSubmenu(HVRef<HVMenu> submenu, HVMenuItem* item);
  HVMenu* supermenu() const { return supermenu_.get(); }
  void setSupermenu(HVMenu* menu) { supermenu_ = menu; }

  bool autoenablesItems() const { return autoenables_; }
  void setAutoenablesItems(bool f) { autoenables_ = f; }
  // Enables or disables every item (autoenabling menus), submenus included.
  void update();
  // Whether the item may be chosen now: its target, or the object that would
  // get its action, answers it (and says yes to validateMenuItem: when it
  // answers that).
  bool validateItem(HVMenuItem* item) const;

  // Fits the frame to the title and items, keeping the top-left corner.
  void sizeToFit();
  // Sends the item's action as if it was chosen (false when disabled or
  // nobody answers it).
  bool performActionForItemAtIndex(int index);
  bool performKeyEquivalent(HVEvent* e) override;
  bool canBecomeKeyWindow() const override { return false; }
  bool canBecomeMainWindow() const override { return false; }

  // The row under a point of the content view (-1 for none), and the rect of a row.
  int indexOfItemAtPoint(const HVPoint& p) const;
  HVRect rectOfItemAtIndex(int index) const;
  int highlightedIndex() const { return highlighted_; }
  void setHighlightedIndex(int index);
  // Shows the item's submenu beside this menu (and hides any other).
  void attachSubmenuForItemAtIndex(int index);
  HVMenu* attachedMenu() const { return attached_.get(); }
  void closeAttachedMenus();

  void itemChanged(HVMenuItem* item);

 private:
  std::vector<HVRef<HVMenuItem>> items_;
  HVWeak<HVMenu> supermenu_;
  HVWeak<HVMenu> attached_;
  bool autoenables_ = true;
  int highlighted_ = -1;
};
