// The parts of Brimwork's start-up that need no window server: the name
// under which the debugger reaches Brimwork, and reading and merging the
// key-binding dictionaries. The application object calls them from its
// first run.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "plinthar/HVValue.h"

// "Brimwork:ViewForGdb", or "Brimwork-Debug:ViewForGdb" in debug mode, with
// ":" and the value of HVSESSIONNAME (or, when that is unset,
// TEST_HVSESSIONNAME) appended when set. `getenv` is the environment lookup.
std::string debuggerViewServiceName(bool debugging,
                                    const std::function<const char*(const char*)>& getenv = nullptr);

// One key-binding dictionary file; none (after a log line) when it cannot be
// read or parsed, none without a log when it parses to nothing.
std::optional<HVDictionary> loadDictionaryAtPath(const std::string& path);

// The platform's bindings, then the resource's, then the user's file's:
// later entries replace earlier ones with the same key.
HVDictionary mergeKeyBindings(const HVDictionary& platform, const std::optional<HVDictionary>& resource,
                              const std::optional<HVDictionary>& user);

// The user's own key-binding file, tilde expanded.
std::string userKeyBindingPath();
