#include "juxtal/ui/SmallPanels.h"

#include "juxtal/ui/DiffAppController.h"
#include "juxtal/ui/FileDiffController.h"
#include "panelor/HVApplication.h"

namespace juxtal::ui {

namespace {

HVRef<HVButton> switchButton(const std::string& title, const HVRect& frame, HVObject* target, const char* action) {
  auto b = HVMake<HVButton>(frame);
  b->setButtonType(HVButtonType::Switch);
  b->setTitle(title);
  b->setTarget(target);
  b->setActionName(action);
  return b;
}

HVRef<HVButton> pushButton(const std::string& title, const HVRect& frame, HVObject* target, const char* action) {
  auto b = HVMake<HVButton>(frame);
  b->setTitle(title);
  b->setTarget(target);
  b->setActionName(action);
  return b;
}

HVRef<HVWindow> makePanel(const std::string& title, const HVSize& size) {
  HVRef<HVWindow> w = HVWindow::create({{300, 300}, size}, HVTitledWindowMask | HVClosableWindowMask);
  w->setReleasedWhenClosed(false);
  w->setTitle(title);
  return w;
}

FileDiffController* currentFileWindow(DiffAppController* app) {
  return app ? dynamic_cast<FileDiffController*>(app->currentDiffer()) : nullptr;
}

}  // namespace

// --- Preferences ------------------------------------------------------------------

PreferencesPanel::PreferencesPanel(DiffAppController* app) : app_(app) {
  panel_ = makePanel("Preferences", {740, 330});
  // The font panel's choice comes to the window's delegate.
  panel_->setDelegate(this);
  static const char* titles[kSwitchCount] = {
      "Wrap long lines", "Number the differences", "Arrows beside the differences", "Marks in the scroller",
      "Highlight changed words", "Show identical files", "Show added files", "Show files changed on the left",
      "Show files changed on the right", "Compress white space", "Ignore case"};
  for (int i = 0; i < kSwitchCount; ++i) {
    auto b = switchButton(titles[i], {{12, 300 - 24.0 * i}, {396, 20}}, this, "updatePreferences:");
    panel_->contentView()->addSubview(b);
    switches_[static_cast<std::size_t>(i)] = b;
  }
  ignore_ = HVMake<HVTextField>(HVRect{{12, 12}, {396, 22}});
  ignore_->setTarget(this);
  ignore_->setActionName("updatePreferences:");
  panel_->contentView()->addSubview(ignore_);
  buildAppearanceAndFilters();
  revert();
}

void PreferencesPanel::revert() {
  const WindowPreferences w = app_->windowPreferences();
  const JuxtalPreferences e = app_->engine().preferences();
  const bool on[kSwitchCount] = {w.alwaysWrapLines, w.numberDiffs, w.arrowDiffs, w.showDiffMarks,
                                 e.showWordHighlighting, e.includeIdenticalFiles, e.includeAddedFiles,
                                 e.includeModifiedLeft, e.includeModifiedRight, e.compressWhitespace, e.ignoreCase};
  for (int i = 0; i < kSwitchCount; ++i) switches_[static_cast<std::size_t>(i)]->setState(on[i] ? 1 : 0);
  ignore_->setStringValue(e.filesToIgnore);
  colorWell_->setColor(app_->preferredColorForHighlighting());
  colorWell_->setEnabled(e.showWordHighlighting);
  fontField_->setStringValue(fontDescription(app_->defaultFont().get()));
  filters_->reloadData();
}

void PreferencesPanel::updatePreferences(HVObject*) {
  auto is = [&](Switch s) { return switches_[static_cast<std::size_t>(s)]->state() != 0; };
  WindowPreferences w = app_->windowPreferences();
  w.alwaysWrapLines = is(kWrapLines);
  w.numberDiffs = is(kNumberDiffs);
  w.arrowDiffs = is(kArrowDiffs);
  w.showDiffMarks = is(kShowDiffMarks);
  JuxtalPreferences e = app_->engine().preferences();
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
  if (!(colorWell_->color() == app_->preferredColorForHighlighting())) app_->setHighlightColor(colorWell_->color());
  app_->savePreferences();
}

HV_CLASS_DEFINE(PreferencesPanel, {"updatePreferences:", HVMethodOf(&PreferencesPanel::updatePreferences)},
                {"chooseFont:", HVMethodOf(&PreferencesPanel::chooseFont)},
                {"changeFont:", HVMethodOf(&PreferencesPanel::changeFont)},
                {"filterTableClicked:", HVMethodOf(&PreferencesPanel::filterTableClicked)})

// --- Find ------------------------------------------------------------------------------

FindPanel::FindPanel(DiffAppController* app) : app_(app) {
  panel_ = makePanel("Find", {400, 110});
  find_ = HVMake<HVTextField>(HVRect{{12, 76}, {376, 22}});
  find_->setTarget(this);
  find_->setActionName("findNext:");
  ignoreCase_ = switchButton("Ignore case", {{12, 48}, {150, 20}}, nullptr, "");
  message_ = HVMake<HVTextField>(HVRect{{12, 12}, {150, 20}});
  message_->setEditable(false);
  message_->setBezeled(false);
  message_->setDrawsBackground(false);
  for (HVView* v : {static_cast<HVView*>(find_.get()), static_cast<HVView*>(ignoreCase_.get()),
                    static_cast<HVView*>(message_.get())})
    panel_->contentView()->addSubview(HVRef<HVView>(v));
  panel_->contentView()->addSubview(pushButton("Previous", {{196, 10}, {90, 24}}, this, "findPrevious:"));
  panel_->contentView()->addSubview(pushButton("Next", {{298, 10}, {90, 24}}, this, "findNext:"));
}

bool FindPanel::find(bool backwards) {
  FileDiffController* w = currentFileWindow(app_);
  const bool found = w && w->findText(find_->stringValue(), ignoreCase_->state() != 0, true, backwards);
  if (!found) HVBeep();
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
  if (!s.empty()) find_->setStringValue(s);
}

HV_CLASS_DEFINE(FindPanel, {"findNext:", HVMethodOf(&FindPanel::findNext)},
                {"findPrevious:", HVMethodOf(&FindPanel::findPrevious)},
                {"enterSelection:", HVMethodOf(&FindPanel::enterSelection)})

// --- Range -----------------------------------------------------------------------------

RangePanel::RangePanel(DiffAppController* app) : app_(app) {
  panel_ = makePanel("Range", {320, 80});
  range_ = HVMake<HVTextField>(HVRect{{12, 46}, {296, 22}});
  panel_->contentView()->addSubview(range_);
  panel_->contentView()->addSubview(pushButton("Lines", {{116, 10}, {90, 24}}, this, "selectLines:"));
  panel_->contentView()->addSubview(pushButton("Differences", {{218, 10}, {90, 24}}, this, "selectDifferences:"));
}

void RangePanel::show() {
  if (FileDiffController* w = currentFileWindow(app_)) range_->setStringValue(w->computeLineRange());
  panel_->makeKeyAndOrderFront(nullptr);
}

bool RangePanel::select(bool lines) {
  FileDiffController* w = currentFileWindow(app_);
  const bool ok = w && w->selectRange(lines, range_->stringValue());
  if (!ok) HVBeep();
  return ok;
}

HV_CLASS_DEFINE(RangePanel, {"selectLines:", HVMethodOf(&RangePanel::selectLines)},
                {"selectDifferences:", HVMethodOf(&RangePanel::selectDifferences)})

}  // namespace juxtal::ui
