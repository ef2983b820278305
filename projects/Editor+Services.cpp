/*
 * Answers questions about the project windows by going from the shared application to its
 * EditManager and from there to one front Editor. Answers are read afresh from that Editor's
 * project editor, browser and files, so nothing is cached between calls. Without a controller or a
 * project window they fall back to empty values, false or 0. Opening a path, the modified check
 * and the save panel go to the controller itself and need no front window. The install function
 * publishes one static instance and a name provider that calls it.
 */
#include "projects/Editor+Services.h"

#include <algorithm>

#include "core/BWDefaults.h"
#include "core/EditManager.h"
#include "core/EditManagerApplication.h"
#include "core/services/BWDocumentServices.h"
#include "core/services/BWProjectServices.h"
#include "panelor/HVApplication.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVString.h"
#include "projects/Editor.h"
#include "projects/ProjectBrowser.h"
#include "projects/FileEditor.h"
#include "projects/ProjectEditor.h"
#include "projects/SaveModified.h"

namespace {

EditManager* theController() {
  EditManagerApplication* app = EditManagerApplication::shared();
  return app ? app->editManager() : nullptr;
}

// Null is refused first: otherwise an editor without a window would match an application that has
// no key window.
bool holdsWindow(Editor* editor, HVWindow* window) {
  if (!window) return false;
  if (editor->window() == window) return true;
  const auto& torn = editor->tornOffWindows();
  return std::any_of(torn.begin(), torn.end(), [&](const auto& w) { return w.get() == window; });
}

void addOnce(std::vector<std::string>& out, const std::string& path) {
  if (std::find(out.begin(), out.end(), path) == out.end()) out.push_back(path);
}

}  // namespace

// The key window is tried against the editors before the main window, so when a panel that belongs
// to no editor is key, the main window decides.
Editor* ProjectWindowServices::frontEditor(EditManager* controller) {
  if (!controller) return nullptr;
  std::vector<Editor*> editors;
  for (const HVValue& v : controller->editorList())
    if (v.isObject())
      if (auto* e = dynamic_cast<Editor*>(v.object().get())) editors.push_back(e);
  if (HVApplication* app = HVApplication::sharedApplicationIfAny())
    for (HVWindow* w : {app->keyWindow(), app->mainWindow()})
      for (Editor* e : editors)
        if (holdsWindow(e, w)) return e;
  return dynamic_cast<Editor*>(controller->firstEditor());
}

// Relative names are joined to the active project's directory and absolute ones kept: main.c in
// /work/App gives /work/App/main.c.
std::vector<std::string> ProjectWindowServices::selectedFilesOf(Editor* editor) {
  std::vector<std::string> out;
  if (!editor || !editor->projectEditor()) return out;
  BWProject* project = editor->projectEditor()->activeProject();
  if (!project) return out;
  auto inProject = [&](const std::string& name) { return HVPathByAppendingComponent(project->projectDir(), name); };
  // The browser's highlighted files and folders.
  ProjectBrowser* browser = editor->projectBrowser();
  if (!browser) return out;
  // Empty names are skipped before front(), which is undefined on an empty string.
  for (const std::string& n : browser->getSelectedFiles())
    if (!n.empty()) addOnce(out, n.front() == '/' ? n : inProject(n));
  return out;
}

Editor* ProjectWindowServices::front() const { return frontEditor(theController()); }

bool ProjectWindowServices::hasProjectWindow() {
  Editor* e = front();
  return e && e->projectEditor() && e->projectEditor()->rootProject();
}

std::string ProjectWindowServices::rootProjectName() {
  Editor* e = front();
  BWProject* root = e && e->projectEditor() ? e->projectEditor()->rootProject() : nullptr;
  return root ? root->projectName() : std::string();
}

std::string ProjectWindowServices::rootProjectDirectory() {
  Editor* e = front();
  BWProject* root = e && e->projectEditor() ? e->projectEditor()->rootProject() : nullptr;
  return root ? root->projectDir() : std::string();
}

// Tear-offs count here. The placeholder and files without a name give no value rather than an
// empty string.
std::optional<std::string> ProjectWindowServices::currentFile() {
  Editor* e = front();
  FileEditor* f = e ? e->firstFile(true) : nullptr;
  if (!f || f->isEmpty() || f->fileName().empty()) return std::nullopt;
  return f->fileName();
}

std::vector<std::string> ProjectWindowServices::selectedFiles() { return selectedFilesOf(front()); }

// Most recently used first, new files included, as modifiedFilesIncludingNewFiles walks its list
// from the back.
std::vector<std::string> ProjectWindowServices::editedFiles() {
  std::vector<std::string> out;
  Editor* e = front();
  if (!e) return out;
  for (const auto& f : e->modifiedFilesIncludingNewFiles(true))
    if (auto* file = dynamic_cast<FileEditor*>(f.get())) out.push_back(file->fileName());
  return out;
}

bool ProjectWindowServices::openFileNamed(const std::string& path) {
  EditManager* controller = theController();
  return controller && controller->openFileNamed(path) != nullptr;
}

bool ProjectWindowServices::anyDocumentModified() {
  EditManager* controller = theController();
  return controller && controller->anyModified();
}

int ProjectWindowServices::runSaveModifiedStrict() {
  EditManager* controller = theController();
  if (!controller || !BWDocuments().runSaveModified) return 0;
  int result = BWDocuments().runSaveModified(controller, controller, "", true);
  // The panel is shared, so it must not go on pointing at this controller once the run is over.
  SaveModified::sharedInstance()->setDelegate(nullptr, nullptr);
  return result;
}

void BWInstallProjectWindowServices() {
  // Static, so the pointer handed to the host and the provider's use of it stay valid after this
  // function returns.
  static ProjectWindowServices services;
  BWProjects().windowServices = &services;
  BWSetSelectedProjectNameProvider([]() -> std::optional<std::string> {
    if (!services.hasProjectWindow()) return std::nullopt;
    return services.rootProjectName();
  });
}
