#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "MenuTextCheck.h"
#include "PanelorTestSupport.h"
#include "panelor/HVMenu.h"
#include "panelor/HVMenuItem.h"
#include "panelor/HVView.h"
#include "panelor/HVWindow.h"

namespace {

// A document view: it answers copy: always and paste: only when the
// pasteboard has something (validateMenuItem:).
class EditorView : public HVView {
  HV_CLASS(EditorView, HVView)
 public:
  std::vector<std::string> log;
  bool canPaste = false;
  bool acceptsFirstResponder() const override { return true; }
  void copy(HVObject*) { log.push_back("copy:"); }
  void paste(HVObject*) { log.push_back("paste:"); }
  bool validateMenuItem(HVMenuItem* item) { return item->action() != HVSelector("paste:") || canPaste; }
};

class Controller : public HVObject {
  HV_CLASS(Controller, HVObject)
 public:
  int opened = 0;
  void open(HVObject* sender) { ++opened, lastSender = sender; }
  HVObject* lastSender = nullptr;
};

// A comparison's text: it answers nextDiff:, which nothing else does.
class ComparisonView : public HVView {
  HV_CLASS(ComparisonView, HVView)
 public:
  bool acceptsFirstResponder() const override { return true; }
  void nextDiff(HVObject*) {}
  // A click closes the window, the way Close does.
  void mouseDown(HVEvent*) override { window()->orderOut(nullptr); }
};

// The Compare button of a panel: the panel goes and the comparison's window
// comes, key and main, in one click.
class StartButton : public HVView {
 public:
  HVWeak<HVWindow> comparison;
  void mouseDown(HVEvent*) override {
    HVRef<HVWindow> next(comparison.get());
    window()->orderOut(nullptr);
    next->makeKeyAndOrderFront(nullptr);
    next->makeFirstResponder(next->contentView());
  }
};

// The darkest ink of a row of the menu as it is on the screen: black for an
// enabled item, dark grey for a disabled one.
unsigned darkestInkOfRow(const HVHeadlessServer& server, HVMenu* menu, int index, const std::string& path) {
  if (!HVTestWriteScreenshot(server, menu->windowNumber(), path)) return 0x100;
  HVTestPicture shot(path);
  unsigned darkest = 0xff;
  const int top = static_cast<int>(HVTitleBarHeight + index * HVMenu::kItemHeight);
  for (int y = top + 2; y < top + static_cast<int>(HVMenu::kItemHeight) - 2; ++y)
    for (int x = 14; x < shot.width() - 4; ++x) darkest = std::min(darkest, shot.rgb(x, y) & 0xffu);
  return darkest;
}

}  // namespace

HV_CLASS_DEFINE(EditorView, {"copy:", HVMethodOf(&EditorView::copy)}, {"paste:", HVMethodOf(&EditorView::paste)},
                {"validateMenuItem:", HVMethodOf(&EditorView::validateMenuItem)})
HV_CLASS_DEFINE(Controller, {"open:", HVMethodOf(&Controller::open)})
HV_CLASS_DEFINE(ComparisonView, {"nextDiff:", HVMethodOf(&ComparisonView::nextDiff)})

class MenuTest : public PanelorTest {
 protected:
  void SetUp() override {
    PanelorTest::SetUp();
    window = HVWindow::create(HVMakeRect(300, 300, 200, 200), HVTitledWindowMask);
    editor = HVMake<EditorView>();
    editor->setFrame(HVMakeRect(0, 0, 200, 200));
    window->setContentView(editor);
    window->makeKeyAndOrderFront();
    window->makeFirstResponder(editor.get());
    controller = HVMake<Controller>();
    mainMenu = HVMake<HVMenu>("Brimwork");
    edit = HVMake<HVMenu>("Edit");
    copy = edit->addItem("Copy", "copy:", "c");
    paste = edit->addItem("Paste", "paste:", "v");
    cut = edit->addItem("Cut", "cut:", "x");
    open = mainMenu->addItem("Open...", "open:", "o");
    open->setTarget(controller.get());
    HVMenuItem* editItem = mainMenu->addItem("Edit", HVSelector(), "");
    mainMenu->setSubmenu(edit, editItem);
    app_->setMainMenu(mainMenu);
  }
  // A click at one place of a window, and the events handled.
  void clickAndRun(int windowNumber, const HVPoint& at) {
    server_->injectMouse(windowNumber, HVEventType::LeftMouseDown, at);
    server_->injectMouse(windowNumber, HVEventType::LeftMouseUp, at);
    app_->run();
  }
  HVRef<HVWindow> window;
  HVRef<EditorView> editor;
  HVRef<Controller> controller;
  HVRef<HVMenu> mainMenu, edit;
  HVMenuItem *copy, *paste, *cut, *open;
};

