/*
 * Brings plug-in bundles into the process and then acts as the object those plug-ins call back. A
 * path goes through a series of gates in ensureBundleLoadedFromPath: existence, ownership and
 * write permissions, the interface version in the property list, the build data read from the
 * executable, and last the description found in the loaded library. The order matters because
 * loading a library can already run its initializers, so whatever can be refused earlier is
 * refused earlier. A started plug-in adds its managers, controllers and submenus to lists and
 * menus reached through app_, and its questions about the project go to services().
 */
#include "core/BundleHost.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/BWAlerts.h"
#include "core/BWPlugInFile.h"
#include "core/EditManagerApplication.h"
#include "core/services/BWProjectServices.h"
#include "panelor/HVMenuItem.h"
#include "plinthar/HVBundle.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVUserDefaults.h"

namespace {

// Given a null buffer, realpath allocates the result itself, which is why it is freed here. A path
// that does not exist or cannot be resolved gives an empty string, and callers test for that
// before using the result.
std::string realPath(const std::string& path) {
  char* r = ::realpath(path.c_str(), nullptr);
  if (!r) return {};
  std::string s(r);
  std::free(r);
  return s;
}

// Owned by the user (or the system) and writable by nobody else.
std::string fileFault(const std::string& path, bool mayBeShared) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return HVFormat("%@ cannot be read", path);
  if (st.st_uid != ::getuid() && st.st_uid != 0) return HVFormat("%@ belongs to another user", path);
  // The owner's own write bit is not looked at. Mode 0755 passes, 0775 has the group bit and is
  // refused, and 1777 on a directory passes only with mayBeShared.
  const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
  // A shared directory with the sticky bit (such as /tmp) lets nobody
  // replace what others put in it.
  if (othersWrite && !(mayBeShared && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)))
    return HVFormat("%@ is writable by others", path);
  return {};
}

// The results are compared with the titles in the live menu, so the "BundleHost" table has to
// translate these words the same way as the menu does. Without a main bundle the text is used
// unchanged.
std::string localized(const std::string& text) {
  HVRef<HVBundle> main = HVBundle::mainBundle();
  return main ? main->localizedString(text, "", "BundleHost") : text;
}

}  // namespace

std::string BundleHost::untrustedReason(const std::string& bundlePath, const std::string& executablePath) {
  // The rest works on the resolved path, so the directories walked below are those that really
  // hold the bundle, not those around a symbolic link to it.
  const std::string bundle = realPath(bundlePath);
  if (bundle.empty()) return HVFormat("%@ cannot be read", bundlePath);
  if (std::string why = fileFault(bundle, false); !why.empty()) return why;
  // Every directory above it: whoever may rename one may swap the bundle.
  for (std::string dir = HVPathByDeletingLastComponent(bundle); !dir.empty();
       dir = HVPathByDeletingLastComponent(dir)) {
    // Parents may be shared sticky directories, hence true here and false for the bundle itself.
    // For /a/b/X.bundle the walk checks /a/b, /a and /; the break then ends it, whatever the
    // parent of "/" is said to be.
    if (std::string why = fileFault(dir, true); !why.empty()) return why;
    if (dir == "/") break;
  }
  for (const std::string& inside : {HVPathByAppendingComponent(bundle, "Resources/Info.plist"), executablePath}) {
    const std::string file = realPath(inside);
    if (file.empty()) continue;  // missing: reported when it is needed
    // Both sides are resolved, so a link inside the bundle that leads elsewhere is refused. The
    // added slash makes the prefix end at a whole component: with the bundle /a/X, the file
    // /a/X/run passes and /a/X2/run does not.
    if (file.rfind(bundle + "/", 0) != 0) return HVFormat("%@ lies outside the bundle", inside);
    if (std::string why = fileFault(file, false); !why.empty()) return why;
  }
  return {};
}

void BundleHost::initBWBundles() {
  HVValue list = HVUserDefaults::standardUserDefaults()->objectForKey("BundlesLoadedAtLaunch");
  if (!list.isArray()) return;
  // Results are ignored, so one bundle that is refused does not keep the later ones from loading.
  for (const HVValue& path : list.array())
    if (path.isString()) ensureBundleLoadedFromPath(HVExpandingTildeInPath(path.string()));
}

