// TaskResourceManager: what the debugger session has learnt about one kind
// of resource of the debugged program, and the observers told of every
// change. Managers send their requests to gdb through the session's
// DebuggerCommandSink; observers are not owned and unregister themselves
// before they go.
//
// Every observer interface derives (virtually) from TaskResourceObserver,
// so that the Launch panel can hand an observer to a manager it knows only
// by protocol name: the manager checks that the observer implements its
// observer interface before taking it.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

// The session side that managers send gdb commands through.
class DebuggerCommandSink {
 public:
  virtual ~DebuggerCommandSink() = default;
  // echo: shown in the console and typed as if by the user; annotate: the
  // answer comes back as annotation text.
  virtual void executeCommand(const std::string& command, bool echo, bool annotate) = 0;
};

class TaskResourceObserver {
 public:
  virtual ~TaskResourceObserver() = default;
};

// What the Launch panel's registry knows of a manager.
class TaskResourceManagerBase {
 public:
  virtual ~TaskResourceManagerBase() = default;
  // The query-and-request protocol the manager answers, and the one its
  // observers implement.
  virtual const char* protocolName() const = 0;
  virtual const char* observerProtocolName() const = 0;
  bool conformsTo(std::string_view protocol) const { return protocol == protocolName(); }
  // False (nothing registered) when the observer does not implement the
  // manager's observer interface.
  virtual bool registerObserverObject(TaskResourceObserver* observer) = 0;
  virtual void unregisterObserverObject(TaskResourceObserver* observer) = 0;
};

template <class Observer>
class TaskResourceManager : public TaskResourceManagerBase {
 public:
  explicit TaskResourceManager(DebuggerCommandSink* debugger) : debugger_(debugger) {}
  TaskResourceManager(const TaskResourceManager&) = delete;
  TaskResourceManager& operator=(const TaskResourceManager&) = delete;

  bool registerObserverObject(TaskResourceObserver* observer) override {
    auto* o = dynamic_cast<Observer*>(observer);
    if (!o) return false;
    registerObserver(o);
    return true;
  }
  void unregisterObserverObject(TaskResourceObserver* observer) override {
    if (auto* o = dynamic_cast<Observer*>(observer)) unregisterObserver(o);
  }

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
