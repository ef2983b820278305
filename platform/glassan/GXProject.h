// GXProject: the project an interface document belongs to, as the design
// application sees it: its directory and its files by key (the context-help
// files among them).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "plinthar/HVClass.h"

class GXProject : public HVObject {
  HV_CLASS(GXProject, HVObject)
 public:
  GXProject() = default;
  explicit GXProject(std::string directory) : directory_(std::move(directory)) {}
  const std::string& projectDir() const { return directory_; }
  std::vector<std::string> filesForKey(const std::string& key) const;
  void setFilesForKey(const std::vector<std::string>& files, const std::string& key) { files_[key] = files; }

 private:
  std::string directory_;
  std::map<std::string, std::vector<std::string>> files_;
};
