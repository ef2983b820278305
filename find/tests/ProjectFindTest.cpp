// The project Find panel as a project window's tool: its files come from
// the window's project tree in search order, its results open in the
// window at the match, its scope options narrow what is searched.
#include <gtest/gtest.h>

#include <filesystem>

#include "editor/GenericText.h"
#include "find/FindTaskManager.h"
#include "find/Finder.h"
#include "find/ProjectFindSource.h"
#include "find/Indexer.h"
#include "find/ProjectServerLink.h"
#include "projects/Editor+Index.h"
#include "find/ResultCell.h"
#include "panelor/HVMenu.h"
#include "panelor/HVMenuItem.h"
#include "panelor/HVPanel.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVPopUpButton.h"
#include "panelor/controls/HVTextField.h"
#include "plinthar/HVString.h"
#include "projects/tests/ProjectTestSupport.h"
#include "find/tests/IndexServerTestSupport.h"

namespace {

// Helpers for tests that reach the panel through a project window instead of building a Finder
// themselves. The files to search therefore come from the project, not from a list held by the
// test.
class ProjectFindTest : public ProjectTest {
 protected:
  // Gives null when the tool shown is not a Finder, which the tests assert against before they use
  // it.
  Finder* showFinder(Editor* e) {
    return dynamic_cast<Finder*>(e->projectEditor()->displayTool(1));
  }
  // Waits in three stages: for the workers to finish, for the panel to take in their results and
  // stop running, and then for a further 0.25. The last condition is never true, so that call runs
  // the loop for its whole time limit and lets late updates of the rows and the message land.
  void findAll(Finder* f, const std::string& text) {
    f->findField()->setStringValue(text);
    f->findAll(nullptr);
    if (Find* q = f->currentQuery())
      if (q->task()) q->task()->waitForWorkers();
    HVRunLoop::currentRunLoop()->runUntil([&] { return !f->findIsRunning(); }, 10);
    HVRunLoop::currentRunLoop()->runUntil([] { return false; }, 0.25);
  }
  // Takes file rows and match rows alike, in the order shown, so a test can check how the files
  // were ordered.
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
  // The window is looked up by tool class, not by project; its title shows which project it is
  // serving now.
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
  // Four matches and at least three file rows. Row 0 is main.c and row 2 already the next file, so
  // main.c has a single match, in row 1.
  ASSERT_GE(rows.size(), 7u);
  EXPECT_EQ(rows[0], "main.c");
  EXPECT_EQ(rows[2], "greet.h");
  // The row of main.c's call opens main.c in the project window with the
  // word selected.
  QueryMatrix* m = finder->queryViewer()->resultMatrix();
  int callRow = -1;
  // File rows have no result, so the pointer is tested before its file is read. As main.c has one
  // match, the loop can end on no other row of it.
  for (int r = 0; r < m->numberOfRows(); ++r)
    if (m->resultCellAtRow(r)->result() && m->resultCellAtRow(r)->result()->file() == dir + "/main.c") callRow = r;
  ASSERT_GE(callRow, 0);
  m->selectCellAtRow(callRow, 0);
  // Goes through the viewer, as choosing the row would, so the path from result to project window
  // and selection is tested as a whole.
  finder->queryViewer()->selectResultAndMakeKey(true);
  auto* view = dynamic_cast<GenericText*>(hello->firstTextObject());
  ASSERT_NE(view, nullptr);
  ASSERT_NE(hello->firstFile(), nullptr);
  EXPECT_EQ(hello->firstFile()->fileName(), dir + "/main.c");
  EXPECT_EQ(HVUTF8FromUTF16(view->getSelection()), "greeting");
  // The match must open in the project's own window, not in a new one.
  EXPECT_EQ(view->window(), hello->window());
  // Without an index the language-based kinds stay off.
  EXPECT_FALSE(finder->kindPopUp()->itemAtIndex(Finder::Definitions)->isEnabled());
  shared->displayIfNeeded();
  fixture_->server()->writeWindowPNG(shared->windowNumber(), fixture_->home() + "/../project-find.png");
}

// The sample's four matches are two in headers, one in main.c and one in another .c file. Turning
// headers off leaves 2, "*.c" keeps 2, leaving main.c out gives 3, and dropping the other sources
// leaves the 2 in headers.
TEST_F(ProjectFindTest, ScopeOptionsNarrowTheFilesSearched) {
  std::string dir = sample("HelloC");
  Editor* hello = openProject(dir);
  ASSERT_NE(hello, nullptr);
  Finder* finder = showFinder(hello);
  ASSERT_NE(finder, nullptr);
  // These notes are written after the project was opened and are not part of it, so they count
  // only in the directory cases. Each holds one match: a.txt alone gives 1, and with deep/b.txt it
  // is 2.
  std::filesystem::create_directories(dir + "/notes/deep");
  writeFile(dir + "/notes/a.txt", "greeting in a note\n", 0644);
  writeFile(dir + "/notes/deep/b.txt", "greeting deeper\n", 0644);
  // A case is the one change it makes to the default options and the message it must lead to; the
  // label names it when it fails.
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
         // The name is relative and is found under the project's directory.
         finder->directoriesField()->setStringValue("notes");
       }, "1 found"},
      {"and its subdirectories", [&] {
         finder->setScope(Finder::Directories);
         finder->directoriesField()->setStringValue("notes");
         finder->scopeOption("Subdirectories")->setState(HVOnState);
       }, "2 found"},
  };
  // The scope, every switch and both pattern fields are put back before each case makes its
  // change. Without this a case would inherit the narrowing of the one before and its count would
  // depend on the order of the table.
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

