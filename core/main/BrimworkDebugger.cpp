#include "core/main/BrimworkDebugger.h"

#include <memory>

#include "buildrun/DebuggerWindow.h"
#include "buildrun/DebugBuild.h"
#include "bwproject/BWMakefileWriter.h"
#include "bwproject/BWProject.h"
#include "core/BWAlerts.h"
#include "core/EditManager.h"
#include "core/EditManagerApplication.h"
#include "editor/CodeEditText.h"
#include "panelor/HVApplication.h"
#include "panelor/HVMenu.h"
#include "panelor/HVMenuItem.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVProcessInfo.h"
#include "projects/Editor.h"
#include "projects/ProjectEditor.h"

namespace {

// The suite's programs: beside the application, else <build>/bin beside
// <build>/apps/Brimwork.
std::string suiteProgram(const std::string& name) {
  std::string dir = HVPathByDeletingLastComponent(HVProcessInfo::processInfo().executablePath());
  auto& fm = HVFileManager::defaultManager();
  std::string beside = HVPathByAppendingComponent(dir, name);
  if (fm.isExecutableFileAtPath(beside)) return beside;
  std::string bin = HVPathByAppendingComponent(
      HVPathByAppendingComponent(HVPathByDeletingLastComponent(HVPathByDeletingLastComponent(dir)), "bin"), name);
  return fm.isExecutableFileAtPath(bin) ? bin : beside;
}

// The Debug command: builds the project's debug variant, then debugs it.
class DebugCommand : public HVObject {
  HV_CLASS(DebugCommand, HVObject)
 public:
  void debug(HVObject*);
  void install(HVApplication* app);

 private:
  void buildEnded(bool ok);
  void startDebugger();

  HVRef<DebugBuild> build_;
  HVRef<DebuggerWindow> debugger_;
  std::string projectDir_, program_;
};

HV_CLASS_DEFINE(DebugCommand, {"debug:", HVMethodOf(&DebugCommand::debug)})

void retarget(HVMenu* menu, DebugCommand* target) {
  if (!menu) return;
  for (const auto& item : menu->items()) {
    if (item->hasSubmenu()) retarget(item->submenu(), target);
    if (item->action().name() == "debug:") item->setTarget(target);
  }
}

void DebugCommand::install(HVApplication* app) {
  if (app) retarget(app->mainMenu(), this);
}

void DebugCommand::debug(HVObject*) {
  if (debugger_ && debugger_->session() && debugger_->session()->isActive()) {
    debugger_->window()->makeKeyAndOrderFront(this);
    return;
  }
  if (build_ && build_->isBuilding()) return;
  EditManagerApplication* app = EditManagerApplication::shared();
  EditManager* manager = app ? app->editManager() : nullptr;
  auto* editor = manager ? dynamic_cast<Editor*>(manager->firstEditor()) : nullptr;
  BWProject* project = editor && editor->projectEditor() ? editor->projectEditor()->rootProject() : nullptr;
  if (!project) {
    BWShowAlertPanel("Debug", "There is no project to debug.");
    return;
  }
  projectDir_ = project->projectDir();
  program_ = HVPathByAppendingComponent(projectDir_, project->projectName());
  std::string makefile = HVPathByAppendingComponent(projectDir_, "Makefile");
  if (!HVFileManager::defaultManager().fileExistsAtPath(makefile)) {
    std::string error;
    BWMakefileWriter writer(HVPathByDeletingLastComponent(suiteProgram("hvcc")));
    if (!writer.writeMakefiles(*project, makefile, &error)) {
      BWShowAlertPanel("Debug", "Cannot write the makefile: %@", error);
      return;
    }
  }
  if (!build_) build_ = HVMake<DebugBuild>();
  if (editor) editor->setStatus("Building " + project->projectName() + " for debugging");
  if (!build_->start(projectDir_, project->projectName(), [this](bool ok) { buildEnded(ok); }) && editor)
    editor->setStatus(build_->status());
}

void DebugCommand::buildEnded(bool ok) {
  EditManagerApplication* app = EditManagerApplication::shared();
  EditManager* manager = app ? app->editManager() : nullptr;
  auto* editor = manager ? dynamic_cast<Editor*>(manager->firstEditor()) : nullptr;
  if (editor) editor->setStatus(build_->status());
  if (ok) startDebugger();
}

void DebugCommand::startDebugger() {
  debugger_ = HVMake<DebuggerWindow>();
  debugger_->setDocumentOpener([](const std::string& path) -> TextDocument* {
    EditManagerApplication* app = EditManagerApplication::shared();
    EditManager* manager = app ? app->editManager() : nullptr;
    if (!manager || !HVFileManager::defaultManager().fileExistsAtPath(path)) return nullptr;
    // In the project window, whose panes have the margins for the marks.
    auto* editor = dynamic_cast<Editor*>(manager->firstEditor());
    auto* view = dynamic_cast<CodeEditText*>(editor ? editor->openFileNamed(path) : manager->openFileNamed(path));
    return view ? view->document() : nullptr;
  });
  DebuggerLaunch launch;
  launch.program = program_;
  launch.directory = projectDir_;
  launch.sourceDirectories = {projectDir_};
  debugger_->startDebugging(std::move(launch), suiteProgram("gdb-bridge"));
}

}  // namespace

void BWInstallDebugger() {
  // Lives as long as the process: a debugger panel still open at exit goes
  // with it, not while the window server is being taken down.
  static auto* command = new HVRef<DebugCommand>(HVMake<DebugCommand>());
  static auto* observer = new HVRef<HVObject>(HVNotificationCenter::defaultCenter()->addObserverForName(
      HVApplicationDidFinishLaunchingNotification, HVValue(),
      [](const HVNotification&) { (*command)->install(HVApplication::sharedApplicationIfAny()); }));
  (void)observer;
}
