// Heaplens: the application's delegate. Starts programs with the
// allocation library inserted (from the command line, Launch… or files
// opened with the application) and attaches to running ones chosen in the
// process chooser; owns every process window for the rest of the run.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "heaplens/app/MainWindow.h"
#include "panelor/HVApplication.h"
#include "panelor/HVPanel.h"
#include "tracelet/HVOpenProcessPanel.h"

class Heaplens : public HVObject, public HVApplicationDelegate {
  HV_CLASS(Heaplens, HVObject)
 public:
  static Heaplens* sharedHeaplens();
  Heaplens();
  ~Heaplens() override;

  // The program and arguments given on the command line, started once the
  // application has launched.
  static void setLaunchArguments(std::vector<std::string> argv);
  // "Heaplens-<pid>" is registered.
  static bool heaplensFilterFunction(pid_t pid);

  void applicationDidFinishLaunching(HVApplication* app) override;
  bool applicationOpenFile(HVApplication* app, const std::string& path) override;
  void newWindow(HVObject* sender);
  void launch(HVObject* sender);
  // Starts the program; its process window opens once its library has
  // registered. Answers the process id, or -1 (logged).
  pid_t launchProgram(const std::vector<std::string>& argv);
  // A process window for the process, kept for the rest of the run; null
  // when its library is not registered.
  MainWindow* openWindowFor(pid_t pid, const std::string& name, const std::string& path);
  void showZoneInspector(HVObject* sender);
  void showMapper(HVObject* sender);
  void showInfo(HVObject* sender);
  void showHelp(HVObject* sender);
  const std::vector<HVRef<MainWindow>>& windows() const { return windows_; }

  // The answer of the chooser made into what newWindow: does: 1 opens a
  // window, 57 alerts "No application chosen", anything else does nothing.
  void chooserAnswered(int answer, pid_t pid, const std::string& name, const std::string& path);

 private:
  void pollLaunched(HVObject* sender);

  struct Launched {
    pid_t pid;
    std::string name, path;
    int tries;
    bool attached;
  };
  HVRef<HVOpenProcessPanel> selectPanel_;
  HVRef<HVPanel> infoPanel_, helpPanel_;
  std::vector<HVRef<MainWindow>> windows_;
  std::vector<Launched> launched_;
  bool polling_ = false;
};
