/*
 * Answers questions about one node of the comparison tree by moving through the tree: upward over
 * weak parent links for the name, the path and the owning comparison, downward through files_ for
 * merge and change state. A node does not store its name; the parent's map holds it, so names and
 * paths depend on installDirectoryPointer having linked the tree. Only a root carries the link to
 * the DirectoryDiffContents, which supplies the file set when real paths are needed.
 */
#include "juxtal/FileDiffValue.h"

#include "juxtal/DiffController.h"
#include "juxtal/DiffSet.h"
#include "juxtal/DirectoryDiffContents.h"
#include "juxtal/FileSet.h"
#include "juxtal/JuxtalErrors.h"
#include "plinthar/HVPath.h"

namespace juxtal {

std::string FileDiffValue::fileName() const {
  HVRef<FileDiffValue> parent = parent_.lock();
  if (!parent) return "";
  // The search is by node address, not by name, so its cost grows with the size of the directory.
  if (parent->files_)
    for (const auto& [name, node] : *parent->files_)
      if (node.get() == this) return name;
  throw internalInconsistency("couldn't find subdir for file");
}

std::string FileDiffValue::directoryName() const {
  HVRef<FileDiffValue> parent = parent_.lock();
  return parent ? parent->semiPath() : std::string();
}

// Recursive through directoryName(): for a.c inside src below the root, the root gives "", src
// gives "src" and the file "src/a.c".
std::string FileDiffValue::semiPath() const {
  if (!parent_.lock()) return "";
  return HVPathByAppendingComponent(directoryName(), fileName());
}

HVRef<DirectoryDiffContents> FileDiffValue::directoryDiffContents() const {
  const FileDiffValue* node = this;
  // Holds a strong reference to the current ancestor, because node is a raw pointer and the links
  // are weak.
  HVRef<FileDiffValue> up;
  while ((up = node->parent_.lock())) node = up.get();
  return node->contents_.lock();
}

bool FileDiffValue::isAtomic() const {
  // Without an entry table the node is a leaf. A directory with one still counts as a single item
  // when the controller has a conversion program for its extension.
  if (!files_) return true;
  HVRef<DirectoryDiffContents> contents = directoryDiffContents();
  DiffController* controller = contents ? contents->controller() : nullptr;
  return controller && controller->conversionProgramForExtension(HVPathExtension(fileName())).has_value();
}

bool FileDiffValue::isDirectory() const {
  HVRef<DirectoryDiffContents> contents = directoryDiffContents();
  if (!contents) return false;
  const HVValue set = contents->fileSetWithFDV(*this);
  return juxtal::isDirectory(entryName(set, keys::kFileA)) && juxtal::isDirectory(entryName(set, keys::kFileB));
}

void FileDiffValue::checkMerged() {
  if (!files_) return;
  bool all = true;
  for (auto& [name, node] : *files_) {
    // Runs for every child even after all is false, since each subdirectory must refresh its own
    // flag. An empty directory ends up merged.
    node->checkMerged();
    if (!node->mergeSaved_) all = false;
  }
  mergeSaved_ = all;
}

// With onRight false it asks the same about the left. A directory's own state is not consulted, so
// an empty one answers true, as identical files do for both sides.
bool FileDiffValue::changesOnlyOnRight(bool onRight) const {
  if (files_) {
    for (const auto& [name, node] : *files_)
      if (!node->changesOnlyOnRight(onRight)) return false;
    return true;
  }
  switch (fileState_) {
    case kAddedOnRight:
    case kRemovedOnRight: return onRight;
    case kAddedOnLeft:
    case kRemovedOnLeft: return !onRight;
    // A modified file whose left equals the ancestor was changed on the right alone; if neither
    // side equals it, both questions answer false.
    case kModified: return onRight ? leftSameAsAncestor_ : riteSameAsAncestor_;
    case kIdentical: return true;
    default: return false;
  }
}

HVRef<DiffSet> FileDiffValue::diffSet() const {
  HVRef<DirectoryDiffContents> contents = directoryDiffContents();
  if (!contents || !contents->controller()) return {};
  HVValue set = contents->fileSetWithFDV(*this);
  set.set(keys::kNoMiniDiffs, "TRUE");
  HVRef<DiffSet> diff = HVMake<DiffSet>(*contents->controller());
  if (!diff->initFromFileSet(set)) return {};
  return diff;
}

void FileDiffValue::installDirectoryPointer(FileDiffValue* parent) {
  parent_ = parent;
  if (!files_) return;
  // Where two nodes share one entry table, the children keep the parent that was installed last.
  for (auto& [name, node] : *files_) node->installDirectoryPointer(this);
}

HV_CLASS_DEFINE_NAMED(FileDiffValue, "FileDiffValue")

}  // namespace juxtal
