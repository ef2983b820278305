// What the project windows answer the plug-in host (BWProjectWindowServices):
// the front project window's root project, current file, selected and
// edited files, opening a path through the controller, and the shared
// save-modified panel. BWInstallProjectWindowServices() hands the answers
// to the host; the application calls it at start-up.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/services/BWProjectWindowServices.h"

class EditManager;
class Editor;

class ProjectWindowServices : public BWProjectWindowServices {
 public:
  // The front project window: the one whose window is key or main, else
  // the project window used last; null without one.
  static Editor* frontEditor(EditManager* controller);
  // The files a project window has selected: the window's own answer to
  // getSelectedFiles (names in its active project) when it gives one, else
  // the project files named inside the selection of its first pane's text;
  // full paths, in the order found, each once.
  static std::vector<std::string> selectedFilesOf(Editor* editor);

  bool hasProjectWindow() override;
  std::string rootProjectName() override;
  std::string rootProjectDirectory() override;
  std::optional<std::string> currentFile() override;
  std::vector<std::string> selectedFiles() override;
  std::vector<std::string> editedFiles() override;
  bool openFileNamed(const std::string& path) override;
  bool anyDocumentModified() override;
  int runSaveModifiedStrict() override;

 private:
  Editor* front() const;
};

// Installs one ProjectWindowServices as the host's project-window side and
// as the source of the selected project's name for per-project defaults.
void BWInstallProjectWindowServices();
