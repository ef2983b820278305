// ProjectDefaultsScope: while it lives, the project-scoped defaults are
// those of the named project (the panel's own, whichever window is in
// front); the previous choice comes back at its end.
#pragma once

#include <optional>
#include <string>

#include "core/BWDefaults.h"

class ProjectDefaultsScope {
 public:
  explicit ProjectDefaultsScope(const std::string& projectName) {
    if (projectName.empty()) return;
    old_ = BWSetSelectedProjectNameProvider([projectName] { return std::optional<std::string>(projectName); });
    set_ = true;
  }
  ~ProjectDefaultsScope() {
    if (set_) BWSetSelectedProjectNameProvider(old_);
  }
  ProjectDefaultsScope(const ProjectDefaultsScope&) = delete;
  ProjectDefaultsScope& operator=(const ProjectDefaultsScope&) = delete;

 private:
  BWSelectedProjectName old_;
  bool set_ = false;
};
