/*
 * Starts programs with the allocation library inserted, or attaches to running ones, and keeps a
 * window for each process inspected. The command line, an opened file and the Launch panel all
 * lead to launchProgram, which puts the child on launched_ and starts the poll. pollLaunched then
 * arms itself again every 0.1 s while that list has entries, opening a window once the child's
 * service name answers and reaping the child when it ends. The process chooser skips the list and
 * goes through chooserAnswered straight to openWindowFor, where both routes meet.
 */
#include "heaplens/app/Heaplens.h"

#include <sys/wait.h>
#include <unistd.h>

#include "heaplens/app/Mapper.h"
#include "heaplens/app/ProgramLauncher.h"
#include "heaplens/app/ZoneInspector.h"
#include "libheaplens/HeaplensProtocol.h"
#include "panelor/controls/HVSavePanel.h"
#include "panelor/controls/HVTextField.h"
#include "plinthar/HVAlertPanel.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVNameDirectory.h"
#include "plinthar/HVRunLoop.h"

// The run loop and the menus reach these methods by name, so the string given to performSelector
// for the poll must match its entry here.
HV_CLASS_DEFINE(Heaplens,
                {"newWindow:", HVMethodOf(&Heaplens::newWindow)},
                {"launch:", HVMethodOf(&Heaplens::launch)},
                {"showZoneInspector:", HVMethodOf(&Heaplens::showZoneInspector)},
                {"showMapper:", HVMethodOf(&Heaplens::showMapper)},
                {"showInfo:", HVMethodOf(&Heaplens::showInfo)},
                {"showHelp:", HVMethodOf(&Heaplens::showHelp)},
                {"pollLaunched:", HVMethodOf(&Heaplens::pollLaunched)})

namespace {
Heaplens* g_shared = nullptr;
// Held outside the delegate, so the arguments can be stored before a Heaplens object exists.
std::vector<std::string>& launchArguments() {
  static std::vector<std::string> argv;
  return argv;
}
// Tries, 0.1 s apart, for a started program's library to register.
constexpr int LaunchTries = 150;
}  // namespace

Heaplens* Heaplens::sharedHeaplens() { return g_shared; }

// The first instance becomes the shared one; later instances leave it alone, and the destructor
// clears the pointer only for the instance it names.
Heaplens::Heaplens() {
  if (!g_shared) g_shared = this;
}

Heaplens::~Heaplens() {
  if (g_shared == this) g_shared = nullptr;
}

void Heaplens::setLaunchArguments(std::vector<std::string> argv) { launchArguments() = std::move(argv); }

