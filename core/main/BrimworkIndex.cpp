// The project index in the application: the controller's link to the
// index server, the project windows behind it, the indexing commands of
// the Project menu and Project Find in the Find menu.
#include "core/main/BrimworkIndex.h"

#include "core/BWAlerts.h"
#include "core/BWDefaults.h"
#include "core/EditManager.h"
#include "core/EditManagerApplication.h"
#include "core/services/BWDocumentServices.h"
#include "find/Finder.h"
#include "find/Indexer.h"
#include "find/ProjectServerLink.h"
#include "find/SelectorParsing.h"
#include "panelor/HVMenu.h"
#include "panelor/HVMenuItem.h"
#include "plinthar/HVNotificationCenter.h"
#include "projects/Editor+Index.h"
#include "projects/Editor.h"
#include "projects/ProjectEditor.h"

namespace {

EditManager* controller() {
  EditManagerApplication* app = EditManagerApplication::shared();
  return app ? app->editManager() : nullptr;
}

// Looked up at each use, so a command acts on the window in front at that moment. Null when the
// first editor is not an Editor.
Editor* frontEditor() {
  EditManager* em = controller();
  return em ? dynamic_cast<Editor*>(em->firstEditor()) : nullptr;
}

// Answers the link's questions about the application, so the link needs to know neither the
// manager nor the editors. Nothing is cached: each answer reflects the present state, and without
// an application the list is empty and both flags are false.
class IndexLinkHost : public BWIndexLinkHost {
 public:
  std::vector<BWIndexLinkWindow*> editorList() override {
    std::vector<BWIndexLinkWindow*> out;
    // Entries that are not Editors are skipped and the manager's order is kept. Each window is
    // represented by its EditorIndex.
    if (EditManager* em = controller())
      for (const HVValue& v : em->editorList())
        if (auto* e = v.isObject() ? dynamic_cast<Editor*>(v.object().get()) : nullptr)
          out.push_back(EditorIndex::forEditor(e));
    return out;
  }
  bool terminating() override {
    EditManager* em = controller();
    return em && em->terminating();
  }
  bool debugging() override {
    EditManagerApplication* app = EditManagerApplication::shared();
    return app && app->debugging();
  }
  std::string remoteHostname() override { return getDefaultValue("ProjectServerRemoteHostname").value_or(""); }
  // The message travels as an argument of "%@", so a percent sign inside it is not read as a
  // format directive.
  void alert(const std::string& message) override { BWRunAlertPanel(nullptr, "%@", "OK", nullptr, nullptr, message); }
  void projectServerDied() override { Finder::handleProjectServerDeath(); }
};

}  // namespace

// The menu commands: they act on the front project window.
class BrimworkIndexCommands : public HVObject {
  HV_CLASS(BrimworkIndexCommands, HVObject)
 public:
  // Indexing goes through the window's Indexer, which follows it.
  void indexProject(HVObject*) {
    if (Indexer* i = indexer()) i->indexSubprojectCommand();
  }
  void indexFile(HVObject*) {
    if (Indexer* i = indexer()) i->indexFileCommand();
  }
  void purgeIndices(HVObject*) {
    if (Indexer* i = indexer()) i->purgeIndicesCommand();
  }
  // Only the three indexing actions depend on the Indexer; others with this target, such as
  // showIndexer:, are answered true even with no project window open, and then do nothing.
  bool validateMenuItem(HVMenuItem* item) {
    const std::string& action = item->action().name();
    if (action != "indexProject:" && action != "indexFile:" && action != "purgeIndices:") return true;
    Indexer* i = indexer();
    if (!i) return false;
    // The last branch can stand for purgeIndices: without a test because the check above has let
    // only three names through.
    return i->validateCommand(action == "indexProject:" ? Indexer::IndexSubproject
                              : action == "indexFile:"  ? Indexer::IndexFile
                                                        : Indexer::PurgeIndices,
                              item);
  }
  void showProjectFind(HVObject*) {
    if (Editor* e = frontEditor(); e && e->projectEditor()) e->projectEditor()->showToolByName("find");
  }
  void showIndexer(HVObject*) {
    if (Editor* e = frontEditor(); e && e->projectEditor()) e->projectEditor()->displayTool(BWIndexerToolIndex);
  }
  void killProjectServer(HVObject*) {
    if (link) link->doKillProjectServer();
  }

  // Null unless the front window has a ProjectEditor whose tool at BWIndexerToolIndex is an
  // Indexer. The commands test for this and do nothing.
  static Indexer* indexer() {
    Editor* e = frontEditor();
    ProjectEditor* pe = e ? e->projectEditor() : nullptr;
    return pe ? dynamic_cast<Indexer*>(pe->driverForTool(BWIndexerToolIndex, true)) : nullptr;
  }

