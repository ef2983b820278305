// The open-files panel over the controller's documents: its rows after
// opening, showing and closing files, the sort orders and stepping.
#include "core/EditManager.h"
#include "projects/FilesList.h"
#include "projects/tests/DocumentTestSupport.h"
#include "projects/tests/ProjectTestSupport.h"
#include "projects/Editor.h"
#include "projects/ProjectEditor.h"

namespace {
struct FilesListTest : DocumentTest {
  std::unique_ptr<EditManagerOpenFiles> window;
  HVRef<FilesList> list;
  void SetUp() override {
    DocumentTest::SetUp();
    putDefaultValue("SortByName", "No");
    window = std::make_unique<EditManagerOpenFiles>(*controller_);
    list = HVMake<FilesList>();
    list->setOpenFilesWindow(window.get());
  }
  void TearDown() override {
    list = nullptr;
    window.reset();
    DocumentTest::TearDown();
  }
  HVObject* show(const std::string& path) {
    open(path);
    window->editFile(docFor(path));
    list->updateLoadedFilesMatrix();
    return docFor(path);
  }
  std::vector<std::string> rows() const {
    std::vector<std::string> r;
    for (int i = 0; i < list->numberOfRows(); ++i) r.push_back(list->titleOfRow(i));
    return r;
  }
};

TEST_F(FilesListTest, RowsFollowOpeningShowingAndClosing) {
  HVFileManager::defaultManager().createDirectoryAtPath(dir_ + "/a", true);
  HVFileManager::defaultManager().createDirectoryAtPath(dir_ + "/b", true);
  std::string a = file("a/main.c", "1"), b = file("b/main.c", "2"), u = file("util.c", "3");
  EXPECT_TRUE(rows().empty());
  show(a);
  EXPECT_EQ(rows(), (std::vector<std::string>{a}));  // alone: its whole path
  show(b);
  show(u);
  // Most recently shown first; the two main.c told apart by their folder.
  EXPECT_EQ(rows(), (std::vector<std::string>{"util.c", ".../b/main.c", ".../a/main.c"}));
  EXPECT_EQ(list->selectedFile(), docFor(u));
  show(a);
  EXPECT_EQ(rows(), (std::vector<std::string>{".../a/main.c", "util.c", ".../b/main.c"}));
  // Closing two selected files closes both; the names shorten again.
  list->selectRow(0);
  list->selectRow(1, true);
  list->removeFile(nullptr);
  EXPECT_EQ(rows(), (std::vector<std::string>{b}));
  EXPECT_EQ(list->itemAtRow(0), docFor(b));
  EXPECT_EQ(docFor(a), nullptr);
}

TEST_F(FilesListTest, SortByNameKeepsFileOrderAcrossChanges) {
  std::string x = file("x.c", ""), m = file("m.c", ""), c = file("c.c", "");
  show(x), show(m), show(c);
  list->setAlphaSort(true);
  EXPECT_TRUE(isDefaultTrue("SortByName"));
  EXPECT_EQ(rows(), (std::vector<std::string>{"c.c", "m.c", "x.c"}));
  show(m);
  EXPECT_EQ(rows(), (std::vector<std::string>{"c.c", "m.c", "x.c"}));
  EXPECT_EQ(list->selectedFile(), docFor(m));
  list->setAlphaSort(false);
  EXPECT_EQ(rows(), (std::vector<std::string>{"m.c", "c.c", "x.c"}));
}

TEST_F(FilesListTest, SteppingWrapsAndAClickShowsTheFile) {
  std::string x = file("x.c", ""), y = file("y.c", ""), z = file("z.c", "");
  show(x);
  list->gotoNextListItem(true);  // one row: nothing
  EXPECT_EQ(list->selectedFile(), docFor(x));
  show(y), show(z);  // rows z y x, z selected
  list->gotoNextListItem(false);
  EXPECT_EQ(list->matrix()->selectedRow(), 2);
  EXPECT_EQ(window->selectedFileEditor(), docFor(x));
  list->gotoNextListItem(true);
  EXPECT_EQ(list->matrix()->selectedRow(), 0);
  EXPECT_EQ(window->selectedFileEditor(), docFor(z));
  list->selectRow(1);
  list->selectFile(nullptr);
  EXPECT_EQ(window->selectedFileEditor(), docFor(y));
}
}  // namespace

// The panel as the project window's "loadedFiles" tool: its rows are the
// window's files; a file added while the pointer rests on the list is
// listed half a second later.
TEST_F(ProjectTest, TheOpenFilesToolListsItsWindowsFilesAndWaitsForARestingPointer) {
  putDefaultValue("SortByName", "No");
  std::string dir = sample("HelloC");
  Editor* editor = openProject(dir);
  ASSERT_NE(editor, nullptr);
  editor->openFileNamed(dir + "/greet.c");
  auto* list = dynamic_cast<FilesList*>(editor->projectEditor()->showToolByName("loadedFiles"));
  ASSERT_NE(list, nullptr);
  HVWindow* panel = list->window();
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  EXPECT_EQ(panel->title(), "HelloC - Open Files");
  EXPECT_EQ(panel->level(), HVFloatingWindowLevel);
  auto rows = [&] {
    std::vector<std::string> r;
    for (int i = 0; i < list->numberOfRows(); ++i) r.push_back(list->titleOfRow(i));
    return r;
  };
  EXPECT_EQ(rows(), (std::vector<std::string>{"greet.c", "main.c"}));
  // A click shows that file in the project window.
  list->selectRow(1);
  list->selectFile(nullptr);
  EXPECT_EQ(FileEditor::documentOfView(editor->textViewAt(0)), docFor(dir + "/main.c"));
  EXPECT_EQ(rows(), (std::vector<std::string>{"main.c", "greet.c"}));
  // The pointer rests on the list: a new file waits.
  HVRect frame = panel->frame();
  fixture_->server()->injectMouse(panel->windowNumber(), HVEventType::MouseMoved,
                                  {frame.size.width / 2, frame.size.height / 2}, 0, 0);
  HVRunLoop::currentRunLoop()->runUntil([] { return false; }, 0.05);
  editor->openFileNamed(dir + "/greet.h");
  EXPECT_EQ(rows(), (std::vector<std::string>{"main.c", "greet.c"}));
  ASSERT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return list->numberOfRows() == 3; }, 2.0));
  EXPECT_EQ(rows(), (std::vector<std::string>{"greet.h", "main.c", "greet.c"}));
  // Away from the list a change shows at once.
  fixture_->server()->injectMouse(editor->window()->windowNumber(), HVEventType::MouseMoved, {5, 5}, 0, 0);
  HVRunLoop::currentRunLoop()->runUntil([] { return false; }, 0.05);
  list->selectRow(2);
  list->selectFileTakeOver(nullptr);
  EXPECT_EQ(FileEditor::documentOfView(editor->textViewAt(0)), docFor(dir + "/greet.c"));
  EXPECT_EQ(rows(), (std::vector<std::string>{"greet.c", "greet.h", "main.c"}));
  alerts().script = {HVAlertAlternateReturn};
  editor->window()->performClose(nullptr);
}
