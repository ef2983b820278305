#include "find/SymbolDocumentation.h"

#include "core/EditManagerApplication.h"
#include "find/LFind.h"
#include "panelor/HVApplication.h"
#include "projects/Editor+Services.h"
#include "projects/Editor.h"

bool SymbolDocumentation::showForResult(QueryResult* result) {
  auto* row = dynamic_cast<LFindRow*>(result);
  EditManagerApplication* app = EditManagerApplication::shared();
  Editor* window = row && app ? ProjectWindowServices::frontEditor(app->editManager()) : nullptr;
  // The lookup takes a kind, not the whole type word: with the scope and
  // role bits (definition, declaration, member...) no tag prefix matches.
  if (window && window->showDocFor(SymbolFind::docDescriptionForLFindResult(row->result()),
                                   static_cast<int>(row->result().symbol().kind())))
    return true;
  HVBeep();
  return false;
}
