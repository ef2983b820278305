// The Build panel's options: the make target, the project's own make
// arguments, the build host, whether make keeps going after errors and the
// architectures to build for, stored per project as soon as they change.
#include <algorithm>
#include <sstream>
#include <tuple>

#include "buildrun/Maker.h"
#include "buildrun/ProjectDefaultsScope.h"
#include "bwproject/BWProjectType.h"
#include "core/BWAlerts.h"
#include "core/BWDefaults.h"
#include "panelor/HVApplication.h"
#include "panelor/HVPanel.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVPopUpButton.h"
#include "panelor/controls/HVTextField.h"
#include "plinthar/HVArchitecture.h"
#include "plinthar/HVFormat.h"
#include "projects/ProjectEditor.h"

namespace {

// One helper makes both captions and entry fields: a field that is not editable loses its bezel
// and background and reads as plain text.
HVRef<HVTextField> field(HVView* content, const HVRect& r, const std::string& text, bool editable) {
  auto f = HVMake<HVTextField>(r);
  f->setStringValue(text);
  f->setEditable(editable);
  f->setBezeled(editable);
  f->setDrawsBackground(editable);
  if (editable) f->setBackgroundColor(HVColor::colorWithCalibratedWhite(1.0));
  content->addSubview(f);
  return f;
}

}  // namespace

// Builds the panel and fills its controls from the stored project defaults. The pop-up, fields and
// switches are all made here, which is why other methods test targetPopUp_ alone before using any
// of them.
void Maker::makeOptionsPanel() {
  ProjectDefaultsScope scope(projectName());
  const std::vector<std::string> archs = BWProject::archList();
  // Rounds up to whole rows of three: 3 architectures take 1 row, 4 take 2.
  const double archRows = static_cast<double>((archs.size() + 2) / 3);
  // The height the architecture rows add to the basic layout, which shifts everything above them.
  // Two rows give 18, so the panel is 188 high; one row gives -4. The lowest row then sits at y =
  // 12 whatever the row count.
  const double extra = archRows * 22 - 26;
  optionsPanel_ =
      HVPanel::create(HVMakeRect(200, 200, 420, 170 + extra), HVTitledWindowMask | HVClosableWindowMask);
  optionsPanel_->setTitle(BWLocalized("Build Options"));
  // The same panel is shown again by options, so closing must not release it.
  optionsPanel_->setReleasedWhenClosed(false);
  HVView* c = optionsPanel_->contentView();
  field(c, HVMakeRect(10, 134 + extra, 90, 22), BWLocalized("Target:"), false);
  targetPopUp_ = HVMake<HVPopUpButton>(HVMakeRect(104, 132 + extra, 200, 24));
  auto add = HVMake<HVButton>(HVMakeRect(310, 131 + extra, 100, 26));
  add->setTitle(BWLocalized("Add Target..."));
  add->setTarget(this);
  add->setAction(HVSelector("showTargetPanel:"));
  c->addSubview(add);
  targetPopUp_->setTarget(this);
  targetPopUp_->setAction(HVSelector("switchTarget:"));
  c->addSubview(targetPopUp_);
  field(c, HVMakeRect(10, 102 + extra, 90, 22), BWLocalized("Args:"), false);
  argsField_ = field(c, HVMakeRect(104, 102 + extra, 306, 22), getProjectDefaultValue("Args").value_or(""), true);
  argsField_->setTarget(this);
  argsField_->setAction(HVSelector("optionsChanged:"));
  field(c, HVMakeRect(10, 72 + extra, 90, 22), BWLocalized("Host:"), false);
  hostField_ = field(c, HVMakeRect(104, 72 + extra, 306, 22), getProjectDefaultValue("Host").value_or(""), true);
  hostField_->setTarget(this);
  hostField_->setAction(HVSelector("optionsChanged:"));
  continueSwitch_ = HVMake<HVButton>(HVMakeRect(104, 42 + extra, 300, 22));
  continueSwitch_->setTitle(BWLocalized("Continue after errors"));
  continueSwitch_->setButtonType(HVButtonType::Switch);
  continueSwitch_->setState(isProjectDefaultTrue("ContinueAfterError") ? HVOnState : HVOffState);
  continueSwitch_->setTarget(this);
  continueSwitch_->setAction(HVSelector("optionsChanged:"));
  c->addSubview(continueSwitch_);
  // The architectures, three to a row.
  field(c, HVMakeRect(10, extra + 16, 90, 22), BWLocalized("Architectures:"), false);
  archSwitches_.clear();
  for (std::size_t i = 0; i < archs.size(); ++i) {
    const HVArchInfo* info = HVArchInfo::named(archs[i]);
    double row = static_cast<double>(i / 3), column = static_cast<double>(i % 3);
    auto sw = HVMake<HVButton>(HVMakeRect(104 + column * 102, extra + 16 - row * 22, 100, 22));
    sw->setTitle(ProjectEditor::printNameForKey(archs[i]));
    sw->setButtonType(HVButtonType::Switch);
    // The CPU type is the switch's identity: storeOptions writes the tag and nameForCpuType turns
    // it back into a name. A name without an entry gets -1, which archNamesFor skips because of
    // its minus sign.
    sw->setTag(info ? info->cputype : -1);
    sw->setTarget(this);
    sw->setAction(HVSelector("optionsChanged:"));
    c->addSubview(sw);
    archSwitches_.push_back(sw);
  }
  std::vector<std::string> chosen = archNamesFor(getProjectDefaultValue("Archs").value_or(""));
  for (auto& sw : archSwitches_)
    sw->setState(std::find(chosen.begin(), chosen.end(), nameForCpuType(sw->tag())) != chosen.end() ? HVOnState
                                                                                                    : HVOffState);
}

