// HVButton: a control with one button cell: push buttons, toggles,
// switches and radio buttons, with images and a key equivalent.
#pragma once

#include "panelor/controls/HVButtonCell.h"
#include "panelor/controls/HVControl.h"

class HVButton : public HVControl {
  HV_CLASS(HVButton, HVControl)
 public:
  using HVControl::HVControl;
  HVRef<HVCell> makeCell() const override { return HVMake<HVButtonCell>(); }
  HVButtonCell* buttonCell() const;

  std::string title() const;
  void setTitle(const std::string& t);
  std::string alternateTitle() const;
  void setAlternateTitle(const std::string& t);
  void setImage(HVRef<HVImage> i);
  void setAlternateImage(HVRef<HVImage> i);
  void setImagePosition(HVCellImagePosition p);
  void setImagePositionNumber(int p);
  void setButtonType(HVButtonType t);
  void setButtonTypeNumber(int t);
  void setBordered(bool f);
  bool isBordered() const;
  void setTransparent(bool f);
  std::string keyEquivalent() const;
  void setKeyEquivalent(const std::string& k);
  void setKeyEquivalentModifierMask(unsigned m);
  // Shows the button pressed or not, without sending anything.
  void highlight(bool flag);

  // The key equivalent (with its modifiers, ignoring shift) clicks the button.
  bool performKeyEquivalent(HVEvent* e) override;
};
