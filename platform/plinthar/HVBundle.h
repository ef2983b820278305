// HVBundle: a directory of code and resources. The main bundle is the
// application's directory (the one holding its executable) with its
// Resources/ folder; plug-in bundles add a shared object whose principal
// class registers itself when loaded. Resources, localised strings, the info
// dictionary and plug-in loading for the application core, the plug-in host
// and every panel that shows translated text.
//
// Layout: <bundle>/Resources/Info.plist (old-style property list),
// <bundle>/Resources/English.lproj/<table>.strings, and for a plug-in
// <bundle>/<name>.so (or the file its info dictionary names under
// "HVExecutable"). Bundles are kept for the life of the process, one per
// directory; every member may be called from any thread.
#pragma once

#include <mutex>
#include <optional>
#include <string>

#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVValue.h"

// Keys of the info dictionary.
inline constexpr const char* HVPrincipalClassKey = "HVPrincipalClass";
inline constexpr const char* HVExecutableKey = "HVExecutable";

class HVBundle : public HVObject {
  HV_CLASS(HVBundle, HVObject)
 public:
  ~HVBundle() override;

  // The application's bundle: the directory set with setMainBundlePath, else
  // the directory of the running executable.
  static HVRef<HVBundle> mainBundle();
  // For tests and for programs whose resources live elsewhere; an empty path
  // goes back to the executable's directory.
  static void setMainBundlePath(const std::string& path);
  // The bundle of that directory (the same object for the same directory);
  // null when the path is not a directory.
  static HVRef<HVBundle> bundleWithPath(const std::string& path);
  // The loaded bundle whose code holds the class; the main bundle for the
  // program's own classes and its libraries'.
  static HVRef<HVBundle> bundleForClass(const HVClass& cls);

  const std::string& bundlePath() const { return path_; }
  std::string resourcePath() const;
  // The path of resource name.type ("type" may be empty when name has its
  // extension), looked for in Resources/<subdirectory> and then in
  // Resources/English.lproj/<subdirectory>; empty when there is none.
  std::string pathForResource(const std::string& name, const std::string& type,
                              const std::string& subdirectory = "") const;
  // The translation of key from Resources/English.lproj/<table>.strings
  // (table "Localizable" when empty); without one, value when it is not
  // empty, else the key itself. A table that cannot be parsed is logged
  // once and counts as empty.
  std::string localizedString(const std::string& key, const std::string& value = "",
                              const std::string& table = "") const;
  // Resources/Info.plist; empty when missing or unreadable (logged).
  HVDictionary infoDictionary() const;

  // The shared object to load: the info dictionary's "HVExecutable" (relative
  // to the bundle), else <bundle>/<name>.so with name the directory's name
  // without extension.
  std::string executablePath() const;
  // Loads the code (RTLD_NOW | RTLD_LOCAL); its classes register themselves.
  // True when loaded (also when already loaded); false with dlerror's text
  // (or why there is nothing to load) in error.
  bool load(std::string* error = nullptr);
  bool isLoaded() const;
  // The class the info dictionary names under "HVPrincipalClass", looked up
  // after loading the code; null when the code does not load, no class is
  // named or the named class is not registered.
  const HVClass* principalClass(std::string* error = nullptr);

 private:
  explicit HVBundle(std::string path);
  const HVDictionary& stringsTable(const std::string& table) const;

  std::string path_;
  mutable std::mutex lock_;
  mutable std::optional<HVDictionary> info_;
  mutable std::map<std::string, HVDictionary, std::less<>> tables_;
  void* handle_ = nullptr;
  std::string loadedFile_;  // the real path of the loaded shared object
};