// With the index server: the window opens its project there, the Find
// tool's definitions and references kinds come on, and their rows open
// the files at the symbol.
namespace {

// Layers the index server over the project fixture: the base set-up makes the project environment
// first, then the link to the server. The server is started for the test and told to go at the
// end.
class IndexedProjectFindTest : public IndexServerTest<ProjectFindTest> {
 protected:
  // Unlike findAll, this waits for no worker tasks, only for the panel to stop running, with a
  // longer limit of 20. The kind is set before the find starts, and it takes effect only while the
  // language kinds are enabled.
  void findKind(Finder* f, int kind, const std::string& text) {
    f->setSearchType(kind);
    f->findField()->setStringValue(text);
    f->findAll(nullptr);
    HVRunLoop::currentRunLoop()->runUntil([&] { return !f->findIsRunning(); }, 20);
    HVRunLoop::currentRunLoop()->runUntil([] { return false; }, 0.25);
  }
  // Null for a section row, which has no result, and for a result that did not come from an index
  // find.
  LFindRow* rowAt(Finder* f, int r) {
    return dynamic_cast<LFindRow*>(f->queryViewer()->resultMatrix()->resultCellAtRow(r)->result());
  }
};

TEST_F(IndexedProjectFindTest, DefinitionsAndReferencesOfTheIndexOpenAtTheSymbol) {
  std::string dir = sample("HelloC");
  Editor* hello = openProject(dir);
  ASSERT_NE(hello, nullptr);
  Finder* finder = showFinder(hello);
  ASSERT_NE(finder, nullptr);
  EXPECT_FALSE(finder->languageKindsEnabled());
  // Asking for a definitions find before the index: the panel stays textual.
  finder->setSearchType(Finder::Definitions);
  EXPECT_EQ(finder->kindPopUp()->indexOfSelectedItem(), Finder::Textual);
  EditorIndex* index = indexed(hello);
  // The wait in indexed() ends at any state of 2 or more, or when its time is up, so the exact
  // state is checked here before anything relies on the index.
  ASSERT_EQ(index->indexingState(), 2) << "the window's root project";
  EXPECT_EQ(index->lastMessage(), "Done indexing project HelloC");
  EXPECT_TRUE(finder->languageKindsEnabled());

  findKind(finder, Finder::Definitions, "greeting");
  EXPECT_EQ(finder->foundMessage(), "2 found");
  QueryMatrix* m = finder->queryViewer()->resultMatrix();
  // The section row "Functions" and two results, the declaration and the definition.
  ASSERT_EQ(m->numberOfRows(), 3);
  EXPECT_EQ(m->resultCellAtRow(0)->text(), "Functions");
  LFindRow* definition = nullptr;
  // The order of the two results is not assumed; the one that is not a declaration is picked. Row
  // 0 is skipped because it is the section row.
  for (int r = 1; r < 3; ++r)
    if (rowAt(finder, r) && !rowAt(finder, r)->isDeclaration()) definition = rowAt(finder, r);
  ASSERT_NE(definition, nullptr);
  EXPECT_EQ(definition->file(), dir + "/greet.c");
  // Opening the definition selects the name in greet.c.
  for (int r = 1; r < 3; ++r)
    if (rowAt(finder, r) == definition) m->selectCellAtRow(r, 0);
  finder->queryViewer()->selectResultAndMakeKey(true);
  auto* view = dynamic_cast<GenericText*>(hello->firstTextObject());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(hello->firstFile()->fileName(), dir + "/greet.c");
  EXPECT_EQ(HVUTF8FromUTF16(view->getSelection()), "greeting");

  // References: the one call in main.c.
  findKind(finder, Finder::References, "greeting");
  EXPECT_EQ(finder->foundMessage(), "1 found");
  // The same matrix is filled again by each find, so m stays usable, but row numbers and results
  // from the find before do not.
  ASSERT_EQ(m->numberOfRows(), 2);
  ASSERT_NE(rowAt(finder, 1), nullptr);
  EXPECT_EQ(rowAt(finder, 1)->file(), dir + "/main.c");
  EXPECT_EQ(rowAt(finder, 1)->line(), 7);

  // Control-click on a definitions row finds that symbol's references.
  findKind(finder, Finder::Definitions, "greeting(){}");
  // The plain name found both the declaration and the definition; with "(){}" added only one of
  // them is left.
  ASSERT_EQ(finder->foundMessage(), "1 found");
  m->selectCellAtRow(1, 0);
  // The modifier flags are handed straight to the query, so no mouse event has to be made. The
  // query then starts the references find itself and puts its text in the field.
  finder->currentQuery()->resultWasSelected(m->resultCellAtRow(1)->result(), 0x40000);
  HVRunLoop::currentRunLoop()->runUntil([&] { return !finder->findIsRunning(); }, 20);
  EXPECT_EQ(finder->findField()->stringValue(), "greeting()") << "the text that finds that symbol again";
  EXPECT_EQ(finder->foundMessage(), "1 found");
  ASSERT_NE(rowAt(finder, 1), nullptr);
  EXPECT_EQ(rowAt(finder, 1)->file(), dir + "/main.c");

  // The server goes: the kinds go off and the panel is textual again.
  link_->doKillProjectServer();
  // The server goes while the loop runs, not within the kill call, so the panel's change has to be
  // waited for.
  HVRunLoop::currentRunLoop()->runUntil([&] { return !finder->languageKindsEnabled(); }, 10);
  EXPECT_FALSE(finder->languageKindsEnabled());
  EXPECT_EQ(finder->kindPopUp()->indexOfSelectedItem(), Finder::Textual);
  EXPECT_TRUE(host_.alerts.empty()) << "a server asked to go is not a loss to tell";
}

}  // namespace

