// MessageField: the one-line field of a code view's message line, drawn
// with a bevel along its left and top edges.
#pragma once

#include "panelor/controls/HVTextField.h"

class MessageField : public HVTextField {
  HV_CLASS(MessageField, HVTextField)
 public:
  MessageField();
  explicit MessageField(const HVRect& frame);
  void drawRect(const HVRect& rect) override;
};
