/*
 * Shows and edits the name, type, language, bundle extension and principal class of the active
 * project, and moves its folder on disk when a new name or type calls for it. revert loads the
 * controls from the project. An edit passes through controlTextShouldEndEditing, which checks the
 * text, and then controlTextDidEndEditing, which stores it; a new type goes through a delayed call
 * instead. Changes that move the folder follow a fixed order: checks, the move on disk, the
 * project's own data, its entry in the superproject, and last the project browser.
 */
#include "projects/SubprojectInspector.h"

#include "core/BWAlerts.h"
#include "core/BWFileUtils.h"
#include "panelor/HVApplication.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVString.h"
#include "plinthar/HVRunLoop.h"
#include "projects/Editor.h"
#include "projects/ProjectBrowser.h"
#include "projects/ProjectEditor.h"

HV_CLASS_DEFINE(SubprojectInspector, {"changeProjectType:", HVMethodOf(&SubprojectInspector::changeProjectType)},
                {"doChangeProjectType:", HVMethodOf(&SubprojectInspector::doChangeProjectType)})

namespace {

HVRef<HVTextField> label(const char* text, double y) {
  auto l = HVMake<HVTextField>(HVRect{{4, y}, {110, 20}});
  l->setStringValue(BWLocalized(text));
  l->setEditable(false);
  l->setBezeled(false);
  l->setDrawsBackground(false);
  return l;
}

HVRef<HVTextField> field(double y, HVObject* delegate) {
  auto f = HVMake<HVTextField>(HVRect{{116, y}, {164, 20}});
  f->setDelegate(delegate);
  return f;
}

}  // namespace

SubprojectInspector::SubprojectInspector() {
  HVView* v = contentView();
  typePop_ = HVMake<HVPopUpButton>(HVRect{{60, 320}, {170, 22}});
  // The items keep the order of subProjectTypeList, and later code turns an index back into a type
  // by that list.
  for (const auto& t : BWProject::subProjectTypeList()) typePop_->addItemWithTitle(ProjectEditor::printNameForKey(t));
  typePop_->setTarget(this);
  typePop_->setAction(HVSelector("changeProjectType:"));
  v->addSubview(typePop_);
  v->addSubview(label("Name:", 288));
  name_ = field(288, this);
  v->addSubview(name_);
  // These three rows are not added here; revert has showRow add the ones the project's type calls
  // for.
  languageLabel_ = label("Language:", 262);
  language_ = field(262, this);
  extensionLabel_ = label("Extension:", 236);
  extension_ = field(236, this);
  principalLabel_ = label("Principal Class:", 210);
  principal_ = field(210, this);
}

void SubprojectInspector::showRow(HVRef<HVTextField>& f, HVRef<HVTextField>& l, bool show, const std::string& value) {
  // The field's superview tells whether the row is showing, so repeated calls don't add it twice.
  // The references held by the members keep a removed row alive.
  if (show && !f->superview()) {
    contentView()->addSubview(l);
    contentView()->addSubview(f);
  } else if (!show && f->superview()) {
    f->removeFromSuperview();
    l->removeFromSuperview();
  }
  if (show) f->setStringValue(value);
}

void SubprojectInspector::revert() {
  BWProject* p = activeProject();
  if (!p) return;
  HVRef<BWProjectType> type = p->projectType();
  auto types = BWProject::subProjectTypeList();
  for (std::size_t i = 0; i < types.size(); ++i)
    if (types[i] == p->projectTypeName()) typePop_->selectItemAtIndex(static_cast<int>(i));
  name_->setStringValue(p->projectName());
  showRow(language_, languageLabel_, type && !type->resourceKeys().empty(), p->languageName());
  showRow(extension_, extensionLabel_, type && type->projectHasAttribute(BW_BundleExtension_ProjectAttribute),
          p->bundleExtension());
  showRow(principal_, principalLabel_, type && type->projectHasAttribute(BW_PrincipalClass_ProjectAttribute),
          p->principalClass());
  contentView()->setNeedsDisplay(true);
}

