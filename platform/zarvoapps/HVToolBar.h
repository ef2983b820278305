// HVToolBar: a row of buttons along the top of a window; each click sends
// the item's action to the tool bar's delegate with the button as sender.
// A tool bar file lists its buttons (see README); their clicks send
// "toolBarAction:" and a delegate that is an HVToolBarValidator decides
// which of them are enabled.
#pragma once

#include <string>
#include <vector>

#include "dps/HVImage.h"
#include "panelor/HVView.h"
#include "panelor/controls/HVButton.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"

class HVToolBar;

// What a tool bar asks of a delegate that enables its buttons.
class HVToolBarValidator {
 public:
  virtual ~HVToolBarValidator() = default;
  virtual bool validateToolBarButton(HVButton* button) = 0;
};

class HVToolBar : public HVView {
  HV_CLASS(HVToolBar, HVView)
 public:
  HVToolBar() = default;
  explicit HVToolBar(const HVRect& frame);

  // The height a tool bar takes in its window.
  static double standardHeight() { return 30.0; }

  // Reads a tool bar file: a property list {buttons = ({image = NAME;
  // title = TEXT;}, ...);}. Each button shows the image of that name when
  // there is one (else its title), carries the name (imageNameOfItem), has
  // its place as tag and sends "toolBarAction:". False, with the tool bar
  // left as it was, when the file cannot be read or lists no button.
  bool initWithContentsOfFile(const std::string& path);
  // The image of that name: a named image of the process, else NAME.png
  // beside the tool bar's file (then named so); null when there is none.
  // A delegate that swaps a button's image asks here too.
  HVRef<HVImage> imageNamed(const std::string& name) const;
  // The image name a button was given ("" for none).
  std::string imageNameOfItem(const HVButton* button) const;
  // Enables each button as the delegate's validateToolBarButton answers
  // (a delegate that is no validator leaves them alone).
  void validateItems();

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
  std::vector<std::string> imageNames_;
  std::string imageDirectory_;
  HVWeak<HVObject> delegate_;
};
