/*
 * Turns a symbol and its type into a tag such as "function:foo" and searches for it in the
 * documentation index of each framework a project lists. lookupDocForSymbol drives the work: on
 * the first use of a framework it finds the directory, reads the index there or has the indexer
 * make one, and keeps the result in frameworks_. Later lookups are answered from that map.
 * Indexing runs the run loop, so other calls can enter the same object before the first has
 * finished; the indexing_ flag and the order in which the map is filled allow for this.
 */
#include "core/DocumentationLookup.h"

#include <cstdlib>

#include "bwproject/BWProjectKeys.h"
#include "bwproject/BWProjectType.h"
#include "core/BWStringExtras.h"
#include "plinthar/HVArchiver.h"
#include "plinthar/HVBundle.h"
#include "plinthar/HVException.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVPath.h"
#include "plinthar/HVRunLoop.h"
#include "plinthar/HVTask.h"

namespace {

bool isDirectory(const std::string& path) {
  bool dir = false;
  return HVFileManager::defaultManager().fileExistsAtPath(path, &dir) && dir;
}

// A list attribute of the project (not created when absent).
std::vector<std::string> attributeList(BWProject* project, const char* key) {
  std::vector<std::string> out;
  HVValue v = project->objectForKey(key);
  if (v.isArray())
    for (const HVValue& s : v.array())
      if (s.isString()) out.push_back(s.string());
  return out;
}

// The index as a dictionary of texts; none when the archive holds anything else.
std::optional<HVDictionary> readIndex(const std::string& path) {
  // Unarchiving reports a bad file by throwing HVException; it is logged and turned into nullopt
  // here, so callers have one kind of failure to handle.
  try {
    HVValue root = HVUnarchiver::unarchiveObjectWithFile(path);
    if (root.isDictionary()) return root.dictionary();
    HVLog("Documentation index %@ is not a dictionary", path);
  } catch (const HVException& e) {
    HVLog("Documentation index %@ cannot be read: %@", path, e.reason());
  }
  return std::nullopt;
}

}  // namespace

bool debugDocRef() {
  static const bool on = [] {
    const char* v = std::getenv("BWDebugDocRef");
    return v && (*v == 'y' || *v == 'Y');
  }();
  return on;
}

DocumentationLookup& DocumentationLookup::shared() {
  static DocumentationLookup lookup;
  return lookup;
}

std::string DocumentationLookup::docPrefixForType(int type) {
  switch (type) {
    case 1: return "typedef";
    case 2: return "objc_class";
    case 8: return "objc_category";
    case 16: return "objc_protocol";
    case 32: return "function";
    case 64: return "enum_constant";
    case 128: return "global";
    case 256: return "tag";
    case 512: return "macro";
    // Bits 1024 and 2048, alone or together (3072), share one prefix. Other combinations fall to
    // the default and give an empty prefix, so the tag then begins with the colon.
    case 1024:
    case 2048:
    case 3072: return "objc_method";
    default: return "";
  }
}

std::string DocumentationLookup::convertTagToWin32ContextString(const std::string& tag) {
  std::string s = tag;
  // "objc_method:-[A b:]" becomes "HV_DEV_DOCFOR_objc_method___A b__"; the space is kept.
  // Replacing comes before the prefix test so that a marker text beginning "HV_DEV_DOCFOR:"
  // already has the underscore form and is not given the prefix twice.
  for (char& c : s)
    if (std::string_view("()[]:+-").find(c) != std::string_view::npos) c = '_';
  if (s.rfind("HV_DEV_DOCFOR_", 0) != 0) s = "HV_DEV_DOCFOR_" + s;
  return s;
}

std::string DocumentationLookup::installationRoot() {
  if (!root_) {
    const char* env = std::getenv("HVSTELVAR_ROOT");
    // Only an absolute path is taken from the environment; an unset, empty or relative value gives
    // "/". setInstallationRoot fills the same member, and the environment is then not consulted.
    root_ = env && *env == '/' ? std::string(env) : std::string("/");
  }
  return *root_;
}

