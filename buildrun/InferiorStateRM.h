// InferiorStateRM: the debugged program's state as the session last set it.
#pragma once

#include "buildrun/TaskResourceManager.h"

class InferiorStateObserver : public virtual TaskResourceObserver {
 public:
  virtual ~InferiorStateObserver() = default;
  virtual void inferiorStateDidChange(int state) = 0;
};

class InferiorStateRM : public TaskResourceManager<InferiorStateObserver> {
 public:
  // Values travel as plain int through the setter, the getter and the observers' callback.
  enum State { NoProgram = 0, Loaded = 1, Running = 2, Stopped = 3, Exited = 4, NoDebugger = 5 };

  using TaskResourceManager::TaskResourceManager;
  const char* protocolName() const override { return "InferiorStateQuery"; }
  const char* observerProtocolName() const override { return "InferiorStateObserver"; }
  // Notifies on each call, even when the state equals the one already held.
  void setInferiorState(int state);
  int inferiorState() const { return state_; }
  // True for Running alone: a Loaded or Stopped program does not count.
  bool inferiorLogicallyRunning() const { return state_ == Running; }

 private:
  int state_ = NoProgram;
};
