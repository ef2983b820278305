// DebuggerMarginDelegate: the code views' margins while a debugger session
// runs: a double click beside a line asks gdb for a breakpoint there.
#pragma once

#include "buildrun/BreakpointsManager.h"
#include "buildrun/InferiorStateRM.h"
#include "editor/MarginView.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"

// The margins' delegate while a session runs.
class DebuggerMarginDelegate : public HVObject, public MarginViewDelegate {
  HV_CLASS(DebuggerMarginDelegate, HVObject)
 public:
  DebuggerMarginDelegate() = default;
  DebuggerMarginDelegate(InferiorStateRM& state, BreakpointsManager& bp) : state_(&state), bp_(&bp) {}
  // Breakpoints can be set while the program is loaded, stopped or has
  // exited; otherwise the code view says why not.
  bool allowInputToMarginView(MarginView* margin) override;
  // A breakpoint at the line, the file's full path given to gdb.
  void marginViewDoubleClick(MarginView* margin, const HVPoint& position) override;

 private:
  InferiorStateRM* state_ = nullptr;
  BreakpointsManager* bp_ = nullptr;
};
