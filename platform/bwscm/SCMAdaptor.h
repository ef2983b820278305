// SCMAdaptor: the abstract adaptor of one version-control system. The
// controller calls the public operations; each runs the subclass's "_"
// operation, which carries it out with the version-control program and ends
// with the matching finish call (recorded, and announced to the observer).
// Failures are HVExceptions named SCMCommandErrorException or
// SCMInvalidOperationException; the controller reports them.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bwscm/SCMCommandRunner.h"
#include "bwscm/SCMStatusTable.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVValue.h"

using SCMFiles = std::vector<std::string>;

// What addSubproject: is given of a project.
struct SCMProject {
  std::string projectDir;
  std::string languageDir;  // e.g. "<project>/English.lproj"
};

// The operations the framework offers, as the finish calls name them.
enum class SCMOperation { Add, Remove, CheckOut, Update, CheckIn, Diff, Lock, Unlock, Tag, History, Status };
const char* SCMOperationName(SCMOperation op);

// One completed operation, as the framework recorded it.
struct SCMCompletion {
  SCMOperation operation;
  SCMFiles files;
  HVDictionary options;
  std::string output;  // what the program printed, for operations that show it (history)
};

class SCMAdaptor : public HVObject {
  HV_CLASS(SCMAdaptor, HVObject)
 public:
  SCMAdaptor();
  ~SCMAdaptor() override;

  virtual std::string adaptorName() const { return ""; }
  // The adaptor's information; the base holds the framework's own entries.
  virtual HVDictionary scmInfo() const;
  // Whether the directory is a work area of this system.
  virtual bool managesDirectory(const std::string& directory) const { return false; }

  // --- Operations (the controller calls these) ---
  void addFiles(const SCMFiles& files, const HVDictionary& options = {}) { _addFiles(files, options); }
  void removeFiles(const SCMFiles& files, const HVDictionary& options = {}) { _removeFiles(files, options); }
  void checkOutFiles(const SCMFiles& files, const HVDictionary& options = {}) { _checkOutFiles(files, options); }
  void updateFiles(const SCMFiles& files, const HVDictionary& options = {}) { _updateFiles(files, options); }
  void checkInFiles(const SCMFiles& files, const HVDictionary& options = {}) { _checkInFiles(files, options); }
  void diffFiles(const SCMFiles& files, const HVDictionary& options = {}) { _diffFiles(files, options); }
  void lockFiles(const SCMFiles& files, const HVDictionary& options = {}) { _lockFiles(files, options); }
  void unlockFiles(const SCMFiles& files, const HVDictionary& options = {}) { _unlockFiles(files, options); }
  void historyFiles(const SCMFiles& files, const HVDictionary& options = {}) { _historyFiles(files, options); }
  void statusFiles(const SCMFiles& files) { _statusFiles(files); }
  // Checks the tag (SCMOptionTag) with _verifyTag, then tags.
  void tagFiles(const SCMFiles& files, const HVDictionary& options);
  virtual void createWorkDirectory(const std::string& directory, const std::string& repository,
                                   const HVDictionary& options) {}
  virtual void addSubproject(const SCMProject& project);

  // Characters a tag may not hold, as text and as a set.
  virtual std::string invalidChars();
  virtual std::string _invalidCharSet();
  // Raises SCMInvalidOperationException for an empty tag or one with an
  // invalid character; answers true otherwise.
  virtual bool _verifyTag(const std::string& tag);

  // --- What subclasses call ---
  SCMStatusTable& statusTable() const;
  static std::map<std::string, std::vector<std::string>> binFiles(const SCMFiles& files) {
    return SCMStatusTable::binFiles(files);
  }
  static std::string backSlashPath(const std::string& path);
  static std::string forwardSlashPath(const std::string& path);
  static std::string absolutePathForPath(const std::string& path);
  static std::string canonicalPathForPath(const std::string& path) {
    return SCMStatusTable::canonicalPathForPath(path);
  }
  // Runs program with the arguments and file names in the directory.
  SCMCommandResult executeCommandSync(const std::string& program, const std::vector<std::string>& arguments,
                                      const SCMFiles& files, const std::string& workingDirectory,
                                      SCMFileNameGuard guard = SCMFileNameGuard::DoubleDash);
  SCMCommandResult executeCommandSync(const std::string& program, const std::vector<std::string>& arguments,
                                      const SCMFiles& files, const std::string& workingDirectory,
                                      const std::string& stdoutFile,
                                      SCMFileNameGuard guard = SCMFileNameGuard::DoubleDash);
  // Makes the directories the files will be checked out into.
  void createWorkAreaForFiles(const SCMFiles& files);
  // Shows the two files in the comparison application; whenDone runs once
  // the comparison has ended (or at once when it could not be shown).
  bool openFilesInJuxtal(const std::string& fileA, const std::string& fileB, std::function<void()> whenDone);

  void finishAddFiles(const SCMFiles& f, const HVDictionary& o) { finish(SCMOperation::Add, f, o); }
  void finishRemoveFiles(const SCMFiles& f, const HVDictionary& o) { finish(SCMOperation::Remove, f, o); }
  void finishCheckOutFiles(const SCMFiles& f, const HVDictionary& o) { finish(SCMOperation::CheckOut, f, o); }
  void finishUpdateFiles(const SCMFiles& f, const HVDictionary& o) { finish(SCMOperation::Update, f, o); }
  void finishCheckInFiles(const SCMFiles& f, const HVDictionary& o) { finish(SCMOperation::CheckIn, f, o); }
  void finishDiffFiles(const SCMFiles& f, const HVDictionary& o) { finish(SCMOperation::Diff, f, o); }
  void finishLockFiles(const SCMFiles& f, const HVDictionary& o) { finish(SCMOperation::Lock, f, o); }
  void finishUnlockFiles(const SCMFiles& f, const HVDictionary& o) { finish(SCMOperation::Unlock, f, o); }
  void finishTagFiles(const SCMFiles& f, const HVDictionary& o) { finish(SCMOperation::Tag, f, o); }
  void finishHistoryFiles(const SCMFiles& f, const HVDictionary& o, std::string output = "") {
    finish(SCMOperation::History, f, o, std::move(output));
  }
  void finishStatusFiles(const SCMFiles& f) { finish(SCMOperation::Status, f, {}); }

  const std::vector<SCMCompletion>& completions() const { return completions_; }

 protected:
  virtual void _addFiles(const SCMFiles& files, const HVDictionary& options) = 0;
  virtual void _removeFiles(const SCMFiles& files, const HVDictionary& options) = 0;
  virtual void _checkOutFiles(const SCMFiles& files, const HVDictionary& options) = 0;
  virtual void _updateFiles(const SCMFiles& files, const HVDictionary& options) = 0;
  virtual void _checkInFiles(const SCMFiles& files, const HVDictionary& options) = 0;
  virtual void _diffFiles(const SCMFiles& files, const HVDictionary& options) = 0;
  virtual void _lockFiles(const SCMFiles& files, const HVDictionary& options) = 0;
  virtual void _unlockFiles(const SCMFiles& files, const HVDictionary& options) = 0;
  virtual void _tagFiles(const SCMFiles& files, const HVDictionary& options) = 0;
  virtual void _historyFiles(const SCMFiles& files, const HVDictionary& options) = 0;
  virtual void _statusFiles(const SCMFiles& files) = 0;

 private:
  void finish(SCMOperation op, const SCMFiles& files, const HVDictionary& options, std::string output = "");
  std::vector<SCMCompletion> completions_;
};

// The text under a key of an options dictionary ("" when missing).
std::string SCMOptionString(const HVDictionary& options, const char* key);
