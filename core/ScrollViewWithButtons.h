// ScrollViewWithButtons: a scroll view with Add and Delete buttons in the
// row of its horizontal scroller (lists in the preferences and inspectors).
#pragma once

#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVScrollView.h"

class ScrollViewWithButtons : public HVScrollView {
  HV_CLASS(ScrollViewWithButtons, HVScrollView)
 public:
  ScrollViewWithButtons();
  explicit ScrollViewWithButtons(const HVRect& frame);

  HVButton* addButton() const { return add_.get(); }
  HVButton* deleteButton() const { return delete_.get(); }
  void addButtonSetTargetAction(HVObject* target, const HVSelector& action);
  void deleteButtonSetTargetAction(HVObject* target, const HVSelector& action);
  void tile() override;

 private:
  void setUp();

  HVRef<HVButton> add_, delete_;
};
