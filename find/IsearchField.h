// The field of the incremental-search panel: the search string, each
// newline shown as the return sign, and the part at its end that no longer
// matches drawn in the fail colour.
#pragma once

#include <functional>
#include <string>

#include "dps/HVColor.h"
#include "panelor/HVView.h"

class IsearchField : public HVView {
  HV_CLASS(IsearchField, HVView)
 public:
  IsearchField() = default;
  explicit IsearchField(const HVRect& frame) : HVView(frame) {}

  // The string and how many bytes at its end fail.
  void setText(const std::string& text, int failing);
  // What is shown: the string with its return signs.
  std::string shownText() const { return shown(text_); }
  int failing() const { return failing_; }
  static HVColor failColor() { return HVColor::colorWithDeviceRed(0.6, 0.1, 0.1, 1.0); }

  bool isFlipped() const override { return true; }
  void drawRect(const HVRect& rect) override;

  // The keys typed in the field: its characters, and the commands they are
  // bound to ("deleteBackward:", "isearchForward:", ...).
  std::function<void(const std::string&)> onText;
  std::function<void(const HVSelector&)> onCommand;
  bool acceptsFirstResponder() const override { return true; }
  void keyDown(HVEvent* e) override;
  void insertText(const std::string& text) override;
  void doCommandBySelector(const HVSelector& sel) override;

 private:
  static std::string shown(const std::string& s);
  std::string text_;
  int failing_ = 0;
};