bool SubprojectInspector::controlTextShouldEndEditing(HVControl* control, HVTextView* editor) {
  BWProject* p = activeProject();
  if (!p || !editor) return true;
  // The text is taken from the field editor, since the control doesn't hold the new value until
  // editing ends.
  std::string text = HVUTF8FromUTF16(editor->string());
  std::string reset;
  bool bad = false;
  if (control == name_.get()) {
    bad = text.empty() || !ProjectEditor::isValidFileName(text, true, "Subproject Name") ||
          !BWProject::problemWithProjectName(text).empty();
    reset = p->projectName();
  } else if (control == language_.get()) {
    bad = text.empty() || !ProjectEditor::isValidFileName(text, true, "Subproject  Language Name");
    reset = p->languageName();
  } else if (control == extension_.get()) {
    bad = text.empty();
    reset = p->bundleExtension();
  } else if (control == principal_.get()) {
    bad = text.empty();
    reset = p->principalClass();
  }
  // For a control not named above, bad stays false and the edit may end. For bad text refuseEdit
  // gets the stored value as the one to go back to, and its result is the answer.
  return !bad || refuseEdit(control, editor, reset);
}

void SubprojectInspector::controlTextDidEndEditing(HVControl* control, HVTextView*) {
  BWProject* p = activeProject();
  if (!p) return;
  if (control == name_.get()) {
    renameSubproject();
  } else if (control == language_.get()) {
    std::string lang = language_->stringValue();
    if (lang == p->languageName()) return;
    std::string dir = p->projectDir();
    auto& fm = HVFileManager::defaultManager();
    // From "English" to "French", English.lproj becomes French.lproj, provided the first exists
    // and the second does not. The project takes the new language name in either case.
    std::string from = HVPathByAppendingExtension(p->languageName(), "lproj");
    std::string to = HVPathByAppendingExtension(lang, "lproj");
    if (fm.fileExistsAtPath(HVPathByAppendingComponent(dir, from)) && !fm.fileExistsAtPath(HVPathByAppendingComponent(dir, to)))
      ZRRenameFile(dir, from, to);
    p->setLanguageName(lang);
  } else if (control == extension_.get()) {
    if (extension_->stringValue() != p->bundleExtension()) p->setBundleExtension(extension_->stringValue());
  } else if (control == principal_.get()) {
    if (principal_->stringValue() != p->principalClass()) p->setPrincipalClass(principal_->stringValue());
  }
}

void SubprojectInspector::renameSubproject() {
  BWProject* p = activeProject();
  ProjectInspector* t = tool();
  ProjectEditor* pe = t ? t->projectEditor() : nullptr;
  std::string name = name_->stringValue();
  if (!p || !pe || name == p->projectName()) return;
  std::string dir = p->projectDir();
  std::string parent = HVPathByDeletingLastComponent(dir);
  // Renaming a folder changes an entry in its parent, so it is the parent that must be writable.
  // revert puts the old name back in the field here and in the later failures.
  if (!ZRIsFileWritable(parent)) {
    BWRunAlertPanel("Renaming Project", "Can't modify %@.", "OK", nullptr, nullptr, parent);
    revert();
    return;
  }
  std::string ext = HVPathExtension(dir);
  // The folder keeps its extension: /a/Old.ext with the name New gives /a/New.ext.
  std::string newDir = HVPathByAppendingComponent(parent, ext.empty() ? name : HVPathByAppendingExtension(name, ext));
  // With No the project still gets its new name, but the folder and the superproject's entry stay
  // as they are.
  bool move = BWRunAlertPanel("Renaming Project", "Rename project folder too ?", "Yes", "No", nullptr) ==
              HVAlertDefaultReturn;
  if (move && HVFileManager::defaultManager().fileExistsAtPath(newDir)) {
    BWRunAlertPanel("Renaming Project", "%@ already exists.", "Cancel", nullptr, nullptr, newDir);
    revert();
    return;
  }
  // The folder moves before the project object is changed, so a failed move leaves the object as
  // it was.
  if (move && !HVFileManager::defaultManager().movePath(dir, newDir)) {
    BWRunAlertPanel("Renaming Project", "Could not move %@ to %@.", "OK", nullptr, nullptr, dir, newDir);
    revert();
    return;
  }
  // Keeps the project alive while its superproject removes and adds its entry below.
  HVRef<BWProject> hold(p);
  p->setProjectName(name);
  if (move) p->renameProject(HVPathByAppendingComponent(newDir, BWProject::projectFileName()));
  p->setTouched(2);
  BWProject* super = p->superProject();
  if (move && super) {
    std::string oldName = HVLastPathComponent(dir);
    // The superproject lists a subproject by its folder name, so the entry is replaced under the
    // same key.
    if (auto key = super->keyForFile(oldName)) {
      super->removeFile(oldName, *key);
      super->addFile(HVLastPathComponent(newDir), *key);
    }
    pe->saveProjectAndSubprojects(super);
  } else if (!super) {
    if (Editor* e = t->editor(); e && e->window()) e->window()->setTitleWithRepresentedFilename(p->projectDir());
  }
  if (move) updateProjectBrowser();
}

