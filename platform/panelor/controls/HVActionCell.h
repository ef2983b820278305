// HVActionCell: a cell that keeps a target, an action and a tag; the cells
// of buttons, text fields, sliders and matrices derive from it.
#pragma once

#include "panelor/controls/HVCell.h"

class HVActionCell : public HVCell {
  HV_CLASS(HVActionCell, HVCell)
 public:
  using HVCell::HVCell;
  void takeSettingsFrom(const HVCell& other) override;

  HVObject* target() const override { return target_.get(); }
  void setTarget(HVObject* t) override { target_ = t; }
  HVSelector action() const override { return action_; }
  void setAction(const HVSelector& a) override { action_ = a; }
  int tag() const override { return tag_; }
  void setTag(int t) override { tag_ = t; }

 private:
  HVWeak<HVObject> target_;
  HVSelector action_;
  int tag_ = 0;
};
