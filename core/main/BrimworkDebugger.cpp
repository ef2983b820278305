/*
 * Debugs the first window's project and puts edited methods into the program while it runs. debug
 * starts a build; its callback, buildEnded, opens the Launch panel and presses Debug there. The
 * preparer installed at start-up lets prepare complete the launch and record which program and
 * directory it uses. The update commands compile against that record and refuse to work while the
 * directory is empty. One DebugCommand serves the menu items and the preparer alike.
 */
#include "core/main/BrimworkDebugger.h"

#include <memory>

#include "buildrun/Launcher.h"
#include "buildrun/DebugBuild.h"
#include "buildrun/GdbView.h"
#include "buildrun/InjectionMgr.h"
#include "bwproject/BWMakefileWriter.h"
#include "bwproject/BWProject.h"
#include "core/BWAlerts.h"
#include "core/BWDefaults.h"
#include "core/EditManager.h"
#include "core/EditManagerApplication.h"
#include "editor/CodeEditText.h"
#include "editor/TextDocument.h"
#include "panelor/HVApplication.h"
#include "panelor/HVMenu.h"
#include "panelor/HVMenuItem.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVNotificationCenter.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVProcessInfo.h"
#include "plinthar/HVString.h"
#include "projects/Editor.h"
#include "projects/ProjectEditor.h"

namespace {

// The suite's programs: beside the application, else <build>/bin beside
// <build>/apps/Brimwork.
std::string suiteProgram(const std::string& name) {
  // With the executable at /b/apps/Brimwork/Brimwork, dir is /b/apps/Brimwork; taking two more
  // components off gives /b, so the second candidate is /b/bin/name.
  std::string dir = HVPathByDeletingLastComponent(HVProcessInfo::processInfo().executablePath());
  auto& fm = HVFileManager::defaultManager();
  std::string beside = HVPathByAppendingComponent(dir, name);
  if (fm.isExecutableFileAtPath(beside)) return beside;
  std::string bin = HVPathByAppendingComponent(
      HVPathByAppendingComponent(HVPathByDeletingLastComponent(HVPathByDeletingLastComponent(dir)), "bin"), name);
  // When neither candidate is executable the answer is the path beside the application, not an
  // empty string.
  return fm.isExecutableFileAtPath(bin) ? bin : beside;
}

// The suite's libraries: <build>/lib beside <build>/apps/Brimwork, else
// beside the application.
std::string suiteLibrary(const std::string& name) {
  std::string dir = HVPathByDeletingLastComponent(HVProcessInfo::processInfo().executablePath());
  std::string lib = HVPathByAppendingComponent(
      HVPathByAppendingComponent(HVPathByDeletingLastComponent(HVPathByDeletingLastComponent(dir)), "lib"), name);
  // The build's lib directory is tried first here, the reverse of suiteProgram, and existence is
  // enough because a library need not be executable.
  return HVFileManager::defaultManager().fileExistsAtPath(lib) ? lib : HVPathByAppendingComponent(dir, name);
}

// The Debug command: builds the project's debug variant, then presses the
// Debug button of the project's Launch panel, where the session runs. Every
// debugging run of a Launch panel gets the suite's bridge launcher and,
// with FixAndGo on, the injection library; Update Method puts the method at
// the caret into the program while it runs.
class DebugCommand : public HVObject {
  HV_CLASS(DebugCommand, HVObject)
 public:
  void debug(HVObject*);
  void updateMethodForCurrentPosition(HVObject*);
  void updateMethodForFile(HVObject*);
  void install(HVApplication* app);
  // What a Launch panel's Debug starts with: the launcher, the variables.
  void prepare(DebuggerLaunch& launch, std::string& launcherPath, const std::string& projectDir);

 private:
  void buildEnded(bool ok);
  Launcher* launchPanel(bool create);

