// StackFrame: one frame of a backtrace as the gdb annotation parser read it:
// level, address, function, source position and the argument values. Frames
// come from a pool and are linked into the parser's frame list.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "buildrun/CheapList.h"
#include "buildrun/FreePool.h"
#include "buildrun/VariableValue.h"

class StackFrame : public CheapNode {
 public:
  StackFrame() = default;
  StackFrame(const StackFrame&) = delete;
  StackFrame& operator=(const StackFrame&) = delete;
  // Pool storage only: frames are recycled, never deleted one by one.
  virtual ~StackFrame() = default;

  static StackFrame* object();

  // Recycles every value, clears the frame and puts it back in the pool.
  virtual void recycle();

  CheapList<VariableValue>& variableList() { return variableList_; }
  const CheapList<VariableValue>& variableList() const { return variableList_; }
  const std::string& functionName() const { return functionName_; }
  int number() const { return number_; }
  std::uint64_t address() const { return address_; }
  // Empty when gdb gave no source position.
  const std::string& sourceFile() const { return sourceFile_; }
  int sourceLine() const { return sourceLine_; }
  const std::string& compositeSourceInfo() const { return compositeSourceInfo_; }

  void setFunctionName(std::string_view name) { functionName_.assign(name.data(), name.size()); }
  void setNumber(int number) { number_ = number; }
  void setAddress(std::uint64_t address) { address_ = address; }
  void setSource(std::string_view file, int line) {
    sourceFile_.assign(file.data(), file.size());
    sourceLine_ = line;
  }
  void setCompositeSourceInfo(std::string_view info) { compositeSourceInfo_.assign(info.data(), info.size()); }

 private:
  friend class FreePool<StackFrame>;
  static FreePool<StackFrame>& pool();

  CheapList<VariableValue> variableList_;
  // Strings are cleared, not freed, on recycling: their storage is reused by
  // the next frame that comes from the pool.
  std::string functionName_;
  int number_ = 0;
  std::uint64_t address_ = 0;
  std::string sourceFile_;
  int sourceLine_ = 0;
  std::string compositeSourceInfo_;
};
