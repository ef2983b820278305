// CommandLineText: a one-line command text view (the debugger's and the
// build console's command lines). Up and down ask the command delegate
// for the previous and next command, which replaces the text itself.
#pragma once

#include "editor/GenericText.h"

class CommandLineText : public GenericText {
  HV_CLASS(CommandLineText, GenericText)
 public:
  CommandLineText();
  explicit CommandLineText(const HVRect& frame);

  // An object answering prevCommand and nextCommand (not retained).
  void setCommandDelegate(HVObject* delegate) { commandDelegate_ = HVWeak<HVObject>(delegate); }
  HVObject* commandDelegate() const { return commandDelegate_.get(); }

  void moveUp(HVObject*);
  void moveDown(HVObject*);

 private:
  void setUpCommandLine();
  HVWeak<HVObject> commandDelegate_;
};