void SubprojectInspector::changeProjectType(HVObject* sender) {
  // Once, on the next pass: the pop-up has finished its tracking by then.
  if (pendingTypeChange_) return;
  pendingTypeChange_ = true;
  // Held weakly, so a call that comes after the inspector is gone does nothing.
  HVWeak<SubprojectInspector> self(this);
  HVRef<HVObject> from(sender);
  HVRunLoop::mainRunLoop()->perform([self, from] {
    if (SubprojectInspector* s = self.get()) s->doChangeProjectType(from.get());
  });
}

void SubprojectInspector::doChangeProjectType(HVObject*) {
  // Cleared before the early returns, or a refused change would block later ones.
  pendingTypeChange_ = false;
  BWProject* p = activeProject();
  ProjectInspector* t = tool();
  ProjectEditor* pe = t ? t->projectEditor() : nullptr;
  auto types = BWProject::subProjectTypeList();
  int index = typePop_->indexOfSelectedItem();
  if (!p || !pe || index < 0 || index >= static_cast<int>(types.size())) return;
  std::string typeName = types[static_cast<std::size_t>(index)];
  if (typeName == p->projectTypeName()) return;
  std::string dir = p->projectDir();
  std::string parent = HVPathByDeletingLastComponent(dir);
  // The extension follows the type: folder Foo.a with a type whose extension is b becomes Foo.b,
  // and with a type that has none, Foo. When the name comes out the same, nothing on disk moves.
  std::string base = HVPathByDeletingExtension(HVLastPathComponent(dir));
  HVRef<BWProjectType> type = BWProjectType::projectTypeNamed(typeName);
  std::string ext = type ? type->defaultExtensionForProjectDir() : "";
  std::string newName = ext.empty() ? base : HVPathByAppendingExtension(base, ext);
  std::string newDir = HVPathByAppendingComponent(parent, newName);
  bool move = newName != HVLastPathComponent(dir);
  if (move) {
    if (!ZRIsFileWritable(parent)) {
      BWRunAlertPanel("Changing Project Type", "Cannot modify %@.", "Cancel", nullptr, nullptr, parent);
      // The pop-up already shows the new type, and revert sets it back to the project's own.
      revert();
      return;
    }
    if (HVFileManager::defaultManager().fileExistsAtPath(newDir)) {
      BWRunAlertPanel("Changing Project Type", "%@ already exists.", "Cancel", nullptr, nullptr, newDir);
      revert();
      return;
    }
    if (!HVFileManager::defaultManager().movePath(dir, newDir)) {
      BWRunAlertPanel("Changing Project Type", "Could not move %@ to %@.", "Cancel", nullptr, nullptr, dir, newDir);
      revert();
      return;
    }
  }
  HVRef<BWProject> hold(p);
  p->setProjectType(typeName);
  if (move) p->renameProject(HVPathByAppendingComponent(newDir, BWProject::projectFileName()));
  p->setTouched(8);
  // The project is saved even when its folder stays, since the type has changed.
  pe->saveProject(p, true);
  if (!move) return;
  if (BWProject* super = p->superProject()) {
    std::string oldName = HVLastPathComponent(dir);
    if (auto key = super->keyForFile(oldName)) {
      super->removeFile(oldName, *key);
      super->addFile(newName, *key);
    }
    pe->saveProject(super, true);
  } else if (Editor* e = t->editor(); e && e->window()) {
    e->window()->setTitleWithRepresentedFilename(p->projectDir());
  }
  updateProjectBrowser();
}

void SubprojectInspector::updateProjectBrowser() {
  // Making the window its own first responder ends editing in the inspector's fields.
  if (HVWindow* w = contentView()->window()) w->makeFirstResponder(w);
  ProjectBrowser* pb = projectBrowser();
  if (!pb) return;
  // The column before the one given is reloaded: 3 gives 2, and 0 is held at 0 by the max.
  int c = std::max(0, pb->columnForKeysForProjectCount() - 1);
  pb->browser()->setLastColumn(c);
  pb->browser()->reloadColumn(c);
  if (HVMatrix* m = pb->browser()->matrixInColumn(c)) m->deselectAllCells();
}
