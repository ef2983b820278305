/*
 * Sets up a plain white, read-only text field and draws a bevel over its left and top edges after
 * the inherited drawing, which would otherwise paint over the lines.
 */
#include "editor/MessageField.h"

#include "dps/PSOperators.h"

HV_CLASS_DEFINE(MessageField)

MessageField::MessageField() : MessageField(HVMakeRect(0, 0, 100, 16)) {}

MessageField::MessageField(const HVRect& frame) : HVTextField(frame) {
  setEditable(false);
  setSelectable(false);
  setBezeled(false);
  setBordered(false);
  setDrawsBackground(true);
  setBackgroundColor(HVColor::whiteColor());
}

void MessageField::drawRect(const HVRect& rect) {
  HVTextField::drawRect(rect);
  double h = frame().size.height, w = rect.size.width;
  // One-pixel lines, on pixel centres; the field draws flipped (y down).
  auto line = [](double gray, double x0, double y0, double x1, double y1) {
    PSsetgray(gray);
    PSnewpath();
    PSmoveto(x0, y0);
    PSlineto(x1, y1);
    PSstroke();
  };
  PSsetlinewidth(1);
  // A line of width 1 centred on 1.5 fills exactly the pixels from 1 to 2.
  line(1.0, 1.5, 0, 1.5, h);
  line(0.33, 0.5, 0, 0.5, h - 2);
  line(0.0, 1, 0.5, 1 + w, 0.5);
  line(0.5, 1, 1.5, 1 + w, 1.5);
}