// The Indexer tool: its buttons index the project through the server, it
// lists what indexing found and opens each message's file at its place.
namespace {

// Adds the Indexer tool to the indexed fixture, so its buttons act on a real server and the link
// can be asked afterwards whether that server is still there.
class IndexerTest : public IndexedProjectFindTest {
 protected:
  Indexer* showIndexer(Editor* e) {
    return dynamic_cast<Indexer*>(e->projectEditor()->displayTool(BWIndexerToolIndex));
  }
  // The flags are zero when no indexing is under way. The further 0.1 lets the last messages reach
  // the panel after the flags have cleared.
  void waitForIndexing(Indexer* indexer) {
    HVRunLoop::currentRunLoop()->runUntil([&] { return indexer->flags() == 0; }, 60);
    HVRunLoop::currentRunLoop()->runUntil([] { return false; }, 0.1);
  }
};

TEST_F(IndexerTest, IndexingTheProjectListsItsErrorsAndWarningsAndOpensThem) {
  std::string dir = sample("HelloC");
  writeFile(dir + "/main.c",
            "#include <stdio.h>\n#include \"missing.h\"\n#warning look here\n#include \"greet.h\"\n"
            "int main(void) { printf(\"%s\\n\", greeting(\"x\")); return 0; }\n",
            0644);
  Editor* hello = openProject(dir);
  ASSERT_NE(hello, nullptr);
  Indexer* indexer = showIndexer(hello);
  ASSERT_NE(indexer, nullptr) << "the Indexer tool is made by its class name";
  EXPECT_FALSE(indexer->purgeButton()->isEnabled()) << "nothing indexed yet";
  auto entry = HVMake<HVMenuItem>();
  entry->setTitle("Index");
  // Validation also fits the menu item to the state of the panel, setting its title and tag. With
  // a null item, as below, only the answer is given.
  EXPECT_TRUE(indexer->validateCommand(Indexer::IndexSubproject, entry.get()));
  EXPECT_EQ(entry->title(), "Index Project") << "the selected project is the root";
  EXPECT_EQ(entry->tag(), 1);
  EXPECT_FALSE(indexer->validateCommand(Indexer::PurgeIndices, nullptr));
  indexer->indexSubprojectCommand();
  EXPECT_EQ(indexer->targetText(), "HelloC");
  // The loop has not run since the command, so the busy state must be set by the command itself
  // and not by the server's first reply.
  EXPECT_EQ(indexer->flags(), Indexer::IndexingProject);
  EXPECT_FALSE(indexer->indexProjectButton()->isEnabled()) << "busy while indexing";
  EXPECT_TRUE(indexer->purgeButton()->isEnabled());
  EXPECT_FALSE(indexer->validateCommand(Indexer::IndexFile, nullptr)) << "busy while indexing";
  EXPECT_TRUE(indexer->validateCommand(Indexer::PurgeIndices, nullptr));
  waitForIndexing(indexer);
  EXPECT_TRUE(indexer->indexProjectButton()->isEnabled());
  EXPECT_EQ(indexer->doingText(), "");
  EXPECT_EQ(indexer->errorsText(), "1 error");
  EXPECT_EQ(indexer->warningsText(), "1 warning");
  EXPECT_EQ(EditorIndex::forEditor(hello)->lastMessage(), "Done indexing project HelloC (1 error, 1 warning)");

  // Rows: the section of main.c, then its two messages in line order.
  QueryMatrix* m = indexer->queryViewer()->resultMatrix();
  ASSERT_EQ(indexer->query()->numResults(), 2);
  int errorRow = -1;
  // Section rows have no result and the warning is not an error, so just the row of the missing
  // include is taken.
  for (int r = 0; r < m->numberOfRows(); ++r)
    if (QueryResult* q = m->resultCellAtRow(r)->result(); q && q->isError()) errorRow = r;
  ASSERT_GE(errorRow, 0);
  QueryResult* error = m->resultCellAtRow(errorRow)->result();
  // Compared in canonical form, since the path of the sample directory may go through symbolic
  // links.
  EXPECT_EQ(error->file(), std::filesystem::canonical(dir + "/main.c").string());
  EXPECT_EQ(error->line(), 2);
  EXPECT_NE(error->text().find("missing.h"), std::string::npos);
  m->selectCellAtRow(errorRow, 0);
  indexer->queryViewer()->selectResultAndMakeKey(true);
  ASSERT_NE(hello->firstFile(), nullptr);
  EXPECT_EQ(std::filesystem::canonical(hello->firstFile()->fileName()), std::filesystem::canonical(dir + "/main.c"));
  auto* view = dynamic_cast<GenericText*>(hello->firstTextObject());
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view->getSelectionStartLine(), 2) << "at the message's line";
  // A search from the back limited to position 0 finds the text only at the very start, so this
  // tests for a prefix.
  EXPECT_EQ(hello->messageText().rfind("Error: ", 0), 0u) << hello->messageText();

