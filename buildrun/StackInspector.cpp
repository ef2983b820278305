/*
 * Feeds the debugger's two tables from the resource managers. Each inspector builds its views in
 * its constructor and registers as an observer last, so news meets a finished table. From then on,
 * a manager's report updates the inspector's own copy of the data, redisplay makes the table read
 * its rows again, and the data source methods answer from that copy. User actions go the other
 * way, as requests to a manager. detach ends both directions and may be called more than once.
 */
#include "buildrun/StackInspector.h"

#include "panelor/HVApplication.h"
#include "panelor/HVWindow.h"
#include "panelor/controls/HVTableColumn.h"

HV_CLASS_DEFINE(TaskResourceInspector)
HV_CLASS_DEFINE(StackInspector)
HV_CLASS_DEFINE(BreakpointsInspector, {"disableAllBreakpoints:", HVMethodOf(&BreakpointsInspector::disableAllBreakpoints)},
                {"enableAllBreakpoints:", HVMethodOf(&BreakpointsInspector::enableAllBreakpoints)},
                {"removeAllBreakpoints:", HVMethodOf(&BreakpointsInspector::removeAllBreakpoints)},
                {"removeBreakpoint:", HVMethodOf(&BreakpointsInspector::removeBreakpoint)},
                {"viewBreakpoint:", HVMethodOf(&BreakpointsInspector::viewBreakpoint)})

namespace {
struct ColumnSpec {
  const char* identifier;
  const char* title;
  double width;
};

// Takes the table's size from the scroll view's content, so the scroll view needs its final frame
// first. The scroll view and the caller each hold a reference to the table.
HVRef<HVTableView> makeTable(HVScrollView* scroll, std::initializer_list<ColumnSpec> columns) {
  HVSize size = scroll->contentSize();
  auto table = HVMake<HVTableView>(HVMakeRect(0, 0, size.width, size.height));
  for (const ColumnSpec& c : columns) {
    auto column = HVMake<HVTableColumn>(c.identifier);
    column->setHeaderTitle(c.title);
    column->setWidth(c.width);
    column->setEditable(false);
    table->addTableColumn(column);
  }
  table->setAllowsMultipleSelection(false);
  table->setAllowsEmptySelection(true);
  scroll->setDocumentView(HVRef<HVView>(table.get()));
  return table;
}

// Shows the table's new rows now: gdb's news come between events, and a
// window that is not the key one is otherwise drawn only at the next event.
void redisplay(HVTableView* table) {
  // The new row count has to be read before the table is laid out again, and both come before the
  // window draws. A table not yet in a window is only marked for display.
  table->reloadData();
  table->tile();
  table->setNeedsDisplay(true);
  if (HVWindow* w = table->window()) w->display();
}

// The range is checked for each array separately, so a row present in one array but not in another
// shows as blank text.
std::string textOf(const HVArray& a, int row) {
  if (row < 0 || row >= static_cast<int>(a.size())) return "";
  const HVValue& v = a[static_cast<std::size_t>(row)];
  if (v.isString()) return v.stringValue();
  return v.description();
}
}  // namespace

// ---- StackInspector ----

StackInspector::StackInspector(StackManager& stack, InferiorStateRM& state, const HVRect& frame)
    : stack_(&stack), state_(&state) {
  box_ = HVMake<HVView>(frame);
  scroll_ = HVMake<HVScrollView>(HVMakeRect(0, 0, frame.size.width, frame.size.height));
  scroll_->setHasVerticalScroller(true);
  scroll_->setAutoresizingMask(HVViewWidthSizable | HVViewHeightSizable);
  box_->addSubview(scroll_);
  double w = scroll_->contentSize().width;
  // The fixed columns and the subtracted 150 leave 12 units spare: with w = 400 the widths are 28,
  // 110 and 250, which is 388 together.
  table_ = makeTable(scroll_.get(), {{"numbers", "#", 28}, {"functions", "Function", 110}, {"arguments", "Arguments", w - 150}});
  table_->setDataSource(this);
  table_->setDelegate(this);
  stack_->registerObserver(this);
  state_->registerObserver(this);
}

