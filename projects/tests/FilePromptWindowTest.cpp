// The project window's file prompts, run in the controller's prompt window:
// the field completes file names as it is typed, and the answer opens,
// shows or closes the file.
#include "editor/FileNameText.h"
#include "panelor/HVApplication.h"
#include "projects/FileEditor.h"
#include "projects/tests/ProjectTestSupport.h"

namespace {
FileNameText* promptEditor(EditManager* controller) {
  return dynamic_cast<FileNameText*>(controller->promptText()->currentEditor());
}

// Types at the end of the field, as keys would.
void typeInto(HVTextView* field, const std::string& text) {
  field->setSelectedRange({static_cast<unsigned>(field->textLength()), 0});
  field->insertText(text);
}

std::string shownFile(Editor* editor) {
  FileEditor* f = FileEditor::documentOfView(editor->firstTextObject());
  return f ? f->fileName() : "";
}

TEST_F(ProjectTest, TheOpenPromptCompletesATypedNameAndOpensIt) {
  std::string dir = sample("HelloC");
  Editor* editor = openProject(dir);
  ASSERT_NE(editor, nullptr);
  ASSERT_NE(editor->openFileNamed(dir + "/main.c"), nullptr);
  HVRunLoop::currentRunLoop()->perform([&] {
    HVTextField* text = controller_->promptText();
    EXPECT_EQ(controller_->promptTitle()->stringValue(), "Open File:");
    EXPECT_EQ(text->window()->title(), "Open File or Project");
    EXPECT_EQ(text->stringValue(), dir + "/") << "starts in the current file's directory";
    FileNameText* field = promptEditor(controller_);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->internalCompletion(), 0);
    typeInto(field, "gre ");
    EXPECT_EQ(text->stringValue(), dir + "/greet.") << "a space completes instead of going in";
    typeInto(field, "c");
    text->setStringValue("nosuch.c");
    editor->prompted(nullptr);
    EXPECT_NE(HVApplication::sharedApplication()->modalWindow(), nullptr) << "a name found nowhere keeps the prompt";
    text->setStringValue(dir + "/greet.c");
    editor->prompted(nullptr);
  });
  editor->quickOpen(nullptr);
  EXPECT_EQ(shownFile(editor), dir + "/greet.c");

  // With findFileSelectTail the prompt starts at the file, its name selected.
  putDefaultBoolValue("findFileSelectTail", true);
  HVRunLoop::currentRunLoop()->perform([&] {
    HVRunLoop::currentRunLoop()->perform([&] {
      EXPECT_EQ(controller_->promptText()->stringValue(), dir + "/greet.c");
      FileNameText* field = promptEditor(controller_);
      ASSERT_NE(field, nullptr);
      EXPECT_EQ(field->selectedRange().location, dir.size() + 1);
      EXPECT_EQ(field->selectedRange().length, 7u);
      editor->cancelPrompt(nullptr);
    });
  });
  editor->quickOpen(nullptr);
}

TEST_F(ProjectTest, KeysTypedInThePromptCompleteTheNameAndReturnAnswers) {
  std::string dir = sample("HelloC");
  Editor* editor = openProject(dir);
  ASSERT_NE(editor, nullptr);
  for (const char* name : {"main.c", "greet.h", "greet.c"}) ASSERT_NE(editor->openFileNamed(dir + "/" + name), nullptr);
  HVRunLoop::currentRunLoop()->perform([&] {
    EXPECT_EQ(controller_->promptText()->stringValue(), "greet.h");
    // "ma" is no file's name: only its completion answers the prompt.
    for (const char* key : {"m", "a", " ", "\r"}) fixture_->server()->injectKeyDown(key);
  });
  editor->quickSwitch(nullptr);
  EXPECT_EQ(shownFile(editor), dir + "/main.c");
  EXPECT_FALSE(controller_->promptText()->window()->isVisible());
}

TEST_F(ProjectTest, ViewAndClosePromptsCompleteAmongTheWindowsOpenFiles) {
  std::string dir = sample("HelloC");
  Editor* editor = openProject(dir);
  ASSERT_NE(editor, nullptr);
  for (const char* name : {"main.c", "greet.c", "greet.h"}) ASSERT_NE(editor->openFileNamed(dir + "/" + name), nullptr);
  HVWindow* promptWindow = controller_->promptText()->window();
  HVObject* delegateBefore = promptWindow->delegate();

  // View: starts at the newest file not shown; greet.h, shown, comes last.
  HVRunLoop::currentRunLoop()->perform([&] {
    HVTextField* text = controller_->promptText();
    EXPECT_EQ(text->window()->title(), "View file");
    EXPECT_EQ(text->stringValue(), "greet.c");
    FileNameText* field = promptEditor(controller_);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->internalCompletion(), 1);
    field->setString(u"");
    typeInto(field, "gr ");
    EXPECT_EQ(text->stringValue(), "greet.");
    typeInto(field, " ");
    EXPECT_EQ(text->stringValue(), "greet.c") << "the file shown already is offered after the others";
    field->setString(u"");
    typeInto(field, "ma ");
    EXPECT_EQ(text->stringValue(), "main.c");
    editor->prompted(nullptr);
  });
  editor->quickSwitch(nullptr);
  EXPECT_EQ(shownFile(editor), dir + "/main.c");

  // Close: starts at the current file; it goes once the prompt is down.
  HVRunLoop::currentRunLoop()->perform([&] {
    HVTextField* text = controller_->promptText();
    EXPECT_EQ(text->window()->title(), "Close file");
    EXPECT_EQ(text->stringValue(), "main.c");
    FileNameText* field = promptEditor(controller_);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->internalCompletion(), 2);
    editor->prompted(nullptr);
  });
  editor->showKillFilePanel();
  auto holds = [&](const std::string& path) {
    for (const auto& f : editor->fileEditors())
      if (f->fileName() == path) return true;
    return false;
  };
  EXPECT_TRUE(HVRunLoop::currentRunLoop()->runUntil([&] { return !holds(dir + "/main.c"); }, 5.0));
  EXPECT_EQ(controller_->findEditorForFile(dir + "/main.c"), nullptr);
  EXPECT_TRUE(holds(dir + "/greet.c"));

  // Another prompt edits plainly; the prompt window's delegate is back.
  EXPECT_EQ(promptWindow->delegate(), delegateBefore);
  HVRunLoop::currentRunLoop()->perform([&] {
    HVTextView* field = controller_->promptText()->currentEditor();
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(dynamic_cast<FileNameText*>(field), nullptr);
    typeInto(field, " x");
    EXPECT_EQ(controller_->promptText()->stringValue(), "a x");
    editor->prompted(nullptr);
  });
  EXPECT_TRUE(editor->prompt("Name:", "a", "Plain", [](const std::string&) { return true; }));
}
}  // namespace
