#include "core/EditManager.h"
#include "editor/EditClock.h"
#include "projects/FileEditor.h"
#include "projects/SaveModified.h"

void BWInstallDocuments() {
  BWDocumentServices& services = BWDocuments();
  services.makeFileEditor = [](const std::string& path, EditManager* controller) -> HVRef<HVObject> {
    return FileEditor::initWithFileName(path, controller);
  };
  services.runSaveModified = [](BWModifiedFiles* delegate, HVObject* delegateObject, const std::string& verb,
                                bool strict) {
    SaveModified* panel = SaveModified::sharedInstance();
    panel->setDelegate(delegate, delegateObject);
    panel->setExtraText(verb);
    if (strict) panel->setStrict();
    return panel->runModal();
  };
  services.currentTime = [] { return EditClock::shared().currentTime(); };
  services.nextTime = [] { return EditClock::shared().nextTime(); };
}
