// HVPopUpButton: a button that shows a list of items and keeps the chosen
// one (pop-up), or a menu of commands under a fixed title (pull-down).
// Items are menu items with titles, tags and enabling; with
// autoenablesItems, items that have an action are enabled by
// "validateMenuItem:" as in menus.
#pragma once

#include <string>
#include <vector>

#include "panelor/HVMenu.h"
#include "panelor/HVMenuItem.h"
#include "panelor/controls/HVControl.h"

class HVWindow;

class HVPopUpButton : public HVControl {
  HV_CLASS(HVPopUpButton, HVControl)
 public:
  HVPopUpButton();
  explicit HVPopUpButton(const HVRect& frame, bool pullsDown = false);

  bool pullsDown() const { return pullsDown_; }
  void setPullsDown(bool f);
  bool autoenablesItems() const { return autoenables_; }
  void setAutoenablesItems(bool f) { autoenables_ = f; }

  // --- Items ------------------------------------------------------------------------
  void addItemWithTitle(const std::string& title);
  void addItemsWithTitles(const std::vector<std::string>& titles);
  void insertItemWithTitle(const std::string& title, int index);
  void removeItemWithTitle(const std::string& title);
  void removeItemAtIndex(int index);
  void removeAllItems();
  int numberOfItems() const { return static_cast<int>(items_.size()); }
  const std::vector<HVRef<HVMenuItem>>& itemArray() const { return items_; }
  HVMenuItem* itemAtIndex(int index) const;
  HVMenuItem* itemWithTitle(const std::string& title) const;
  std::vector<std::string> itemTitles() const;
  int indexOfItemWithTitle(const std::string& title) const;
  int indexOfItemWithTag(int tag) const;

  // --- Selection ---------------------------------------------------------------------
  void selectItemAtIndex(int index);
  bool selectItemWithTitle(const std::string& title);
  bool selectItemWithTag(int tag);
  int indexOfSelectedItem() const { return selected_; }
  HVMenuItem* selectedItem() const { return itemAtIndex(selected_); }
  std::string titleOfSelectedItem() const;
  // Pop-ups show the selected item's title; pull-downs their first item's.
  std::string title() const;
  void setTitle(const std::string& t);
  std::string stringValue() const { return titleOfSelectedItem(); }
  int selectedTag() const;

  // Enables the items as their validation says (when autoenabling).
  void synchronizeItems();
  // The list window while it is shown (tests look at it).
  HVWindow* listWindow() const { return list_.get(); }
  // The list's rect on the screen for the button's present place.
  HVRect listFrame() const;
  static double itemHeight() { return 18; }
  // Where the user chose, or -1: the row at a screen point in the list.
  int indexAtScreenPoint(const HVPoint& p) const;

  void drawRect(const HVRect& rect) override;
  void mouseDown(HVEvent* e) override;
  HVSize cellSizeNeeded() const;
  void sizeToFit() override;

 private:
  HVRef<HVMenuItem> makeItem(const std::string& title) const;
  int firstShownItem() const { return pullsDown_ ? 1 : 0; }

  std::vector<HVRef<HVMenuItem>> items_;
  int selected_ = -1;
  int highlighted_ = -1;
  bool pullsDown_ = false;
  bool autoenables_ = true;
  HVRef<HVWindow> list_;
  friend class HVPopUpListView;
};
