// What the project windows offer the central controller: opening a project
// file in a window of its own. The controller lives below the project
// windows, so it reaches them only through this interface; the application
// installs the implementation at start-up (BWInstallProjects).
#pragma once

#include <functional>
#include <string>

class BWProjectWindowServices;
class EditManager;
class HVObject;

struct BWProjectServices {
  // Opens the project of a "BW.project" path in a project window (or brings
  // its open window forward); answers the window's object, null when the
  // project could not be opened (the user has been told why).
  std::function<HVObject*(const std::string& projectFile, EditManager* controller)> openProject;
  // Asks where and of what type, makes the project and opens its window;
  // null when cancelled or refused.
  std::function<HVObject*(EditManager* controller)> newProject;
  // What the front project window answers the plug-in host
  // (BWInstallProjectWindowServices); none until installed.
  BWProjectWindowServices* windowServices = nullptr;
};
BWProjectServices& BWProjects();
