/*
 * Two inspector panes that show settings of the active project and write each accepted change
 * straight back to it. The panes keep no copy of the selection or of the settings: revert()
 * reloads the controls from the project, and the file pane's actions ask the project browser again
 * for its selected files. Edits arrive through control actions and the end-of-editing delegate
 * call, and a refused one ends in revert(), which puts the stored value back on screen.
 */
#include "projects/FileInspector.h"

#include <algorithm>

#include "core/BWAlerts.h"
#include "panelor/HVApplication.h"
#include "panelor/HVWorkspace.h"
#include "plinthar/HVPath.h"
#include "projects/BWProject+Files.h"
#include "projects/Editor.h"
#include "projects/ProjectBrowser.h"
#include "projects/ProjectEditor.h"

// The selector strings here are the ones the constructors hand to setAction, so a renamed action
// has to change in both places.
HV_CLASS_DEFINE(FileInspector, {"somethingChanged:", HVMethodOf(&FileInspector::somethingChanged)},
                {"renameFile:", HVMethodOf(&FileInspector::renameFile)},
                {"selectFileName", HVMethodOf(&FileInspector::selectFileName)})
HV_CLASS_DEFINE(FrameworkInspector,
                {"changeCurrentActiveSwitch:", HVMethodOf(&FrameworkInspector::changeCurrentActiveSwitch)})

namespace {

HVRef<HVButton> makeSwitch(HVView* in, const char* title, double y, HVObject* target, const char* action) {
  auto b = HVMake<HVButton>(HVRect{{16, y}, {240, 22}});
  b->setButtonType(HVButtonType::Switch);
  b->setTitle(BWLocalized(title));
  b->setTarget(target);
  b->setAction(HVSelector(action));
  in->addSubview(b);
  return b;
}

HVRef<HVTextField> makeField(HVView* in, const char* label, double y, HVObject* delegate) {
  auto l = HVMake<HVTextField>(HVRect{{8, y}, {110, 22}});
  l->setStringValue(BWLocalized(label));
  l->setEditable(false);
  l->setBezeled(false);
  l->setDrawsBackground(false);
  in->addSubview(l);
  auto f = HVMake<HVTextField>(HVRect{{120, y}, {156, 22}});
  f->setDelegate(delegate);
  in->addSubview(f);
  return f;
}

// Exact match against the project's list for one key; case counts. A header can stand in several
// lists at once, so callers ask about each key separately.
bool listed(const BWProject& p, const std::string& key, const std::string& name) {
  auto files = p.filesForKey(key);
  return std::find(files.begin(), files.end(), name) != files.end();
}

}  // namespace

// The four switches share one action, and somethingChanged tells them apart by comparing the
// sender's pointer. Another switch wired to that action would need its own branch there, or it
// would be taken for the precompiled one.
FileInspector::FileInspector() {
  HVView* v = contentView();
  well_ = HVMake<HVImageView>(HVRect{{118, 290}, {48, 48}});
  v->addSubview(well_);
  name_ = HVMake<HVTextField>(HVRect{{16, 256}, {252, 22}});
  name_->setTarget(this);
  name_->setAction(HVSelector("renameFile:"));
  name_->setDelegate(this);
  v->addSubview(name_);
  localizable_ = makeSwitch(v, "Localizable resource", 200, this, "somethingChanged:");
  public_ = makeSwitch(v, "Public header", 172, this, "somethingChanged:");
  project_ = makeSwitch(v, "Project header", 144, this, "somethingChanged:");
  precompiled_ = makeSwitch(v, "Precompiled header", 116, this, "somethingChanged:");
}

void FileInspector::revert() {
  ProjectBrowser* pb = projectBrowser();
  BWProject* p = activeProject();
  std::vector<std::string> files = pb ? pb->getSelectedFiles() : std::vector<std::string>{};
  // The two arrays run in parallel: headers[i] shows membership under headerKeys[i], so a reorder
  // or addition must be made in both and in the loop's bound of 3.
  HVButton* headers[] = {public_.get(), project_.get(), precompiled_.get()};
  const char* headerKeys[] = {BW_PublicHeadersKey, BW_ProjectHeadersKey, BW_PrecompiledHeadersKey};
  if (files.size() == 1 && p) {
    const std::string& n = files[0];
    auto key = p->keyForFile(n);
    name_->setStringValue(n);
    well_->setImage(HVWorkspace::sharedWorkspace()->iconForFile(BWProjectFiles::pathForFile(*p, n)));
    // Being in H_FILES is what makes a file a header here. For any other file the three switches
    // are off and disabled, even if its name stands under one of the header keys.
    bool header = listed(*p, "H_FILES", n);
    for (int i = 0; i < 3; ++i) {
      headers[i]->setEnabled(header);
      headers[i]->setState(header && listed(*p, headerKeys[i], n) ? HVOnState : HVOffState);
    }
    ProjectInspector* t = tool();
    // Tested left to right so that nothing empty is dereferenced: the file may have no key, and
    // the tool or its project editor may be absent. The key decides whether the switch is enabled,
    // the file itself whether it is on.
    bool localizable = key && t && t->projectEditor() && t->projectEditor()->isKeyLocalizable(*key, *p);
    localizable_->setEnabled(localizable);
    localizable_->setState(localizable && p->isLocalizable(n) ? HVOnState : HVOffState);
    return;
  }
  well_->setImage(nullptr);
  name_->setStringValue(BWLocalized(files.empty() ? "No file selected" : "Multiple selection"));
  for (HVButton* b : {localizable_.get(), public_.get(), project_.get(), precompiled_.get()}) {
    b->setState(HVOffState);
    b->setEnabled(false);
  }
}

