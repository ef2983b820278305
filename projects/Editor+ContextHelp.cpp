// The project window's context-help button.
#include "core/EditManager.h"
#include "panelor/HVHelpManager.h"
#include "plinthar/HVNotificationCenter.h"
#include "projects/Editor.h"

namespace {
// Calls one method on each project window in the controller's list, skipping entries that are not
// an Editor. A window without a controller calls it on itself alone.
void eachEditor(Editor& editor, void (Editor::*what)()) {
  EditManager* em = editor.editManager();
  if (!em) return (editor.*what)();
  HVArray editors = em->editorList();
  for (const HVValue& v : editors)
    if (auto* e = v.isObject() ? dynamic_cast<Editor*>(v.object().get()) : nullptr) (e->*what)();
}
}  // namespace

void Editor::activateHelpContext(HVObject*) {
  HVNotificationCenter* center = HVNotificationCenter::defaultCenter();
  // Removing first leaves one registration however often help mode is entered, so its end is
  // handled once.
  center->removeObserver(this, HVContextHelpModeDidDeactivateNotification);
  center->addObserver(this, HVSelector("helpModeDidDeactivate:"), HVContextHelpModeDidDeactivateNotification);
  HVHelpManager::setContextHelpModeActive(true);
  eachEditor(*this, &Editor::showHelpContextMode);
  setAutofocusMode(true);
}

void Editor::helpModeDidDeactivate(HVNotification*) {
  // Members are still used after the calls into the other windows, so this reference holds the
  // window until the method returns.
  HVRef<Editor> keep(this);
  eachEditor(*this, &Editor::showHelpContextMode);
  HVNotificationCenter::defaultCenter()->removeObserver(this, HVContextHelpModeDidDeactivateNotification);
  if (helpButton_) helpButton_->setState(0);
  setAutofocusMode(false);
}

// Reads the mode from the help manager, so entering and leaving share this method.
void Editor::showHelpContextMode() {
  if (helpButton_) helpButton_->setState(HVHelpManager::isContextHelpModeActive() ? 1 : 0);
}
