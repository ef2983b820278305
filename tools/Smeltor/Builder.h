// Smeltor's objects: the Builder (root object, protocol Smeltor) makes a
// Build for each command; a Build runs it under /bin/csh in a process group
// of its own and streams its output to the client (protocol BuildClient)
// from a thread of its own, then tells it the build is done.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>

#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"

class HVNotification;
class HVProtocol;

const HVProtocol& SmeltorProtocol();
const HVProtocol& BuildProtocol();
const HVProtocol& BuildClientProtocol();

class Build : public HVObject {
  HV_CLASS(Build, HVObject)
 public:
  Build() = default;
  ~Build() override;
  void setClient(HVObject* client);
  // 1 when the shell was started, 0 when the fork failed.
  int build(const std::string& command);
  void stopBuild();
  void watchBuildOutput(int fd);

 private:
  HVRef<HVObject> client_;
  std::atomic<pid_t> child_{0};
  std::atomic<bool> finished_{false};
  int asynchronousInputPFD_ = -1;
};

class Builder : public HVObject {
  HV_CLASS(Builder, HVObject)
 public:
  HVRef<Build> buildForClient(const HVArray& commandAndClient);
  void handleConnectionDeath(const HVNotification& notification);
};
