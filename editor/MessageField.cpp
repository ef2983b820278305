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
  // The field draws flipped: y grows downwards from its top edge.
  PSsetlinewidth(0);
  PSsetgray(1.0);
  PSnewpath();
  PSmoveto(1, 0);
  PSrlineto(0, h);
  PSstroke();
  PSsetgray(0.33);
  PSnewpath();
  PSmoveto(0.5, 0);
  PSrlineto(0, h - 2);
  PSstroke();
  PSsetgray(0.0);
  PSnewpath();
  PSmoveto(1, 0.5);
  PSrlineto(w, 0);
  PSstroke();
  PSsetgray(0.5);
  PSnewpath();
  PSmoveto(1, 1.5);
  PSrlineto(w, 0);
  PSstroke();
}
