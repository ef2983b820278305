// New files in a project: made exclusively, listed, shown, and filled from
// the project's template with its placeholders.
#include <unistd.h>

#include <pwd.h>

#include "panelor/text/view/HVTextView.h"
#include "projects/tests/ProjectTestSupport.h"

// Writes a template into the project, makes util.c from it, then checks the text on disk, the
// key's list and the window.
TEST_F(ProjectTest, ANewFileComesFromTheTemplateWithItsPlaceholders) {
  std::string dir = sample("HelloC");
  Editor* editor = openProject(dir);
  ASSERT_NE(editor, nullptr);
  BWProject* p = editor->projectEditor()->rootProject();
  // The first and last template lines start with $$ and must be missing from the new file. The
  // last one has no newline, so dropping a line is also checked at the very end of the text.
  writeFile(dir + "/c.template",
            "$$ this line is for the template's reader\n"
            "/* $FILENAME$ in $directory$ by $userName$ */\n"
            "#include \"$fileNameSansExtension$.h\"\n"
            "/* $projectName$ $subProjectName$ */\n"
            "$$ and so is the last");
  FileEditor* file = editor->newInProjectForFile("util.c", "OTHER_SOURCES", p);
  ASSERT_NE(file, nullptr);
  // The user name is expected as the password database gives it for the real user id, whatever the
  // environment says.
  std::string user = ::getpwuid(::getuid())->pw_name;
  // The directory is written as its full path, and util.c without its extension gives util.h. The
  // two project placeholders come out as the fixed words project-name and subproject-name.
  EXPECT_EQ(readFile(dir + "/util.c"), "/* util.c in " + dir + " by " + user +
                                           " */\n#include \"util.h\"\n/* project-name subproject-name */\n");
  auto files = p->filesForKey("OTHER_SOURCES");
  EXPECT_NE(std::find(files.begin(), files.end(), "util.c"), files.end());
  EXPECT_EQ(FileEditor::documentOfView(editor->textViewAt(0)), file) << "the new file is shown";
  EXPECT_FALSE(file->docEdited());
  // Without a template the file stays empty.
  ASSERT_NE(editor->newInProjectForFile("util.h", "H_FILES", p), nullptr);
  EXPECT_EQ(readFile(dir + "/util.h"), "");
}

TEST_F(ProjectTest, ANewFileNeverOverwritesOneThatIsThere) {
  std::string dir = sample("HelloC");
  Editor* editor = openProject(dir);
  ASSERT_NE(editor, nullptr);
  BWProject* p = editor->projectEditor()->rootProject();
  writeFile(dir + "/notes.c", "keep me\n");
  // Emptied so that saw() cannot match an alert from an earlier step.
  alerts().asked.clear();
  EXPECT_FALSE(editor->okToAddFile("notes.c"));
  EXPECT_TRUE(alerts().saw("notes.c already exists."));
  EXPECT_EQ(editor->newInProjectForFile("notes.c", "OTHER_SOURCES", p), nullptr) << "even when not asked first";
  EXPECT_EQ(readFile(dir + "/notes.c"), "keep me\n");
  auto files = p->filesForKey("OTHER_SOURCES");
  EXPECT_EQ(std::find(files.begin(), files.end(), "notes.c"), files.end());
  struct Case {
    std::string name;
    const char* message;
  };
  // A name with a path separator is refused as invalid, and a listed name is refused with the
  // key's printed name, Other Sources.
  for (const Case& c : {Case{"sub/x.c", "is an invalid name."}, Case{"main.c", "main.c is already in Other Sources."}}) {
    SCOPED_TRACE(c.name);
    alerts().asked.clear();
    EXPECT_FALSE(editor->okToAddFile(c.name));
    EXPECT_TRUE(alerts().saw(c.message));
  }
  alerts().asked.clear();
  EXPECT_EQ(editor->newInProjectForFile("a;b.c", "OTHER_SOURCES", p), nullptr);
  EXPECT_FALSE(HVFileManager::defaultManager().fileExistsAtPath(dir + "/a;b.c"));
  // A typed name without extension takes the key's first one.
  auto extensions = BWProject::extensionListForKey("OTHER_SOURCES");
  ASSERT_FALSE(extensions.empty());
  // The extensions in the list carry no dot, so the expected name adds it.
  EXPECT_EQ(Editor::expandedNewFile("Thing", "OTHER_SOURCES"), "Thing." + extensions.front());
  EXPECT_EQ(Editor::expandedNewFile("Thing.c", "OTHER_SOURCES"), "Thing.c");
}
