// Runner: runs the Launch panel's chosen executable without the debugger,
// with its arguments, environment and working directory, between a
// "started" and a "finished" line in the console. The interrupt key stops
// the run. It has no inspectors.
#pragma once

#include "buildrun/LauncherClient.h"

class Runner : public LauncherClient {
  HV_CLASS(Runner, LauncherClient)
 public:
  std::string taskPath() override;
  std::string taskCurrentDirectory() override;
  std::vector<std::string> taskArguments() override;
  BWEnvironment taskEnvironment() override;
  void taskInterruptAction() override;

 protected:
  bool startTask() override;
  void cleanupAfterTask() override;
};
