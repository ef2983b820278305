// Which executables a project tree has built and where their sources lie,
// by project type, for the launch panel.

#include "bwproject/BWProject.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVUserDefaults.h"

namespace {

// The trace default is read once: the search runs often and the answer is
// not expected to change while the program runs.
bool projExecTrace() {
  static const bool trace = HVUserDefaults::standardUserDefaults()->boolForKey("ProjExecHierTrace");
  return trace;
}

// Only the logging is conditional: callers have already built their arguments, so tracing costs
// that much even when it is off.
template <class... Args>
void trace(std::string_view format, const Args&... args) {
  if (projExecTrace()) HVLog(format, args...);
}

// Compares whole names, case included.
bool isOneOf(const std::string& s, std::initializer_list<const char*> names) {
  for (const char* n : names)
    if (s == n) return true;
  return false;
}

}  // namespace

// The search starts at the root project whichever project of the tree is asked. The build path is
// handed on unexpanded, so the records keep it as the project states it.
HVArray BWProject::findExecutables() {
  BWProject* root = rootProject();
  std::string path = root->objectForKey(prefixString("BUILDDIR", halvaneOSType())).stringValue();
  if (path.empty()) path = "./";
  HVArray results;
  root->traverseForExecutablesInExecPath(path, results);
  return results;
}

// path is where this project's products are expected, and finds are appended to results.
// Subprojects are searched in the Resources directory of each wrapper found, or in path itself
// when there is none.
void BWProject::traverseForExecutablesInExecPath(const std::string& path, HVArray& results) {
  std::string type = projectTypeName();
  std::string name = projectName();
  std::vector<std::string> resources;
  auto& fm = HVFileManager::defaultManager();
  if (isOneOf(type, {"Application", "TBApplication"})) {
    for (const char* ext : {"app", "debug", "profile"}) {
      std::string wrapper = HVPathByAppendingExtension(name, ext);
      std::string wrapperPath = HVPathByAppendingComponent(path, wrapper);
      // The absolute form serves only for this test; the paths handed on stay as they were. An
      // application Demo with both Demo.app and Demo.debug built yields two records, and its
      // subprojects are searched twice.
      if (!fm.fileExistsAtPath(makePathAbsoluteWithRootAndExpand(wrapperPath))) continue;
      resources.push_back(HVPathByAppendingComponent(wrapperPath, "Resources"));
      addExecutable(HVPathByAppendingComponent(wrapperPath, name), wrapper, results);
    }
  } else if (isOneOf(type, {"Tool", "Web Application"})) {
    addExecutable(HVPathByAppendingComponent(path, name), name, results);
  } else if (isOneOf(type, {"Framework", "Loadable Bundle", "Palette"})) {
    std::string own = objectForKey(prefixString("BUILDDIR", halvaneOSType())).stringValue();
    resources.push_back(HVPathByAppendingComponent(HVPathByAppendingComponent(path, own), "Resources"));
  } else if (isOneOf(type, {"Aggregate", "Library", "Component", "Subproject", "Legacy"})) {
    // These build nothing that runs on its own.
  } else {
    HVLog("traverseForExecutablesInExecPath: Unknown project type: %@", type);
    // An unknown type ends the search of this branch, subprojects included.
    return;
  }
  for (const auto& sub : parseSubprojects()) {
    if (resources.empty()) {
      sub->traverseForExecutablesInExecPath(path, results);
    } else {
      for (const auto& r : resources) sub->traverseForExecutablesInExecPath(r, results);
    }
  }
}

// Adds a record only for an existing, executable file that is not a directory; a product not yet
// built is silently left out.
void BWProject::addExecutable(const std::string& path, const std::string& name, HVArray& results) {
  std::string absolute = makePathAbsoluteWithRootAndExpand(path);
  trace("Potential exec: %@\n", absolute);
  auto& fm = HVFileManager::defaultManager();
  bool isDir = false;
  if (!fm.fileExistsAtPath(absolute, &isDir) || isDir || !fm.isExecutableFileAtPath(absolute)) return;
  std::string root = rootProjectDir();
  std::string src = dir_;
  if (src.compare(0, root.size(), root) == 0) src = src.substr(root.size());
  if (!src.empty() && src[0] == '/') src.erase(0, 1);
  // For the root project nothing is left after its own directory is removed, and "." stands for
  // it.
  if (src.empty()) src = ".";
  results.push_back(newExecInfoDict(name, path, src));
}

// Expansion comes first, because a value that begins with a variable shows only afterwards whether
// it is absolute. Relative results are taken from the root project's directory, not this
// project's.
std::string BWProject::makePathAbsoluteWithRootAndExpand(const std::string& path) const {
  std::string p = expandProjectString(path);
  if (!HVIsAbsolutePath(p)) p = HVPathByAppendingComponent(rootProjectDir(), p);
  return HVStandardizingPath(p);
}

// The five arrays start empty; psrcDirs is filled by findSourceDirectoriesInAttrArray.
HVDictionary BWProject::newExecInfoDict(const std::string& name, const std::string& execPath,
                                        const std::string& srcPath) {
  HVDictionary d{{"name", name},         {"execPath", execPath}, {"srcPath", srcPath},
                 {"psrcDirs", HVArray()}, {"asrcDirs", HVArray()}, {"env", HVArray()},
                 {"args", HVArray()},     {"dllPaths", HVArray()}};
  trace("New exec info dictionary:\n%@\n", HVValue(d));
  return d;
}

// The empty start path makes the results relative to this project, which is not itself listed.
HVArray BWProject::findSourceDirectories() {
  HVArray results;
  traverseForSourceDirectoriesInExecPath("", results);
  return results;
}

// A parent is listed before its children, each path extending its parent's. A skipped application
// or tool takes its whole subtree with it.
void BWProject::traverseForSourceDirectoriesInExecPath(const std::string& path, HVArray& results) {
  for (const auto& sub : parseSubprojects()) {
    std::string type = sub->projectTypeName();
    if (!isOneOf(type, {"Aggregate", "Framework", "Loadable Bundle", "Palette", "Library", "Component", "Subproject",
                        "Legacy"}))
      continue;  // applications and tools, and types not known here
    std::string p = HVPathByAppendingComponent(path, HVLastPathComponent(sub->projectDir()));
    trace("Adding path to source dirs: %@\n", p);
    results.push_back(p);
    sub->traverseForSourceDirectoriesInExecPath(p, results);
  }
}

// Changes the records in place and passes over entries that are not dictionaries. It finds each
// project again from srcPath, which addExecutable stored relative to the root.
void BWProject::findSourceDirectoriesInAttrArray(HVArray& records) {
  std::string root = rootProjectDir();
  for (HVValue& record : records) {
    if (!record.isDictionary()) continue;
    std::string src = record.get("srcPath").stringValue();
    std::string file =
        HVPathByAppendingComponent(HVPathByAppendingComponent(root, src), projectFileName());
    auto project = parse(file);
    // A project that cannot be parsed gets an empty list, so any earlier value is replaced either
    // way.
    record.set("psrcDirs", project ? HVValue(project->findSourceDirectories()) : HVValue(HVArray()));
  }
}