TEST_F(MenuTest, ValidationAsksTheTargetOrTheFirstResponder) {
  mainMenu->update();
  EXPECT_TRUE(copy->isEnabled());
  EXPECT_FALSE(paste->isEnabled());  // validateMenuItem: says no
  EXPECT_FALSE(cut->isEnabled());    // nobody answers cut:
  EXPECT_TRUE(open->isEnabled());    // its own target
  editor->canPaste = true;
  mainMenu->update();
  EXPECT_TRUE(paste->isEnabled());
  // A target that has gone leaves the item to the first responder chain.
  controller.reset();
  mainMenu->update();
  EXPECT_FALSE(open->isEnabled());
  edit->setAutoenablesItems(false);
  cut->setEnabled(true);
  mainMenu->update();
  EXPECT_TRUE(cut->isEnabled());
}

TEST_F(MenuTest, KeyEquivalentsPerformEnabledItemsOnly) {
  server_->injectKeyDown("c", HVCommandKeyMask);
  server_->injectKeyDown("v", HVCommandKeyMask);  // disabled: a beep
  server_->injectKeyDown("o", HVCommandKeyMask);
  server_->injectKeyDown("o", HVCommandKeyMask | HVAlternateKeyMask);  // not its modifiers
  app_->run();
  EXPECT_EQ(editor->log, std::vector<std::string>{"copy:"});
  EXPECT_EQ(controller->opened, 1);
  EXPECT_EQ(controller->lastSender, open);
  EXPECT_EQ(server_->beepCount(), 2);  // the disabled paste and the unbound key
}

TEST_F(MenuTest, MenuIsAWindowThatFitsItsItemsAndTitle) {
  app_->finishLaunching();
  EXPECT_TRUE(mainMenu->isVisible());
  EXPECT_EQ(mainMenu->level(), HVMainMenuWindowLevel);
  HVRect f = mainMenu->frame();
  EXPECT_EQ(f.size.height, HVTitleBarHeight + 2 * HVMenu::kItemHeight);
  EXPECT_EQ(HVMaxY(f), HVMaxY(server_->screenFrame()));  // at the top-left
  EXPECT_EQ(f.origin.x, 0);
  double width = f.size.width;
  mainMenu->setTitle("Brimwork with a much longer debug title");
  mainMenu->sizeToFit();
  EXPECT_GT(mainMenu->frame().size.width, width);
  EXPECT_EQ(HVMaxY(mainMenu->frame()), HVMaxY(f));
  mainMenu->addItem("Quit", "terminate:", "q");
  EXPECT_EQ(mainMenu->frame().size.height, HVTitleBarHeight + 3 * HVMenu::kItemHeight);
  EXPECT_EQ(server_->windowTitle(mainMenu->windowNumber()), "Brimwork with a much longer debug title");
  app_->updateWindows();
  ASSERT_TRUE(server_->writeWindowPNG(mainMenu->windowNumber(), outputPath("main-menu.png")));
}

TEST_F(MenuTest, ClickingAnItemSendsItsAction) {
  app_->finishLaunching();
  int n = mainMenu->windowNumber();
  // Rows run down from the title bar: "Open..." is the first row.
  double contentHeight = 2 * HVMenu::kItemHeight;
  server_->injectMouse(n, HVEventType::LeftMouseDown, {20, contentHeight - 5});
  server_->injectMouse(n, HVEventType::LeftMouseUp, {20, contentHeight - 6});
  app_->run();
  EXPECT_EQ(controller->opened, 1);
  // The second row opens the Edit submenu beside the menu.
  clickAndRun(n, {20, contentHeight - 25});
  EXPECT_TRUE(edit->isVisible());
  EXPECT_EQ(edit->frame().origin.x, HVMaxX(mainMenu->frame()));
  // Menus never take key status from the document window.
  EXPECT_TRUE(window->isKeyWindow());
  clickAndRun(edit->windowNumber(), {20, 3 * HVMenu::kItemHeight - 5});
  EXPECT_EQ(editor->log, std::vector<std::string>{"copy:"});
  EXPECT_TRUE(edit->isVisible()) << "a submenu stays open after one of its items";
  // A click on the open submenu's row closes it; the next opens it again.
  for (bool open : {false, true}) {
    clickAndRun(n, {20, contentHeight - 25});
    EXPECT_EQ(edit->isVisible(), open);
  }
}