// The panel has no close button, so the modal session begun in showTargetPanel ends through
// addTarget or cancelAddTarget, and both must call stopModal.
void Maker::makeAddTargetPanel() {
  addTargetPanel_ = HVPanel::create(HVMakeRect(240, 260, 300, 96), HVTitledWindowMask);
  addTargetPanel_->setTitle(BWLocalized("Add Target"));
  addTargetPanel_->setReleasedWhenClosed(false);
  HVView* c = addTargetPanel_->contentView();
  field(c, HVMakeRect(10, 58, 60, 22), BWLocalized("Target:"), false);
  addTargetField_ = field(c, HVMakeRect(74, 58, 216, 22), "", true);
  addTargetField_->setTarget(this);
  addTargetField_->setAction(HVSelector("addTarget:"));
  for (auto [x, title, action] : {std::tuple{110.0, "Cancel", "cancelAddTarget:"}, std::tuple{200.0, "Add", "addTarget:"}}) {
    auto b = HVMake<HVButton>(HVMakeRect(x, 12, 86, 26));
    b->setTitle(BWLocalized(title));
    b->setTarget(this);
    b->setAction(HVSelector(action));
    c->addSubview(b);
  }
}

// Returns only once the modal session has ended. The panel is made on first use and kept, so the
// field is emptied each time.
void Maker::showTargetPanel(HVObject*) {
  if (!addTargetPanel_) makeAddTargetPanel();
  addTargetField_->setStringValue("");
  // Over the target menu.
  if (optionsPanel_ && targetPopUp_) {
    // From the menu's own coordinates to the window's, then to the screen's, as the panel is
    // placed in screen coordinates.
    HVRect menu = targetPopUp_->convertRectToView(targetPopUp_->bounds(), nullptr);
    HVPoint at = optionsPanel_->convertBaseToScreen(menu.origin);
    addTargetPanel_->setFrameOrigin(HVMakePoint(at.x - 10, at.y - 36));
  }
  addTargetPanel_->makeKeyAndOrderFront(nullptr);
  addTargetPanel_->makeFirstResponder(addTargetField_.get());
  HVApplication::sharedApplication()->runModalForWindow(addTargetPanel_.get());
}

void Maker::addTarget(HVObject*) {
  std::string name = addTargetField_ ? addTargetField_->stringValue() : "";
  // Surrounding blanks are no part of a make target.
  name.erase(0, name.find_first_not_of(" \t"));
  // A name of blanks only is already empty here; the search then gives npos, and npos + 1 wraps to
  // 0, so the erase is harmless. "  debug " ends as "debug".
  name.erase(name.find_last_not_of(" \t") + 1);
  if (targetPopUp_ && !name.empty()) {
    // A title already in the menu is selected, not added twice.
    if (!targetPopUp_->itemWithTitle(name)) targetPopUp_->addItemWithTitle(name);
    targetPopUp_->selectItemWithTitle(name);
    // Called directly, since selecting an item from code does not send the menu's action.
    optionsChanged(nullptr);
  }
  if (addTargetPanel_) addTargetPanel_->orderOut(nullptr);
  // Reached for an empty name too, which closes the panel without changing the target.
  HVApplication::sharedApplication()->stopModal();
}

void Maker::cancelAddTarget(HVObject*) {
  if (addTargetPanel_) addTargetPanel_->orderOut(nullptr);
  if (targetPopUp_ && targetPopUp_->numberOfItems() > 0) {
    targetPopUp_->selectItemAtIndex(0);
    optionsChanged(nullptr);
  }
  HVApplication::sharedApplication()->stopModal();
}

// Several architecture names can share a CPU type; the first in the table's order is returned.
std::string Maker::nameForCpuType(int cpuType) {
  for (const HVArchInfo& a : HVArchInfo::all())
    if (a.cputype == cpuType) return a.name;
  return "<UNKNOWN>";
}

