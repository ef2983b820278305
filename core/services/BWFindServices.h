// What the project find asks of the project window: the files of its
// project tree in search order and the window's current file. The project
// window implements it; until it does, the application (or a test) gives
// the Find panel a source of its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

class BWProjectFileSource {
 public:
  virtual ~BWProjectFileSource() = default;
  // False when there is no project to search.
  virtual bool hasProject() = 0;
  // The root project's directory.
  virtual std::string projectDirectory() = 0;
  // Full paths of the project tree's files: each header right before the
  // class of the same base name, the other headers after all classes,
  // other sources and supporting files, then the subprojects' files.
  virtual std::vector<std::string> projectFiles() = 0;
  // Full paths of the files open in the project window, most recent last.
  virtual std::vector<std::string> openFiles() { return {}; }
  virtual std::optional<std::string> currentFile() = 0;
};
