// VariableTextField: a text field that shows its text in the largest of a
// list of fonts that fits its width (status lines, panel titles); the
// field's height follows the font chosen.
#pragma once

#include <vector>

#include "panelor/controls/HVTextField.h"

class VariableTextField : public HVTextField {
  HV_CLASS(VariableTextField, HVTextField)
 public:
  using HVTextField::HVTextField;
  // Candidate fonts, preferred (largest) first.
  const std::vector<HVRef<HVFont>>& fonts() const { return fonts_; }
  void setFonts(std::vector<HVRef<HVFont>> fonts) { fonts_ = std::move(fonts); }
  void setStringValue(const std::string& s) override;

 private:
  std::vector<HVRef<HVFont>> fonts_;
};
