// What the project windows and documents offer the plug-in host: the front
// project window's root project, current file, selected and edited files,
// opening a path, and the save-modified question. The host lives below the
// project windows, so it reaches them only through this interface; the
// application installs the implementation at start-up.
#pragma once

#include <optional>
#include <string>
#include <vector>

class BWProjectWindowServices {
 public:
  virtual ~BWProjectWindowServices() = default;
  // False when no project window is open; the questions below then go unasked.
  virtual bool hasProjectWindow() = 0;
  // The front project window's root project: its name and directory.
  virtual std::string rootProjectName() = 0;
  virtual std::string rootProjectDirectory() = 0;
  // Its current file (none when it shows none), its selected files, and
  // the paths of its documents that have unsaved changes.
  virtual std::optional<std::string> currentFile() = 0;
  virtual std::vector<std::string> selectedFiles() = 0;
  virtual std::vector<std::string> editedFiles() = 0;
  // The controller's open request: true when a view resulted.
  virtual bool openFileNamed(const std::string& path) = 0;
  // Whether any document of the application has unsaved changes, and the
  // shared save-modified panel run in strict mode with the controller as
  // delegate: its result (1 when everything ended saved).
  virtual bool anyDocumentModified() = 0;
  virtual int runSaveModifiedStrict() = 0;
};
