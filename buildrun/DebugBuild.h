// DebugBuild: builds a project's debug variant ("make debug") before a
// debugging run, and says how the build ended.
#pragma once

#include <functional>
#include <string>

#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"

class Maker;

class DebugBuild : public HVObject {
  HV_CLASS(DebugBuild, HVObject)
 public:
  DebugBuild();
  ~DebugBuild() override;
  // Starts the build in the directory; `done` hears true once it has
  // succeeded, false when it failed or was stopped. False (see status())
  // when it could not start.
  bool start(const std::string& directory, const std::string& name, std::function<void(bool)> done);
  bool isBuilding() const { return building_; }
  const std::string& status() const;

 private:
  void ended(bool ok);
  HVRef<Maker> maker_;
  std::function<void(bool)> done_;
  bool building_ = false, observing_ = false;
};
