/*
 * Adds commands to the Project menu once launching has finished and forwards each, by its action
 * name, to the ProjectBrowser of the first editor. The browser is looked up anew at every use, so
 * the commands follow the front window; without one a command does nothing and validation answers
 * false. The same launch observer gives the preferences a function that re-sorts the symbols of
 * the open windows. The returned object is both the target of the added items and the holder of
 * the observer.
 */
#include "core/main/BrimworkBrowser.h"

#include "core/BWAlerts.h"
#include "core/EditManager.h"
#include "core/EditManagerApplication.h"
#include "core/Preferences.h"
#include "panelor/HVApplication.h"
#include "panelor/HVMenu.h"
#include "panelor/HVMenuItem.h"
#include "plinthar/HVNotificationCenter.h"
#include "projects/BrowserSymbols.h"
#include "projects/Editor.h"
#include "projects/ProjectBrowser.h"

namespace {

// Null when a link of the chain is missing or the first editor is not an Editor, so callers test
// the answer.
ProjectBrowser* frontBrowser() {
  EditManagerApplication* app = EditManagerApplication::shared();
  EditManager* em = app ? app->editManager() : nullptr;
  auto* e = em ? dynamic_cast<Editor*>(em->firstEditor()) : nullptr;
  return e ? e->projectBrowser() : nullptr;
}

struct Command {
  const char* title;
  const char* action;
};
// Titles are localized when the items are added; the action strings must match the names
// registered in HV_CLASS_DEFINE below.
constexpr Command kCommands[] = {
    {"Add Files...", "addToProject:"}, {"Add Subprojects...", "addSubprojects:"}, {"Remove", "removeFromProject:"},
    {"Rename", "renameFile:"},         {"Sort", "sortFilesInProject:"},          {"New Subproject...", "newSubproject:"},
    {"Show in File Viewer", "selectSelection:"},
};

}  // namespace

// Passes each command to the front window's browser.
class BrimworkBrowserCommands : public HVObject {
  HV_CLASS(BrimworkBrowserCommands, HVObject)
 public:
  void pass(const char* action) {
    if (ProjectBrowser* b = frontBrowser()) b->perform(HVSelector(action), HVValue());
  }
  void addToProject(HVObject*) { pass("addToProject:"); }
  void addSubprojects(HVObject*) { pass("addSubprojects:"); }
  void removeFromProject(HVObject*) { pass("removeFromProject:"); }
  void renameFile(HVObject*) { pass("renameFile:"); }
  void sortFilesInProject(HVObject*) { pass("sortFilesInProject:"); }
  void newSubproject(HVObject*) { pass("newSubproject:"); }
  void selectSelection(HVObject*) { pass("selectSelection:"); }
  // Passes on the item's own action name, so the browser decides what is enabled and no second
  // rule is kept here.
  bool validateMenuItem(HVMenuItem* item) {
    ProjectBrowser* b = frontBrowser();
    return b && item && b->validateAction(item->action().name());
  }
  // Kept in the object that the observer's closure points at, so that the two stay together.
  HVRef<HVObject> launchObserver;
};
HV_CLASS_DEFINE(BrimworkBrowserCommands, {"addToProject:", HVMethodOf(&BrimworkBrowserCommands::addToProject)},
                {"addSubprojects:", HVMethodOf(&BrimworkBrowserCommands::addSubprojects)},
                {"removeFromProject:", HVMethodOf(&BrimworkBrowserCommands::removeFromProject)},
                {"renameFile:", HVMethodOf(&BrimworkBrowserCommands::renameFile)},
                {"sortFilesInProject:", HVMethodOf(&BrimworkBrowserCommands::sortFilesInProject)},
                {"newSubproject:", HVMethodOf(&BrimworkBrowserCommands::newSubproject)},
                {"selectSelection:", HVMethodOf(&BrimworkBrowserCommands::selectSelection)},
                {"validateMenuItem:", HVMethodOf(&BrimworkBrowserCommands::validateMenuItem)})

HVRef<HVObject> BWInstallBrowserCommands() {
  BrowserSymbols::install();
  auto commands = HVMake<BrimworkBrowserCommands>();
  BrimworkBrowserCommands* c = commands.get();
  c->launchObserver = HVNotificationCenter::defaultCenter()->addObserverForName(
      HVApplicationDidFinishLaunchingNotification, HVValue(), [c](const HVNotification&) {
        // A new symbol order in the Preferences panel re-sorts every window's symbols, last window first.
        EditManagerApplication* shared = EditManagerApplication::shared();
        if (EditManager* em = shared ? shared->editManager() : nullptr; em && em->preferences())
          em->preferences()->setSymbolsResorter([] {
            EditManagerApplication* a = EditManagerApplication::shared();
            // Manager and editors are looked up when the function runs, because windows open and
            // close after it has been stored.
            EditManager* m = a ? a->editManager() : nullptr;
            if (!m) return;
            HVArray editors = m->editorList();
            for (auto it = editors.rbegin(); it != editors.rend(); ++it)
              if (auto* e = it->isObject() ? dynamic_cast<Editor*>(it->object().get()) : nullptr)
                if (ProjectBrowser* b = e->projectBrowser()) b->resortSymbols();
          });
        HVApplication* app = HVApplication::sharedApplicationIfAny();
        HVMenuItem* projectItem = app && app->mainMenu() ? app->mainMenu()->itemWithTitle("Project") : nullptr;
        HVMenu* project = projectItem && projectItem->hasSubmenu() ? projectItem->submenu() : nullptr;
        if (!project) return;
        for (const Command& command : kCommands) {
          std::string title = BWLocalized(command.title);
          // An item that already has the localized title stays as it is, target included, so the
          // menu gets no duplicates.
          if (project->itemWithTitle(title)) continue;
          project->addItem(title, HVSelector(command.action), "")->setTarget(c);
        }
      });
  return commands;
}