void FileInspector::somethingChanged(HVObject* sender) {
  ProjectBrowser* pb = projectBrowser();
  BWProject* p = activeProject();
  if (!pb || !p) return;
  std::vector<std::string> files = pb->getSelectedFiles();
  auto* s = dynamic_cast<HVButton*>(sender);
  if (!s) return;
  bool on = s->state() == HVOnState;
  if (s == localizable_.get()) {
    for (const auto& n : files) p->makeFileLocalizable(n, on);
    return;
  }
  // A sender that is neither the public nor the project switch counts as the precompiled one.
  const char* key = s == public_.get() ? BW_PublicHeadersKey : s == project_.get() ? BW_ProjectHeadersKey
                                                                                   : BW_PrecompiledHeadersKey;
  for (const auto& n : files) {
    // The listed() test keeps a name from being entered twice under the key. Removal has no such
    // test, so removeFile can be asked for a name that isn't there.
    if (on && !listed(*p, key, n)) p->addFile(n, key);
    if (!on) p->removeFile(n, key);
  }
}

void FileInspector::renameFile(HVObject*) {
  ProjectBrowser* pb = projectBrowser();
  ProjectInspector* t = tool();
  Editor* e = t ? t->editor() : nullptr;
  std::vector<std::string> files = pb ? pb->getSelectedFiles() : std::vector<std::string>{};
  std::string name = name_->stringValue();
  // The order matters: the size test guards files[0], and the rename itself comes last, so it is
  // tried only for a single file, with an editor and a changed name. A refusal by the editor also
  // lands here, and revert() restores the old name in the field.
  if (files.size() != 1 || !e || name == files[0] || !e->renameFile(files[0], name)) {
    revert();
    return;
  }
  BWProject* p = activeProject();
  // The key is looked up under the new name, since the rename has already happened. Selecting that
  // name before revert() matters because revert() reads the browser's selection. pb can't be null
  // here: without a browser the file list would be empty and the method would have returned above.
  if (auto key = p ? p->keyForFile(name) : std::nullopt) pb->showKeyAndSelectFiles(*key, {name});
  revert();
}

void FileInspector::selectFileName() {
  if (HVWindow* w = name_->window()) {
    w->makeKeyAndOrderFront(nullptr);
    name_->selectText(nullptr);
  }
}

// --- Frameworks ---------------------------------------------------------------------------

FrameworkInspector::FrameworkInspector() {
  HVView* v = contentView();
  version_ = makeField(v, "Version name:", 280, this);
  active_ = makeSwitch(v, "Currently active version", 240, this, "changeCurrentActiveSwitch:");
}

// An unset version name is shown as "A" without being stored. The switch is on only for the exact
// string "YES", the form changeCurrentActiveSwitch writes.
void FrameworkInspector::revert() {
  BWProject* p = activeProject();
  if (!p) return;
  std::string version = p->objectForKey("DEPLOY_WITH_VERSION_NAME").stringValue();
  version_->setStringValue(version.empty() ? "A" : version);
  active_->setState(p->objectForKey("CURRENTLY_ACTIVE_VERSION").stringValue() == "YES" ? HVOnState : HVOffState);
}

// Stores the version name when editing ends in that field. An empty name is refused with a beep,
// and the field goes back to the project's value.
void FrameworkInspector::controlTextDidEndEditing(HVControl* control, HVTextView*) {
  BWProject* p = activeProject();
  if (!p || control != version_.get()) return;
  std::string text = version_->stringValue();
  if (text.empty()) {
    HVBeep();
    revert();
    return;
  }
  p->setObject(HVValue(text), "DEPLOY_WITH_VERSION_NAME");
}

void FrameworkInspector::changeCurrentActiveSwitch(HVObject*) {
  if (BWProject* p = activeProject())
    p->setObject(HVValue(std::string(active_->state() == HVOnState ? "YES" : "NO")), "CURRENTLY_ACTIVE_VERSION");
}
