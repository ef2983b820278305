// StackManager: the call stack of the stopped program, as three parallel
// arrays indexed by frame level (level, function name, argument text).
#pragma once

#include "buildrun/TaskResourceManager.h"
#include "plinthar/HVValue.h"

class GdbAnnotationParser;

class StackObserver : public virtual TaskResourceObserver {
 public:
  virtual ~StackObserver() = default;
  virtual void stackDidChange(int frameCount) = 0;
  virtual void stackFrameNumbers(const HVArray& numbers, const HVArray& functions, const HVArray& arguments) = 0;
  virtual void stackFrameDidChange(int frame) = 0;
};

class StackManager : public TaskResourceManager<StackObserver> {
 public:
  using TaskResourceManager::TaskResourceManager;
  const char* protocolName() const override { return "StackQueryAndRequest"; }
  const char* observerProtocolName() const override { return "StackObserver"; }
  const HVArray& frameNumbers() const { return numbers_; }
  const HVArray& functionNames() const { return functions_; }
  const HVArray& functionArguments() const { return arguments_; }
  void requestSelectFrame(int frame);

  // From the session: an annotation with frames; gdb's frame and stack
  // reports. A stack report first asks for the annotated backtrace.
  void processStackWithParser(GdbAnnotationParser& parser);
  void frameChanged(int frame);
  void stackChanged(int frameCount, bool limitReached);

 private:
  HVArray numbers_, functions_, arguments_;
};
