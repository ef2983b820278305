// What a project window needs of the find panels for its code views: the
// search string for a piece of a view's text and the application's find
// text. The find side sits above the project windows, so the application
// hands these in at start-up; until then the window answers no search
// string and sets no find text.
#pragma once

#include <functional>
#include <optional>
#include <string>

struct EditorFindTextAccess {
  // The search string for the selected text; before is the character in
  // front of it (a newline before "-" or "+" is a method definition).
  std::function<std::optional<std::string>(const std::string& selection, char before)> searchString;
  // Makes the text the find text of the application and its find panels.
  std::function<void(const std::string& text)> setNewFindText;
};

EditorFindTextAccess& EditorFindText();
