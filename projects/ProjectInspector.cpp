/*
 * Fills the inspector panel's box with the pane that fits the chosen mode. Picking a mode,
 * selecting a project or file and the window's own refresh lead to revertPanel, which gets the
 * pane from getNewInspector, swaps it in if it differs and has it reload. Panes are made by class
 * name and kept per inspector, while the mode is shared. A pane reaches its project through the
 * tool, so setTool precedes its first revert.
 */
#include "projects/ProjectInspector.h"

#include "core/BWAlerts.h"
#include "panelor/HVApplication.h"
#include "panelor/controls/HVTextField.h"
#include "panelor/text/view/HVTextView.h"
#include "plinthar/HVString.h"
#include "plinthar/HVLog.h"
#include "projects/Editor.h"
#include "projects/ProjectBrowser.h"
#include "projects/ProjectEditor.h"

HV_CLASS_DEFINE(ProjectInspectorAbstract)
HV_CLASS_DEFINE(ProjectInspector, {"modeChanged:", HVMethodOf(&ProjectInspector::modeChanged)})

namespace {
// The mode is the same for every project's inspector.
int& sharedMode() {
  // Another window's inspector keeps its old pane and pop-up item until its own revertPanel runs.
  static int mode = 0;
  return mode;
}
constexpr double kWidth = 300, kHeight = 420;
}  // namespace

ProjectInspectorAbstract::ProjectInspectorAbstract() {
  contentView_ = HVMake<HVView>(HVRect{{0, 0}, {kWidth - 16, kHeight - 60}});
}

void ProjectInspectorAbstract::setTool(ProjectInspector* tool) { tool_ = tool; }

ProjectInspector* ProjectInspectorAbstract::tool() const { return dynamic_cast<ProjectInspector*>(tool_.get()); }

BWProject* ProjectInspectorAbstract::activeProject() const {
  ProjectInspector* t = tool();
  ProjectEditor* pe = t ? t->projectEditor() : nullptr;
  return pe ? pe->activeProject() : nullptr;
}

bool ProjectInspectorAbstract::refuseEdit(HVControl* control, HVTextView* editor, const std::string& previous) {
  editor->setString(HVUTF16FromUTF8(previous));
  if (auto* f = dynamic_cast<HVTextField*>(control)) f->setStringValue(previous);
  HVBeep();
  return false;
}

ProjectBrowser* ProjectInspectorAbstract::projectBrowser() const {
  ProjectInspector* t = tool();
  Editor* e = t ? t->editor() : nullptr;
  return e ? e->projectBrowser() : nullptr;
}

ProjectInspector::ProjectInspector() {
  panel_ = HVWindow::create(HVRect{{600, 300}, {kWidth, kHeight}}, HVTitledWindowMask | HVClosableWindowMask);
  panel_->setReleasedWhenClosed(false);
  panel_->setTitle("Inspector");
  HVView* content = panel_->contentView();
  mode_ = HVMake<HVPopUpButton>(HVRect{{kWidth / 2 - 70, kHeight - 32}, {140, 24}});
  // The item order is the mode number, 0 to 2, that getNewInspector tests.
  for (const char* t : {"Project Attributes", "Project Type", "File Attributes"}) mode_->addItemWithTitle(BWLocalized(t));
  mode_->setTarget(this);
  mode_->setAction(HVSelector("modeChanged:"));
  content->addSubview(mode_);
  box_ = HVMake<HVBox>(HVRect{{4, 4}, {kWidth - 8, kHeight - 40}});
  box_->setTitlePosition(HVTitlePosition::NoTitle);
  content->addSubview(box_);
  // The title must be set by now: setWindow copies it, then takes the content view out of the
  // panel.
  setWindow(panel_.get());
}

ProjectInspector::~ProjectInspector() {
  // The shared window can still hold the view with this pop-up in it, so the target must not
  // outlive the inspector.
  if (mode_) mode_->setTarget(nullptr);
}

int ProjectInspector::selectedMode() { return sharedMode(); }

void ProjectInspector::modeChanged(HVObject*) {
  sharedMode() = mode_->indexOfSelectedItem();
  revertPanel();
}

void ProjectInspector::setSelectedMode(int mode) {
  sharedMode() = mode;
  revertPanel();
}

ProjectInspectorAbstract* ProjectInspector::getNewInspector() {
  int mode = sharedMode();
  std::string name;
  if (mode == 0) name = "PathsInspector";
  else if (mode == 2) name = "FileInspector";
  else if (mode == 1 && projectEditor() && projectEditor()->activeProject())
    if (auto type = projectEditor()->activeProject()->projectType()) name = type->inspectorClassName();
  // In mode 1 the name stays empty without an active project or a project type, and the lookup
  // ends in the log.
  const HVClass* cls = name.empty() ? nullptr : HVClass::named(name);
  if (!cls || !cls->isSubclassOf(ProjectInspectorAbstract::staticClass())) {
    HVLog("Could not find inspector of type %@", std::to_string(mode));
    return nullptr;
  }
  // Keyed by class name, not mode: mode 1 can gather several panes, and project types naming the
  // same class reuse one.
  auto it = inspectors_.find(name);
  if (it != inspectors_.end()) return it->second.get();
  HVRef<ProjectInspectorAbstract> made = HVCast<ProjectInspectorAbstract>(cls->createInstance());
  if (!made) return nullptr;
  made->setTool(this);
  inspectors_[name] = made;
  return made.get();
}

void ProjectInspector::revertPanel() {
  ProjectInspectorAbstract* next = getNewInspector();
  mode_->selectItemAtIndex(sharedMode());
  // Going from a pane to null puts an empty view in the box. The revert below runs even for an
  // unchanged pane, since the project or file behind it may differ.
  if (next != inspector_.get()) {
    inspector_ = HVRef<ProjectInspectorAbstract>(next);
    box_->setContentView(next ? HVRef<HVView>(next->contentView()) : HVMake<HVView>());
  }
  if (inspector_) inspector_->revert();
  box_->setNeedsDisplay(true);
}

void ProjectInspector::revert(int) { revertPanel(); }

void ProjectInspector::selectedProjectChanged(BWProject*) {
  // In mode 1 a new project may call for another pane class, so the whole panel is reverted.
  if (sharedMode() != 2) revertPanel();
}

void ProjectInspector::selectedFileChanged(HVObject*) {
  if (sharedMode() == 2) revertPanel();
}

void ProjectInspector::selectFileName() {
  if (inspector_ && inspector_->respondsToSelector(HVSelector("selectFileName"))) inspector_->perform(HVSelector("selectFileName"));
}
