// FilePrompts: what a window's file prompts do with a typed name. Opening
// a typed name (a folder holding BW.project opens that project; an
// existing file opens; a missing relative name is looked for in the
// search directories and the project's file list), the open prompt's
// starting text, and the candidates among the open files that the switch
// and close prompts complete against (the file-name field's modes 1 and 2).
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "editor/Completion.h"
#include "plinthar/HVObject.h"

class EditManager;

namespace FilePrompts {
struct Lookup {
  // Directories looked in first (the current file's directory, the header
  // search paths), then the project's file list (every entry).
  std::vector<std::string> directories;
  std::vector<std::string> projectFiles;
};

// The first existing path for a relative name, or "".
std::string findFileInProjectOrInclude(const std::string& name, const Lookup& lookup);
// What was opened: "project", "file" or "" for nothing. Files open through
// openFile when one is given (a window's own), else through the controller.
std::string doOpenFile(EditManager& controller, const std::string& typed, const Lookup& lookup,
                       const std::function<bool(const std::string&)>& openFile = {});
// The open prompt's starting text.
std::string openFileStart(const std::string& currentFile, const std::string& rootProjectDir, bool selectTail);

struct OpenFile {
  HVObject* file;
  std::string shortName;
  bool empty = false;    // the window's empty file is never offered
  bool visible = false;  // shown in a text view of the window
};
// Open files (oldest first) whose short name's last component starts with
// the typed name's; walked newest first, distance the running count, or
// 10000 for a visible file with order 1.
void loadOpenFileAlternatives(const std::vector<OpenFile>& files, const std::u16string& typed, int order,
                              CompletionTable& table);
}  // namespace FilePrompts
