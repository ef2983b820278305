/*
 * Both constructors share one set-up, and the two key actions, registered by selector name, only
 * pass the request on to the delegate.
 */
#include "editor/CommandLineText.h"

HV_CLASS_DEFINE(CommandLineText, {"moveUp:", HVMethodOf(&CommandLineText::moveUp)},
                {"moveDown:", HVMethodOf(&CommandLineText::moveDown)})

CommandLineText::CommandLineText() { setUpCommandLine(); }

CommandLineText::CommandLineText(const HVRect& frame) : GenericText(frame) { setUpCommandLine(); }

void CommandLineText::setUpCommandLine() {
  setFieldEditor(true);
  setSelectable(true);
  setUsesFontPanel(false);
}

void CommandLineText::moveUp(HVObject*) {
  // A delegate that is gone or lacks the selector leaves the key without effect.
  if (HVObject* d = commandDelegate(); d && d->respondsToSelector("prevCommand")) d->perform("prevCommand", HVValue());
}

void CommandLineText::moveDown(HVObject*) {
  if (HVObject* d = commandDelegate(); d && d->respondsToSelector("nextCommand")) d->perform("nextCommand", HVValue());
}
