/*
 * Builds lists of file paths for a search, from either the project's file tables or directories on
 * disk, and finds the text views of files. projectFiles() chooses between the two by scope_, which
 * setScope() has to fill beforehand, and openFiles() narrows the editor's files to that same list.
 * Both routes filter by the last path component and keep the first of equal paths. The project
 * window is held weakly and looked up again on each call, so its absence gives empty results,
 * except for a directory search.
 */
#include "find/ProjectFindSource.h"

#include <algorithm>
#include <filesystem>
#include <sstream>

#include "core/EditManager.h"
#include "editor/GenericText.h"
#include "find/TextMatch.h"
#include "plinthar/HVPath.h"
#include "projects/BWProject+Files.h"
#include "projects/Editor.h"
#include "projects/FileEditor.h"
#include "projects/ProjectEditor.h"

namespace {

std::vector<std::string> words(const std::string& s) {
  // Splits at white space, so a pattern or directory name cannot contain a blank; an empty string
  // gives no words.
  std::istringstream in(s);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

bool anyMatches(const std::vector<std::string>& patterns, const std::string& name) {
  // An empty pattern list matches nothing, which is why callers test for empty inclusions first.
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& p) { return globMatch(name, p, false, false); });
}

void gather(BWProject& project, const FindInfo& scope, const std::vector<std::string>& inclusions,
            const std::vector<std::string>& exclusions, std::vector<std::string>& out) {
  auto add = [&](const std::string& name) {
    std::string last = HVLastPathComponent(name);
    // Exclusions win: with inclusions "*.m" and exclusions "Test*", TestA.m is left out.
    if (anyMatches(exclusions, last)) return;
    if (!inclusions.empty() && !anyMatches(inclusions, last)) return;
    std::string path = BWProjectFiles::pathForFile(project, name);
    // A file listed twice keeps its first place in the order.
    if (std::find(out.begin(), out.end(), path) == out.end()) out.push_back(path);
  };
  std::vector<std::string> headers = project.filesForKey("H_FILES");
  // Marks headers already placed beside a class: headers A.h and Util.h with class A.m give A.h,
  // A.m, Util.h.
  std::vector<bool> headerUsed(headers.size(), false);
  if (scope.searchClasses)
    for (const std::string& cls : project.filesForKey("CLASSES")) {
      std::string base = HVPathByDeletingExtension(cls);
      for (std::size_t i = 0; i < headers.size(); ++i)
        if (!headerUsed[i] && HVPathByDeletingExtension(headers[i]) == base) {
          headerUsed[i] = true;
          if (scope.searchHeaders) add(headers[i]);
        }
      add(cls);
    }
  if (scope.searchHeaders)
    for (std::size_t i = 0; i < headers.size(); ++i)
      if (!headerUsed[i]) add(headers[i]);
  if (scope.searchOthers)
    for (const char* key : {"OTHER_SOURCES", "SUPPORTING_FILES"})
      for (const std::string& name : project.filesForKey(key)) add(name);
  // Each subproject resolves its own names but adds to the same list, so duplicates are caught
  // across the whole tree; one that does not parse is passed over.
  if (scope.searchSubprojects)
    for (const std::string& name : project.filesForKey("SUBPROJECTS"))
      if (auto sub = project.parseSubproject(name)) gather(*sub, scope, inclusions, exclusions, out);
}

}  // namespace

std::vector<std::string> ProjectFindSource::filesInSearchOrder(BWProject& project, const FindInfo& scope) {
  std::vector<std::string> out;
  gather(project, scope, words(scope.inclusions), words(scope.exclusions), out);
  return out;
}

ProjectFindSource::ProjectFindSource(ProjectEditor* projectEditor) : projectEditor_(projectEditor) {}

ProjectEditor* ProjectFindSource::projectEditor() const { return dynamic_cast<ProjectEditor*>(projectEditor_.get()); }

bool ProjectFindSource::hasProject() { return projectEditor() && projectEditor()->rootProject(); }

std::string ProjectFindSource::projectDirectory() {
  ProjectEditor* pe = projectEditor();
  return pe && pe->rootProject() ? pe->rootProject()->projectDir() : "";
}

std::vector<std::string> ProjectFindSource::filesInDirectories(const std::string& base, const FindInfo& scope) {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  std::vector<std::string> inclusions = words(scope.inclusions), exclusions = words(scope.exclusions);
  for (const std::string& d : words(scope.directories)) {
    std::string dir = HVIsAbsolutePath(d) ? d : HVPathByAppendingComponent(base, d);
    std::vector<std::string> found;
    std::error_code ec;
    auto consider = [&](const fs::directory_entry& e) {
      std::error_code fec;
      // An entry whose status cannot be read counts as not regular and is skipped.
      if (!e.is_regular_file(fec)) return;
      std::string last = e.path().filename().string();
      if (anyMatches(exclusions, last) || (!inclusions.empty() && !anyMatches(inclusions, last))) return;
      found.push_back(e.path().string());
    };
    if (scope.searchSubdirectories) {
      // ec is tested before the iterator: a missing directory gives no files, and an error midway
      // keeps those found so far and goes on to the next directory.
      for (fs::recursive_directory_iterator it(dir, fs::directory_options::skip_permission_denied, ec), end;
           !ec && it != end; it.increment(ec))
        consider(*it);
    } else {
      for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) consider(*it);
    }
    // Directory iterators give no fixed order. Sorting each directory's finds apart keeps the
    // order in which the scope names the directories.
    std::sort(found.begin(), found.end());
    // Overlapping directories, such as "src src/ui" searched with subdirectories, list each file
    // once.
    for (auto& f : found)
      if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
  }
  return out;
}

std::vector<std::string> ProjectFindSource::projectFiles() {
  ProjectEditor* pe = projectEditor();
  BWProject* root = pe ? pe->rootProject() : nullptr;
  // A directory search also works without a project; relative directories then have an empty base.
  if (scope_.searchDirectories) return filesInDirectories(root ? root->projectDir() : "", scope_);
  return root ? filesInSearchOrder(*root, scope_) : std::vector<std::string>{};
}

std::vector<std::string> ProjectFindSource::openFiles() {
  // The window's open files that the scope searches: their texts stand in
  // for the files on disk.
  std::vector<std::string> out;
  std::vector<std::string> inScope = projectFiles();
  ProjectEditor* pe = projectEditor();
  if (Editor* e = pe ? pe->editor() : nullptr)
    for (const auto& f : e->fileEditors())
      if (std::find(inScope.begin(), inScope.end(), f->fileName()) != inScope.end()) out.push_back(f->fileName());
  return out;
}

std::optional<std::string> ProjectFindSource::currentFile() {
  ProjectEditor* pe = projectEditor();
  Editor* e = pe ? pe->editor() : nullptr;
  FileEditor* f = e ? e->firstFile() : nullptr;
  if (!f) return std::nullopt;
  return f->fileName();
}

GenericText* ProjectFindSource::textViewForFile(const std::string& path, bool open) {
  ProjectEditor* pe = projectEditor();
  Editor* e = pe ? pe->editor() : nullptr;
  if (!e) return nullptr;
  if (open) return dynamic_cast<GenericText*>(e->openFileNamed(path));
  // Without open, only a document that already has an editor counts: its most recently active
  // view, or else one of its text objects.
  EditManager* em = e->editManager();
  auto* file = em ? dynamic_cast<FileEditor*>(em->findEditorForFile(path)) : nullptr;
  if (!file) return nullptr;
  HVTextView* view = em->mostRecentActiveViewForFile(file);
  return dynamic_cast<GenericText*>(view ? view : file->anyTextObject());
}
