/*
 * Decides by the program's state whether a margin takes input, and turns a double click into a
 * breakpoint request for the line under it.
 */
#include "buildrun/DebuggerMarginDelegate.h"

#include "editor/CodeEditText.h"

HV_CLASS_DEFINE(DebuggerMarginDelegate)

bool DebuggerMarginDelegate::allowInputToMarginView(MarginView* margin) {
  auto* view = margin ? dynamic_cast<CodeEditText*>(margin->companionView()) : nullptr;
  // Without a state manager this counts as no debugger, and input is refused.
  int s = state_ ? state_->inferiorState() : InferiorStateRM::NoDebugger;
  bool ok = s == InferiorStateRM::Loaded || s == InferiorStateRM::Stopped || s == InferiorStateRM::Exited;
  if (view) {
    if (ok)
      view->clearMessage();
    else
      view->showMessage("Cannot access breakpoints or the PC until the inferior has stopped");
  }
  return ok;
}

void DebuggerMarginDelegate::marginViewDoubleClick(MarginView* margin, const HVPoint& position) {
  auto* view = margin ? dynamic_cast<CodeEditText*>(margin->companionView()) : nullptr;
  if (!view || !bp_) return;
  std::string file = view->fileName();
  int line = view->lineNumberForYCoordinate(position.y);
  if (file.empty() || line < 1) return;
  // Unsigned, because as negative values the bytes of non-ASCII UTF-8 names would fall below 0x20
  // and be refused.
  for (unsigned char c : file)
    if (c < 0x20 || c == 0x7f) return view->beep("This file name cannot be given to the debugger.");
  bp_->requestNewBreakpointInFile(file, line);
}
