/*
 * Turns index server reports into an Outcome for the window to apply, keeping no state of its own.
 * Fields left unset in an Outcome mean no change.
 */
#include "projects/IndexProgress.h"

namespace {
std::string lastComponent(const std::string& p) {
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? p : p.substr(slash + 1);
}
std::string directoryOf(const std::string& p) {
  const size_t slash = p.rfind('/');
  return slash == std::string::npos ? std::string() : p.substr(0, slash);
}
// An empty Expand leaves the text as it is; calling an empty std::function would throw.
std::string expanded(const IndexProgress::Expand& e, const std::string& t) { return e ? e(t) : t; }
}  // namespace

std::string IndexProgress::sourceWillLoadStatus(const std::string& baseFileName, const Expand& expand) {
  return expanded(expand, "Indexing " + baseFileName);
}

IndexProgress::Outcome IndexProgress::sourcesDidLoad(const HVArray& paths, bool indexingSingleFile, int state,
                                                     const Expand& expand) {
  Outcome o;
  if (paths.empty() || !indexingSingleFile || !paths[0].isString()) return o;
  const std::string first = paths[0].stringValue();
  const std::string name = lastComponent(first);
  const size_t dot = name.rfind('.');
  // Compares the exact extension: "a.h" gives an empty Outcome, while "a.hpp" goes on to report.
  if (dot != std::string::npos && name.substr(dot + 1) == "h") return o;
  o.clearStatus = true;
  o.message = expanded(expand, "Done indexing " + name);
  // State 2 is kept, so a single file's report does not demote the root project; other states
  // become 3.
  o.indexingState = state == 2 ? 2 : 3;
  return o;
}

IndexProgress::Outcome IndexProgress::projectDidLoad(bool haveProject, const std::string& projectPath,
                                                     const std::string& projectName, const std::string& windowProjectDir,
                                                     const Expand& expand) {
  Outcome o;
  // Set even without a project. The directories are compared as plain strings: "/w/P" matches "/w"
  // but not "/w/".
  o.indexingState = directoryOf(projectPath) == windowProjectDir ? 2 : 3;
  if (haveProject) {
    o.clearStatus = true;
    o.message = expanded(expand, "Done indexing project " + projectName);
  }
  return o;
}
