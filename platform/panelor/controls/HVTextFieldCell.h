// HVTextFieldCell: the cell of text fields and form entries: text with a
// background and text colour, drawn in a white bezel when bezeled.
#pragma once

#include "panelor/controls/HVActionCell.h"

class HVTextFieldCell : public HVActionCell {
  HV_CLASS(HVTextFieldCell, HVActionCell)
 public:
  HVTextFieldCell();
  explicit HVTextFieldCell(const std::string& text);
  void takeSettingsFrom(const HVCell& other) override;

  bool drawsBackground() const { return drawsBackground_; }
  void setDrawsBackground(bool f) { drawsBackground_ = f; }
  const HVColor& backgroundColor() const { return background_; }
  void setBackgroundColor(const HVColor& c) { background_ = c; }
  const HVColor& textColor() const { return textColor_; }
  void setTextColor(const HVColor& c) { textColor_ = c; }
  // Shown in grey while the text is empty.
  const std::string& placeholder() const { return placeholder_; }
  void setPlaceholder(const std::string& p) { placeholder_ = p; }

  void drawWithFrame(const HVRect& frame, HVView* view) override;
  void drawInteriorWithFrame(const HVRect& frame, HVView* view) override;
  // The field editor gets the text colour and the field's background.
  HVTextView* setUpFieldEditorAttributes(HVTextView* editor) override;

 private:
  bool drawsBackground_ = false;
  HVColor background_ = HVColor::whiteColor();
  HVColor textColor_ = HVColor::blackColor();
  std::string placeholder_;
};