StackInspector::~StackInspector() { detach(); }

// The pointers are cleared so that the destructor's later call does nothing, and so that row
// selection and revert stop using the managers.
void StackInspector::detach() {
  if (stack_) stack_->unregisterObserver(this);
  if (state_) state_->unregisterObserver(this);
  stack_ = nullptr;
  state_ = nullptr;
}

// Replays the manager's stored stack as if it had just been reported. The count goes first because
// stackDidChange may clear the arrays, which stackFrameNumbers then fills.
void StackInspector::revert() {
  if (!stack_ || !state_ || state_->inferiorState() != InferiorStateRM::Stopped) return;
  stackDidChange(static_cast<int>(stack_->frameNumbers().size()));
  stackFrameNumbers(stack_->frameNumbers(), stack_->functionNames(), stack_->functionArguments());
}

// Empties the table in the states listed. Stopped is left out because the rows of a stop come
// through stackDidChange and stackFrameNumbers.
void StackInspector::inferiorStateDidChange(int state) {
  if (state == InferiorStateRM::Loaded || state == InferiorStateRM::Running || state == InferiorStateRM::Exited ||
      state == InferiorStateRM::NoDebugger)
    stackDidChange(0);
}

// Sets the row count for a new stop, or empties the table when it is 0. With 3 frames held, a
// count of 3 keeps them, while a count of 5 clears them and shows five blank rows until the frames
// arrive.
void StackInspector::stackDidChange(int frameCount) {
  if (totalStackFrames_ > 0 && table_) {
    // Dropping the old selection must not ask gdb for a frame. The flag is raised only if a row is
    // selected, and is lowered again in case the table reported nothing.
    ignoreRowChanged_ = table_->selectedRow() >= 0;
    table_->deselectAll(nullptr);
    ignoreRowChanged_ = false;
  }
  totalStackFrames_ = frameCount;
  // gdb may answer the backtrace the manager asks for before the manager
  // tells of the new size: frames of that size, received since the program
  // last ran (which emptied them), are this stop's.
  if (frameCount == 0 || static_cast<int>(frameNumbers_.size()) != frameCount) {
    frameNumbers_.clear();
    functionNames_.clear();
    functionArguments_.clear();
  }
  if (table_) redisplay(table_.get());
}

// The row count can only grow here: 4 frames after a reported count of 3 give four rows, but 2
// frames after a count of 5 leave three blank rows at the end.
void StackInspector::stackFrameNumbers(const HVArray& numbers, const HVArray& functions, const HVArray& arguments) {
  frameNumbers_ = numbers;
  functionNames_ = functions;
  functionArguments_ = arguments;
  if (static_cast<int>(numbers.size()) > totalStackFrames_) totalStackFrames_ = static_cast<int>(numbers.size());
  if (table_) redisplay(table_.get());
}

// Follows gdb's own change of frame, using the frame level as the row. Without the flag, the
// selection made here could go back to gdb as another frame command.
void StackInspector::stackFrameDidChange(int frame) {
  if (!table_ || frame < 0 || table_->selectedRow() == frame) return;
  ignoreRowChanged_ = true;
  table_->selectRow(frame, false);
  // A table that tells of programmatic selections has used the flag.
  ignoreRowChanged_ = false;
  redisplay(table_.get());
}

// Turns a user's selection into a frame request. A raised flag marks a selection made by this
// class; it is used up and nothing is sent.
void StackInspector::tableViewSelectionDidChange(HVTableView* t) {
  if (ignoreRowChanged_) {
    ignoreRowChanged_ = false;
    return;
  }
  int row = t ? t->selectedRow() : -1;
  if (row < 0 || row >= static_cast<int>(frameNumbers_.size()) || !stack_) return;
  // The level sent is the one stored in the row, either as text or as a number, so it does not
  // depend on the row's position.
  const HVValue& v = frameNumbers_[static_cast<std::size_t>(row)];
  stack_->requestSelectFrame(v.isString() ? std::atoi(v.stringValue().c_str()) : static_cast<int>(v.intValue()));
}

