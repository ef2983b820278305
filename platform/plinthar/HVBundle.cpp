/*
 * Maps directories to shared bundle objects and serves their resources, translations, info
 * dictionary and loadable code. A process-wide registry, keyed by standardised absolute path,
 * hands out one object per key. Each bundle reads its info dictionary and string tables on first
 * use and caches them under its own lock_, which also guards the loaded code's handle. Loading
 * runs from the info dictionary to the executable path to dlopen, after which the principal class
 * is found by name in the class registry. Neither lock is recursive, so methods that call one
 * another take care to release a lock first.
 */
#include "plinthar/HVBundle.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include "plinthar/HVException.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVPropertyList.h"
#include "plinthar/HVProcessInfo.h"

HV_CLASS_DEFINE(HVBundle)

namespace {

struct Registry {
  std::mutex lock;
  std::map<std::string, HVRef<HVBundle>> bundles;  // by standardised path
  std::string mainPath;                          // set explicitly, or empty
};

Registry& registry() {
  static Registry* r = new Registry;  // bundles outlive static destructors: loaded code may still run
  return *r;
}

std::string executableDirectory() {
  std::string exe = HVProcessInfo::processInfo().executablePath();
  if (exe.empty()) return HVFileManager::defaultManager().currentDirectoryPath();
  return HVPathByDeletingLastComponent(exe);
}

bool isDirectory(const std::string& path) {
  bool dir = false;
  return HVFileManager::defaultManager().fileExistsAtPath(path, &dir) && dir;
}

// Makes the registry key. A relative path is resolved against the current directory at the time of
// the call, so a later change of directory does not affect bundles already registered.
std::string absolute(const std::string& path) {
  if (HVIsAbsolutePath(HVExpandingTildeInPath(path))) return HVStandardizingPath(path);
  return HVStandardizingPath(
      HVPathByAppendingComponent(HVFileManager::defaultManager().currentDirectoryPath(), path));
}

// Resolves symbolic links, so that two names of one file compare equal. A path that cannot be
// resolved comes back unchanged.
std::string realPathOf(const std::string& path) {
  char* r = realpath(path.c_str(), nullptr);
  if (!r) return path;
  std::string s(r);
  free(r);
  return s;
}

}  // namespace

HVBundle::HVBundle(std::string path) : path_(std::move(path)) {}

HVBundle::~HVBundle() = default;  // loaded code stays loaded: its classes are registered

HVRef<HVBundle> HVBundle::mainBundle() {
  std::string path;
  {
    Registry& r = registry();
    // Held only while the path is copied: bundleWithPath locks the same mutex, and keeping it here
    // would deadlock.
    std::lock_guard<std::mutex> g(r.lock);
    path = r.mainPath;
  }
  if (path.empty()) path = executableDirectory();
  HVRef<HVBundle> b = bundleWithPath(path);
  // The executable's directory always exists; a path set for tests may not:
  // the bundle then has no resources rather than being null.
  if (!b) {
    Registry& r = registry();
    std::lock_guard<std::mutex> g(r.lock);
    HVRef<HVBundle>& slot = r.bundles[absolute(path)];
    // Registered like any other bundle, so repeated calls answer the same object even though the
    // directory is missing.
    if (!slot) slot = HVRef<HVBundle>(new HVBundle(absolute(path)));
    b = slot;
  }
  return b;
}

void HVBundle::setMainBundlePath(const std::string& path) {
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  r.mainPath = path.empty() ? std::string() : absolute(path);
}

HVRef<HVBundle> HVBundle::bundleWithPath(const std::string& path) {
  if (path.empty()) return {};
  const std::string key = absolute(path);
  if (!isDirectory(key)) return {};
  Registry& r = registry();
  std::lock_guard<std::mutex> g(r.lock);
  HVRef<HVBundle>& slot = r.bundles[key];
  // operator[] has just put a null reference in the slot if the key was new; the directory check
  // above keeps bad paths from leaving such entries behind.
  if (!slot) slot = HVRef<HVBundle>(new HVBundle(key));
  return slot;
}

HVRef<HVBundle> HVBundle::bundleForClass(const HVClass& cls) {
  Dl_info info{};
  // The class record is a static object inside the image that defines the class, so looking up its
  // address yields that image's file.
  if (dladdr(&cls, &info) != 0 && info.dli_fname) {
    const std::string file = realPathOf(info.dli_fname);
    std::vector<HVRef<HVBundle>> bundles;
    {
      Registry& r = registry();
      std::lock_guard<std::mutex> g(r.lock);
      // The references are copied out so that no bundle's lock_ is taken while the registry is
      // locked.
      for (auto& [_, b] : r.bundles) bundles.push_back(b);
    }
    for (const HVRef<HVBundle>& b : bundles) {
      std::lock_guard<std::mutex> g(b->lock_);
      if (b->handle_ && b->loadedFile_ == file) return b;
    }
  }
  return mainBundle();
}

std::string HVBundle::resourcePath() const { return HVPathByAppendingComponent(path_, "Resources"); }

