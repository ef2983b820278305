/*
 * Moves tools in and out of the windows that show them. setWindow strips a tool's contents from
 * the window they came in, and putInWindow later installs them in the window it is given. The
 * window's delegate marks which tool occupies it, so a newcomer can find the previous one and
 * evict it first.
 */
#include "projects/ProjectTool.h"

#include <map>

#include "core/BWDefaults.h"
#include "projects/Editor.h"
#include "projects/ProjectEditor.h"

HV_CLASS_DEFINE(ProjectTool)

namespace {

// One window per tool class, shared by every project window's tool of it.
std::map<const HVClass*, HVRef<HVWindow>>& sharedWindows() {
  static std::map<const HVClass*, HVRef<HVWindow>> windows;
  return windows;
}

}  // namespace

ProjectTool::~ProjectTool() {
  // Another tool may have taken the window over since; its delegate must stay.
  if (HVWindow* w = window_.get(); w && w->delegate() == this) w->setDelegate(nullptr);
}

void ProjectTool::setProjectEditor(ProjectEditor* editor) { projectEditor_ = editor; }

void ProjectTool::abortAndClose() {
  if (respondsToSelector(HVSelector("interrupt:"))) perform(HVSelector("interrupt:"), HVValue());
}

Editor* ProjectTool::editor() const { return projectEditor() ? projectEditor()->editor() : nullptr; }
EditManager* ProjectTool::editManager() const { return editor() ? editor()->editManager() : nullptr; }

void ProjectTool::setWindow(HVWindow* window) {
  if (!window) return;
  title_ = window->title();
  window->setFrameAutosaveName(title_);
  window->setBecomesKeyOnlyIfNeeded(isDefaultTrue("toolsBecomeKeyOnlyIfNeeded"));
  window->setHidesOnDeactivate(!isDefaultTrue("dontHideToolsOnDeactivate"));
  if (keepWindow_) {
    contentView_ = HVRef<HVView>(window->contentView());
    ownWindow_ = HVRef<HVWindow>(window);
    window_ = window;
    return;
  }
  // Our reference is taken before the empty view replaces the contents, which keeps them alive
  // outside a window.
  contentView_ = HVRef<HVView>(window->contentView());
  window->setContentView(HVMake<HVView>(contentView_->frame()));
  auto& shared = sharedWindows()[&hvClass()];
  if (!shared) shared = HVRef<HVWindow>(window);
}

HVWindow* ProjectTool::sharedWindow(const HVClass& cls) {
  auto it = sharedWindows().find(&cls);
  return it == sharedWindows().end() ? nullptr : it->second.get();
}

void ProjectTool::closeAllWindows() {
  // The map is emptied before the windows close, so a sharedWindow lookup during a close finds
  // none; the local map keeps them alive meanwhile.
  auto windows = std::move(sharedWindows());
  sharedWindows().clear();
  for (auto& [cls, w] : windows) {
    w->setDelegate(nullptr);
    w->close();
  }
}

void ProjectTool::putInWindow(HVWindow* window, int ordering) {
  if (!keepWindow_ && !window) {
    if (HVWindow* w = window_.get(); w && w->delegate() == this) w->setDelegate(nullptr);
    window_ = nullptr;
    return;
  }
  if (ordering == 3) ordering = windowOrder();
  if (!keepWindow_) {
    window_ = window;
    auto* previous = dynamic_cast<ProjectTool*>(window->delegate());
    // The null window sends the evicted tool through the first branch, which clears its delegate
    // and window_.
    if (previous && previous != this) previous->putInWindow(nullptr, 0);
    // A refresh (0) of a hidden window stops here, with window_ recorded but no contents moved.
    if (!window->isVisible() && ordering != 1 && ordering != 2) return;
    window->setDelegate(this);
    BWProject* root = projectEditor() ? projectEditor()->rootProject() : nullptr;
    window->setTitle(root ? root->projectName() + " - " + title_ : title_);
    if (contentView_) window->setContentView(contentView_);
    revert(ordering);
  }
  // A tool that keeps its window arrives here directly: the window argument is ignored and revert
  // is not called.
  HVWindow* w = window_.get();
  if (!w) return;
  w->display();
  if (ordering == 1) w->orderFront(nullptr);
  if (ordering == 2) w->makeKeyAndOrderFront(nullptr);
}
