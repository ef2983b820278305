// TaskResourceManager: what the debugger session has learnt about one kind
// of resource of the debugged program, and the observers told of every
// change. Managers send their requests to gdb through the session's
// DebuggerCommandSink; observers are not owned and unregister themselves
// before they go.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

// The session side that managers send gdb commands through.
class DebuggerCommandSink {
 public:
  virtual ~DebuggerCommandSink() = default;
  // echo: shown in the console and typed as if by the user; annotate: the
  // answer comes back as annotation text.
  virtual void executeCommand(const std::string& command, bool echo, bool annotate) = 0;
};

template <class Observer>
class TaskResourceManager {
 public:
  explicit TaskResourceManager(DebuggerCommandSink* debugger) : debugger_(debugger) {}
  TaskResourceManager(const TaskResourceManager&) = delete;
  TaskResourceManager& operator=(const TaskResourceManager&) = delete;

  void registerObserver(Observer* observer) {
    if (observer && std::find(observers_.begin(), observers_.end(), observer) == observers_.end())
      observers_.push_back(observer);
  }
  void unregisterObserver(Observer* observer) { std::erase(observers_, observer); }

 protected:
  // An observer may unregister while being told.
  template <class F>
  void notify(F&& tell) {
    std::vector<Observer*> now = observers_;
    for (Observer* o : now)
      if (std::find(observers_.begin(), observers_.end(), o) != observers_.end()) tell(*o);
  }
  void send(const std::string& command, bool annotate = false) {
    if (debugger_) debugger_->executeCommand(command, false, annotate);
  }

  DebuggerCommandSink* debugger_;
  std::vector<Observer*> observers_;
};
