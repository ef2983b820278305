// The project window's file prompts: open a file (or a project) by typed
// name, view one of the window's open files, or close one. Each runs the
// controller's prompt window, whose text field then edits with the shared
// file-name field editor: a typed space completes the name, against the
// file system (open) or among the window's open files (view, close).
#include <string>
#include <vector>

#include "core/BWDefaults.h"
#include "core/EditManager.h"
#include "editor/FileNameText.h"
#include "panelor/controls/HVSavePanel.h"
#include "panelor/text/view/HVTextView.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVTimer.h"
#include "projects/Editor.h"
#include "projects/FileEditor.h"
#include "projects/FilePrompts.h"
#include "projects/ProjectEditor.h"

namespace {
// Completion mode of the file prompt that runs now (the prompt window runs
// modally, so there is at most one): -1 while no file prompt runs.
struct FilePromptState {
  Editor* editor = nullptr;
  int mode = -1;
};
FilePromptState& running() {
  static FilePromptState state;
  return state;
}

// The process's two field editors for the prompt window.
FileNameText* sharedFileNameEditor(EditManager* controller) {
  static HVRef<HVTextView> editor = controller->makeFileNameFieldEditor();
  return dynamic_cast<FileNameText*>(editor.get());
}
HVTextView* sharedPlainEditor(EditManager* controller) {
  static HVRef<HVTextView> editor = controller->makeGenericTextFieldEditor();
  return editor.get();
}

bool shownInWindow(FileEditor* file, HVWindow* window) {
  for (HVTextView* v : file->textObjects())
    if (v->window() == window) return true;
  return false;
}

// Runs the window's prompt with the prompt field completing in `mode`; the
// prompt window's delegate is the window while it runs.
bool promptForFileName(Editor& editor, const std::string& title, const std::string& initial,
                       const std::string& windowTitle, int mode, std::function<bool(const std::string&)> answer) {
  EditManager* em = editor.editManager();
  HVTextField* text = em ? em->promptText() : nullptr;
  HVWindow* w = text ? text->window() : nullptr;
  if (!w) return false;
  HVWeak<HVObject> oldDelegate(w->delegate());
  FilePromptState outer = running();
  // The field asks for its editor again when its editing starts: the
  // editing of the last prompt ends, before and after.
  w->makeFirstResponder(w);
  w->setDelegate(&editor);
  running() = {&editor, mode};
  if (mode == 0 && isDefaultTrue("findFileSelectTail")) {
    // The last component of the starting path is selected, ready to be typed over.
    std::size_t from = initial.rfind(HVLastPathComponent(initial));
    HVWeak<HVTextField> field(text);
    HVRunLoop::currentRunLoop()->perform([field, from, initial] {
      HVTextField* f = field.get();
      HVTextView* editor = f ? f->currentEditor() : nullptr;
      if (!editor || from == std::string::npos) return;
      HVRange tail{static_cast<unsigned>(from), static_cast<unsigned>(initial.size() - from)};
      editor->setSelectedRange(tail);
      editor->scrollRangeToVisible(tail);
    });
  }
  bool answered = editor.prompt(title, initial, windowTitle, std::move(answer));
  running() = outer;
  w->makeFirstResponder(w);
  w->setDelegate(oldDelegate.get());
  return answered;
}
}  // namespace

HVView* Editor::windowWillReturnFieldEditor(HVWindow* window, HVObject* client) {
  EditManager* em = editManager();
  if (!em || dynamic_cast<HVOpenPanel*>(window)) return nullptr;  // an open panel keeps its own
  HVTextField* promptText = em->promptText();
  if (!promptText || window != promptText->window()) return nullptr;  // this window's own fields
  if (client != promptText || running().editor != this) return sharedPlainEditor(em);
  FileNameText* editor = sharedFileNameEditor(em);
  if (!editor) return sharedPlainEditor(em);
  editor->setInternalCompletion(running().mode);
  FileEditor* current = firstFile();
  editor->setPath(current && !current->isEmpty() ? HVPathByDeletingLastComponent(current->fileName()) : "/");
  HVWeak<Editor> self(this);
  editor->setOpenFilesSource([self](const std::u16string& name, CompletionTable& table, int order) {
    Editor* e = self.get();
    if (!e) return;
    std::vector<FilePrompts::OpenFile> files;
    for (const auto& f : e->fileEditors())
      files.push_back({f.get(), e->shortNameForFile(f.get()), f->isEmpty(), shownInWindow(f.get(), e->window())});
    FilePrompts::loadOpenFileAlternatives(files, name, order, table);
  });
  return editor;
}

void Editor::showOpenFilePanel() {
  EditManager* em = editManager();
  if (!em) return;
  FileEditor* current = firstFile(true);
  BWProject* root = projectEditor_ ? projectEditor_->rootProject() : nullptr;
  std::string start = FilePrompts::openFileStart(current && !current->isEmpty() ? current->fileName() : "",
                                                 root ? root->projectDir() : "", isDefaultTrue("findFileSelectTail"));
  HVWeak<EditManager> controller(em);
  promptForFileName(*this, "Open File:", start, "Open File or Project", 0, [this, controller](const std::string& typed) {
    EditManager* c = controller.get();
    if (!c || typed.empty()) return false;
    auto here = [this](const std::string& path) { return openFileNamed(path) != nullptr; };
    if (FilePrompts::doOpenFile(*c, typed, fileLookup(), here).empty()) {
      HVBeep();
      return false;
    }
    return true;
  });
}

void Editor::showSwitchFilePanel() {
  // The most recent file not shown here, else the most recent one.
  FileEditor* start = nullptr;
  for (auto it = fileEditors_.rbegin(); it != fileEditors_.rend() && !start; ++it)
    if (!(*it)->isEmpty() && !shownInWindow(it->get(), window_.get())) start = it->get();
  for (auto it = fileEditors_.rbegin(); it != fileEditors_.rend() && !start; ++it)
    if (!(*it)->isEmpty()) start = it->get();
  promptForFileName(*this, "View file:", start ? shortNameForFile(start) : "", "View file", 1,
                    [this](const std::string& typed) {
                      auto* f = dynamic_cast<FileEditor*>(fileForShortName(typed));
                      if (!f) {
                        HVBeep();
                        return false;
                      }
                      editFile(f);
                      return true;
                    });
}

void Editor::showKillFilePanel() {
  FileEditor* current = firstFile();
  if (current && current->isEmpty()) current = nullptr;
  promptForFileName(*this, "Close file:", current ? shortNameForFile(current) : "", "Close file", 2,
                    [this](const std::string& typed) {
                      HVRef<HVObject> file(fileForShortName(typed));
                      EditManager* em = editManager();
                      if (!file || !em) {
                        HVBeep();
                        return false;
                      }
                      // The file closes once the prompt has gone, with its views.
                      HVWeak<EditManager> controller(em);
                      HVTimer::scheduledTimer(0.09, false, [controller, file](HVTimer&) {
                        if (EditManager* c = controller.get()) c->removeFileEditor(file.get());
                      });
                      return true;
                    });
}
