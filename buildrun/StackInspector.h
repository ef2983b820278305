// The debugger's inspectors: views the Launch panel shows one at a time.
// StackInspector: the stopped program's call stack (level, function,
// arguments); selecting a row makes gdb switch to that frame.
// BreakpointsInspector: gdb's breakpoints with their descriptions and
// whether they are enabled; buttons act on the selected one or on all; a
// click in the enabled column toggles one, a click elsewhere shows it in
// the editor. Both learn everything through the resource managers.
#pragma once

#include <functional>
#include <vector>

#include "buildrun/BreakpointsManager.h"
#include "buildrun/InferiorStateRM.h"
#include "buildrun/StackManager.h"
#include "panelor/HVView.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVScrollView.h"
#include "panelor/controls/HVTableView.h"

// A box of the inspector's controls, made on first use.
class TaskResourceInspector : public HVObject {
  HV_CLASS(TaskResourceInspector, HVObject)
 public:
  HVView* view() const { return box_.get(); }
  virtual void revert() {}
  // Stops hearing the managers, which may go before the inspector.
  virtual void detach() {}

 protected:
  HVRef<HVView> box_;
};

class StackInspector : public TaskResourceInspector,
                       public StackObserver,
                       public InferiorStateObserver,
                       public HVTableDataSource,
                       public HVTableViewDelegate {
  HV_CLASS(StackInspector, TaskResourceInspector)
 public:
  StackInspector() = default;
  StackInspector(StackManager& stack, InferiorStateRM& state, const HVRect& frame);
  ~StackInspector() override;
  // Stops hearing the session's managers, which may go before the window
  // holding this inspector.
  void detach() override;
  HVTableView* table() const { return table_.get(); }

  void revert() override;
  void inferiorStateDidChange(int state) override;
  void stackDidChange(int frameCount) override;
  void stackFrameNumbers(const HVArray& numbers, const HVArray& functions, const HVArray& arguments) override;
  void stackFrameDidChange(int frame) override;

  int numberOfRowsInTableView(HVTableView*) override { return totalStackFrames_; }
  HVValue tableViewObjectValue(HVTableView*, HVTableColumn* column, int row) override;
  bool tableViewShouldEditTableColumn(HVTableView*, HVTableColumn*, int) override { return false; }
  void tableViewSelectionDidChange(HVTableView*) override;

 private:
  StackManager* stack_ = nullptr;
  InferiorStateRM* state_ = nullptr;
  HVRef<HVScrollView> scroll_;
  HVRef<HVTableView> table_;
  HVArray frameNumbers_, functionNames_, functionArguments_;
  bool ignoreRowChanged_ = false;
  int totalStackFrames_ = 0;
};

class BreakpointsInspector : public TaskResourceInspector,
                             public BreakpointsObserver,
                             public InferiorStateObserver,
                             public HVTableDataSource,
                             public HVTableViewDelegate {
  HV_CLASS(BreakpointsInspector, TaskResourceInspector)
 public:
  BreakpointsInspector() = default;
  // `view`: shows a breakpoint in the editor (the breakpoint viewer's
  // breakpointDidSelect).
  BreakpointsInspector(BreakpointsManager& bp, InferiorStateRM& state, const HVRect& frame,
                       std::function<void(int)> view);
  ~BreakpointsInspector() override;
  void detach() override;
  HVTableView* table() const { return table_.get(); }
  const std::vector<Breakpoint>& breakpoints() const { return breakpoints_; }
  bool buttonsEnabled() const { return buttonsEnabled_; }

  void revert() override;
  void inferiorStateDidChange(int state) override;
  void breakpointNumberWasCreated(int) override { revert(); }
  void breakpointNumberWasDeleted(int) override { revert(); }
  void breakpointNumberEnabled(int, bool) override { revert(); }
  void breakpointNumberWasModified(int) override { revert(); }

  void disableAllBreakpoints(HVObject*);
  void enableAllBreakpoints(HVObject*);
  void removeAllBreakpoints(HVObject*);
  void removeBreakpoint(HVObject*);
  void viewBreakpoint(HVObject*);

  int numberOfRowsInTableView(HVTableView* t) override;
  HVValue tableViewObjectValue(HVTableView* t, HVTableColumn* column, int row) override;
  // Never edits in place: the enabled column toggles (beeps while the
  // program runs), any other column shows the breakpoint.
  bool tableViewShouldEditTableColumn(HVTableView* t, HVTableColumn* column, int row) override;

 private:
  void setButtonsEnabled(bool flag);
  BreakpointsManager* bp_ = nullptr;
  InferiorStateRM* state_ = nullptr;
  std::function<void(int)> view_;
  HVRef<HVScrollView> scroll_;
  HVRef<HVTableView> table_;
  std::vector<HVRef<HVButton>> buttons_;
  std::vector<Breakpoint> breakpoints_;
  bool buttonsEnabled_ = true;
};