HVRef<DocumentationReference> DocumentationLookup::lookupDocForSymbol(const std::string& symbol, int type,
                                                                      BWProject* project) {
  if (!project) return {};
  HVRef<BWProjectType> projectType = project->projectType();
  // An aggregate project asks its subprojects first, depth first, and the first reference found
  // wins. Its own frameworks are searched only when they all come back empty.
  if (projectType && projectType->isAggregate()) {
    for (const std::string& name : project->filesForKey(BW_SubprojectsKey))
      if (HVRef<BWProject> sub = project->parseSubproject(name))
        if (HVRef<DocumentationReference> ref = lookupDocForSymbol(symbol, type, sub.get())) return ref;
  }
  const std::string tag = docPrefixForType(type) + ":" + symbol;
  if (debugDocRef()) HVLog("Looking up Doc for symbol tag: %@", tag);
  for (const std::string& framework : project->filesForKey(BW_FrameworksKey)) {
    auto it = frameworks_.find(framework);
    if (it == frameworks_.end()) {
      // Entered before it is filled: a framework that cannot be found or
      // indexed is not tried again.
      it = frameworks_.emplace(framework, HVDictionary{}).first;
      // Filled apart from the map, so a lookup that arrives through the run loop meanwhile sees an
      // empty entry, not a half-made one. Such a lookup may insert other frameworks; the iterator
      // survives that because std::map insertion leaves iterators valid. A container that moves
      // its elements would break this.
      HVDictionary info;
      lookForDocInFramework(framework, project, info);
      it->second = std::move(info);
    }
    const HVDictionary& info = it->second;
    auto tags = info.find("tagDict");
    if (tags == info.end() || !tags->second.isDictionary()) continue;
    auto found = tags->second.dictionary().find(tag);
    // The string stored under a tag names a document inside docPath. A framework without the tag,
    // or with a value of another type, is passed over and the next one is tried.
    if (found == tags->second.dictionary().end() || !found->second.isString()) continue;
    auto docPath = info.find("docPath");
    const std::string dir = docPath != info.end() && docPath->second.isString() ? docPath->second.string() : "";
    if (debugDocRef()) HVLog("->Found DocRef for %@\n   fw: %@, key: %@", tag, framework, found->second.string());
    return DocumentationReference::documetationReferenceForFrameworkName(framework, dir, found->second.string(), tag);
  }
  if (debugDocRef()) HVLog("->No doc found.");
  return {};
}

std::optional<std::string> DocumentationLookup::fullPathForFramework(const std::string& name, BWProject* project) {
  HVFileManager& fm = HVFileManager::defaultManager();
  if (project)
    for (const std::string& entry : attributeList(project, "FRAMEWORKSEARCH")) {
      const std::string path = HVPathByAppendingComponent(stringByExpandingEnvironmentVariables(entry), name);
      if (fm.fileExistsAtPath(path)) return path;
    }
  const std::string root = installationRoot();
  for (const char* dir : {"LocalLibrary/Frameworks", "ZarvoLibrary/Frameworks"}) {
    const std::string path = HVPathByAppendingComponent(HVPathByAppendingComponent(root, dir), name);
    if (fm.fileExistsAtPath(path)) return path;
  }
  return std::nullopt;
}

bool DocumentationLookup::lookForDocInFramework(const std::string& name, BWProject* project, HVDictionary& info) {
  std::optional<std::string> path = fullPathForFramework(name, project);
  return path && checkForDocInPath(*path, name, info);
}

std::string DocumentationLookup::indexerPath() const {
  if (!indexer_.empty()) return indexer_;
  HVRef<HVBundle> main = HVBundle::mainBundle();
  return main ? main->pathForResource("markhound", "") : std::string();
}

