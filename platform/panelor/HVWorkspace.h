// HVWorkspace: the shared workspace: opens files with their application
// (ours by name, else the desktop's opener), launches our applications,
// shows files in the desktop's file viewer, gives icons for files and types
// and posts the workspace notifications (file operations, launches).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "dps/HVImage.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVGeometry.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVObject.h"

class HVView;

// Posted on the workspace's notification center; the object is the
// workspace, userInfo "path" (file operations) or "HVApplicationName".
inline constexpr const char* HVWorkspaceDidPerformFileOperationNotification =
    "HVWorkspaceDidPerformFileOperationNotification";
inline constexpr const char* HVWorkspaceWillLaunchApplicationNotification =
    "HVWorkspaceWillLaunchApplicationNotification";
inline constexpr const char* HVWorkspaceDidLaunchApplicationNotification =
    "HVWorkspaceDidLaunchApplicationNotification";

class HVWorkspace : public HVObject {
  HV_CLASS(HVWorkspace, HVObject)
 public:
  HVWorkspace();
  // The process's workspace.
  static HVWorkspace* sharedWorkspace();

  // --- Opening and launching ---------------------------------------------------------
  // Opens the file with the application registered for its extension when
  // that application is found, else with the desktop opener. False when the
  // file does not exist or nothing could be started.
  bool openFile(const std::string& path);
  // With the named application; an empty name or "Workspace" means the
  // default as above.
  bool openFile(const std::string& path, const std::string& application);
  // The image and point are for an opening animation, which this desktop
  // does not show.
  bool openFile(const std::string& path, HVImage* image, const HVPoint& from, HVView* view);
  // Starts one of our applications ("Juxtal", "Juxtal.app" or "juxtal")
  // with the arguments; false when it is not found.
  bool launchApplication(const std::string& name, const std::vector<std::string>& arguments = {});
  // The executable of one of our applications, or empty. Looked for in
  // HV_APPLICATION_PATH (colon-separated), then beside the running program,
  // then in the application directory of that name beside the program's.
  std::string fullPathForApplication(const std::string& name) const;
  // Our application that opens files of the extension (without the dot).
  void setApplicationForExtension(const std::string& extension, const std::string& application);
  std::string applicationForFile(const std::string& path) const;
  // Shows the file in the desktop's file viewer (the opener on the file's
  // directory; on rootPath itself when the path is empty).
  bool selectFile(const std::string& path, const std::string& rootPath);

  // The desktop opener: HV_OPEN_PROGRAM when set, else xdg-open found in
  // PATH; empty when there is none. Run directly, never through a shell.
  std::string openProgram() const;

  // --- Icons -------------------------------------------------------------------------
  // 48×48, drawn by the layer: a folder, an application, or a page marked
  // by the kind of file (source, header, project, text, other).
  HVRef<HVImage> iconForFile(const std::string& path);
  // For an extension without the dot ("c", "h", "app", ""); "" is the
  // generic document.
  HVRef<HVImage> iconForFileType(const std::string& extension);

  // --- Changes -------------------------------------------------------------------------
  // Someone changed files: remembers it and posts the file-operation
  // notification (path may be empty).
  void noteFileSystemChanged(const std::string& path = "");
  // Whether files changed since the last call; clears the flag.
  bool fileSystemChanged();

  HVNotificationCenter* notificationCenter() { return center_.get(); }

 private:
  bool spawnDetached(const std::string& program, const std::vector<std::string>& arguments);
  HVRef<HVImage> drawIcon(const std::string& kind);

  HVRef<HVNotificationCenter> center_;
  std::map<std::string, std::string> applications_;
  std::map<std::string, HVRef<HVImage>> icons_;
  bool changed_ = false;
};
