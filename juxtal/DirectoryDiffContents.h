// DirectoryDiffContents: the model of a directory comparison. Walks the left,
// right and ancestor trees (on the walk thread), pairs their entries by name,
// decides each entry's state, and records what the merge directory already
// holds. The result is the left tree with the right-only entries moved in.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "juxtal/FileDiffValue.h"
#include "juxtal/JuxtalCopyProtocol.h"
#include "juxtal/JuxtalPreferences.h"
#include "juxtal/TemporaryFiles.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVValue.h"

namespace juxtal {

class DiffController;

// What the walk asks of the window that started it.
class DirectoryWalkDelegate {
 public:
  virtual ~DirectoryWalkDelegate() = default;
  // Read on the walk thread, set on the main thread.
  virtual bool currentOperationCanceled() const = 0;
};

// A cancel flag that may be set from any thread.
class CancelFlag : public DirectoryWalkDelegate {
 public:
  bool currentOperationCanceled() const override { return canceled_.load(std::memory_order_acquire); }
  void cancel() { canceled_.store(true, std::memory_order_release); }
  void reset() { canceled_.store(false, std::memory_order_release); }

 private:
  std::atomic<bool> canceled_{false};
};

// The settings a walk reads, copied on the main thread before it starts.
struct WalkSettings {
  std::string filesToIgnore = "*~ *.o *.out .nfs* tags";
  bool followSymbolicLinksToFiles = false;
  static WalkSettings from(const JuxtalPreferences& p) { return {p.filesToIgnore, p.followSymbolicLinksToFiles}; }
};

class DirectoryDiffContents : public HVObject {
  HV_CLASS(DirectoryDiffContents, HVObject)

 public:
  DirectoryDiffContents() = default;
  explicit DirectoryDiffContents(DiffController& controller) : controller_(&controller) {}

  // The walk, on the calling thread. Raises HVException "CancelInitialization"
  // when the delegate cancels; isInitialized() stays false then.
  void initFromFileSet(const HVValue& fileSet, DirectoryWalkDelegate* sender, const WalkSettings& settings);

  std::string directoryA() const;
  std::string directoryB() const;
  std::string directoryAncestor() const;
  std::string directoryMerge() const;
  bool ancestorExists() const;

  // The set of one file pair of the comparison.
  HVValue fileSetWithFDV(const FileDiffValue& node);
  // Who writes merges: the client's copy delegate, else the shared FileWriter.
  HVRef<JuxtalCopyProtocol> fileManager() const;
  void setFile(const std::string& path, const char* key);
  void checkForCancellation() const;

  bool isInitialized() const { return isInitialized_.load(std::memory_order_acquire); }
  const HVRef<FileDiffValue>& fdv() const { return fdv_; }
  const HVValue& fileSet() const { return fileSet_; }
  DirectoryWalkDelegate* delegate() const { return delegate_; }
  DiffController* controller() const { return controller_; }
  TemporaryFileList& temporaryFiles() { return *temporaryFiles_; }
  void prepareToDealloc();

  // Equality of the entry at semiPath below two of the compared directories.
  bool filesAreDifferent(const std::string& dir1, const std::string& dir2, const std::string& semiPath);
  bool filesAreSameInode(const std::string& path1, const std::string& path2) const;
  bool fileContentsAreIdentical(const std::string& path1, const std::string& path2);
  // The same for two plain files known from the walk (links excluded).
  bool nodesAreDifferent(const FileDiffValue& a, const FileDiffValue& b, const std::string& semiPath);
  bool contentsAreIdentical(const std::string& path1, const std::string& path2);

 private:
  using IdentityTable = std::map<std::string, std::shared_ptr<FileDiffValue::Files>>;
  HVRef<FileDiffValue> buildNode(const std::string& path, IdentityTable& table);
  int descend(FileDiffValue* a, FileDiffValue* b, FileDiffValue* x, const std::string& semiPath);
  void initMergeSavedState(FileDiffValue& node, const std::string& semiPath);
  bool isIgnored(const std::string& name) const;

  DiffController* controller_ = nullptr;  // not owned; outlives the comparison
  HVRef<FileDiffValue> fdv_;
  HVValue fileSet_;
  std::vector<std::string> filesToIgnore_;
  bool followSymbolicLinksToFiles_ = false;
  DirectoryWalkDelegate* delegate_ = nullptr;  // not owned: the window that owns this object
  std::atomic<bool> isInitialized_{false};
  HVRef<TemporaryFileList> temporaryFiles_ = HVMake<TemporaryFileList>();
  std::set<const FileDiffValue::Files*> descending_;  // guards against a directory inside itself
};

}  // namespace juxtal
