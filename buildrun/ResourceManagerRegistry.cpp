/*
 * Keeps a list of resource managers and answers a protocol name with the first one that conforms,
 * in order of registration. The list holds plain pointers and owns nothing, so a manager has to be
 * unregistered before it is destroyed. Observers are not stored here but handed on to the manager.
 */
#include "buildrun/ResourceManagerRegistry.h"

#include <algorithm>
#include <string>

#include "plinthar/HVLog.h"

void ResourceManagerRegistry::registerResourceManager(TaskResourceManagerBase* manager) {
  // Null and repeated registrations are ignored, so a manager has at most one entry.
  if (manager && std::find(managers_.begin(), managers_.end(), manager) == managers_.end())
    managers_.push_back(manager);
}

void ResourceManagerRegistry::unregisterResourceManager(TaskResourceManagerBase* manager) {
  std::erase(managers_, manager);
}

bool ResourceManagerRegistry::validResourceManagerForProtocol(std::string_view protocol) const {
  return std::any_of(managers_.begin(), managers_.end(), [&](auto* m) { return m->conformsTo(protocol); });
}

TaskResourceManagerBase* ResourceManagerRegistry::resourceManagerForProtocol(std::string_view protocol,
                                                                           TaskResourceObserver* observer) {
  auto it = std::find_if(managers_.begin(), managers_.end(), [&](auto* m) { return m->conformsTo(protocol); });
  if (it == managers_.end()) {
    HVLog("Launcher.subproj: returning nil for resourceManagerForProtocol:");
    return nullptr;
  }
  TaskResourceManagerBase* manager = *it;
  // Without an observer the registration is skipped and the manager is still returned, which
  // allows a plain lookup.
  if (observer && !manager->registerObserverObject(observer)) {
    HVLog("In Launcher.subproj: attempt to register an observer which does not implement the %@ protocol for "
          "resource manager implementing %@ protocol",
          std::string(manager->observerProtocolName()), std::string(manager->protocolName()));
    return nullptr;
  }
  return manager;
}

void ResourceManagerRegistry::unregisterObserver(TaskResourceObserver* observer, TaskResourceManagerBase* manager) {
  if (manager && observer) manager->unregisterObserverObject(observer);
}