  HVRef<DebugBuild> build_;
  // Set by debug and again by prepare, then read by the update commands. An empty projectDir_
  // means that nothing has been debugged yet.
  std::string projectDir_, program_;
};

HV_CLASS_DEFINE(DebugCommand, {"debug:", HVMethodOf(&DebugCommand::debug)},
                {"updateMethodForCurrentPosition:", HVMethodOf(&DebugCommand::updateMethodForCurrentPosition)},
                {"updateMethodForFile:", HVMethodOf(&DebugCommand::updateMethodForFile)})

void retarget(HVMenu* menu, DebugCommand* target) {
  if (!menu) return;
  // A copy of the list, so that the insertions below do not disturb the loop.
  auto items = menu->items();
  for (const auto& item : items) {
    if (item->hasSubmenu()) retarget(item->submenu(), target);
    if (item->action().name() != "debug:") continue;
    item->setTarget(target);
    // Keeps a repeated install, or a second debug: item in the same menu, from adding the pair
    // again. The two items follow the debug: item directly, Update Method before Update File.
    if (!menu->itemWithTitle("Update Method")) {
      auto update = HVMake<HVMenuItem>("Update Method", HVSelector("updateMethodForCurrentPosition:"), "");
      update->setTarget(target);
      menu->insertItem(update, menu->indexOfItem(item.get()) + 1);
      auto file = HVMake<HVMenuItem>("Update File", HVSelector("updateMethodForFile:"), "");
      file->setTarget(target);
      menu->insertItem(file, menu->indexOfItem(update.get()) + 1);
    }
  }
}

void DebugCommand::install(HVApplication* app) {
  if (app) retarget(app->mainMenu(), this);
}

// The Launch panel of the first project window.
Launcher* DebugCommand::launchPanel(bool create) {
  EditManagerApplication* app = EditManagerApplication::shared();
  EditManager* manager = app ? app->editManager() : nullptr;
  auto* editor = manager ? dynamic_cast<Editor*>(manager->firstEditor()) : nullptr;
  ProjectEditor* project = editor ? editor->projectEditor() : nullptr;
  std::optional<int> index = ProjectEditor::toolIndexForName("launcher");
  if (!project || !index) return nullptr;
  ProjectTool* tool = create ? project->displayTool(*index) : project->driverForTool(*index, false);
  return dynamic_cast<Launcher*>(tool);
}

void DebugCommand::debug(HVObject*) {
  // An active session is brought into view instead of rebuilding the program under it.
  if (Launcher* panel = launchPanel(false); panel && panel->debuggerClient()->isActive()) {
    launchPanel(true);
    return;
  }
  // One DebugBuild is reused for every build, so a second Debug during a build is ignored.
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
  // A project Demo in /w/Demo gives /w/Demo/Demo.
  program_ = HVPathByAppendingComponent(projectDir_, project->projectName());
  std::string makefile = HVPathByAppendingComponent(projectDir_, "Makefile");
  // An existing Makefile is left untouched; only a missing one is written, with the directory of
  // hvcc given to the writer.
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
  // If the build cannot start, its own status replaces the "Building" message just shown.
  if (!build_->start(projectDir_, project->projectName(), [this](bool ok) { buildEnded(ok); }) && editor)
    editor->setStatus(build_->status());
}

void DebugCommand::buildEnded(bool ok) {
  EditManagerApplication* app = EditManagerApplication::shared();
  EditManager* manager = app ? app->editManager() : nullptr;
  // Looked up again rather than remembered from debug, because the window may have closed or
  // another come to the front while the build ran.
  auto* editor = manager ? dynamic_cast<Editor*>(manager->firstEditor()) : nullptr;
  if (editor) editor->setStatus(build_->status());
  if (!ok) return;
  Launcher* panel = launchPanel(true);
  if (!panel) {
    BWShowAlertPanel("Debug", "This project window has no Launch panel.");
    return;
  }
  // The program just built is among the panel's executables now.
  panel->updateProjectExecutables();
  // Both refreshes come before debugAction, which would otherwise act on the panel as it was
  // before the build.
  panel->revert(0);
  panel->debugAction(nullptr);
}

// Fills in launch and launcherPath for the caller and replaces the program and directory that
// debug assumed, since a panel can start another executable. With an empty projectDir and the
// program /w/Demo/Demo, the directory becomes /w/Demo.
void DebugCommand::prepare(DebuggerLaunch& launch, std::string& launcherPath, const std::string& projectDir) {
  launcherPath = suiteProgram("gdb-bridge");
  program_ = launch.program;
  projectDir_ = !projectDir.empty() ? projectDir : HVPathByDeletingLastComponent(launch.program);
  // A process receives its environment when it starts, so the injection library has to be named
  // now for later updates to work.
  if (isDefaultTrue("FixAndGo")) InjectionMgr::addInjectionEnvironment(launch, projectDir_, suiteLibrary("libInjection.so"));
}

// Works in stages: extract the method at the caret, write it to the overlay directory, compile it
// into a bundle, have the running program load that. A stage that fails ends the command, so a
// bundle that did not compile is never sent.
void DebugCommand::updateMethodForCurrentPosition(HVObject*) {
  EditManagerApplication* app = EditManagerApplication::shared();
  HVWindow* key = app ? app->keyWindow() : nullptr;
  auto* view = key ? dynamic_cast<CodeEditText*>(key->firstResponder()) : nullptr;
  TextDocument* document = view ? view->document() : nullptr;
  EditManager* manager = app ? app->editManager() : nullptr;
  auto* editor = manager ? dynamic_cast<Editor*>(manager->firstEditor()) : nullptr;
  auto say = [&](const std::string& text) {
    if (editor) editor->setStatus(text);
  };
  if (!document || document->fileName().empty() || projectDir_.empty()) {
    BWShowAlertPanel("Update Method", "Put the caret into a method of a file of the project being debugged.");
    return;
  }
  // Positions of the view are UTF-16 units; the finder works on UTF-8.
  const std::u16string& text = view->string();
  // Clamped to the text's length, because substr throws when its start or the caret-derived range
  // is taken from a position beyond the end.
  std::size_t caret = std::min<std::size_t>(view->selectedRange().location, text.size());
  std::string utf8 = HVUTF8FromUTF16(text);
  // The byte offset is the length of the converted text before the caret: in "é = 1" with the
  // caret after the é, unit 1 becomes byte 2.
  long at = static_cast<long>(HVUTF8FromUTF16(text.substr(0, caret)).size());
  std::string name, error;
  // Success is judged by error staying empty; name receives the file name used in the overlay
  // directory.
  std::string source = InjectionMgr::updateCodeForPosition(utf8, at, document->fileName(), &name, &error);
  if (!error.empty()) {
    BWShowAlertPanel(HVProcessInfo::processInfo().processName().c_str(), "%@", error);
    return;
  }
  std::string overlay = InjectionMgr::overlayDirectory(projectDir_, "", &error);
  if (overlay.empty()) {
    BWShowAlertPanel("Update Method", "%@", error);
    return;
  }
  std::string path = HVPathByAppendingComponent(overlay, name);
  if (!HVFileManager::defaultManager().createFileAtPath(path, HVData(source.data(), source.size()))) {
    BWShowAlertPanel("Update Method", "Error writing temporary file.");
    return;
  }
  say("Compiling modified methods...");
  std::string bundle = InjectionMgr::bundlePathForSource(path), diagnostics;
  InjectionMgr::Target target{projectDir_, program_, suiteProgram("hvcc"), {"-I" + projectDir_}, "", {}, {}};
  InjectionMgr::listMessagesInBuildPanel(editor, target);
  bool compiled = InjectionMgr::compileForTarget(path, bundle, target, &diagnostics);
  // Removed whether or not compiling succeeded, as later steps need only the bundle. The default
  // keeps the source for inspection.
  if (!isDefaultTrue("DoNotDeleteOverlaySource")) HVFileManager::defaultManager().removePath(path);
  if (!compiled) {
    say("Compiler error");
    // The alert shows the diagnostics only when the target has no makePort, so messages that went
    // to the Build panel are not repeated.
    if (target.makePort.empty()) BWShowAlertPanel("Update Method", "Compiler error:\n%@", diagnostics);
    return;
  }
  bool contacted = false;
  say("Contacting running program...");
  std::string answer = InjectionMgr::loadIntoRunningProgram(
      InjectionMgr::connectionNameForExecutable(program_), bundle, &contacted);
  // A nonempty answer is a load error. Otherwise contacted separates an updated program from none
  // running, which is reported as a status and not as an error.
  if (!answer.empty())
    BWShowAlertPanel("Update Method", "Error loading override bundle: %@", answer);
  else
    say(contacted ? "Running program updated..." : "Methods compiled; no running program to update");
}

// Every method edited in the key view's file, marked since its last update.
void DebugCommand::updateMethodForFile(HVObject*) {
  EditManagerApplication* app = EditManagerApplication::shared();
  HVWindow* key = app ? app->keyWindow() : nullptr;
  auto* view = key ? dynamic_cast<CodeEditText*>(key->firstResponder()) : nullptr;
  if (!view || projectDir_.empty())
    return BWShowAlertPanel("Update File", "Put the caret into a file of the project being debugged.");
  InjectionMgr::Target target{projectDir_, program_, suiteProgram("hvcc"), {"-I" + projectDir_}, "", {}, {}};
  // app needs no test here: a non-null view can only have come from its key window.
  EditManager* manager = app->editManager();
  InjectionMgr::listMessagesInBuildPanel(dynamic_cast<Editor*>(manager ? manager->firstEditor() : nullptr), target);
  InjectionMgr::updateMethodForFile(*view, target);
}

}  // namespace