// Menus read from an interface file get their items first and the items'
// titles after: each title and key equivalent widens the menu. In the
// picture of every row, no ink touches the right edge (nothing is cut) and
// a clear gap stands between the title and its key equivalent (nothing is
// printed over).
TEST_F(MenuTest, EveryItemsTextFitsInItsRow) {
  struct Row {
    const char* title;
    const char* key;
    bool submenu = false;
  };
  const std::vector<std::pair<std::string, std::vector<Row>>> menus = {
      {"Info", {{"Info Panel...", ""}, {"Preferences...", ","}}},
      {"Find", {{"Find Panel...", "f"}, {"Find Next", "g"}, {"Enter Selection", "e"}}},
      {"Windows", {{"Open Projects", ""}, {"Miniaturize Window", "m"}, {"Close Window", "w"}, {"Arrange", "", true}}},
      {"Edit", {{"Select All", "a"}, {"Cut", "x"}, {"Paste and Match Style", "V"}}},
      {"A rather long menu title", {{"Go", ""}}},
  };
  for (const auto& [title, rows] : menus) {
    SCOPED_TRACE(title);
    auto menu = HVMake<HVMenu>(title);
    std::vector<HVRef<HVMenuItem>> items;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      items.push_back(HVMake<HVMenuItem>("", HVSelector(), ""));
      menu->addItem(items.back());
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
      items[i]->setTitle(rows[i].title);
      items[i]->setKeyEquivalent(rows[i].key);
      if (rows[i].submenu) items[i]->setSubmenu(HVMake<HVMenu>(rows[i].title));
      items[i]->setEnabled(true);
    }
    menu->setAutoenablesItems(false);
    const std::string picture = outputPath("menu-" + std::to_string(menu->windowNumber()) + ".png");
    EXPECT_EQ(HVMenuTextFaults(*server_, menu.get(), picture), std::vector<std::string>{});
  }
}

// The menu follows the key and main window without being used: the items of
// a window that comes are enabled and drawn black, and those of a window that
// goes are disabled and drawn grey, as soon as the event that changed them is
// handled.
TEST_F(MenuTest, ItemsFollowTheKeyAndMainWindowWithoutTheMenuBeingUsed) {
  HVMenuItem* next = mainMenu->addItem("Next Difference", "nextDiff:", "n");
  const int row = mainMenu->indexOfItem(next);
  auto comparison = HVWindow::create(HVMakeRect(200, 100, 200, 150), HVTitledWindowMask);
  comparison->setContentView(HVMake<ComparisonView>());
  comparison->contentView()->setFrame(HVMakeRect(0, 0, 200, 150));
  auto panel = HVWindow::create(HVMakeRect(400, 100, 100, 60), HVTitledWindowMask);
  auto button = HVMake<StartButton>();
  button->comparison = comparison.get();
  button->setFrame(HVMakeRect(0, 0, 100, 60));
  panel->setContentView(button);
  app_->finishLaunching();
  panel->makeKeyAndOrderFront(nullptr);
  mainMenu->update();  // used while the panel is key: nobody answers nextDiff:
  app_->updateWindows();
  ASSERT_FALSE(next->isEnabled());
  const unsigned grey = darkestInkOfRow(*server_, mainMenu.get(), row, outputPath("menu-before.png"));
  EXPECT_GT(grey, 0x30u);
  EXPECT_LT(grey, 0x80u);

  clickAndRun(panel->windowNumber(), {50, 30});
  ASSERT_TRUE(comparison->isKeyWindow());
  EXPECT_TRUE(next->isEnabled());
  EXPECT_LT(darkestInkOfRow(*server_, mainMenu.get(), row, outputPath("menu-after-start.png")), 0x20u);

  clickAndRun(comparison->windowNumber(), {50, 50});
  ASSERT_FALSE(comparison->isVisible());
  EXPECT_FALSE(next->isEnabled());
  EXPECT_GT(darkestInkOfRow(*server_, mainMenu.get(), row, outputPath("menu-after-close.png")), 0x30u);
}
