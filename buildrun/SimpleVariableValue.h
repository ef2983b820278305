// SimpleVariableValue: an argument or member whose value gdb printed as one
// line of text. Taken from its pool with object(), filled with
// setVariableWithValue and given back with recycle().
#pragma once

#include "buildrun/FreePool.h"
#include "buildrun/VariableValue.h"

class SimpleVariableValue : public VariableValue {
 public:
  SimpleVariableValue() { type_ = Simple; }
  // Pool storage only: objects are recycled, never deleted one by one.
  ~SimpleVariableValue() override = default;

  static SimpleVariableValue* object();

  void setVariableWithValue(std::string_view name, std::string_view value, bool canDereference);
  const std::string& value() const { return value_; }

  int type() const override { return Simple; }
  void printValueToString(std::string& out, int level, int maxLevel) const override;
  void recycle() override;

 private:
  friend class FreePool<SimpleVariableValue>;
  static FreePool<SimpleVariableValue>& pool();

  std::string value_;
};