void BWInstallDebugger() {
  // Marking starts before any session exists, so edits made ahead of the first debugging run count
  // for Update File too.
  InjectionMgr::startMarkingEdits();
  // Lives as long as the process: a debugger panel still open at exit goes
  // with it, not while the window server is being taken down.
  static auto* command = new HVRef<DebugCommand>(HVMake<DebugCommand>());
  // At once, not when launching has finished: a Launch panel of a project
  // opened from the command line can be asked to debug before that.
  BWSetDebuggerLaunchPreparer([](DebuggerLaunch& launch, std::string& launcherPath, const std::string& dir) {
    (*command)->prepare(launch, launcherPath, dir);
  });
  // Held from a static that is read, so that it stays (and leak checks see it).
  static HVRef<HVObject>* observer = nullptr;
  // A repeated call registers no second observer, so the menu is set up by one registration only.
  if (observer) return;
  observer = new HVRef<HVObject>(HVNotificationCenter::defaultCenter()->addObserverForName(
      HVApplicationDidFinishLaunchingNotification, HVValue(),
      [](const HVNotification&) {
        (*command)->install(HVApplication::sharedApplicationIfAny());
        // The view service: any gdb's current lines selected in the editor.
        EditManagerApplication* app = EditManagerApplication::shared();
        EditManager* manager = app ? app->editManager() : nullptr;
        if (!manager) return;
        // Kept in a static so that the display function below can reach it without a capture. It
        // opens the files it needs through the manager.
        static auto* view = new HVRef<GdbView>(HVMake<GdbView>([manager](const std::string& path) {
          return manager->openFileNamed(path);
        }));
        manager->setGdbLineDisplay([](const HVArray& report) { (*view)->lineChangedReport(report); });
      }));
}