// Rows counted by totalStackFrames_ but not yet received are blank. A column that is neither
// numbers nor functions gets the arguments.
HVValue StackInspector::tableViewObjectValue(HVTableView*, HVTableColumn* column, int row) {
  if (row >= static_cast<int>(frameNumbers_.size())) return HVValue(std::string());
  const std::string& id = column->identifier();
  if (id == "numbers") return HVValue(textOf(frameNumbers_, row));
  if (id == "functions") return HVValue(textOf(functionNames_, row));
  return HVValue(textOf(functionArguments_, row));
}

// ---- BreakpointsInspector ----

BreakpointsInspector::BreakpointsInspector(BreakpointsManager& bp, InferiorStateRM& state, const HVRect& frame,
                                           std::function<void(int)> view)
    : bp_(&bp), state_(&state), view_(std::move(view)) {
  box_ = HVMake<HVView>(frame);
  const double buttonsHeight = 28;
  scroll_ = HVMake<HVScrollView>(HVMakeRect(0, buttonsHeight, frame.size.width, frame.size.height - buttonsHeight));
  scroll_->setHasVerticalScroller(true);
  scroll_->setAutoresizingMask(HVViewWidthSizable | HVViewHeightSizable);
  box_->addSubview(scroll_);
  // The three columns take 28, w - 90 and 56, which leaves 6 units spare.
  double w = scroll_->contentSize().width;
  table_ = makeTable(scroll_.get(), {{"BreakpointNumber", "#", 28},
                                     {"BreakpointDescription", "Breakpoint", w - 90},
                                     {"BreakpointEnabled", "Enabled", 56}});
  table_->setDataSource(this);
  table_->setDelegate(this);
  double x = 0;
  for (auto [title, action] : {std::pair{"Remove", "removeBreakpoint:"}, std::pair{"View", "viewBreakpoint:"},
                               std::pair{"Disable All", "disableAllBreakpoints:"},
                               std::pair{"Enable All", "enableAllBreakpoints:"},
                               std::pair{"Remove All", "removeAllBreakpoints:"}}) {
    // Titles longer than six characters get the wide button. The buttons start at x = 0, 66, 132,
    // 218 and 304, and the last one ends at 386.
    double width = std::string(title).size() > 6 ? 82 : 62;
    auto b = HVMake<HVButton>(HVMakeRect(x, 2, width, 24));
    b->setTitle(title);
    b->setTarget(this);
    // The name must match one given in HV_CLASS_DEFINE above, colon included, since that is where
    // the methods are listed by name.
    b->setActionName(action);
    box_->addSubview(b);
    buttons_.push_back(b);
    x += width + 4;
  }
  bp_->registerObserver(this);
  state_->registerObserver(this);
}

BreakpointsInspector::~BreakpointsInspector() { detach(); }

// With bp_ cleared, a later revert shows an empty list and the request methods send nothing.
void BreakpointsInspector::detach() {
  if (bp_) bp_->unregisterObserver(this);
  if (state_) state_->unregisterObserver(this);
  bp_ = nullptr;
  state_ = nullptr;
}

// Copies the manager's list afresh and redraws. The selection is kept by row, and dropped once it
// lies past the end: with row 2 selected, going from 3 breakpoints to 2 deselects it.
void BreakpointsInspector::revert() {
  breakpoints_ = bp_ ? bp_->breakpoints() : std::vector<Breakpoint>{};
  if (table_) {
    if (table_->selectedRow() >= static_cast<int>(breakpoints_.size())) table_->deselectAll(nullptr);
    redisplay(table_.get());
  }
}

void BreakpointsInspector::setButtonsEnabled(bool flag) {
  buttonsEnabled_ = flag;
  for (auto& b : buttons_) b->setEnabled(flag);
}

