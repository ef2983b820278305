/*
 * These helpers keep no state. The optional that loadDictionaryAtPath returns fits the resource
 * and user layers of mergeKeyBindings, which skips an absent one, so an unreadable file costs only
 * its own bindings.
 */
#include "core/BWStartup.h"

#include <cstdlib>

#include "plinthar/HVException.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVPropertyList.h"
#include "plinthar/HVTextEncoding.h"

std::string debuggerViewServiceName(bool debugging, const std::function<const char*(const char*)>& getenv) {
  // An empty std::function means the process environment is used.
  auto lookup = [&](const char* name) -> const char* { return getenv ? getenv(name) : std::getenv(name); };
  std::string name = debugging ? "Brimwork-Debug:ViewForGdb" : "Brimwork:ViewForGdb";
  const char* session = lookup("HVSESSIONNAME");
  // Only a null result counts as unset. An empty HVSESSIONNAME still wins over the second variable
  // and gives "Brimwork:ViewForGdb:".
  if (!session) session = lookup("TEST_HVSESSIONNAME");
  if (session) name = HVFormat("%@:%@", name, session);
  return name;
}

std::optional<HVDictionary> loadDictionaryAtPath(const std::string& path) {
  auto data = HVFileManager::defaultManager().contentsAtPath(path);
  if (!data) {
    HVLog("Could not load key binding dictionary from path:%@", path);
    return std::nullopt;
  }
  HVValue parsed;
  try {
    parsed = HVPropertyListFromData(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
  } catch (const HVException& e) {
    HVLog("Exception parsing key binding dictionary plist at path %@\n\tname: %@, reason: %@", path, e.name(),
          e.reason());
    return std::nullopt;
  }
  // An empty result is not treated as an error, so it must be tested before the dictionary check,
  // which would log it.
  if (parsed.isNone()) return std::nullopt;
  if (!parsed.isDictionary()) {
    HVLog("Could not initialize key binding dictionary at path %@", path);
    return std::nullopt;
  }
  return parsed.dictionary();
}

HVDictionary mergeKeyBindings(const HVDictionary& platform, const std::optional<HVDictionary>& resource,
                              const std::optional<HVDictionary>& user) {
  HVDictionary merged = platform;
  // The order decides precedence. Values are replaced whole, so a nested dictionary in the user's
  // file hides the earlier one under the same key and is not merged with it.
  for (const auto* layer : {resource ? &*resource : nullptr, user ? &*user : nullptr}) {
    if (!layer) continue;
    for (const auto& [key, value] : *layer) merged[key] = value;
  }
  return merged;
}

std::string userKeyBindingPath() { return HVExpandingTildeInPath("~/Library/KeyBindings/BWKeyBinding.dict"); }
