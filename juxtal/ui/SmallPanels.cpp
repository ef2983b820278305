/*
 * Connects the controls of three panels to the program: preferences go to the app controller and
 * its engine, while find and range requests go to the current file comparison window. The
 * preferences controls must be connected before revert or updatePreferences runs, since both use
 * them without a test; isComplete tells whether they are. revert copies the settings into the
 * controls and updatePreferences copies them back and saves. The other two panels look up the
 * current window at each request, so they hold no window that could go stale.
 */
#include "juxtal/ui/SmallPanels.h"

#include <algorithm>

#include "juxtal/ui/DiffAppController.h"
#include "juxtal/ui/FileDiffController.h"
#include "panelor/HVApplication.h"

namespace juxtal::ui {

namespace {

// Null when there is no app, no current window, or a current one that is not a file comparison;
// callers treat these alike.
FileDiffController* currentFileWindow(DiffAppController* app) {
  return app ? dynamic_cast<FileDiffController*>(app->currentDiffer()) : nullptr;
}

}  // namespace

// --- Preferences ------------------------------------------------------------------

void PreferencesPanel::setPanel(HVWindow* w) {
  panel_ = HVRef<HVWindow>(w);
  // The font panel's choice comes to the window's delegate.
  if (w) w->setDelegate(this);
}

void PreferencesPanel::setSwitches(HVView* switches) {
  if (!switches) return;
  for (const auto& v : switches->subviews()) {
    auto* b = dynamic_cast<HVButton*>(v.get());
    // A subview that is not a button gets -1 and is passed over, as is a tag outside the array. If
    // two buttons share a tag, the later one takes the place.
    const int tag = b ? b->tag() : -1;
    if (tag >= 0 && tag < kSwitchCount) switches_[static_cast<std::size_t>(tag)] = HVRef<HVButton>(b);
  }
}

// The filter table and switches count too: a single switch slot left empty makes this false.
bool PreferencesPanel::isComplete() const {
  return panel_ && ignore_ && fontField_ && colorWell_ && filters_ &&
         std::all_of(switches_.begin(), switches_.end(), [](const auto& b) { return bool(b); });
}

void PreferencesPanel::revert() {
  const WindowPreferences w = app_->windowPreferences();
  const JuxtalPreferences e = app_->engine().preferences();
  // The order must follow the switch tags, because entry i sets the button stored at index i.
  // updatePreferences reads the same buttons through the Switch names, so a new switch needs its
  // place in both.
  const bool on[kSwitchCount] = {w.alwaysWrapLines, w.numberDiffs, w.arrowDiffs, w.showDiffMarks,
                                 e.showWordHighlighting, e.includeIdenticalFiles, e.includeAddedFiles,
                                 e.includeModifiedLeft, e.includeModifiedRight, e.compressWhitespace, e.ignoreCase};
  for (int i = 0; i < kSwitchCount; ++i) switches_[static_cast<std::size_t>(i)]->setState(on[i] ? 1 : 0);
  ignore_->setStringValue(e.filesToIgnore);
  colorWell_->setColor(app_->preferredColorForHighlighting());
  // The highlight colour can be changed only while word highlighting is on.
  colorWell_->setEnabled(e.showWordHighlighting);
  fontField_->setStringValue(fontDescription(app_->defaultFont().get()));
  filters_->reloadData();
}

void PreferencesPanel::updatePreferences(HVObject*) {
  auto is = [&](Switch s) { return switches_[static_cast<std::size_t>(s)]->state() != 0; };
  // Starting from copies of the current settings keeps the values that have no control here. Every
  // control is read again, whichever one sent the action.
  WindowPreferences w = app_->windowPreferences();
  w.alwaysWrapLines = is(kWrapLines);
  w.numberDiffs = is(kNumberDiffs);
  w.arrowDiffs = is(kArrowDiffs);
  w.showDiffMarks = is(kShowDiffMarks);
  JuxtalPreferences e = app_->engine().preferences();
  // Word highlighting is not written into e, so setPreferences below passes on its old value. A
  // change goes through setShowMiniDiffs instead, after both sets of preferences are in place.
  const bool wordsBefore = e.showWordHighlighting;
  e.includeIdenticalFiles = is(kIncludeIdentical);
  e.includeAddedFiles = is(kIncludeAdded);
  e.includeModifiedLeft = is(kIncludeModifiedLeft);
  e.includeModifiedRight = is(kIncludeModifiedRight);
  e.compressWhitespace = is(kCompressWhitespace);
  e.ignoreCase = is(kIgnoreCase);
  e.filesToIgnore = ignore_->stringValue();
  app_->engine().setPreferences(e);
  app_->setWindowPreferences(w);
  if (is(kWordHighlighting) != wordsBefore) app_->setShowMiniDiffs(is(kWordHighlighting));
  colorWell_->setEnabled(is(kWordHighlighting));
  // The colour is passed on only when it differs, so flipping an unrelated switch does not set it
  // again.
  if (!(colorWell_->color() == app_->preferredColorForHighlighting())) app_->setHighlightColor(colorWell_->color());
  // Saving comes last so that it follows every change made above.
  app_->savePreferences();
}

HV_CLASS_DEFINE(PreferencesPanel, {"setController:", HVMethodOf(&PreferencesPanel::setController)},
                {"setPanel:", HVMethodOf(&PreferencesPanel::setPanel)},
                {"setSwitches:", HVMethodOf(&PreferencesPanel::setSwitches)},
                {"setIgnoreField:", HVMethodOf(&PreferencesPanel::setIgnoreField)},
                {"setFilterScrollView:", HVMethodOf(&PreferencesPanel::setFilterScrollView)},
                {"setFontField:", HVMethodOf(&PreferencesPanel::setFontField)},
                {"setColorWell:", HVMethodOf(&PreferencesPanel::setColorWell)},
                {"updatePreferences:", HVMethodOf(&PreferencesPanel::updatePreferences)},
                {"chooseFont:", HVMethodOf(&PreferencesPanel::chooseFont)},
                {"changeFont:", HVMethodOf(&PreferencesPanel::changeFont)},
                {"filterTableClicked:", HVMethodOf(&PreferencesPanel::filterTableClicked)})

// --- Find ------------------------------------------------------------------------------

bool FindPanel::find(bool backwards) {
  FileDiffController* w = currentFileWindow(app_);
  // With no file window the search counts as failed and the controls are not read.
  const bool found = w && w->findText(find_->stringValue(), ignoreCase_->state() != 0, true, backwards);
  if (!found) HVBeep();
  // Success clears the field, so a "Not found" from an earlier search does not linger.
  message_->setStringValue(found ? "" : "Not found");
  return found;
}

void FindPanel::enterSelection(HVObject*) {
  FileDiffController* w = currentFileWindow(app_);
  if (!w) {
    HVBeep();
    return;
  }
  const std::string s = w->enterFindSelection();
  // An empty result keeps the search text already in the field.
  if (!s.empty()) find_->setStringValue(s);
}

HV_CLASS_DEFINE(FindPanel, {"setController:", HVMethodOf(&FindPanel::setController)},
                {"setPanel:", HVMethodOf(&FindPanel::setPanel)},
                {"setFindField:", HVMethodOf(&FindPanel::setFindField)},
                {"setIgnoreCaseSwitch:", HVMethodOf(&FindPanel::setIgnoreCaseSwitch)},
                {"setMessageField:", HVMethodOf(&FindPanel::setMessageField)},
                {"findNext:", HVMethodOf(&FindPanel::findNext)},
                {"findPrevious:", HVMethodOf(&FindPanel::findPrevious)},
                {"enterSelection:", HVMethodOf(&FindPanel::enterSelection)})

// --- Range -----------------------------------------------------------------------------

void RangePanel::show() {
  // The field is filled before the panel appears. Without a file window it keeps its earlier text,
  // and the panel still opens.
  if (FileDiffController* w = currentFileWindow(app_)) range_->setStringValue(w->computeLineRange());
  if (panel_) panel_->makeKeyAndOrderFront(nullptr);
}

bool RangePanel::select(bool lines) {
  FileDiffController* w = currentFileWindow(app_);
  // The flag chooses whether the text in the field is applied as lines or as differences. No file
  // window and a refused range both give a beep and false.
  const bool ok = w && w->selectRange(lines, range_->stringValue());
  if (!ok) HVBeep();
  return ok;
}

HV_CLASS_DEFINE(RangePanel, {"setController:", HVMethodOf(&RangePanel::setController)},
                {"setPanel:", HVMethodOf(&RangePanel::setPanel)},
                {"setRangeField:", HVMethodOf(&RangePanel::setRangeField)},
                {"selectLines:", HVMethodOf(&RangePanel::selectLines)},
                {"selectDifferences:", HVMethodOf(&RangePanel::selectDifferences)})

}  // namespace juxtal::ui
