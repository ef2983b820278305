/*
 * Prints a pooled record as nested text and returns its whole tree of members to the pools by
 * recursion.
 */
#include "buildrun/RecordVariableValue.h"

FreePool<RecordVariableValue>& RecordVariableValue::pool() { return FreePool<RecordVariableValue>::immortal(10); }

RecordVariableValue* RecordVariableValue::object() { return pool().allocate(); }

// Members belong to their pools, not to the record.
RecordVariableValue::~RecordVariableValue() = default;

void RecordVariableValue::printValueToString(std::string& out, int level, int maxLevel) const {
  // A maxLevel of 0 means no limit. With maxLevel 1, a record at level 0 prints its members, but a
  // record inside it becomes "..." without its name.
  if (maxLevel > 0 && level >= maxLevel) {
    out += "...";
    return;
  }
  out += name_;
  out += "={";
  bool first = true;
  variableList_.forEach([&](const VariableValue* member) {
    if (!first) out += ", ";
    first = false;
    member->printValueToString(out, level + 1, maxLevel);
  });
  out += '}';
}

void RecordVariableValue::recycle() {
  while (VariableValue* member = variableList_.remove()) member->recycle();
  pool().free(this);
}
