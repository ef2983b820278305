/*
 * Fills the callbacks of the shared document services with file editors, the save panel, field
 * editors, the loaded-projects window and the edit clock, so code that goes through BWDocuments()
 * reaches them without naming their classes. A callback does its work when it is called, not at
 * installation, so BWInstallDocuments has to run before the first of them is needed.
 */
#include "core/EditManager.h"
#include "core/Preferences.h"
#include "editor/EditClock.h"
#include "editor/FileNameText.h"
#include "editor/GenericText.h"
#include "editor/TextAppearance.h"
#include "projects/FileEditor.h"
#include "projects/LoadedProjectsWindow.h"
#include "projects/SaveModified.h"

void BWInstallDocuments() {
  BWDocumentServices& services = BWDocuments();
  services.makeFileEditor = [](const std::string& path, EditManager* controller) -> HVRef<HVObject> {
    return FileEditor::initWithFileName(path, controller);
  };
  services.runSaveModified = [](BWModifiedFiles* delegate, HVObject* delegateObject, const std::string& verb,
                                bool strict) {
    // The panel is a shared instance, so the delegate and verb are set for each run before it goes
    // modal.
    SaveModified* panel = SaveModified::sharedInstance();
    panel->setDelegate(delegate, delegateObject);
    panel->setExtraText(verb);
    if (strict) panel->setStrict();
    return panel->runModal();
  };
  services.makeFileNameFieldEditor = [] {
    auto editor = HVMake<FileNameText>();
    editor->setInternalCompletion(0);
    return HVRef<HVTextView>(editor);
  };
  services.makeGenericTextFieldEditor = [] {
    auto editor = HVMake<GenericText>();
    editor->setFieldEditor(true);
    return HVRef<HVTextView>(editor);
  };
  services.showLoadedProjects = [](EditManager* controller) { LoadedProjectsWindow::showForController(controller); };
  services.currentTime = [] { return EditClock::shared().currentTime(); };
  services.nextTime = [] { return EditClock::shared().nextTime(); };
  services.preferencesMade = [](EditManager* controller) {
    // The function handed over below can outlive the controller; the weak reference then gives an
    // empty list. Views are gathered at each call, so files opened later are included.
    HVWeak<EditManager> weak(controller);
    installTextAppearance(*controller->preferences(), [weak] {
      std::vector<HVTextView*> views;
      if (EditManager* c = weak.get())
        for (const auto& doc : c->fileEditors())
          if (BWFileDocument* d = BWAsDocument(doc.get()))
            for (HVTextView* v : d->textObjects()) views.push_back(v);
      return views;
    });
  };
}