bool BundleHost::ensureBundleLoadedFromPath(const std::string& path) {
  bool isDir = false;
  if (path.empty() || !HVFileManager::defaultManager().fileExistsAtPath(path, &isDir) || !isDir) {
    BWShowAlertPanel(nullptr, "Could not find requested bundle %@", path);
    return false;
  }
  // With the resolved path as the key, two spellings of one bundle, or a link to it, start it
  // once. A repeated request counts as success and skips all the checks below.
  const std::string key = realPath(path);
  if (initialized_.count(key)) return true;
  HVRef<HVBundle> bundle = HVBundle::bundleWithPath(path);
  if (!bundle) {
    BWShowAlertPanel(nullptr, "Could not load requested bundle %@", path);
    return false;
  }
  if (std::string why = untrustedReason(path, bundle->executablePath()); !why.empty()) {
    BWShowAlertPanel(nullptr, "Bundle %@ was not loaded: %@", path, why);
    return false;
  }
  // The version the bundle says it was built with is checked before any of
  // its code runs; the one compiled into it, once it is loaded.
  const HVDictionary info = bundle->infoDictionary();
  auto version = info.find(BWPlugInInterfaceVersionKey);
  // The value is compared as text. A missing key becomes "none", which equals no decimal number,
  // so a bundle that states no version is refused.
  const std::string stated = version == info.end() ? std::string("none") : version->second.description();
  if (stated != std::to_string(BW_PLUGIN_INTERFACE_VERSION)) {
    BWShowAlertPanel(nullptr, "Bundle %@ was built for plug-in interface %@, not %d: it was not loaded.", path, stated,
                     BW_PLUGIN_INTERFACE_VERSION);
    return false;
  }
  // The same for what its code says, read from the file before it is loaded.
  std::string error;
  std::optional<BWPlugInBuild> build = BWReadPlugInBuild(bundle->executablePath(), &error);
  // The interface passes std::string objects between host and plug-in, so both must agree on their
  // layout; a different size proves that they do not. The test of build comes first because the
  // others read through it, and when it is empty the log shows error instead.
  if (!build || build->interfaceVersion != BW_PLUGIN_INTERFACE_VERSION || build->compilerABI != BWPlugInCompilerABI() ||
      build->stringSize != sizeof(std::string)) {
    HVLog("Bundle %@: %@", path,
          build ? HVFormat("built for interface %d, compiler ABI %d, string size %d",
                           static_cast<int>(build->interfaceVersion), static_cast<int>(build->compilerABI),
                           static_cast<int>(build->stringSize))
                : error);
    BWShowAlertPanel(nullptr, "Bundle %@ does not fit this version of Brimwork: it was not loaded.", path);
    return false;
  }
  if (!bundle->load(&error)) {
    HVLog("Bundle %@: %@", path, error);
    BWShowAlertPanel(nullptr, "Could not load requested bundle %@", path);
    return false;
  }
  const BWPlugInDescription* description = nullptr;
  // RTLD_NOLOAD gives a handle only for a library already in the process, so this looks into what
  // load() brought in and loads nothing itself. dlclose gives back the reference taken here;
  // description points into the library and is valid only while that stays loaded.
  if (void* handle = ::dlopen(bundle->executablePath().c_str(), RTLD_NOW | RTLD_NOLOAD)) {
    description = static_cast<const BWPlugInDescription*>(::dlsym(handle, BW_PLUGIN_DESCRIPTION_SYMBOL));
    ::dlclose(handle);
  }
  // The same three values are compared again, now from the loaded image, and initialize must be
  // set as well since it is called below. The null test has to stay first.
  if (!description || description->interfaceVersion != BW_PLUGIN_INTERFACE_VERSION ||
      description->compilerABI != BWPlugInCompilerABI() || description->stringSize != sizeof(std::string) ||
      !description->initialize) {
    HVLog("Bundle %@: %@", path,
          description ? HVFormat("built for interface %d, compiler ABI %d, string size %d",
                                 static_cast<int>(description->interfaceVersion),
                                 static_cast<int>(description->compilerABI), static_cast<int>(description->stringSize))
                      : std::string("no plug-in description"));
    BWShowAlertPanel(nullptr, "Bundle %@ does not fit this version of Brimwork: it was not started.", path);
    return false;
  }
  if (!bundle->principalClass(&error)) {
    HVLog("Bundle %@: %@", path, error);
    BWShowAlertPanel(nullptr, "Could not load requested bundle %@", path);
    return false;
  }
  // Entered before initialize runs, so a request for the same bundle made while it is starting
  // returns true at once instead of starting it again. The entry stays even when initialize
  // throws.
  initialized_.insert(key);
  try {
    description->initialize(this);
  } catch (const std::exception& e) {
    HVLog("Bundle %@ failed while starting: %@", path, e.what());
    return false;
  }
  return true;
}

bool BundleHost::registerConfigManager(HVObject* manager) {
  // The cast admits only objects that canBundlesMakePathWritable can question later.
  if (!manager || !dynamic_cast<BWConfigManager*>(manager)) return false;
  app_.configMgrs()->push_back(HVValue(HVRef<HVObject>(manager)));
  return true;
}

