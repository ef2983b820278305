// FileDiffValue: one entry (file or directory) of a directory comparison:
// its state, whether it is merged, and the entries of a directory. The tree
// is built by DirectoryDiffContents; the directory window reads it.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "plinthar/HVClass.h"

namespace juxtal {

class DirectoryDiffContents;
class DiffSet;

enum FileState : int {
  kStateUndecided = 0,
  kAddedOnRight = 1,    // only the right has it; the ancestor has not (or there is none)
  kRemovedOnRight = 2,  // only the left has it; the ancestor has it
  kAddedOnLeft = 3,     // only the left has it; the ancestor has not (or there is none)
  kRemovedOnLeft = 4,   // only the right has it; the ancestor has it
  kModified = 5,        // both have it and they differ
  kIdentical = 6,       // both have it and they are equal
};

class FileDiffValue : public HVObject {
  HV_CLASS(FileDiffValue, HVObject)

 public:
  using Files = std::map<std::string, HVRef<FileDiffValue>>;

  int fileState() const { return fileState_; }
  void setFileState(int state) { fileState_ = state; }
  bool leftSameAsAncestor() const { return leftSameAsAncestor_; }
  bool riteSameAsAncestor() const { return riteSameAsAncestor_; }
  bool isSymlink() const { return isSymlink_; }
  bool isMerged() const { return mergeSaved_; }
  void setMerged(bool merged) { mergeSaved_ = merged; }
  // The entries of a directory; null for files, links and directories that
  // could not be listed. Shared by the nodes of a directory reached twice.
  const std::shared_ptr<Files>& files() const { return files_; }

  // The entry's name in its parent ("" for a root); raises an
  // internal-consistency exception when the parent does not hold it.
  std::string fileName() const;
  std::string directoryName() const;
  // The path relative to the compared directories.
  std::string semiPath() const;
  HVRef<FileDiffValue> directory() const { return parent_.lock(); }
  HVRef<DirectoryDiffContents> directoryDiffContents() const;

  bool isAtomic() const;
  bool isDirectory() const;
  void checkMerged();
  bool changesOnlyOnRight(bool onRight) const;
  // A comparison of the pair, without word marks; null when it failed.
  HVRef<DiffSet> diffSet() const;
  void installDirectoryPointer(FileDiffValue* parent);

  void setFileDiffController(const HVRef<HVObject>& controller) { fileDiffController_ = controller; }
  const HVRef<HVObject>& fileDiffController() const { return fileDiffController_; }

 private:
  friend class DirectoryDiffContents;
  int fileState_ = kStateUndecided;
  bool leftSameAsAncestor_ = false;
  bool riteSameAsAncestor_ = false;
  bool isSymlink_ = false;
  bool mergeSaved_ = false;
  // What the walk's lstat found, so that equality need not ask again.
  struct Identity {
    bool known = false, regular = false;
    unsigned long long device = 0, inode = 0;
    long long size = 0;
  } identity_;
  HVWeak<FileDiffValue> parent_;
  HVWeak<DirectoryDiffContents> contents_;  // set on a root only
  std::shared_ptr<Files> files_;
  HVRef<HVObject> fileDiffController_;
};

}  // namespace juxtal
