// HVToolBar: a row of buttons along the top of a window; each click sends
// the item's action to the tool bar's delegate with the button as sender.
#pragma once

#include <string>
#include <vector>

#include "panelor/HVView.h"
#include "panelor/controls/HVButton.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"

class HVToolBar : public HVView {
  HV_CLASS(HVToolBar, HVView)
 public:
  HVToolBar() = default;
  explicit HVToolBar(const HVRect& frame);

  // The height a tool bar takes in its window.
  static double standardHeight() { return 30.0; }

  // Adds a button at the right end; answers it.
  HVButton* addItem(const std::string& title, int tag, const std::string& action);
  const std::vector<HVRef<HVButton>>& items() const { return items_; }
  HVButton* itemWithTag(int tag) const;
  // What a click on the item does; false when there is no such item or the
  // delegate does not answer its action.
  bool performClickOnItemWithTag(int tag);

  HVObject* delegate() const { return delegate_.get(); }
  void setDelegate(HVObject* delegate) { delegate_ = delegate; }

  // The buttons' action: forwards the button's action to the delegate.
  void itemClicked(HVObject* sender);
  void drawRect(const HVRect& rect) override;

 private:
  std::vector<HVRef<HVButton>> items_;
  std::vector<std::string> actions_;
  HVWeak<HVObject> delegate_;
};