  // Declared before link, which is given its address: members are destroyed in reverse order, so
  // this object's hold on the link is dropped while the host still exists.
  IndexLinkHost host;
  HVRef<ProjectServerLink> link;
  HVRef<HVObject> openObserver, launchObserver;
};
HV_CLASS_DEFINE(BrimworkIndexCommands, {"indexProject:", HVMethodOf(&BrimworkIndexCommands::indexProject)},
                {"indexFile:", HVMethodOf(&BrimworkIndexCommands::indexFile)},
                {"purgeIndices:", HVMethodOf(&BrimworkIndexCommands::purgeIndices)},
                {"validateMenuItem:", HVMethodOf(&BrimworkIndexCommands::validateMenuItem)},
                {"showProjectFind:", HVMethodOf(&BrimworkIndexCommands::showProjectFind)},
                {"showIndexer:", HVMethodOf(&BrimworkIndexCommands::showIndexer)},
                {"killProjectServer:", HVMethodOf(&BrimworkIndexCommands::killProjectServer)})

namespace {

// Accepts a null menu and answers null for a missing item or one without a submenu, so the result
// can go straight to addCommand.
HVMenu* submenuTitled(HVMenu* menu, const std::string& title) {
  HVMenuItem* item = menu ? menu->itemWithTitle(title) : nullptr;
  return item && item->hasSubmenu() ? item->submenu() : nullptr;
}

void addCommand(HVMenu* menu, const std::string& title, const char* action, const std::string& key, HVObject* target) {
  // A title already in the menu is left with its own action and target, so nothing is added twice.
  if (!menu || menu->itemWithTitle(title)) return;
  HVMenuItem* item = menu->addItem(title, HVSelector(action), key);
  item->setTarget(target);
}

}  // namespace

// Wires the index into the application: the server hooks, the selector parsers, the tool classes
// and two observers. The closures that use the link capture c as a plain pointer, so the returned
// object must be held for as long as they can be called.
HVRef<HVObject> BWInstallIndex() {
  auto commands = HVMake<BrimworkIndexCommands>();
  BrimworkIndexCommands* c = commands.get();
  // Made before the hooks below are set, as they use c->link without a test.
  c->link = HVMake<ProjectServerLink>(&c->host);
  BWIndexServer().getQvServer = [c](bool connect) -> HVObject* { return c->link->getQvServer(connect); };
  BWIndexServer().doKillProjectServer = [c] { c->link->doKillProjectServer(); };
  // Documents read selectors with the index's parser.
  BWDocuments().selectorFromMethodDeclaration = [](const std::string& text, std::vector<int>* positions) {
    return SelectorParser::selectorFromMethodDeclaration(text, positions);
  };
  BWDocuments().selectorFromMessageExpression = [](const std::string& text, std::vector<int>* positions) {
    // Only the selector and the positions are wanted here, so the two pointer arguments between
    // them are null.
    return SelectorParser::selectorFromMessageExpression(text, {}, nullptr, nullptr, positions);
  };
  // The project window's Find and Indexer tools: their classes are made by name.
  (void)Finder::staticClass();
  (void)Indexer::staticClass();
  auto center = HVNotificationCenter::defaultCenter();
  // A project window that opens a project has it indexed.
  c->openObserver = center->addObserverForName(BWProjectDidOpenNotification, HVValue(), [](const HVNotification& n) {
    EditManager* em = controller();
    if (!em || !n.object().isObject()) return;
    // The notification's object is the project, matched by identity with each window's root
    // project. The loop does not stop at a match, so every window on that project loads its index.
    for (const HVValue& v : em->editorList()) {
      auto* e = v.isObject() ? dynamic_cast<Editor*>(v.object().get()) : nullptr;
      if (e && e->projectEditor() && e->projectEditor()->rootProject() == n.object().object().get())
        EditorIndex::forEditor(e)->loadProject(true);
    }
  });
  c->launchObserver = center->addObserverForName(
      HVApplicationDidFinishLaunchingNotification, HVValue(), [c](const HVNotification&) {
        // The menus are looked up only after launching. If one is missing, addCommand skips its
        // items and the remaining set-up still runs.
        HVApplication* app = HVApplication::sharedApplicationIfAny();
        HVMenu* main = app ? app->mainMenu() : nullptr;
        HVMenu* project = submenuTitled(main, "Project");
        addCommand(project, BWLocalized("Index Project"), "indexProject:", "", c);
        addCommand(project, BWLocalized("Index File"), "indexFile:", "", c);
        addCommand(project, BWLocalized("Purge Indices"), "purgeIndices:", "", c);
        addCommand(project, BWLocalized("Indexer..."), "showIndexer:", "", c);
        addCommand(submenuTitled(main, "Find"), BWLocalized("Project Find..."), "showProjectFind:", "F", c);
        // With this default on, the server is contacted at launch; otherwise that waits until a
        // caller asks getQvServer to connect.
        if (isDefaultTrue("AutoPSConnect")) c->link->getQvServer(true);
      });
  return commands;
}
