// What a project window answers its code views: the commands they pass on
// by name (splitting and taking over panes, tear-off windows, the open-files
// panel, the file prompts, saving, help mode) and the find
// text of the expression under the mouse. A command the window's own method
// table lists is answered there first; these come after it.
#include "projects/Editor+Forwarding.h"

#include <algorithm>
#include <unordered_map>

#include "core/BWDefaults.h"
#include "core/EditManager.h"
#include "core/services/BWDocumentServices.h"
#include "editor/CodeEditText.h"
#include "plinthar/HVException.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVString.h"
#include "projects/Editor+Index.h"
#include "projects/Editor.h"
#include "projects/FileEditor.h"
#include "projects/ProjectEditor.h"

EditorFindTextAccess& EditorFindText() {
  static EditorFindTextAccess access;
  return access;
}

namespace {

constexpr int kOpenFilesTool = 2;

template <class T>
T* objectOf(const HVValue& v) {
  return v.isObject() ? dynamic_cast<T*>(v.object().get()) : nullptr;
}

HVValue viewValue(HVTextView* view) { return HVValue(static_cast<HVObject*>(view)); }

using Command = HVValue (*)(Editor&, const HVValue&);

const std::unordered_map<HVSelector, Command>& commands() {
  static const std::unordered_map<HVSelector, Command> table = {
      // The views of the window and of its tear-off windows find the
      // window through their window's delegate.
      {HVSelector("editor"), [](Editor& e, const HVValue&) { return HVValue(static_cast<HVObject*>(&e)); }},
      {HVSelector("saveAllModifiedQuery:"),
       [](Editor& e, const HVValue&) {
         if (e.anyModified() && BWDocuments().runSaveModified) BWDocuments().runSaveModified(&e, &e, "", false);
         return HVValue();
       }},
      {HVSelector("editFileInNewWindow:"),
       [](Editor& e, const HVValue& v) {
         FileEditor* file = objectOf<FileEditor>(v);
         return viewValue(file ? e.editFileInNewWindow(file, true) : nullptr);
       }},
      {HVSelector("showBufferList:"),
       [](Editor& e, const HVValue&) {
         if (ProjectEditor* pe = e.projectEditor()) pe->displayTool(kOpenFilesTool);
         return HVValue();
       }},
      {HVSelector("splitTextIntoTwo:"),
       [](Editor& e, const HVValue& v) {
         HVTextView* view = objectOf<HVTextView>(v);
         return viewValue(view ? e.splitTextIntoTwo(view) : nullptr);
       }},
      {HVSelector("takeTextOver:"),
       [](Editor& e, const HVValue& v) {
         HVTextView* view = objectOf<HVTextView>(v);
         return viewValue(view ? e.takeTextOver(view) : nullptr);
       }},
      {HVSelector("promptForAndInsertFileIn:"),
       [](Editor& e, const HVValue& v) {
         e.promptForAndInsertFileIn(objectOf<HVTextView>(v));
         return HVValue();
       }},
      {HVSelector("setAutofocusMode:"),
       [](Editor& e, const HVValue& v) {
         e.setAutofocusMode(v.boolValue());
         return HVValue();
       }},
  };
  return table;
}

}  // namespace

bool Editor::respondsToSelector(const HVSelector& sel) const {
  return HVSuper::respondsToSelector(sel) || commands().count(sel) != 0;
}

bool Editor::forwardInvocation(const HVSelector& sel, const HVValue& arg, HVValue& result) {
  auto it = commands().find(sel);
  if (it == commands().end()) return HVSuper::forwardInvocation(sel, arg, result);
  HVRef<Editor> keep(this);  // a command may close the window
  result = it->second(*this, arg);
  return true;
}

// Every code view of every source file the controller holds follows the
// mouse while the flag is on.
void Editor::setAutofocusMode(bool flag) {
  EditManager* em = editManager();
  if (!em) return;
  for (const HVRef<HVObject>& o : em->fileEditors()) {
    auto* file = dynamic_cast<FileEditor*>(o.get());
    if (!file || !file->isSourceFile()) continue;
    for (HVTextView* v : file->textObjects())
      if (auto* code = dynamic_cast<CodeEditText*>(v)) code->setAutofocusMode(flag);
  }
}

std::optional<std::string> Editor::searchStringForText(CodeEditText* view, long start, long end) {
  const auto& find = EditorFindText().searchString;
  if (!view || !find) return std::nullopt;
  const std::u16string& text = view->string();
  long size = static_cast<long>(text.size());
  start = std::clamp(start, 0L, size);
  end = std::clamp(end, start, size);
  if (start == end) return std::nullopt;
  char16_t before = start > 0 ? text[static_cast<std::size_t>(start - 1)] : u'\0';
  std::string selection = HVUTF8FromUTF16(
      std::u16string_view(text).substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
  return find(selection, before < 0x80 ? static_cast<char>(before) : '\0');
}

void Editor::setNewFindText(const std::string& text) {
  if (const auto& set = EditorFindText().setNewFindText) set(text);
}
