/*
 * Hands out pooled stack frames and, on recycling, returns their values first and resets each
 * field for the next user.
 */
#include "buildrun/StackFrame.h"

FreePool<StackFrame>& StackFrame::pool() { return FreePool<StackFrame>::immortal(10); }

StackFrame* StackFrame::object() { return pool().allocate(); }

void StackFrame::recycle() {
  while (VariableValue* value = variableList_.remove()) value->recycle();
  functionName_.clear();
  number_ = 0;
  address_ = 0;
  sourceFile_.clear();
  sourceLine_ = 0;
  compositeSourceInfo_.clear();
  pool().free(this);
}