bool Heaplens::heaplensFilterFunction(pid_t pid) {
  // The connection is just a probe and is closed at once; openWindowFor makes a client of its own.
  int fd = HVNameDirectory::connectToName(HVFormat("%@%d", heaplens::ServiceNamePrefix, static_cast<int>(pid)), "",
                                          0.05);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

void Heaplens::applicationDidFinishLaunching(HVApplication*) {
  if (!launchArguments().empty()) {
    std::vector<std::string> argv;
    // The swap empties the stored arguments, so a second call of this method would start nothing.
    argv.swap(launchArguments());
    launchProgram(argv);
  }
}

MainWindow* Heaplens::openWindowFor(pid_t pid, const std::string& name, const std::string& path) {
  HVRef<MainWindow> w = MainWindow::newTask(pid, name, path, nullptr);
  if (!w) return nullptr;
  // This reference keeps the window alive after w goes out of scope, which is what makes the plain
  // pointer returned below usable.
  windows_.push_back(w);
  w->show(nullptr);
  return w.get();
}

void Heaplens::chooserAnswered(int answer, pid_t pid, const std::string& name, const std::string& path) {
  if (answer == HVOpenProcessPanel::ChoseProcess) {
    openWindowFor(pid, name, path);
  } else if (answer == HVOpenProcessPanel::NoProcessChosen) {
    HVAlertRequest r;
    r.title = "Open Application";
    r.message = "No application chosen";
    HVRunAlertPanel(r);
  }
}

void Heaplens::newWindow(HVObject*) {
  if (!selectPanel_) {
    selectPanel_ = HVMake<HVOpenProcessPanel>();
    selectPanel_->setFilterFunction(&Heaplens::heaplensFilterFunction);
    selectPanel_->setAppsOnly(false);
  }
  int answer = selectPanel_->runModal();
  chooserAnswered(answer, selectPanel_->applicationPID(), selectPanel_->applicationName(),
                  selectPanel_->applicationPathName());
}

bool Heaplens::applicationOpenFile(HVApplication*, const std::string& path) {
  launchProgram({HeaplensProgramPath(path)});
  return false;  // no document was opened
}

void Heaplens::launch(HVObject*) {
  auto panel = HVMake<HVOpenPanel>();
  panel->setTitle("Launch");
  if (panel->runModal() != HVOKButton) return;
  launchProgram({HeaplensProgramPath(panel->filename())});
}

pid_t Heaplens::launchProgram(const std::vector<std::string>& argv) {
  std::string error;
  pid_t pid = HeaplensLaunchProgram(argv, HeaplensLibraryPath(), &error);
  if (pid < 0) {
    HVLog("Could not start %@: %@", argv.empty() ? std::string() : argv[0], error);
    return -1;
  }
  HVLog("Started %@ (process %d) with the allocation library", argv[0], static_cast<int>(pid));
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string is the
  // name. In "/usr/bin/sort" the last slash is at 8 and the name starts at 9: "sort".
  std::string name = argv[0].substr(argv[0].find_last_of('/') + 1);
  launched_.push_back({pid, name, argv[0], 0, false});
  // One pending poll serves the whole list; without this flag each launch would start its own
  // chain of timers.
  if (!polling_) {
    polling_ = true;
    HVRunLoop::currentRunLoop()->performSelector(this, "pollLaunched:", HVValue(), 0.1);
  }
  return pid;
}

void Heaplens::pollLaunched(HVObject*) {
  for (auto it = launched_.begin(); it != launched_.end();) {
    int status = 0;
    // With WNOHANG the call returns 0 while the child runs and its pid once it has ended, which
    // also reaps it. Attached children stay on the list for this reason.
    if (::waitpid(it->pid, &status, WNOHANG) == it->pid) {
      if (!it->attached) HVLog("%@ (process %d) ended before it could be inspected", it->name, static_cast<int>(it->pid));
      it = launched_.erase(it);
      continue;
    }
    // The tests run in this order so that an attached child is neither counted nor probed. A child
    // gets at most 150 probes, about 15 s at 0.1 s apart; after that its entry waits just to be
    // reaped.
    if (!it->attached && ++it->tries <= LaunchTries && heaplensFilterFunction(it->pid)) {
      HVProcessEntry entry;
      std::string path = HVProcessEntryFor(it->pid, &entry) && !entry.path.empty() ? entry.path : it->path;
      // If the window can't be made, attached stays false and the next poll tries again.
      it->attached = openWindowFor(it->pid, it->name, path) != nullptr;
    }
    ++it;
  }
  polling_ = !launched_.empty();
  if (polling_) HVRunLoop::currentRunLoop()->performSelector(this, "pollLaunched:", HVValue(), 0.1);
}

void Heaplens::showZoneInspector(HVObject*) { ZoneInspector::zoneInspector()->show(); }

void Heaplens::showMapper(HVObject*) { Mapper::mapper()->show(); }

namespace {
HVRef<HVPanel> textPanel(const char* title, const std::vector<std::string>& lines) {
  // Each line takes 22 points and the first goes on top. Three lines give a height of 106, with
  // fields at y = 64, 42 and 20.
  auto panel = HVPanel::create(HVMakeRect(300, 300, 420, 40.0 + 22.0 * lines.size()),
                               HVTitledWindowMask | HVClosableWindowMask);
  panel->setTitle(title);
  // The caller keeps the panel and shows it again later, so closing it must not release it.
  panel->setReleasedWhenClosed(false);
  double y = 20.0 + 22.0 * (lines.size() - 1);
  for (const auto& line : lines) {
    auto f = HVMake<HVTextField>(HVMakeRect(20, y, 380, 20));
    f->setStringValue(line);
    f->setEditable(false);
    f->setBezeled(false);
    f->setDrawsBackground(false);
    panel->contentView()->addSubview(f);
    y -= 22;
  }
  panel->center();
  return panel;
}
}  // namespace

void Heaplens::showInfo(HVObject*) {
  if (!infoPanel_)
    infoPanel_ = textPanel("Info", {"Heaplens", "The heap of a running program, by call stack.",
                                    "Copyright 2024-2026 The Brimwork team"});
  infoPanel_->makeKeyAndOrderFront();
}

void Heaplens::showHelp(HVObject*) {
  if (!helpPanel_)
    helpPanel_ = textPanel("Help", {"Heaplens PROGRAM ARGS... starts a program under inspection;",
                                    "Attach... opens a running program that carries the library.",
                                    "Click a function to see its blocks; double-click filters on it.",
                                    "Mark, then show Since Mark, to see what was allocated since."});
  helpPanel_->makeKeyAndOrderFront();
}
