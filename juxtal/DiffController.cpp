/*
 * Holds the settings of the comparison engine and takes a file set from request to open window. A
 * request is checked, its links are resolved and its filters applied, and only then is the kind of
 * window chosen from the resulting paths. Preferences, program paths, the filter table and the
 * application directory are shared state, read and written under one lock that is held briefly and
 * never across a call that takes it again. Failures on the way come back as a null controller.
 */
#include "juxtal/DiffController.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

#include "juxtal/DiffControllerInterface.h"
#include "juxtal/FileSet.h"
#include "plinthar/HVAlertPanel.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVProcessInfo.h"

namespace juxtal {

namespace {

std::string runningProgramDirectory() {
  const std::string exe = HVProcessInfo::processInfo().executablePath();
  return exe.empty() ? "." : HVPathByDeletingLastComponent(exe);
}

bool isExecutable(const std::string& path) {
  struct stat st;
  // Execute permission on a directory means it may be searched, so the regular file test is needed
  // to keep directories out.
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

const char* yesNo(bool b) { return b ? "YES" : "NO"; }

}  // namespace

// Returns the first executable in PATH order, or an empty string. Empty entries are skipped and do
// not stand for the current directory: "/a::/b" tries only /a and /b.
std::string findProgramOnPath(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= dirs.size()) {
    std::size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    const std::string dir = dirs.substr(start, end - start);
    if (!dir.empty()) {
      const std::string candidate = HVPathByAppendingComponent(dir, name);
      if (isExecutable(candidate)) return candidate;
    }
    start = end + 1;
  }
  return "";
}

DiffController::DiffController() : conversionPrograms_(defaultFilters()) {
  applicationDirectory_ = runningProgramDirectory();
  home_ = HVExpandingTildeInPath("~");
  const char* root = std::getenv("ZARVO_ROOT");
  // getenv gives null for an unset variable, which must not reach std::string. Unset, the root
  // expands to nothing, so "$(ZARVO_ROOT)/bin/nm" becomes "/bin/nm".
  zarvoRoot_ = root ? root : "";
}

DiffController::~DiffController() = default;

JuxtalPreferences DiffController::preferences() const {
  // Hands out a copy, so a caller works with one consistent set of preferences even if they are
  // changed meanwhile.
  std::lock_guard<std::mutex> g(lock_);
  return preferences_;
}

void DiffController::setPreferences(const JuxtalPreferences& preferences) {
  std::lock_guard<std::mutex> g(lock_);
  preferences_ = preferences;
}

void DiffController::setApplicationDirectory(const std::string& dir) {
  std::lock_guard<std::mutex> g(lock_);
  applicationDirectory_ = dir;
}

std::string DiffController::applicationDirectory() const {
  std::lock_guard<std::mutex> g(lock_);
  return applicationDirectory_;
}

HVRef<DiffControllerInterface> DiffController::serviceObject() {
  // Made on the first call and kept, so later callers get the same object. It is built with a
  // reference to this controller.
  if (!service_) service_ = HVMake<DiffControllerInterface>(*this);
  return service_;
}

void DiffController::setDiffProgramPaths(const std::string& diff, const std::string& diff3) {
  std::lock_guard<std::mutex> g(lock_);
  diffPath_ = diff;
  diff3Path_ = diff3;
}

std::string DiffController::diffUtilityPath(bool diff3) const {
  std::string configured;
  {
    // The lock must be released before expandProgramString, which takes it too; holding it across
    // that call would block the thread on itself.
    std::lock_guard<std::mutex> g(lock_);
    configured = diff3 ? diff3Path_ : diffPath_;
  }
  const std::string expanded = expandProgramString(configured);
  if (isExecutable(expanded)) return expanded;
  // The GNU programs are not installed under their traditional directory
  // here: the one on PATH serves.
  const std::string found = findProgramOnPath(diff3 ? "diff3" : "diff");
  // With nothing on PATH either, the configured path is returned although it is not executable, so
  // the result does not show whether a program was found.
  return found.empty() ? expanded : found;
}

HVValue DiffController::dictionaryForFileA(const std::optional<std::string>& fileA,
                                           const std::optional<std::string>& fileB,
                                           const std::optional<std::string>& ancestor,
                                           const std::optional<std::string>& merge,
                                           const std::optional<std::string>& flags) {
  return dictionaryForFiles(fileA, fileB, ancestor, merge, flags);
}

HVValue DiffController::viewParameters() const {
  const JuxtalPreferences p = preferences();
  return HVValue::makeDictionary({{"Identical", yesNo(p.includeIdenticalFiles)},
                                  {"Added/Deleted", yesNo(p.includeAddedFiles)},
                                  {"ChangedLeft", yesNo(p.includeModifiedLeft)},
                                  {"ChangedRight", yesNo(p.includeModifiedRight)}});
}

// Returns the new window's controller, or null when a step fails. The order matters: links are
// resolved before the filters look at names and extensions, and the kind of window is decided on
// what the filters leave.
HVRef<HVObject> DiffController::doDiffForFileSet(const HVValue& fileSetIn) {
  HVValue set = fileSetIn.isDictionary() ? fileSetIn : HVValue::makeDictionary();

  // 1. Both sides must exist.
  if (!isFile(entryName(set, keys::kFileA)) || !isFile(entryName(set, keys::kFileB))) {
    HVRunAlertPanel({"Juxtal", "In order to compare files both the left and right files must exist.", "Cancel", {}, {}});
    return {};
  }
  // 2. The directory window's initial toggles.
  if (!hasKey(set, keys::kInitialViewParameters)) set.set(keys::kInitialViewParameters, viewParameters());

  // 3. Links resolved, unless the caller wants the paths as they are.
  if (!hasKey(set, keys::kDoNotExpandSymbolicLinks)) {
    for (const char* key : {keys::kFileA, keys::kFileB, keys::kAncestor, keys::kMerge}) {
      const std::string name = entryName(set, key);
      if (name.empty()) continue;
      const std::string resolved = HVResolvingSymlinksInPath(name);
      // An entry is touched only when resolving changes its name, and an empty result keeps the
      // name as it was.
      if (resolved != name && !resolved.empty()) set[key].set(keys::kName, resolved);
    }
  }

  // 4. Filters.
  std::optional<HVValue> filtered = applyFilters(set);
  // applyFilters has already shown its alert, so nothing more is said here.
  if (!filtered) return {};
  set = std::move(*filtered);

  // 5. The kind of comparison.
  const std::string a = entryName(set, keys::kFileA), b = entryName(set, keys::kFileB);
  ComparisonUI::OpenResult opened;
  // Directories are tested first: step 1 required isFile of both names, so directories that came
  // through it would also satisfy the file branch below.
  if (isDirectory(a) && isDirectory(b)) {
    // Without a user interface the result says that no interface was loaded, and so takes the same
    // way out as a window file that could not be loaded.
    opened = ui_ ? ui_->openDirectoryComparison(set) : ComparisonUI::OpenResult{false, {}};
  } else if ((isFile(a) && isFile(b)) || (isSymlink(a) && isSymlink(b))) {
    opened = ui_ ? ui_->openFileComparison(set) : ComparisonUI::OpenResult{false, {}};
  } else {
    HVRunAlertPanel({"Juxtal", "Unable to compare these files", "Cancel", {}, {}});
    return {};
  }
  // 6. No interface file, no window.
  if (!opened.interfaceLoaded) {
    std::fputs("diff.app: couldn't load gxf file\n", stdout);
    std::fflush(stdout);
    return {};
  }
  return opened.controller;
}

HV_CLASS_DEFINE_NAMED(DiffController, "DiffController")

}  // namespace juxtal