// Turns a stored list of decimal CPU types into names from the project's architecture list. The
// result follows that list's order, not the stored one, and a type stored twice adds nothing: "12
// x 12" asks for type 12 alone.
std::vector<std::string> Maker::archNamesFor(const std::string& archs) {
  std::vector<int> types;
  std::istringstream in(archs);
  std::string token;
  while (in >> token) {
    // Digits only and at most ten of them, so stoll can neither reject the token nor overflow a
    // long long.
    if (token.find_first_not_of("0123456789") != std::string::npos || token.size() > 10) continue;
    long long v = std::stoll(token);
    // 0 stands for the architecture of the machine this runs on, and is dropped if that is
    // unknown.
    if (v == 0) {
      const HVArchInfo* local = HVArchInfo::local();
      if (!local) continue;
      v = local->cputype;
    }
    types.push_back(static_cast<int>(v));
  }
  std::vector<std::string> out;
  for (const std::string& name : BWProject::archList()) {
    const HVArchInfo* info = HVArchInfo::named(name);
    if (info && std::find(types.begin(), types.end(), info->cputype) != types.end()) out.push_back(name);
  }
  return out;
}

// Refills the target menu in a fixed order: the project type's targets, the strings of the
// project's TARGETS not yet listed, then "<Default>". After that it selects the stored target.
void Maker::revertTarget() {
  ProjectDefaultsScope scope(projectName());
  if (!targetPopUp_) return;
  BWProject* root = projectEditor() ? projectEditor()->rootProject() : nullptr;
  targetPopUp_->removeAllItems();
  if (root) {
    if (auto type = root->projectType())
      for (const auto& t : type->buildTargets()) targetPopUp_->addItemWithTitle(t);
    HVValue extra = root->objectForKey("TARGETS");
    if (const HVArray* list = extra.arrayIf())
      for (const auto& t : *list)
        if (t.isString() && !targetPopUp_->itemWithTitle(t.string())) targetPopUp_->addItemWithTitle(t.string());
  }
  // Added whether or not there is a project, so the menu is never empty and index 0 below exists.
  targetPopUp_->addItemWithTitle("<Default>");
  std::string stored = getProjectDefaultValue("Target").value_or("");
  if (stored.empty() || !targetPopUp_->selectItemWithTitle(stored)) {
    targetPopUp_->selectItemAtIndex(0);
    storeOptions();
  }
  // Must follow the selection, because the settings are read from the menu, and the summary in
  // turn from the settings.
  takeSettingsFromProject();
  if (targetText_) targetText_->setStringValue(optionsSummary());
}

// Describes the run in one line. Untranslated, no target, host "h", no global arguments and "-k"
// give: <Default> on host 'h' with args ' -k'. The joining space stays when either part is empty.
std::string Maker::optionsSummary() const {
  std::string target = cleaning_ ? "clean" : settings_.target;
  std::string text = target.empty() ? "<Default>" : target;
  if (!settings_.host.empty()) text += HVFormat(BWLocalized(" on host '%@'"), settings_.host);
  text += HVFormat(BWLocalized(" with args '%@'"), settings_.globalArgs + " " + settings_.args);
  return text;
}

void Maker::storeOptions() {
  ProjectDefaultsScope scope(projectName());
  if (!targetPopUp_) return;
  std::string t = targetPopUp_->titleOfSelectedItem();
  // "<Default>" is only a menu title; the stored value for it is the empty string.
  putProjectDefaultValue("Target", t == "<Default>" ? "" : t);
  putProjectDefaultValue("Args", argsField_->stringValue());
  putProjectDefaultValue("Host", hostField_->stringValue());
  putProjectDefaultValue("ContinueAfterError", continueSwitch_->state() == HVOnState ? "YES" : "NO");
  // CPU types, each followed by a space, as in "7 12 ". archNamesFor splits on blanks, so the last
  // space does no harm.
  std::string archs;
  for (const auto& sw : archSwitches_)
    if (sw->state() == HVOnState) archs += HVFormat("%d ", sw->tag());
  putProjectDefaultValue("Archs", archs);
}

// The action of every control in the options panel. Storing comes first, then the settings are
// taken again so that the next run and the summary see the change.
void Maker::optionsChanged(HVObject*) {
  storeOptions();
  takeSettingsFromProject();
  if (statusField_) statusField_->setStringValue("");
  if (targetText_) targetText_->setStringValue(optionsSummary());
}

void Maker::options(HVObject*) {
  revertTarget();
  // The panel can be opened during a run, but its controls are then disabled.
  enableOptions(!building_);
  if (optionsPanel_) {
    optionsPanel_->makeKeyAndOrderFront(nullptr);
    optionsPanel_->makeFirstResponder(argsField_.get());
  }
}

void Maker::enableOptions(bool flag) {
  if (!targetPopUp_) return;
  argsField_->setEditable(flag);
  hostField_->setEditable(flag);
  targetPopUp_->setEnabled(flag);
  continueSwitch_->setEnabled(flag);
  for (auto& sw : archSwitches_) sw->setEnabled(flag);
  // Only the button that did not start the run is switched. The other stays enabled, because
  // clicking it again is how the run is stopped.
  if (HVButton* other = cleaning_ ? buildButton_.get() : cleanButton_.get()) other->setEnabled(flag);
}
