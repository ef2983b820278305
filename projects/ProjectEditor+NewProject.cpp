// New projects: the save panel with the project type pop-up below it.
#include "core/BWAlerts.h"
#include "core/EditManager.h"
#include "core/services/BWProjectServices.h"
#include "panelor/controls/HVSavePanel.h"
#include "panelor/controls/HVTextField.h"
#include "plinthar/HVPath.h"
#include "projects/Editor.h"
#include "projects/ProjectEditor.h"

namespace {

// The view below the save panel's browser: "Type:" and the pop-up; made once.
HVView* typeAccessory() {
  // Built on first use and never deleted, so the same view serves later panels. The label spans x
  // 8 to 88 and the pop-up starts at 96, which keeps them apart.
  static auto* view = [] {
    auto* v = new HVRef<HVView>(HVMake<HVView>(HVRect{{0, 0}, {320, 34}}));
    auto label = HVMake<HVTextField>(HVRect{{8, 6}, {80, 22}});
    label->setStringValue(BWLocalized("Project type:"));
    label->setEditable(false);
    label->setBezeled(false);
    label->setBordered(false);
    label->setDrawsBackground(false);
    (*v)->addSubview(label);
    (*v)->addSubview(HVRef<HVView>(ProjectEditor::newProjectTypePopUp()));
    return v;
  }();
  return view->get();
}

}  // namespace

// The accessory view holds this same pop-up, so titles that newProject puts in it are the ones the
// panel shows.
HVPopUpButton* ProjectEditor::newProjectTypePopUp() {
  static auto* popUp = new HVRef<HVPopUpButton>(HVMake<HVPopUpButton>(HVRect{{96, 4}, {200, 26}}));
  return popUp->get();
}

// Runs the panel modally and gives a null reference when the user cancels or the file name is
// empty.
HVRef<BWProject> ProjectEditor::newProject(HVSavePanel& panel, const std::string& startDirectory) {
  HVPopUpButton* popUp = newProjectTypePopUp();
  // The pop-up outlives each run, so titles left from the last one must go before it is filled
  // again.
  popUp->removeAllItems();
  for (const auto& name : newProjectTypeNames()) popUp->addItemWithTitle(name);
  if (popUp->numberOfItems() > 0 && popUp->indexOfSelectedItem() < 0) popUp->selectItemAtIndex(0);
  panel.setTitle(BWLocalized("New Project"));
  panel.setAccessoryView(HVRef<HVView>(typeAccessory()));
  int answer = panel.runModalForDirectory(startDirectory.empty() ? panel.directory() : startDirectory, "");
  // Detaches the shared view, so this panel doesn't keep it after the run.
  panel.setAccessoryView(nullptr);
  if (answer != HVOKButton || panel.filename().empty()) return {};
  // The type at the index the pop-up shows.
  return createNewProjectAt(panel.filename(), newProjectTypeAt(popUp->indexOfSelectedItem()));
}

namespace {

HVObject* newProjectWindow(EditManager* controller) {
  // Where the first project window's project lies, one level up.
  std::string start;
  // Entries that aren't objects become null, which dynamic_cast passes on as null, so they are
  // skipped like editors without a project.
  if (controller)
    for (const HVValue& v : controller->editorList())
      if (auto* e = dynamic_cast<Editor*>(v.isObject() ? v.object().get() : nullptr); e && e->projectEditor()) {
        // A project in /work/Alpha gives /work, so the panel opens beside Alpha and not inside it.
        start = HVPathByDeletingLastComponent(e->projectEditor()->projectDir());
        break;
      }
  auto panel = HVMake<HVSavePanel>();
  HVRef<BWProject> made = ProjectEditor::newProject(*panel, start);
  if (!made || !controller) return nullptr;
  return controller->openProjectNamed(HVPathByAppendingComponent(made->projectDir(), BWProject::projectFileName()));
}

}  // namespace

// Until this has run, the newProject service doesn't lead to newProjectWindow.
void BWInstallNewProjects() { BWProjects().newProject = newProjectWindow; }