  // Mended on disk and indexed again as the window's file: its messages go.
  writeFile(dir + "/main.c", "#include <stdio.h>\nint main(void) { return 0; }\n", 0644);
  // The window still holds the old text; reverting brings it in line with the disk before its file
  // is indexed.
  hello->revert();
  indexer->indexFile(nullptr);
  EXPECT_EQ(indexer->flags(), Indexer::IndexingFile);
  EXPECT_EQ(indexer->targetText(), "main.c");
  waitForIndexing(indexer);
  EXPECT_EQ(indexer->query()->numResults(), 0);
  // With no messages left, the counts in parentheses are gone from the text.
  EXPECT_EQ(EditorIndex::forEditor(hello)->lastMessage(), "Done indexing main.c");

  // Purge, answered Cancel and then Purge: the server goes without an
  // alert of its loss, the panel is empty and the purge button off.
  std::vector<std::string> asked;
  // The handler reads this variable by reference, so one handler can answer Cancel first and Purge
  // later.
  int answer = HVAlertAlternateReturn;
  HVAlertHandler old = HVSetAlertHandler([&](const HVAlertRequest& r) {
    asked.push_back(r.message);
    return answer;
  });
  indexer->purgeIndices(nullptr);
  // Asking with false does not connect, so the question itself cannot bring a server back.
  EXPECT_NE(link_->getQvServer(false), nullptr) << "cancelled";
  answer = HVAlertDefaultReturn;
  indexer->purgeIndices(nullptr);
  HVRunLoop::currentRunLoop()->runUntil([&] { return link_->getQvServer(false) == nullptr; }, 10);
  // The handler refers to locals of this test, so the old one is put back before they go out of
  // scope.
  HVSetAlertHandler(old);
  // One question for each call, the cancelled one included.
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0], "This will affect all indexed projects. Really purge indices ?");
  EXPECT_EQ(link_->getQvServer(false), nullptr);
  EXPECT_FALSE(indexer->purgeButton()->isEnabled());
  EXPECT_EQ(indexer->targetText(), "");
  // These are the alerts of the link's host, kept apart from the questions gathered in asked.
  EXPECT_TRUE(host_.alerts.empty());
}

}  // namespace
