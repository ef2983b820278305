// The project Find panel as a project window's tool: its files come from
// the window's project tree in search order, its results open in the
// window at the match, its scope options narrow what is searched.
#include <gtest/gtest.h>

#include <filesystem>

#include "editor/GenericText.h"
#include "find/FindTaskManager.h"
#include "find/Finder.h"
#include "find/ProjectFindSource.h"
#include "find/ResultCell.h"
#include "panelor/HVPanel.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVPopUpButton.h"
#include "panelor/controls/HVTextField.h"
#include "plinthar/HVString.h"
#include "projects/tests/ProjectTestSupport.h"

namespace {

class ProjectFindTest : public ProjectTest {
 protected:
  Finder* showFinder(Editor* e) {
    return dynamic_cast<Finder*>(e->projectEditor()->displayTool(1));
  }
  void findAll(Finder* f, const std::string& text) {
    f->findField()->setStringValue(text);
    f->findAll(nullptr);
    if (Find* q = f->currentQuery())
      if (q->task()) q->task()->waitForWorkers();
    HVRunLoop::currentRunLoop()->runUntil([&] { return !f->findIsRunning(); }, 10);
    HVRunLoop::currentRunLoop()->runUntil([] { return false; }, 0.25);
  }
  std::vector<std::string> rowTexts(Finder* f) {
    std::vector<std::string> out;
    QueryMatrix* m = f->queryViewer()->resultMatrix();
    for (int r = 0; r < m->numberOfRows(); ++r) out.push_back(m->resultCellAtRow(r)->text());
    return out;
  }
};

TEST_F(ProjectFindTest, TheFindToolSearchesTheProjectAndOpensTheMatchInItsWindow) {
  std::string dir = sample("HelloC");
  Editor* hello = openProject(dir);
  ASSERT_NE(hello, nullptr);
  Finder* finder = showFinder(hello);
  ASSERT_NE(finder, nullptr) << "the Find tool is made by its class name";
  HVWindow* shared = ProjectTool::sharedWindow(Finder::staticClass());
  ASSERT_NE(shared, nullptr);
  EXPECT_EQ(shared->title(), "HelloC - Find");
  EXPECT_TRUE(shared->isVisible());
  shared->display();
  findAll(finder, "greeting");
  EXPECT_EQ(finder->foundMessage(), "4 found");
  // The window's open file first (its text, not the disk's), then the
  // headers, then the other sources in the project's order.
  std::vector<std::string> rows = rowTexts(finder);
  ASSERT_GE(rows.size(), 7u);
  EXPECT_EQ(rows[0], "main.c");
  EXPECT_EQ(rows[2], "greet.h");
  // The row of main.c's call opens main.c in the project window with the
  // word selected.
  QueryMatrix* m = finder->queryViewer()->resultMatrix();
  int callRow = -1;
  for (int r = 0; r < m->numberOfRows(); ++r)
    if (m->resultCellAtRow(r)->result() && m->resultCellAtRow(r)->result()->file() == dir + "/main.c") callRow = r;
  ASSERT_GE(callRow, 0);
  m->selectCellAtRow(callRow, 0);
  finder->queryViewer()->selectResultAndMakeKey(true);
  auto* view = dynamic_cast<GenericText*>(hello->firstTextObject());
  ASSERT_NE(view, nullptr);
  ASSERT_NE(hello->firstFile(), nullptr);
  EXPECT_EQ(hello->firstFile()->fileName(), dir + "/main.c");
  EXPECT_EQ(HVUTF8FromUTF16(view->getSelection()), "greeting");
  EXPECT_EQ(view->window(), hello->window());
  // Without an index the language-based kinds stay off.
  EXPECT_FALSE(finder->kindPopUp()->itemAtIndex(Finder::Definitions)->isEnabled());
  shared->displayIfNeeded();
  fixture_->server()->writeWindowPNG(shared->windowNumber(), fixture_->home() + "/../project-find.png");
}

TEST_F(ProjectFindTest, ScopeOptionsNarrowTheFilesSearched) {
  std::string dir = sample("HelloC");
  Editor* hello = openProject(dir);
  ASSERT_NE(hello, nullptr);
  Finder* finder = showFinder(hello);
  ASSERT_NE(finder, nullptr);
  std::filesystem::create_directories(dir + "/notes/deep");
  writeFile(dir + "/notes/a.txt", "greeting in a note\n", 0644);
  writeFile(dir + "/notes/deep/b.txt", "greeting deeper\n", 0644);
  struct Case {
    const char* what;
    std::function<void()> set;
    std::string found;
  } cases[] = {
      {"headers off", [&] { finder->scopeOption("Headers")->setState(HVOffState); }, "2 found"},
      {"only .c files", [&] { finder->inclusionsField()->setStringValue("*.c"); }, "2 found"},
      {"main.c left out", [&] { finder->exclusionsField()->setStringValue("main.c"); }, "3 found"},
      {"no other sources", [&] { finder->scopeOption("Other sources")->setState(HVOffState); }, "2 found"},
      {"a directory", [&] {
         finder->setScope(Finder::Directories);
         finder->directoriesField()->setStringValue("notes");
       }, "1 found"},
      {"and its subdirectories", [&] {
         finder->setScope(Finder::Directories);
         finder->directoriesField()->setStringValue("notes");
         finder->scopeOption("Subdirectories")->setState(HVOnState);
       }, "2 found"},
  };
  for (const Case& c : cases) {
    finder->setScope(Finder::Projects);
    for (const char* t : {"Headers", "Classes", "Other sources", "Subprojects"}) finder->scopeOption(t)->setState(HVOnState);
    finder->scopeOption("Subdirectories")->setState(HVOffState);
    finder->inclusionsField()->setStringValue("");
    finder->exclusionsField()->setStringValue("");
    c.set();
    findAll(finder, "greeting");
    EXPECT_EQ(finder->foundMessage(), c.found) << c.what;
  }
}

}  // namespace
