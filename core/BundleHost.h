// BundleHost: Brimwork's side of the plug-in interface (BWPlugIn.h). At
// launch it loads the bundles the user lists under BundlesLoadedAtLaunch,
// refusing any bundle that others could have changed (not owned by the user
// or writable by others, or code outside the bundle) and any bundle built
// for another interface version; each loaded bundle's initialize gets this
// host. It adds the plug-ins' submenus, keeps their configuration managers
// (in the application object's configMgrs) and answers their questions
// through the project-window services.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "BWPlugIn.h"
#include "core/services/BWProjectWindowServices.h"
#include "panelor/HVMenu.h"

class EditManagerApplication;

class BundleHost final : public BWBundleHost {
 public:
  explicit BundleHost(EditManagerApplication& app) : app_(app) {}
  BundleHost(const BundleHost&) = delete;
  BundleHost& operator=(const BundleHost&) = delete;

  // Start-up: loads each path of BundlesLoadedAtLaunch, in order.
  void initBWBundles();
  // Loads one bundle and runs its initialize; an alert names what went wrong.
  bool ensureBundleLoadedFromPath(const std::string& path);
  // Why the bundle may not be loaded ("" when it may).
  static std::string untrustedReason(const std::string& bundlePath, const std::string& executablePath);

  // The project windows' side: the one set here, else the one the
  // application installed (BWProjects().windowServices); with none every
  // question answers none or false.
  void setProjectWindowServices(BWProjectWindowServices* services) { services_ = services; }

  // Whether some registered configuration manager made the path writable.
  bool canBundlesMakePathWritable(const std::string& path);
  bool addSubMenuToParentTitledAfterItemTitled(HVMenu* menu, const std::string& parentTitle,
                                               const std::string& itemTitle);

  // BWBundleHost.
  bool registerConfigManager(HVObject* manager) override;
  bool registerProjectSubmenu(HVMenu* menu) override;
  bool registerFileSubmenu(HVMenu* menu) override;
  bool registerToolsSubmenu(HVMenu* menu) override;
  std::optional<std::string> selectedProjectName() override;
  std::optional<std::string> selectedProject() override;
  std::optional<std::string> currentlyActiveFile() override;
  std::optional<std::vector<std::string>> selectedFiles() override;
  std::optional<std::vector<std::string>> dirtiedFiles() override;
  bool openFileOrProject(const std::string& path) override;
  bool revertPath(const std::string&) override { return false; }
  bool queryDirtiedFiles() override;
  HVObject* viewForFile(const std::string&) override { return nullptr; }
  bool addFileWithPathToProject(const std::string&, const std::string&) override { return false; }
  bool removeFileFromProject(const std::string&) override { return false; }
  bool registerInspectorController(HVObject* controller) override;
  bool registerPreferenceController(HVObject* controller) override;

 private:
  BWProjectWindowServices* services() const;

  EditManagerApplication& app_;
  BWProjectWindowServices* services_ = nullptr;
  std::set<std::string> initialized_;  // real paths of bundles whose initialize ran
};
