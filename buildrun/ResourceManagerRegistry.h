// ResourceManagerRegistry: the debugger's resource managers as the Launch
// panel keeps them. Displays find a manager by the protocol it answers and
// register with it as its observer in the same step; an observer that does
// not implement the manager's observer interface is refused with a log line.
#pragma once

#include <string_view>
#include <vector>

#include "buildrun/TaskResourceManager.h"

class ResourceManagerRegistry {
 public:
  void registerResourceManager(TaskResourceManagerBase* manager);
  // The managers of a session that goes.
  void unregisterResourceManager(TaskResourceManagerBase* manager);
  bool validResourceManagerForProtocol(std::string_view protocol) const;
  // The first registered manager that answers the protocol, with the
  // observer (when one is given) registered with it; null (and a log
  // line) when there is none or the observer does not conform.
  TaskResourceManagerBase* resourceManagerForProtocol(std::string_view protocol, TaskResourceObserver* observer);
  // The same, as the manager's own class.
  template <class Manager>
  Manager* resourceManager(std::string_view protocol, TaskResourceObserver* observer) {
    return dynamic_cast<Manager*>(resourceManagerForProtocol(protocol, observer));
  }
  void unregisterObserver(TaskResourceObserver* observer, TaskResourceManagerBase* manager);
  const std::vector<TaskResourceManagerBase*>& resourceManagers() const { return managers_; }

 private:
  std::vector<TaskResourceManagerBase*> managers_;
};
