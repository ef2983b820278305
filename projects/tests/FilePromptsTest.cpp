// File prompts: opening a typed name, the open prompt's start, and the
// switch and close prompts' candidates among the open files.
#include "core/EditManager.h"
#include "editor/FileNameText.h"
#include "projects/FilePrompts.h"
#include "projects/FileViewer.h"
#include "projects/tests/DocumentTestSupport.h"

namespace {
using FilePrompts::OpenFile;

// Each row checks only the word that doOpenFile returns, so the documents and the alert are
// checked after the loop. The file typed as "/./main.c" is then found under its plain path.
// Nothing creates the two files under lib, so the last check also shows that a project entry is
// matched by name, without the file being on disk.
TEST_F(DocumentTest, TypedNamesOpenFilesOrProjects) {
  std::string main = file("main.c", "int main;\n");
  HVFileManager::defaultManager().createDirectoryAtPath(dir_ + "/inc", true);
  std::string header = file("inc/defs.h", "");
  HVFileManager::defaultManager().createDirectoryAtPath(dir_ + "/App", true);
  writeFile(dir_ + "/App/BW.project", "{}");
  // The first list holds the search directories, the second the project's files as full paths.
  FilePrompts::Lookup lookup{{dir_ + "/inc"}, {dir_ + "/lib/first.c", dir_ + "/lib/second.c"}};
  struct Case {
    std::string typed;
    std::string opened;
  } cases[] = {
      {dir_ + "/./main.c", "file"},
      {"defs.h", "file"},           // found in a search directory
      {dir_ + "/App", "project"},   // answered by the controller
      {"nowhere.c", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(FilePrompts::doOpenFile(*controller_, c.typed, lookup), c.opened) << c.typed;
  EXPECT_NE(docFor(main), nullptr);
  EXPECT_NE(docFor(header), nullptr);
  EXPECT_TRUE(alerts().saw("Projects cannot be opened yet"));
  // The project list is searched from its first entry.
  EXPECT_EQ(FilePrompts::findFileInProjectOrInclude("first.c", lookup), dir_ + "/lib/first.c");
}

// The last argument chooses between the current file's folder, with its closing slash, and the
// whole path. With no current file the second argument takes over: "/p" gives "/p/".
TEST(FilePrompts, OpenPromptStartsAtTheCurrentFile) {
  EXPECT_EQ(FilePrompts::openFileStart("/p/src/a.c", "/p", false), "/p/src/");
  EXPECT_EQ(FilePrompts::openFileStart("/p/src/a.c", "/p", true), "/p/src/a.c");
  EXPECT_EQ(FilePrompts::openFileStart("", "/p", false), "/p/");
}

// Traced for "u" in order 1: "untitled" is dropped as empty, and the rest run from the end of the
// vector as utils.h, Utilities.h, with the visible util.c last. The sort then puts names matching
// the typed case first, which moves Utilities.h to the end. Typing "U" turns that round, so
// Utilities.h leads.
TEST(FilePrompts, SwitchCandidatesRankVisibleFilesLastAndSkipTheEmptyOne) {
  putDefaultBoolValue("caseInsensitiveCompletion", true);
  std::vector<OpenFile> files = {{nullptr, "util.c", false, true},
                                 {nullptr, "Utilities.h", false, false},
                                 {nullptr, "untitled", true, false},
                                 {nullptr, "main.c", false, false},
                                 {nullptr, "utils.h", false, false}};
  // Collects and sorts as a completion would, then keeps just the words. The sort needs the same
  // typed text as the loading, because it ranks exact case against it.
  auto rank = [&](int order, const char16_t* typed) {
    CompletionTable t;
    FilePrompts::loadOpenFileAlternatives(files, typed, order, t);
    auto rs = t.take();
    sortCompletions(rs, typed);
    std::vector<std::u16string> w;
    for (auto& r : rs) w.push_back(r.word);
    return w;
  };
  // Newest first; the visible util.c after the others; exact case first.
  EXPECT_EQ(rank(1, u"u"), (std::vector<std::u16string>{u"utils.h", u"util.c", u"Utilities.h"}));
  EXPECT_EQ(rank(1, u"uti"), (std::vector<std::u16string>{u"utils.h", u"util.c", u"Utilities.h"}));
  EXPECT_EQ(rank(2, u"ut"), (std::vector<std::u16string>{u"utils.h", u"util.c", u"Utilities.h"}));
  EXPECT_EQ(rank(2, u"U"), (std::vector<std::u16string>{u"Utilities.h", u"utils.h", u"util.c"}));
  EXPECT_EQ(rank(1, u"m"), (std::vector<std::u16string>{u"main.c"}));

  // Through the prompt field: a typed space completes among the open files.
  HVRef<FileNameText> field = HVMake<FileNameText>(HVMakeRect(0, 0, 200, 20));
  field->setInternalCompletion(1);
  // The source reads files by reference. As files is declared before the field, it is destroyed
  // after it.
  field->setOpenFilesSource([&](const std::u16string& name, CompletionTable& t, int order) {
    FilePrompts::loadOpenFileAlternatives(files, name, order, t);
  });
  field->insertText(std::string("ma "));
  EXPECT_EQ(field->string(), u"main.c");
}
}  // namespace

namespace {
// One field editor is used in both modes. main.c is not created on disk here, so it can only come
// from the open-files source, while other.c exists for the directory mode.
TEST_F(DocumentTest, FileViewerFieldCompletesInTheChosenMode) {
  FileViewer& viewer = FileViewer::shared();
  std::string other = file("other.c", "");
  bool asked = false;
  viewer.setEditor(dir_ + "/main.c", [&](const std::u16string&, CompletionTable& t, int order) {
    asked = true;
    EXPECT_EQ(order, 1);
    t.addAlternative(u"main.c", 0);
  });
  EXPECT_EQ(viewer.fileField()->stringValue(), dir_);
  EXPECT_EQ(viewer.pathField()->stringValue(), dir_);
  auto* editor = dynamic_cast<FileNameText*>(viewer.windowWillReturnFieldEditor(viewer.panel(), viewer.fileField()));
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->internalCompletion(), 1);  // item 0: the open files
  EXPECT_EQ(editor->path(), dir_ + "/");
  // The field starts out with the directory, so it is emptied to make "m" the whole typed name.
  editor->setString(u"");
  editor->insertText(std::string("m "));
  EXPECT_TRUE(asked);
  EXPECT_EQ(editor->string(), u"main.c");
  viewer.modeButton()->selectItemAtIndex(1);
  // The sender is null, so the mode has to come from the button's selected item. The editor
  // fetched earlier takes the new mode without being asked for again.
  viewer.changeMode(nullptr);
  EXPECT_EQ(editor->internalCompletion(), 0);
  editor->setString(u"");
  editor->insertText(std::string("oth "));
  EXPECT_EQ(editor->string(), u"other.c");
  EXPECT_EQ(viewer.windowWillReturnFieldEditor(viewer.panel(), viewer.pathField()), viewer.plainEditor());
}
}  // namespace