std::string HVBundle::pathForResource(const std::string& name, const std::string& type,
                                      const std::string& subdirectory) const {
  if (name.empty()) return {};
  std::string file = name;
  // The type works with or without its dot: name "icon" with type "tiff" or ".tiff" gives
  // "icon.tiff".
  if (!type.empty()) file += type[0] == '.' ? type : "." + type;
  const std::string resources = resourcePath();
  // The unlocalised directory wins here, the reverse of the order used for string tables.
  for (const std::string& dir : {resources, HVPathByAppendingComponent(resources, "English.lproj")}) {
    const std::string base = subdirectory.empty() ? dir : HVPathByAppendingComponent(dir, subdirectory);
    const std::string candidate = HVPathByAppendingComponent(base, file);
    if (HVFileManager::defaultManager().fileExistsAtPath(candidate)) return candidate;
  }
  return {};
}

// Finds a table in the cache or reads it from disk. The reference stays valid after later
// insertions, because map nodes do not move and no table is ever erased.
const HVDictionary& HVBundle::stringsTable(const std::string& table) const {
  // Called with lock_ held.
  auto it = tables_.find(table);
  if (it != tables_.end()) return it->second;
  HVDictionary entries;
  const std::string resources = resourcePath();
  for (const std::string& dir : {HVPathByAppendingComponent(resources, "English.lproj"), resources}) {
    const std::string file = HVPathByAppendingComponent(dir, table + ".strings");
    auto data = HVFileManager::defaultManager().contentsAtPath(file);
    if (!data) continue;
    try {
      entries = HVStringsFileFromData(
          std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
    } catch (const HVException& e) {
      HVLog("Bundle %@: cannot read strings file %@: %@", path_, file, e.reason());
    }
    // The first file with readable contents ends the search even when it fails to parse; the other
    // directory is not a fallback for a broken table.
    break;
  }
  // A missing or broken table is cached as empty, so it is not looked for or logged again.
  return tables_.emplace(table, std::move(entries)).first->second;
}

std::string HVBundle::localizedString(const std::string& key, const std::string& value,
                                      const std::string& table) const {
  std::lock_guard<std::mutex> g(lock_);
  const HVDictionary& entries = stringsTable(table.empty() ? "Localizable" : table);
  auto it = entries.find(key);
  // An entry that is not a string is treated like a missing one.
  if (it != entries.end() && it->second.isString()) return it->second.string();
  return value.empty() ? key : value;
}

HVDictionary HVBundle::infoDictionary() const {
  std::lock_guard<std::mutex> g(lock_);
  if (info_) return *info_;
  // Set before reading, so a missing or bad file leaves an empty dictionary cached and is not
  // tried again.
  info_.emplace();
  const std::string file = HVPathByAppendingComponent(resourcePath(), "Info.plist");
  if (auto data = HVFileManager::defaultManager().contentsAtPath(file)) {
    try {
      HVValue v = HVPropertyListFromData(std::string_view(reinterpret_cast<const char*>(data->data()), data->size()));
      if (v.isDictionary())
        *info_ = v.dictionary();
      else
        HVLog("Bundle %@: %@ is not a dictionary", path_, file);
    } catch (const HVException& e) {
      HVLog("Bundle %@: cannot read %@: %@", path_, file, e.reason());
    }
  }
  return *info_;
}

std::string HVBundle::executablePath() const {
  const HVDictionary info = infoDictionary();
  auto it = info.find(HVExecutableKey);
  if (it != info.end() && it->second.isString() && !it->second.string().empty()) {
    const std::string& named = it->second.string();
    return HVIsAbsolutePath(named) ? named : HVPathByAppendingComponent(path_, named);
  }
  // The extension is dropped from the directory's name only: "/plugins/Spell.bundle" gives
  // "/plugins/Spell.bundle/Spell.so".
  return HVPathByAppendingComponent(path_, HVPathByDeletingExtension(HVLastPathComponent(path_)) + ".so");
}

bool HVBundle::load(std::string* error) {
  // Must come before the lock, since executablePath takes lock_ itself through infoDictionary.
  const std::string file = executablePath();
  std::lock_guard<std::mutex> g(lock_);
  if (handle_) return true;
  if (!HVFileManager::defaultManager().fileExistsAtPath(file)) {
    if (error) *error = "bundle " + path_ + " has no code: " + file + " does not exist";
    return false;
  }
  // Clears any older error, so the text fetched after a failed dlopen belongs to that call.
  dlerror();
  // RTLD_NOW makes unresolved symbols fail here and not at a later call; RTLD_LOCAL keeps the
  // bundle's symbols from resolving references in libraries loaded afterwards.
  void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) {
    const char* why = dlerror();
    if (error) *error = why ? why : ("cannot load " + file);
    return false;
  }
  handle_ = h;
  // Stored resolved because bundleForClass compares it with a path resolved the same way.
  loadedFile_ = realPathOf(file);
  return true;
}

bool HVBundle::isLoaded() const {
  std::lock_guard<std::mutex> g(lock_);
  return handle_ != nullptr;
}

const HVClass* HVBundle::principalClass(std::string* error) {
  // Loading comes first because dlopen runs the static initialisers that register the bundle's
  // classes; before that the name lookup below could not find them.
  if (!load(error)) return nullptr;
  const HVDictionary info = infoDictionary();
  auto it = info.find(HVPrincipalClassKey);
  if (it == info.end() || !it->second.isString() || it->second.string().empty()) {
    if (error) *error = "bundle " + path_ + " names no principal class";
    return nullptr;
  }
  const HVClass* cls = HVClass::named(it->second.string());
  if (!cls && error) *error = "bundle " + path_ + ": class " + it->second.string() + " is not registered";
  return cls;
}
