/*
 * Stores one name and its text value in a pooled object and prints them as "name=value".
 */
#include "buildrun/SimpleVariableValue.h"

FreePool<SimpleVariableValue>& SimpleVariableValue::pool() { return FreePool<SimpleVariableValue>::immortal(10); }

SimpleVariableValue* SimpleVariableValue::object() { return pool().allocate(); }

void SimpleVariableValue::setVariableWithValue(std::string_view name, std::string_view value, bool canDereference) {
  setNameAndFlag(name, canDereference);
  value_.assign(value.data(), value.size());
}

// The level arguments are unused, since a simple value has no members to descend into.
void SimpleVariableValue::printValueToString(std::string& out, int, int) const {
  out += name_;
  out += '=';
  out += value_;
}

void SimpleVariableValue::recycle() { pool().free(this); }
