/*
 * Runs a Maker on the debug target and turns its end notifications into a call of the caller's
 * callback. start fills the settings, registers the observers on first use and launches the build;
 * ended clears the building flag and passes on the result. While a build is running, another start
 * is refused.
 */
#include "buildrun/DebugBuild.h"

#include "buildrun/Maker.h"
#include "plinthar/HVNotificationCenter.h"

HV_CLASS_DEFINE(DebugBuild)

DebugBuild::DebugBuild() : maker_(HVMake<Maker>()) {}

DebugBuild::~DebugBuild() { HVNotificationCenter::defaultCenter()->removeObserver(this); }

const std::string& DebugBuild::status() const { return maker_->status(); }

bool DebugBuild::start(const std::string& directory, const std::string& name, std::function<void(bool)> done) {
  if (building_) return false;
  MakerSettings& s = maker_->settings();
  s.projectDirectory = directory;
  s.targetDisplayName = name;
  s.buildTool = "make";
  s.target = "debug";
  done_ = std::move(done);
  // Observed from the first start: the observer is then held by its owner.
  if (!observing_) {
    observing_ = true;
    auto* center = HVNotificationCenter::defaultCenter();
    // Passing this maker as the object limits the observers to its own builds.
    HVValue object(static_cast<HVObject*>(maker_.get()));
    center->addObserver(this, [this](const HVNotification&) { ended(true); }, BWProjectBuildDidSucceedNotification,
                        object);
    center->addObserver(this, [this](const HVNotification&) { ended(false); }, BWProjectBuildDidFailNotification,
                        object);
    center->addObserver(this, [this](const HVNotification&) { ended(false); }, BWProjectBuildDidStopNotification,
                        object);
  }
  building_ = maker_->build();
  return building_;
}

void DebugBuild::ended(bool ok) {
  if (!building_) return;
  // The flag is cleared and the callback moved out before it is called, so the callback can itself
  // start another build.
  building_ = false;
  if (auto done = std::move(done_)) done(ok);
}
