// RecordVariableValue: a structure argument or member; its members, simple
// or records again, are in its own list. Taken from its pool with object(),
// named with setVariableName and given back, members first, with recycle().
#pragma once

#include "buildrun/FreePool.h"
#include "buildrun/VariableValue.h"

class RecordVariableValue : public VariableValue {
 public:
  RecordVariableValue() { type_ = Record; }
  // Pool storage only: objects are recycled, never deleted one by one.
  ~RecordVariableValue() override;

  static RecordVariableValue* object();

  void setVariableName(std::string_view name, bool canDereference) { setNameAndFlag(name, canDereference); }
  CheapList<VariableValue>& variableList() { return variableList_; }
  const CheapList<VariableValue>& variableList() const { return variableList_; }

  int type() const override { return Record; }
  void printValueToString(std::string& out, int level, int maxLevel) const override;
  void recycle() override;

 private:
  friend class FreePool<RecordVariableValue>;
  static FreePool<RecordVariableValue>& pool();

  CheapList<VariableValue> variableList_;
};
