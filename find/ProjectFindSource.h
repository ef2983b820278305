// The project Find panel's view of its project window: the project tree's
// files in search order (narrowed by the panel's scope options), the
// window's open and current files, and the text views of documents,
// opened in the window when asked.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/services/BWFindServices.h"
#include "find/FindDocuments.h"
#include "find/FindInfo.h"
#include "plinthar/HVObject.h"

class BWProject;
class ProjectEditor;

class ProjectFindSource : public BWProjectFileSource, public FindDocuments {
 public:
  explicit ProjectFindSource(ProjectEditor* projectEditor);
  // Which parts of the tree the next find searches (headers, classes,
  // other sources, subprojects, and the inclusion and exclusion patterns).
  void setScope(const FindInfo& info) { scope_ = info; }

  // The files of a project in search order: each header right before the
  // class of the same base name, the other headers after the classes, then
  // the other sources and supporting files, then each subproject's files.
  static std::vector<std::string> filesInSearchOrder(BWProject& project, const FindInfo& scope);
  // The regular files of the scope's directories (relative ones below
  // base), with their subdirectories when asked, each directory's sorted.
  static std::vector<std::string> filesInDirectories(const std::string& base, const FindInfo& scope);

  // BWProjectFileSource
  bool hasProject() override;
  std::string projectDirectory() override;
  std::vector<std::string> projectFiles() override;
  std::vector<std::string> openFiles() override;
  std::optional<std::string> currentFile() override;
  // FindDocuments
  GenericText* textViewForFile(const std::string& path, bool open) override;

 private:
  ProjectEditor* projectEditor() const;
  HVWeak<HVObject> projectEditor_;
  FindInfo scope_;
};
