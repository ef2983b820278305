// InferiorPCRM: the program counter's file and line range as gdb last
// reported it, and the requests that move it.
#pragma once

#include <string>

#include "buildrun/TaskResourceManager.h"

// The virtual base lets a class that observes several resources this way hold a single
// TaskResourceObserver.
class InferiorPCObserver : public virtual TaskResourceObserver {
 public:
  virtual ~InferiorPCObserver() = default;
  virtual void inferiorPCChangedToFile(const std::string& file, int startLine, int endLine) = 0;
};

class InferiorPCRM : public TaskResourceManager<InferiorPCObserver> {
 public:
  using TaskResourceManager::TaskResourceManager;
  const char* protocolName() const override { return "InferiorPCQueryAndRequest"; }
  const char* observerProtocolName() const override { return "InferiorPCObserver"; }
  void setInferiorPCAtFile(const std::string& file, int startLine, int endLine);
  const std::string& file() const { return file_; }
  int startLine() const { return startLine_; }
  int endLine() const { return endLine_; }

  // These requests only send a command; the stored position changes when setInferiorPCAtFile() is
  // next called.
  void requestFinishCurrentFrame();
  void requestContinueUntilLine(int line);

 private:
  std::string file_;
  int startLine_ = 0, endLine_ = 0;
};
