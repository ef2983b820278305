// Completion from the project index: a wide completion in a view of the
// file also offers the symbols of the project the file's window has open
// at the index server.
#include <algorithm>

#include "core/EditManager.h"
#include "core/services/BWIndexLinkServices.h"
#include "editor/Completion.h"
#include "panelor/HVWindow.h"
#include "plinthar/HVConnection.h"
#include "plinthar/HVDistantObject.h"
#include "plinthar/HVException.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVString.h"
#include "projects/Editor+Index.h"
#include "projects/Editor.h"
#include "projects/FileEditor.h"

namespace {
// Every kind of symbol a completion may offer (types, functions, variables,
// tags, macros, methods), in any scope and role; methods alone.
constexpr std::int64_t kCompletionKinds = 0xF40FFFF;
constexpr std::int64_t kMethodKinds = 0xF400C00;

// A selector cut after keep keyword parts (with its colon).
std::u16string firstParts(const std::u16string& selector, std::size_t keep) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < keep; ++i) {
    std::size_t colon = selector.find(u':', at);
    if (colon == std::u16string::npos) return selector;
    at = colon + 1;
  }
  return selector.substr(0, at);
}
}  // namespace

std::string FileEditor::selectorFromMethodDeclaration(const std::string& text, std::vector<int>* positions) {
  const auto& parse = BWDocuments().selectorFromMethodDeclaration;
  if (positions) *positions = {-1};
  return parse ? parse(text, positions) : std::string();
}

std::string FileEditor::selectorFromMessageExpression(const std::string& text, std::vector<int>* positions) {
  const auto& parse = BWDocuments().selectorFromMessageExpression;
  if (positions) *positions = {-1};
  return parse ? parse(text, positions) : std::string();
}

HVObject* FileEditor::indexProject(HVTextView* view) const {
  // A project window reaches the index through its index side.
  auto linkOf = [](HVObject* o) -> BWIndexLinkWindow* {
    if (auto* w = dynamic_cast<BWIndexLinkWindow*>(o)) return w;
    if (auto* e = dynamic_cast<Editor*>(o)) return EditorIndex::forEditor(e);
    return nullptr;
  };
  auto projectOf = [&](HVObject* o) -> HVObject* {
    BWIndexLinkWindow* w = linkOf(o);
    return w ? w->getQvProject() : nullptr;
  };
  if (view && view->window())
    if (HVObject* d = view->window()->delegate(); linkOf(d)) return projectOf(d);
  EditManager* controller = editManager();
  if (!controller) return nullptr;
  const HVArray& editors = controller->editorList();
  for (std::size_t i = editors.size(); i-- > 0;) {
    auto* e = editors[i].isObject() ? dynamic_cast<Editor*>(editors[i].object().get()) : nullptr;
    if (e && e->hasEditedFile(const_cast<FileEditor*>(this))) return projectOf(e);
  }
  return nullptr;
}

void FileEditor::loadAlternativesWhichMatch(const std::u16string& prefix, CompletionTable& table, GenericText* sender) {
  if (prefix.empty()) return;
  HVRef<HVObject> project(indexProject(sender));
  if (!project) return;
  try {
    // Queries are made by the server the project came from.
    HVRef<HVObject> server;
    if (auto* distant = dynamic_cast<HVDistantObject*>(project.get()); distant && distant->connectionForProxy())
      server = distant->connectionForProxy()->rootProxy();
    if (!server) return;
    HVRef<HVObject> query = server->perform("newSymbolQuery").object();
    if (!query) return;
    query->perform("setNamePattern:", HVValue(HVUTF8FromUTF16(prefix)));
    query->perform("setIgnoreCase:", HVValue(completionIsCaseInsensitive()));
    query->perform("setNamesArePrefixes:", HVValue(true));
    const bool methods = completionState().amDoingMethodCompletion;
    const std::size_t keep = std::size_t(std::count(prefix.begin(), prefix.end(), u':')) + 1;
    query->perform("setAllowableSymbolTypes:", HVValue(methods ? kMethodKinds : kCompletionKinds));
    HVValue names = project->perform("evaluateQuery:", HVValue(query));
    const HVArray* list = names.arrayIf();
    if (!list) return;
    for (const HVValue& v : *list)
      if (const std::string* name = v.stringIf()) {
        std::u16string word = HVUTF16FromUTF8(*name);
        if (methods) word = firstParts(word, keep);
        if (word.size() > prefix.size()) table.addAlternative(word, kFarDistance);
      }
  } catch (const HVException& e) {
    HVLog("Completion from the project index failed: %@", e.reason());
  }
}