bool BundleHost::registerInspectorController(HVObject* controller) {
  if (!controller) return false;
  app_.inspectorPanelControllers()->push_back(HVValue(HVRef<HVObject>(controller)));
  return true;
}

bool BundleHost::registerPreferenceController(HVObject* controller) {
  if (!controller) return false;
  app_.preferencesPanelControllers()->push_back(HVValue(HVRef<HVObject>(controller)));
  return true;
}

bool BundleHost::canBundlesMakePathWritable(const std::string& path) {
  // A copy: a manager may register another while it is asked.
  const HVArray managers = *app_.configMgrs();
  // Managers are asked in list order and the first success ends the search. One that manages the
  // path but cannot make it writable does not end it: the next is asked. Entries of another kind
  // are skipped.
  for (const HVValue& v : managers) {
    if (!v.isObject()) continue;
    auto* manager = dynamic_cast<BWConfigManager*>(v.object().get());
    if (manager && manager->managesPath(path) && manager->makePathWritable(path)) return true;
  }
  return false;
}

bool BundleHost::addSubMenuToParentTitledAfterItemTitled(HVMenu* menu, const std::string& parentTitle,
                                                         const std::string& itemTitle) {
  if (!menu) return false;
  HVMenu* main = app_.mainMenu();
  HVMenuItem* parentItem = main ? main->itemWithTitle(parentTitle) : nullptr;
  HVMenu* parent = parentItem ? parentItem->submenu() : nullptr;
  if (!parent) return false;
  // Starting from the item count means that an unknown itemTitle puts the submenu last. With the
  // items Open, New Untitled and Save, a search for "New Untitled" matches at 1 and gives index 2,
  // just before Save. The first match wins.
  int index = parent->numberOfItems();
  for (int i = 0; i < parent->numberOfItems(); ++i)
    if (parent->itemAtIndex(i)->title() == itemTitle) {
      index = i + 1;
      break;
    }
  auto item = HVMake<HVMenuItem>();
  item->setTitle(menu->title());
  parent->insertItem(item, index);
  // Confirms that the item is really in the menu before the submenu is attached to it.
  if (parent->indexOfItem(item.get()) < 0) return false;
  parent->setSubmenu(HVRef<HVMenu>(menu), item.get());
  parent->sizeToFit();
  return true;
}

bool BundleHost::registerProjectSubmenu(HVMenu* menu) {
  return addSubMenuToParentTitledAfterItemTitled(menu, localized("Project"), localized("Add Subprojects..."));
}

bool BundleHost::registerFileSubmenu(HVMenu* menu) {
  return addSubMenuToParentTitledAfterItemTitled(menu, localized("File"), localized("New Untitled"));
}

bool BundleHost::registerToolsSubmenu(HVMenu* menu) {
  return addSubMenuToParentTitledAfterItemTitled(menu, localized("Tools"), localized("Indexing"));
}

// Chosen afresh on every call, so services installed later are picked up. The result can be null,
// which is why the callers test it first.
BWProjectWindowServices* BundleHost::services() const { return services_ ? services_ : BWProjects().windowServices; }

std::optional<std::string> BundleHost::selectedProjectName() {
  if (!services() || !services()->hasProjectWindow()) return std::nullopt;
  return services()->rootProjectName();
}

std::optional<std::string> BundleHost::selectedProject() {
  if (!services() || !services()->hasProjectWindow()) return std::nullopt;
  return services()->rootProjectDirectory();
}

std::optional<std::string> BundleHost::currentlyActiveFile() {
  if (!services() || !services()->hasProjectWindow()) return std::nullopt;
  return services()->currentFile();
}

std::optional<std::vector<std::string>> BundleHost::selectedFiles() {
  // None means that there is no project window to ask, while an empty vector comes from the
  // services themselves.
  if (!services() || !services()->hasProjectWindow()) return std::nullopt;
  return services()->selectedFiles();
}

std::optional<std::vector<std::string>> BundleHost::dirtiedFiles() {
  if (!services() || !services()->hasProjectWindow()) return std::nullopt;
  std::vector<std::string> files = services()->editedFiles();
  // Unlike selectedFiles, an empty list also becomes none, so a caller that gets a value has at
  // least one file.
  if (files.empty()) return std::nullopt;
  return files;
}

bool BundleHost::openFileOrProject(const std::string& path) { return services() && services()->openFileNamed(path); }

bool BundleHost::queryDirtiedFiles() {
  // False covers several cases: no services, nothing modified, or an answer other than 1 from
  // runSaveModifiedStrict, which is not run at all when nothing is modified.
  if (!services() || !services()->anyDocumentModified()) return false;
  return services()->runSaveModifiedStrict() == 1;
}
