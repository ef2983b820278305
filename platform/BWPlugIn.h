// BWPlugIn.h: the interface between Brimwork and its plug-in bundles, and
// its version. A plug-in bundle is a directory with Resources/Info.plist
// (HVPrincipalClass, and BWPlugInInterfaceVersion: the version below that
// the bundle was built with) and a shared object that defines its
// description with BW_DECLARE_PLUGIN. Brimwork refuses a bundle whose
// version, compiler ABI or string layout differs from its own, before its
// code runs where the info dictionary says so and again after loading, and
// only then calls the bundle's initialize with the host.
//
// The classes here are C++: both sides must be built by the same compiler
// family against the same standard library, which the description records.
// Any change to a class below raises BW_PLUGIN_INTERFACE_VERSION.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "plinthar/HVObject.h"

class HVMenu;

#define BW_PLUGIN_INTERFACE_VERSION 1

// Key of the info dictionary that states the version the bundle was built with.
inline constexpr const char* BWPlugInInterfaceVersionKey = "BWPlugInInterfaceVersion";

// An object that controls whether files may be written (source control,
// for instance). Registered objects are HVObjects that also derive from this.
class BWConfigManager {
 public:
  virtual ~BWConfigManager() = default;
  // True when this manager is responsible for the path.
  virtual bool managesPath(const std::string& path) = 0;
  // True when it made the path writable.
  virtual bool makePathWritable(const std::string& path) = 0;
};

// What Brimwork offers its plug-ins. Answers that may be absent are
// std::nullopt when there is no project window (or nothing to answer).
class BWBundleHost {
 public:
  // Accepts only an HVObject that derives from BWConfigManager.
  virtual bool registerConfigManager(HVObject* manager) = 0;
  // Adds the menu under the Project, File or Tools menu, after the item
  // "Add Subprojects...", "New Untitled" or "Indexing" (at the end when
  // there is no such item). The host keeps the menu.
  virtual bool registerProjectSubmenu(HVMenu* menu) = 0;
  virtual bool registerFileSubmenu(HVMenu* menu) = 0;
  virtual bool registerToolsSubmenu(HVMenu* menu) = 0;
  // The root project of the front project window: its name, its directory.
  virtual std::optional<std::string> selectedProjectName() = 0;
  virtual std::optional<std::string> selectedProject() = 0;
  // The front project window's current file, its selected files, and the
  // paths of its documents with unsaved changes.
  virtual std::optional<std::string> currentlyActiveFile() = 0;
  virtual std::optional<std::vector<std::string>> selectedFiles() = 0;
  virtual std::optional<std::vector<std::string>> dirtiedFiles() = 0;
  // Opens a file or project; true when a view resulted.
  virtual bool openFileOrProject(const std::string& path) = 0;
  // Not provided: answers false.
  virtual bool revertPath(const std::string& path) = 0;
  // When any document is modified, asks the user to save them; true only
  // when everything ended saved. False when nothing is modified.
  virtual bool queryDirtiedFiles() = 0;
  // Not provided: answer null or false.
  virtual HVObject* viewForFile(const std::string& path) = 0;
  virtual bool addFileWithPathToProject(const std::string& path, const std::string& project) = 0;
  virtual bool removeFileFromProject(const std::string& path) = 0;
  // Kept for later presentation; false for null.
  virtual bool registerInspectorController(HVObject* controller) = 0;
  virtual bool registerPreferenceController(HVObject* controller) = 0;

 protected:
  ~BWBundleHost() = default;
};

extern "C" {
// What a bundle's shared object exports under BW_PLUGIN_DESCRIPTION_SYMBOL.
struct BWPlugInDescription {
  std::uint32_t interfaceVersion;  // BW_PLUGIN_INTERFACE_VERSION when built
  std::uint32_t compilerABI;       // the C++ ABI version of the compiler
  std::uint32_t stringSize;        // sizeof(std::string) of the standard library
  void (*initialize)(BWBundleHost* host);
};
}

#define BW_PLUGIN_DESCRIPTION_SYMBOL "BWPlugInDescriptionRecord"

inline constexpr std::uint32_t BWPlugInCompilerABI() {
#ifdef __GXX_ABI_VERSION
  return __GXX_ABI_VERSION;
#else
  return 0;
#endif
}

// In exactly one source file of a bundle: BW_DECLARE_PLUGIN(myInitialize);
#define BW_DECLARE_PLUGIN(initializeFunction)                                                               \
  extern "C" __attribute__((visibility("default"))) const BWPlugInDescription BWPlugInDescriptionRecord = { \
      BW_PLUGIN_INTERFACE_VERSION, BWPlugInCompilerABI(), static_cast<std::uint32_t>(sizeof(std::string)),  \
      (initializeFunction)}
