/*
 * Creates the panel finder and the incremental-search controller on first use and passes commands
 * on to them. install() does the connecting: it retargets the main menu, then registers a callback
 * for code views. Find Next and Find Previous ask the finder afresh for what to search, so no
 * current view is kept here.
 */
#include "find/FindMenu.h"

#include "editor/CodeEditText.h"
#include "panelor/HVApplication.h"
#include "panelor/HVMenu.h"
#include "panelor/HVMenuItem.h"

HV_CLASS_DEFINE(FindMenu, {"orderFrontFindPanel:", HVMethodOf(&FindMenu::orderFrontFindPanel)},
                {"findNext:", HVMethodOf(&FindMenu::findNext)},
                {"findPrevious:", HVMethodOf(&FindMenu::findPrevious)},
                {"enterSelection:", HVMethodOf(&FindMenu::enterSelection)})

SimpleFinder* FindMenu::simpleFinder() {
  if (!finder_) finder_ = HVMake<SimpleFinder>();
  return finder_.get();
}

void FindMenu::orderFrontFindPanel(HVObject*) { simpleFinder()->showPanel(); }
void FindMenu::findNext(HVObject*) { simpleFinder()->findNext(simpleFinder()->getFindable().get()); }
void FindMenu::findPrevious(HVObject*) { simpleFinder()->findPrev(simpleFinder()->getFindable().get()); }
void FindMenu::enterSelection(HVObject*) { simpleFinder()->enterSelection(simpleFinder()->getFindable().get()); }

namespace {
void retarget(HVMenu* menu, FindMenu* target) {
  if (!menu) return;
  for (const auto& item : menu->items()) {
    if (item->hasSubmenu()) retarget(item->submenu(), target);
    const std::string& a = item->action().name();
    // These names must match the ones registered in HV_CLASS_DEFINE; an action added only there
    // keeps its old target.
    if (a == "orderFrontFindPanel:" || a == "findNext:" || a == "findPrevious:" || a == "enterSelection:")
      item->setTarget(target);
  }
}
}  // namespace

IsearchController* FindMenu::isearchController() {
  if (!isearch_) isearch_ = HVMake<IsearchController>();
  return isearch_.get();
}

void FindMenu::install(HVApplication* app) {
  if (app) retarget(app->mainMenu(), this);
  // The callback is held statically and can outlive this object, so it keeps a weak reference and
  // does nothing once the menu is gone.
  HVWeak<FindMenu> weak(this);
  CodeEditText::setIncrementalSearch([weak](CodeEditText& view, bool forward, bool method) {
    if (FindMenu* menu = weak.get()) menu->isearchController()->showForTarget(std::make_shared<TextFindable>(view), forward, method);
  });
}
