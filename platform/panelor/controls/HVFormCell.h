// HVFormCell: an entry of a form: a title on the left and an editable text
// on the right, in a white bezel.
#pragma once

#include "panelor/controls/HVActionCell.h"

class HVFormCell : public HVActionCell {
  HV_CLASS(HVFormCell, HVActionCell)
 public:
  HVFormCell();
  explicit HVFormCell(const std::string& title);
  void takeSettingsFrom(const HVCell& other) override;

  std::string title() const override { return title_; }
  void setTitle(const std::string& t) override { title_ = t; }
  HVRef<HVFont> titleFont() const { return titleFont_; }
  void setTitleFont(HVRef<HVFont> f);
  // The title's width: set, or measured (0 when measured).
  double titleWidth() const;
  void setTitleWidth(double w) { titleWidth_ = w; }
  // The text's rect in a cell frame.
  HVRect textRectForBounds(const HVRect& frame) const;

  HVSize cellSizeForBounds(const HVRect& bounds) const override;
  void drawWithFrame(const HVRect& frame, HVView* view) override;

 private:
  std::string title_;
  HVRef<HVFont> titleFont_;
  double titleWidth_ = 0;
};
