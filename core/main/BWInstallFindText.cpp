/*
 * Fills two hooks of EditorFindText(): one turns a selection and the character before it into a
 * search string, nullopt if that is empty; the other hands text to Finder.
 */
#include "core/main/BWInstallFindText.h"

#include <cstdint>

#include "find/Finder.h"
#include "find/SymbolFind.h"
#include "projects/Editor+Forwarding.h"

void BWInstallFindText() {
  EditorFindText().searchString = [](const std::string& selection, char before) -> std::optional<std::string> {
    std::uint32_t mask = 0;
    std::string relativeToClass;
    std::string s = SymbolFind::searchStringFromSelection(selection, before, &mask, &relativeToClass);
    if (s.empty()) return std::nullopt;
    return s;
  };
  EditorFindText().setNewFindText = [](const std::string& text) { Finder::setNewFindText(text, true); };
}
