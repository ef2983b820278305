// VariableValue: one argument of a stack frame, or one member of a structure
// argument, as the gdb annotation parser reads it. Values live in per-class
// pools (FreePool) and are linked into their frame's or record's list.
#pragma once

#include <string>
#include <string_view>

#include "buildrun/CheapList.h"

class VariableValue : public CheapNode {
 public:
  enum { Simple = 0, Record = 1 };

  VariableValue() = default;
  VariableValue(const VariableValue&) = delete;
  VariableValue& operator=(const VariableValue&) = delete;

  virtual int type() const { return type_; }
  // Appends "name=value" (or the record form) to out. Records nested deeper
  // than maxLevel (when maxLevel > 0) print as "...".
  virtual void printValueToString(std::string& out, int level, int maxLevel) const;
  // Back to the class's pool; the object must not be used afterwards.
  virtual void recycle() = 0;

  const std::string& name() const { return name_; }
  // True when gdb's value flags were exactly "*".
  bool canDereferenceValue() const { return canDereferenceValue_ != 0; }

 protected:
  virtual ~VariableValue() = default;
  void setNameAndFlag(std::string_view name, bool canDereference) {
    name_.assign(name.data(), name.size());
    canDereferenceValue_ = canDereference ? 1 : 0;
  }

  std::string name_;
  int type_ = Simple;
  char canDereferenceValue_ = 0;
};