bool DocumentationLookup::runIndexer(const std::string& indexer, const std::string& referenceDir,
                                     const std::string& output) {
  auto task = HVMake<HVTask>();
  task->setLaunchPath(indexer);
  // Each path is one argument, whatever it holds.
  task->setArguments({"-s", "-w", "-d", referenceDir, "-f", output});
  task->setStartsNewProcessGroup(true);
  task->launch();
  // The user interface goes on while the indexer runs; a lookup asked
  // meanwhile finds nothing rather than starting a second indexer.
  indexing_ = true;
  // runUntil returns false when the time runs out before the task has ended, which is how a slow
  // indexer is told from a finished one.
  const bool ended = HVRunLoop::currentRunLoop()->runUntil([&] { return !task->isRunning(); }, timeout_);
  indexing_ = false;
  if (!ended) {
    task->terminate();
    // Gives the stopped process up to five seconds to go, since the caller removes the output file
    // straight after.
    HVRunLoop::currentRunLoop()->runUntil([&] { return !task->isRunning(); }, 5);
    HVLog("Creating the documentation index for %@ took longer than %d seconds; markhound was stopped", referenceDir,
          static_cast<int>(timeout_));
    return false;
  }
  // The status counts as an exit code only when the process exited by itself, so the reason is
  // tested along with it.
  if (task->terminationReason() != HVTask::TerminationReason::Exit || task->terminationStatus() != 0) {
    HVLog("Could not create the documentation index for %@: markhound failed (status %d)", referenceDir,
          task->terminationStatus());
    return false;
  }
  return true;
}

bool DocumentationLookup::checkForDocInPath(const std::string& frameworkPath, const std::string& name,
                                            HVDictionary& info) {
  HVRef<HVBundle> framework = HVBundle::bundleWithPath(frameworkPath);
  const std::string documentation = framework ? framework->pathForResource("Documentation", "") : std::string();
  if (documentation.empty() || !isDirectory(documentation)) return false;
  const std::string reference = HVPathByAppendingComponent(documentation, "Reference");
  const std::string index = HVPathByAppendingComponent(reference, ".BW.index");
  HVFileManager& fm = HVFileManager::defaultManager();
  // An index that comes with the framework is preferred. If it cannot be read the lookup fails
  // here, and the indexer is not run in its place.
  if (fm.fileExistsAtPath(index)) {
    std::optional<HVDictionary> tags = readIndex(index);
    if (!tags) return false;
    info["tagDict"] = HVValue(std::move(*tags));
    info["docPath"] = HVValue(reference);
    return true;
  }
  const std::string indexer = indexerPath();
  if (indexer.empty() || !fm.isExecutableFileAtPath(indexer)) {
    HVLog("Installation error - no markhound tool present!");
    return false;
  }
  // Tested before the temporary file is made, so a call that arrives while the indexer runs leaves
  // nothing to remove.
  if (indexing_) return false;
  // A file of our own, made exclusively in the private temporary directory.
  HVFileError error;
  std::optional<std::string> output = fm.createTemporaryFile("BW_idx", "", nullptr, &error);
  if (!output) {
    HVLog("Exception creating doc index (%@) ; name: %@, reason: %@", indexer, "HVFileError", error.message);
    return false;
  }
  bool ok = false;
  try {
    if (runIndexer(indexer, reference, *output)) {
      // The index is read into memory in full, so the file can be removed below whether or not
      // this worked. Nothing is written to the framework, and info changes only on success.
      if (std::optional<HVDictionary> tags = readIndex(*output)) {
        info["tagDict"] = HVValue(std::move(*tags));
        info["docPath"] = HVValue(reference);
        HVLog("Created documentation index for: %@", reference);
        ok = true;
      }
    }
  } catch (const HVException& e) {
    HVLog("Exception creating doc index (%@) ; name: %@, reason: %@", indexer, e.name(), e.reason());
  }
  // Reached after an HVException too, because the catch above ends normally.
  fm.removePath(*output);
  return ok;
}