// Without a program or debugger the list is read again and the buttons stay as they are. In the
// other states the buttons are off only while the program runs.
void BreakpointsInspector::inferiorStateDidChange(int state) {
  if (state == InferiorStateRM::NoProgram || state == InferiorStateRM::NoDebugger) return revert();
  setButtonsEnabled(state != InferiorStateRM::Running);
}

// Like the other request methods, it redraws at once from what the manager holds now; changes
// reported later arrive through the observer methods, which also call revert.
void BreakpointsInspector::disableAllBreakpoints(HVObject*) {
  if (bp_) bp_->requestDisableAllBreakpoints();
  revert();
}
void BreakpointsInspector::enableAllBreakpoints(HVObject*) {
  if (bp_) bp_->requestEnableAllBreakpoints();
  revert();
}
void BreakpointsInspector::removeAllBreakpoints(HVObject*) {
  if (bp_) bp_->requestDeleteAllBreakpoints();
  revert();
}

void BreakpointsInspector::removeBreakpoint(HVObject*) {
  int row = table_ ? table_->selectedRow() : -1;
  if (row < 0 || row >= static_cast<int>(breakpoints_.size()) || !bp_) return;
  // gdb wants the breakpoint's number, which need not match its row: row 0 may hold breakpoint 4.
  bp_->requestDeleteBreakpointNumber(breakpoints_[static_cast<std::size_t>(row)].number());
  revert();
}

// Needs no manager, only the copied list, so it also works after detach. The callback is tested
// because calling an empty std::function throws.
void BreakpointsInspector::viewBreakpoint(HVObject*) {
  int row = table_ ? table_->selectedRow() : -1;
  if (row < 0 || row >= static_cast<int>(breakpoints_.size())) return;
  if (view_) view_(breakpoints_[static_cast<std::size_t>(row)].number());
}

int BreakpointsInspector::numberOfRowsInTableView(HVTableView* t) {
  return t == table_.get() ? static_cast<int>(breakpoints_.size()) : 0;
}

// Answers "?" for a foreign table, a row out of range or an unknown column. A disabled breakpoint
// shows an empty cell.
HVValue BreakpointsInspector::tableViewObjectValue(HVTableView* t, HVTableColumn* column, int row) {
  if (t != table_.get() || row < 0 || row >= static_cast<int>(breakpoints_.size())) return HVValue(std::string("?"));
  const Breakpoint& b = breakpoints_[static_cast<std::size_t>(row)];
  const std::string& id = column->identifier();
  if (id == "BreakpointNumber") return HVValue(static_cast<long long>(b.number()));
  if (id == "BreakpointDescription") return HVValue(b.whatString());
  if (id == "BreakpointEnabled") return HVValue(std::string(b.isEnabled() ? "yes" : ""));
  return HVValue(std::string("?"));
}

// Uses the table's question about editing as the click itself, and answers false on each path so
// that no cell editor opens.
bool BreakpointsInspector::tableViewShouldEditTableColumn(HVTableView* t, HVTableColumn* column, int row) {
  if (t != table_.get() || row < 0 || row >= static_cast<int>(breakpoints_.size())) return false;
  if (column->identifier() == "BreakpointEnabled") {
    int s = state_ ? state_->inferiorState() : InferiorStateRM::NoProgram;
    if (s == InferiorStateRM::Loaded || s == InferiorStateRM::Stopped || s == InferiorStateRM::Exited) {
      // This reference points into breakpoints_, which revert replaces, so it must not be used
      // after that call. For an enabled breakpoint 3 the request is (3, false).
      const Breakpoint& b = breakpoints_[static_cast<std::size_t>(row)];
      if (bp_) bp_->requestSetBreakpointNumberEnabled(b.number(), !b.isEnabled());
      revert();
    } else {
      HVBeep();
    }
    return false;
  }
  // The breakpoint shown is the one in the table's selected row; the row argument serves only the
  // checks above.
  viewBreakpoint(nullptr);
  return false;
}
