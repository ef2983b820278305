/*
 * Turns the text typed into a file prompt into an opened file or project, or into a list of
 * completions. Typed text is unescaped on the way in, and candidates are escaped again on the way
 * out, so both sides agree on the form of a name. The functions keep no state: the caller passes
 * in the search directories, project files and open files.
 */
#include "projects/FilePrompts.h"

#include <cctype>

#include "core/EditManager.h"
#include "editor/FileNameCompletion.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVString.h"

namespace FilePrompts {
namespace {
// An empty prefix matches every name. The casts to unsigned char are needed because tolower is
// undefined for negative values, which bytes of UTF-8 text can be.
bool startsWithFolded(const std::string& s, const std::string& prefix, bool caseInsensitive) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    unsigned char a = static_cast<unsigned char>(s[i]), b = static_cast<unsigned char>(prefix[i]);
    if (a != b && (!caseInsensitive || std::tolower(a) != std::tolower(b))) return false;
  }
  return true;
}
}  // namespace

std::string findFileInProjectOrInclude(const std::string& name, const Lookup& lookup) {
  auto& fm = HVFileManager::defaultManager();
  for (const std::string& dir : lookup.directories) {
    std::string p = HVPathByAppendingComponent(dir, name);
    if (fm.fileExistsAtPath(p)) return p;
  }
  // The directories were tried with the whole relative name, the project list only with its last
  // part: "sub/a.h" is looked up here as "a.h".
  auto hits = FileNameCompletion::findFileInList(lookup.projectFiles, HVLastPathComponent(name), false, false);
  return hits.empty() ? std::string() : hits.front();
}

std::string doOpenFile(EditManager& controller, const std::string& typed, const Lookup& lookup,
                       const std::function<bool(const std::string&)>& openFile) {
  auto open = [&](const std::string& p) {
    return (openFile ? openFile(p) : controller.openFileNamed(p) != nullptr) ? "file" : "";
  };
  std::string path = HVStandardizingPath(FileNameCompletion::unescape(typed));
  auto& fm = HVFileManager::defaultManager();
  bool isDir = false;
  if (fm.fileExistsAtPath(path, &isDir)) {
    // A folder without BW.project falls through and is handed to the opener like a file.
    if (isDir && fm.fileExistsAtPath(HVPathByAppendingComponent(path, "BW.project"))) {
      controller.openProjectNamed(path);
      return "project";
    }
    return open(path);
  }
  if (!HVIsAbsolutePath(path)) {
    std::string hit = findFileInProjectOrInclude(path, lookup);
    if (hit.empty()) return "";
    return open(HVStandardizingPath(hit));
  }
  // An absolute path that doesn't exist still goes to the opener, whose result decides; a relative
  // name that isn't found has already returned "".
  return open(path);
}

std::string openFileStart(const std::string& currentFile, const std::string& rootProjectDir, bool selectTail) {
  if (!currentFile.empty()) return selectTail ? currentFile : HVPathByDeletingLastComponent(currentFile) + "/";
  return rootProjectDir.empty() ? std::string("/") : rootProjectDir + "/";
}

void loadOpenFileAlternatives(const std::vector<OpenFile>& files, const std::u16string& typed16, int order,
                              CompletionTable& table) {
  std::string typed = FileNameCompletion::unescape(HVUTF8FromUTF16(typed16));
  std::string last = HVLastPathComponent(typed);
  // After a trailing slash no name has been started yet, so the prefix is emptied and every
  // non-empty open file qualifies.
  if (!typed.empty() && typed.back() == '/') last.clear();
  bool ci = completionIsCaseInsensitive();
  int added = 0;
  for (auto it = files.rbegin(); it != files.rend(); ++it) {
    if (it->empty) continue;
    if (!startsWithFolded(HVLastPathComponent(it->shortName), last, ci)) continue;
    // Visible files count in the running number too: with order 1 and three matches, the second of
    // them visible, the distances are 0, 10000 and 2.
    int distance = order == 1 && it->visible ? 10000 : added;
    table.addAlternative(HVUTF16FromUTF8(FileNameCompletion::escape(it->shortName)), distance);
    ++added;
  }
}
}  // namespace FilePrompts
