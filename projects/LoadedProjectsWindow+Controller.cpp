// The open-projects window of the application: the controller's project
// windows, each listed through a small item that names it by its root
// project's directory and passes the menu commands on to it.
#include <memory>

#include "core/EditManager.h"
#include "panelor/HVApplication.h"
#include "projects/Editor.h"
#include "projects/LoadedProjectsWindow.h"
#include "projects/ProjectEditor.h"

namespace {
// Stands in for one project window in the list. It holds its Editor weakly, so an item still in a
// row after its window is gone answers with an empty name or false instead of keeping the Editor
// alive.
class ProjectWindowItem : public HVObject, public BWFileItem {
  HV_CLASS(ProjectWindowItem, HVObject)
 public:
  ProjectWindowItem() = default;
  explicit ProjectWindowItem(Editor* editor) : editor_(editor) {}
  Editor* editor() const { return editor_.get(); }
  std::string fileName() const override {
    Editor* e = editor_.get();
    return e && e->projectEditor() ? e->projectEditor()->projectDir() : std::string();
  }
  bool docEdited() const override {
    Editor* e = editor_.get();
    return e && e->window() && e->window()->isDocumentEdited();
  }
  bool setDocumentEdited(bool) override {
    if (Editor* e = editor_.get(); e && e->window()) e->window()->setDocumentEdited(false);
    return true;
  }
  bool attemptToSave() override {
    Editor* e = editor_.get();
    return e && e->projectEditor() && e->projectEditor()->saveProjects();
  }
  // Has to agree with forwardInvocation: what is claimed here on the Editor's behalf is what gets
  // passed on there.
  bool respondsToSelector(const HVSelector& sel) const override {
    Editor* e = editor_.get();
    return HVObject::respondsToSelector(sel) || (e && e->respondsToSelector(sel));
  }
  bool forwardInvocation(const HVSelector& sel, const HVValue& arg, HVValue& result) override {
    Editor* e = editor_.get();
    if (!e || !e->respondsToSelector(sel)) return HVObject::forwardInvocation(sel, arg, result);
    result = e->perform(sel, arg);
    return true;
  }

 private:
  HVWeak<Editor> editor_;
};

// Keeps one item per Editor across calls. The list finds the main project's row by comparing item
// pointers, so a fresh item at each call would never match the row.
class ControllerProjects : public OpenProjectsSource {
 public:
  explicit ControllerProjects(EditManager* controller) : controller_(controller) {}
  std::vector<HVRef<HVObject>> projectWindows() override {
    std::vector<HVRef<HVObject>> out;
    EditManager* c = controller_.get();
    if (!c) return out;
    // Entries that are not an Editor are skipped, and the rest keep the controller's order.
    for (const HVValue& v : c->editorList())
      if (auto* e = dynamic_cast<Editor*>(v.object().get())) out.push_back(itemFor(e));
    // Items of windows that closed go.
    std::erase_if(items_, [](const HVRef<ProjectWindowItem>& i) { return !i->editor(); });
    return out;
  }
  HVObject* mainProjectWindow() override {
    HVApplication* app = HVApplication::sharedApplicationIfAny();
    HVWindow* main = app ? app->mainWindow() : nullptr;
    // Searches only items already made by projectWindows, so that must have run first for a new
    // window to be found.
    for (const auto& i : items_)
      if (i->editor() && main && i->editor()->window() == main) return i.get();
    return nullptr;
  }
  void bringToFront(HVObject* item) override {
    if (auto* i = dynamic_cast<ProjectWindowItem*>(item); i && i->editor()) i->editor()->makeKeyAndOrderFront();
  }

 private:
  HVRef<HVObject> itemFor(Editor* e) {
    for (const auto& i : items_)
      if (i->editor() == e) return i;
    items_.push_back(HVMake<ProjectWindowItem>(e));
    return items_.back();
  }
  HVWeak<EditManager> controller_;
  std::vector<HVRef<ProjectWindowItem>> items_;
};
}  // namespace

HV_CLASS_DEFINE(ProjectWindowItem)

void LoadedProjectsWindow::showForController(EditManager* controller) {
  // One window for the run, made on first request (again only for another controller).
  struct Shown {
    HVWeak<EditManager> controller;
    std::unique_ptr<ControllerProjects> projects;
    // Declared after projects because members are destroyed in reverse order: the window refers to
    // *projects and has to be released before it.
    HVRef<LoadedProjectsWindow> window;
  };
  static Shown shown;
  if (!shown.window || shown.controller.get() != controller) {
    // The old window is released before its projects are replaced, for the same reason: it holds a
    // plain reference to them and its notification handlers use it.
    shown.window = nullptr;
    shown.controller = HVWeak<EditManager>(controller);
    shown.projects = std::make_unique<ControllerProjects>(controller);
    shown.window = HVMake<LoadedProjectsWindow>(*shown.projects);
  }
  shown.window->showWindow();
}
