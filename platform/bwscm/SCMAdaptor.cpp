/*
 * Holds what adaptors for different version-control systems have in common, leaving the operations
 * themselves to subclasses. A subclass runs its program through executeCommandSync and ends with a
 * finish call, which records the operation and then syncs the status table. That table and the
 * opener for file comparisons belong to the shared SCMController, so adaptors keep only their list
 * of completions. Tagging alone is checked here before the subclass gets control.
 */
#include "bwscm/SCMAdaptor.h"

#include <algorithm>

#include "bwscm/SCMController.h"
#include "bwscm/SCMErrors.h"
#include "plinthar/HVException.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVPath.h"

HV_CLASS_DEFINE(SCMAdaptor)

const char* SCMOperationName(SCMOperation op) {
  // There is no default case, so compilers that warn about unhandled enumerators can point out an
  // operation added later.
  switch (op) {
    case SCMOperation::Add: return "add";
    case SCMOperation::Remove: return "remove";
    case SCMOperation::CheckOut: return "checkout";
    case SCMOperation::Update: return "update";
    case SCMOperation::CheckIn: return "checkin";
    case SCMOperation::Diff: return "diff";
    case SCMOperation::Lock: return "lock";
    case SCMOperation::Unlock: return "unlock";
    case SCMOperation::Tag: return "tag";
    case SCMOperation::History: return "history";
    case SCMOperation::Status: return "status";
  }
  return "";
}

// A value that is not a string counts as missing. A tag given as a number therefore ends in
// _verifyTag's "A tag is required" error.
std::string SCMOptionString(const HVDictionary& options, const char* key) {
  auto it = options.find(key);
  return it != options.end() && it->second.isString() ? it->second.string() : std::string();
}

SCMAdaptor::SCMAdaptor() = default;
SCMAdaptor::~SCMAdaptor() = default;

HVDictionary SCMAdaptor::scmInfo() const { return HVDictionary{{"SCMFrameworkVersion", HVValue(1)}}; }

// _verifyTag throws on a bad tag, so _tagFiles is not reached and no command runs.
void SCMAdaptor::tagFiles(const SCMFiles& files, const HVDictionary& options) {
  _verifyTag(SCMOptionString(options, SCMOptionTag));
  _tagFiles(files, options);
}

void SCMAdaptor::addSubproject(const SCMProject&) { statusTable().sync(); }

std::string SCMAdaptor::invalidChars() { return ""; }

std::string SCMAdaptor::_invalidCharSet() { return invalidChars(); }

bool SCMAdaptor::_verifyTag(const std::string& tag) {
  if (tag.empty()) throw HVException(SCMInvalidOperationException, "A tag is required when tagging files.");
  // Asked through a virtual call that by default passes on invalidChars(), so a subclass can
  // override either one.
  const std::string invalid = _invalidCharSet();
  if (tag.find_first_of(invalid) != std::string::npos)
    throw HVException(SCMInvalidOperationException, "The tag holds a character that tags may not hold.");
  return true;
}

SCMStatusTable& SCMAdaptor::statusTable() const { return SCMController::sharedInstance().statusTable(); }

std::string SCMAdaptor::backSlashPath(const std::string& path) {
  // Paths are the same on every system this runs on.
  return path;
}

// Turns src\a\b.c into src/a/b.c, working on a copy.
std::string SCMAdaptor::forwardSlashPath(const std::string& path) {
  std::string p = path;
  std::replace(p.begin(), p.end(), '\\', '/');
  return p;
}

std::string SCMAdaptor::absolutePathForPath(const std::string& path) { return canonicalPathForPath(path); }

SCMCommandResult SCMAdaptor::executeCommandSync(const std::string& program, const std::vector<std::string>& arguments,
                                                const SCMFiles& files, const std::string& workingDirectory,
                                                SCMFileNameGuard guard) {
  return SCMCommandRunner::run(program, arguments, files, workingDirectory, guard);
}

SCMCommandResult SCMAdaptor::executeCommandSync(const std::string& program, const std::vector<std::string>& arguments,
                                                const SCMFiles& files, const std::string& workingDirectory,
                                                const std::string& stdoutFile, SCMFileNameGuard guard) {
  // SCMCommandRunner::run takes the guard before the output file, the reverse of the order here.
  return SCMCommandRunner::run(program, arguments, files, workingDirectory, guard, stdoutFile);
}

void SCMAdaptor::createWorkAreaForFiles(const SCMFiles& files) {
  // binFiles groups the files by directory, so several files in one directory lead to a single
  // create call.
  for (const auto& [dir, _] : binFiles(files)) HVFileManager::defaultManager().createDirectoryAtPath(dir, true);
}

bool SCMAdaptor::openFilesInJuxtal(const std::string& fileA, const std::string& fileB, std::function<void()> whenDone) {
  const auto& opener = SCMController::sharedInstance().comparisonOpener();
  // An opener that answers true takes over the duty to run whenDone. One that answers false must
  // not have run it, because it is called below.
  if (opener && opener(fileA, fileB, whenDone)) return true;
  if (whenDone) whenDone();
  return false;
}

void SCMAdaptor::finish(SCMOperation op, const SCMFiles& files, const HVDictionary& options, std::string output) {
  // Recorded before the sync, so completions() already holds this operation while the table
  // updates.
  completions_.push_back(SCMCompletion{op, files, options, std::move(output)});
  statusTable().sync();
}
