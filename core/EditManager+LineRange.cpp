// The line-range window (the selection's line range in the current code
// view, and a range to go to) and the prompt window (a one-line question
// that project windows and file-name completion fill and run). Each is
// loaded from its interface file on first use and then only hidden.
#include "core/BWAlerts.h"
#include "core/BWDefaults.h"
#include "core/EditManager.h"
#include "panelor/HVEvent.h"
#include "panelor/HVGxfLoader.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVButtonCell.h"
#include "panelor/controls/HVForm.h"
#include "panelor/controls/HVMatrix.h"
#include "panelor/controls/HVTextField.h"
#include "plinthar/HVLog.h"

// Called while an interface file loads. An object of another class is stored as null, which the
// loading code below treats as a missing connection.
void EditManager::setLineRange(HVObject* o) { lineRange_ = HVRef<HVForm>(dynamic_cast<HVForm*>(o)); }
void EditManager::setLineRangeAutoUpdate(HVObject* o) {
  lineRangeAutoUpdate_ = HVRef<HVButton>(dynamic_cast<HVButton*>(o));
}
void EditManager::setPromptTitle(HVObject* o) { promptTitle_ = HVRef<HVTextField>(dynamic_cast<HVTextField*>(o)); }
void EditManager::setPromptText(HVObject* o) { promptText_ = HVRef<HVTextField>(dynamic_cast<HVTextField*>(o)); }
void EditManager::setPromptButtons(HVObject* o) { promptButtons_ = HVRef<HVMatrix>(dynamic_cast<HVMatrix*>(o)); }

void EditManager::showLineNumberRange(const std::string& text, bool makeWindowKey) {
  // lineRange_ doubles as the loaded mark: once it is set, later calls only change the text and,
  // if asked, bring the window forward.
  if (!lineRange_) {
    if (!HVLoadGxfNamed("Line", this) || !lineRange_ || !lineRangeAutoUpdate_) {
      HVLog("Couldn't load the line-range window");
      return;
    }
    if (lineRange_->numberOfEntries() == 0) lineRange_->addEntry(BWLocalized("Lines:"));
    if (HVWindow* w = lineRangeAutoUpdate_->window()) {
      w->setFrameAutosaveName("LineRangeWindow");
      // The button takes the stored choice before the window appears, because autoUpdateLineRange
      // reads the button and not the default.
      lineRangeAutoUpdate_->setState(isDefaultTrue("AutoUpdateLineRange") ? 1 : 0);
      w->orderFront(this);
      w->display();
    }
  }
  if (HVFormCell* cell = lineRange_->cellAtIndex(0)) cell->setStringValue(text);
  lineRange_->setNeedsDisplay(true);
  // Without makeWindowKey the text is refreshed but typing stays in the window that has it.
  if (makeWindowKey) {
    lineRange_->selectTextAtIndex(0);
    if (HVWindow* w = lineRange_->window()) w->makeKeyAndOrderFront(this);
  }
}

void EditManager::gotoLineRange(HVObject* sender) {
  HVApplication* app = HVApplication::sharedApplicationIfAny();
  if (!app || !lineRange_) return;
  HVFormCell* cell = lineRange_->cellAtIndex(0);
  std::string text = cell ? cell->stringValue() : std::string();
  // The main window is asked, not the key one, since the line-range window itself may be key while
  // the user types in it.
  if (HVWindow* main = app->mainWindow()) {
    HVResponder* r = main->firstResponder();
    if (r && r->respondsToSelector(HVSelector("setLineRangeFromString:")))
      r->perform(HVSelector("setLineRangeFromString:"), HVValue(text));
  }
  // Return in the field closes the window; a click on its button keeps it.
  HVEvent* e = app->currentEvent();
  if (e && (e->type() == HVEventType::KeyDown || e->type() == HVEventType::KeyUp)) {
    HVWindow* w = nullptr;
    // The sender may be something other than a view; the form's own window is then the one to
    // hide.
    if (auto* v = dynamic_cast<HVView*>(sender)) w = v->window();
    if (!w) w = lineRange_->window();
    if (w) w->orderOut(this);
  }
}

bool EditManager::autoUpdateLineRange() const {
  if (!lineRangeAutoUpdate_) return false;
  HVWindow* w = lineRangeAutoUpdate_->window();
  // A hidden window counts as off even with the button on, so nobody updates a range that cannot
  // be seen.
  return lineRangeAutoUpdate_->state() != 0 && w && w->isVisible();
}

void EditManager::autoupdateChangedState(HVObject*) { putDefaultBoolValue("AutoUpdateLineRange", autoUpdateLineRange()); }

void EditManager::loadPrompt() {
  // promptText_ is the loaded mark here. After a failed load it is still null, so the next request
  // tries again.
  if (promptText_) return;
  if (!HVLoadGxfNamed("Prompter", this) || !promptText_) {
    HVLog("Couldn't load the prompt window");
    return;
  }
  if (HVWindow* w = promptText_->window()) w->setFrameAutosaveName("PromptWindow");
  // The row of buttons: Cancel, then OK, which Return presses.
  if (promptButtons_ && promptButtons_->cells().size() < 2) {
    // A matrix that already has two cells is left as it is. Otherwise the prototype and sizes are
    // set first, because renewRows makes the new cells from them. Two cells of 85 with a gap of 10
    // make a row 180 wide.
    promptButtons_->setMode(HVMatrixMode::Track);
    promptButtons_->setPrototype(HVMake<HVButtonCell>());
    promptButtons_->setCellSize({85, 26});
    promptButtons_->setIntercellSpacing({10, 0});
    promptButtons_->renewRows(1, 2);
    const char* titles[] = {"Cancel", "OK"};
    for (int i = 0; i < 2; ++i)
      if (HVCell* cell = promptButtons_->cellAtRow(0, i)) cell->setTitle(BWLocalized(titles[i]));
    if (auto* ok = dynamic_cast<HVButtonCell*>(promptButtons_->cellAtRow(0, 1))) ok->setKeyEquivalent("\r");
  }
}

// Loads the window on demand, like the two accessors after it. The result is null when the load
// failed, so callers must test it.
HVTextField* EditManager::promptTitle() {
  loadPrompt();
  return promptTitle_.get();
}
HVTextField* EditManager::promptText() {
  loadPrompt();
  return promptText_.get();
}
HVMatrix* EditManager::promptButtons() {
  loadPrompt();
  return promptButtons_.get();
}
