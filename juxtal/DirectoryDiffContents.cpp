/*
 * Reads two directory trees, and an ancestor tree if one is named, and compares them into a single
 * tree of states. initFromFileSet drives it: buildNode reads each tree, descend compares them and
 * adds entries found only on the right to the left tree, and initMergeSavedState then marks what
 * the merge directory already holds. The left tree therefore ends up as the result for both sides.
 * Cancelling throws from within any of these walks, and isInitialized_ becomes true only after all
 * of them have finished.
 */
#include "juxtal/DirectoryDiffContents.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

#include "juxtal/DiffController.h"
#include "juxtal/FileSet.h"
#include "juxtal/FileWriter.h"
#include "juxtal/JuxtalErrors.h"
#include "juxtal/JuxtalText.h"
#include "juxtal/JuxtalUtilities.h"
#include "plinthar/HVFormat.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVPath.h"

namespace juxtal {

namespace {

// Patterns are separated by blanks, and a run of blanks adds no empty pattern: "*.o  *.tmp" gives
// two.
std::vector<std::string> splitPatterns(const std::string& s) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t blank = s.find(' ', start);
    std::string p = s.substr(start, blank == std::string::npos ? std::string::npos : blank - start);
    if (!p.empty()) out.push_back(std::move(p));
    if (blank == std::string::npos) break;
    start = blank + 1;
  }
  return out;
}

// An entry found on one side only passes its state to everything below it, as there is nothing to
// compare the children with.
void setStateDeep(FileDiffValue& node, int state) {
  node.setFileState(state);
  if (node.files())
    for (auto& [name, child] : *node.files()) setStateDeep(*child, state);
}

std::optional<std::string> linkTarget(const std::string& path) {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlink(path.c_str(), buf.data(), buf.size());
  if (n < 0) return std::nullopt;
  // readlink writes no terminating null, so the length it returns is the only end of the text.
  buf.resize(static_cast<std::size_t>(n));
  return buf;
}

}  // namespace

std::string DirectoryDiffContents::directoryA() const { return entryName(fileSet_, keys::kFileA); }
std::string DirectoryDiffContents::directoryB() const { return entryName(fileSet_, keys::kFileB); }
std::string DirectoryDiffContents::directoryAncestor() const { return entryName(fileSet_, keys::kAncestor); }
std::string DirectoryDiffContents::directoryMerge() const { return entryName(fileSet_, keys::kMerge); }
bool DirectoryDiffContents::ancestorExists() const { return !directoryAncestor().empty(); }

// The exception unwinds the whole recursion. The thread that reads the right tree calls this too,
// so the delegate can be asked from two threads at once.
void DirectoryDiffContents::checkForCancellation() const {
  if (delegate_ && delegate_->currentOperationCanceled())
    throw HVException(kCancelInitialization, "Cancel button was pressed.");
}

// Patterns are matched against the bare entry name, not its path, so they apply at every depth.
bool DirectoryDiffContents::isIgnored(const std::string& name) const {
  for (const auto& p : filesToIgnore_)
    if (globMatch(name, p)) return true;
  return false;
}

void DirectoryDiffContents::initFromFileSet(const HVValue& fileSet, DirectoryWalkDelegate* sender,
                                            const WalkSettings& settings) {
  // Cleared first, so that a thread that tests the flag does not take a half-built tree for a
  // finished one. The release store at the end makes the finished tree visible to a thread that
  // reads the flag with acquire.
  isInitialized_.store(false, std::memory_order_release);
  delegate_ = sender;
  fileSet_ = fileSet;
  filesToIgnore_ = splitPatterns(settings.filesToIgnore);
  followSymbolicLinksToFiles_ = settings.followSymbolicLinksToFiles;
  // A cancelled walk leaves its directories in this set, because descend removes them only on a
  // normal return; left there, they would be skipped now.
  descending_.clear();

  // The trees are read side by side: reading one waits on the file system
  // as much as it works, and the two share nothing until they are compared.
  IdentityTable leftTable, rightTable, ancestorTable;
  const std::string leftDir = directoryA(), rightDir = directoryB();
  const std::string ancestorDir = ancestorExists() ? directoryAncestor() : std::string();
  std::future<HVRef<FileDiffValue>> rightTree =
      std::async(std::launch::async, [&] { return buildNode(rightDir, rightTable); });
  HVRef<FileDiffValue> left, right, ancestor;
  try {
    left = buildNode(leftDir, leftTable);
    if (!ancestorDir.empty()) ancestor = buildNode(ancestorDir, ancestorTable);
  } catch (...) {
    // The other thread uses rightDir and rightTable by reference, so it must end before they go
    // out of scope. If it failed as well, its exception is dropped in favour of this one.
    rightTree.wait();
    throw;
  }
  // Waits for the right tree, and throws here whatever its thread threw, such as a cancellation.
  right = rightTree.get();

  for (FileDiffValue* root : {left.get(), right.get(), ancestor.get()}) {
    if (!root) continue;
    // A root has no parent, hence the null pointer. This has to come before descend, which gives
    // the entries it takes over from the right a new parent.
    root->installDirectoryPointer(nullptr);
    root->contents_ = this;
  }
  fdv_ = left;
  descend(left.get(), right.get(), ancestor.get(), "");
  // Must follow descend, since it reads the states set there. It may run filters of its own, so
  // their temporary files can be removed only after it.
  if (!directoryMerge().empty()) initMergeSavedState(*left, "");
  // Filter outputs were only needed to decide equality.
  temporaryFiles_->processFilesToDelete();
  isInitialized_.store(true, std::memory_order_release);
}

// Reads one entry and, for a directory, everything below it. A node without files_ is a leaf: a
// file, a symbolic link, or a directory that could not be opened.
HVRef<FileDiffValue> DirectoryDiffContents::buildNode(const std::string& path, IdentityTable& table) {
  checkForCancellation();
  HVRef<FileDiffValue> node = HVMake<FileDiffValue>();
  struct stat own;
  // lstat describes the link and not its target. What it finds is kept in the node, so
  // nodesAreDifferent need not ask the file system again.
  const bool known = ::lstat(path.c_str(), &own) == 0;
  node->isSymlink_ = known && S_ISLNK(own.st_mode);
  if (known)
    node->identity_ = {true, S_ISREG(own.st_mode) != 0, static_cast<unsigned long long>(own.st_dev),
                       static_cast<unsigned long long>(own.st_ino), static_cast<long long>(own.st_size)};
  if (node->isSymlink_) return node;
  // Only a directory has entries (and only it is worth opening).
  if (known && !S_ISDIR(own.st_mode)) return node;
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return node;
  struct stat st;
  // Device and inode together identify a directory whatever path led to it. If they cannot be had,
  // the key stays empty and the directory is read without being shared.
  const std::string key = ::fstat(dirfd(dir), &st) == 0 ? HVFormat("%d,%d", static_cast<long long>(st.st_dev),
                                                                      static_cast<long long>(st.st_ino))
                                                          : std::string();
  if (!key.empty()) {
    auto it = table.find(key);
    if (it != table.end()) {  // the same directory again, through a hard link
      ::closedir(dir);
      // Both nodes now share one map, so a change to the entries of one shows in the other.
      node->files_ = it->second;
      return node;
    }
  }
  auto files = std::make_shared<FileDiffValue::Files>();
  // Entered before the children are read, so a directory that contains itself finds its own map
  // below instead of recursing without end.
  if (!key.empty()) table[key] = files;
  node->files_ = files;
  // The names are collected first and the directory closed before going deeper, so a deep tree
  // does not hold one open descriptor for each level.
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    unsigned char type = e->d_type;
    // Some file systems do not report a type. Only devices matter here, so everything else passes
    // as a regular file, and an entry that cannot be examined is kept.
    if (type == DT_UNKNOWN) {
      struct stat es;
      if (::lstat(HVPathByAppendingComponent(path, name).c_str(), &es) == 0)
        type = S_ISBLK(es.st_mode) ? DT_BLK : S_ISCHR(es.st_mode) ? DT_CHR : DT_REG;
    }
    if (type == DT_BLK || type == DT_CHR) continue;
    if (isIgnored(name)) continue;
    names.push_back(name);
  }
  ::closedir(dir);
  for (const auto& name : names) (*files)[name] = buildNode(HVPathByAppendingComponent(path, name), table);
  return node;
}

// Sets the state of a and all below it, and returns it so that the parent can tell whether it
// changed. b and x may be null, but a may not; entries missing on the left are handled by the
// parent's second loop. semi is the path below the roots, empty at the top.
int DirectoryDiffContents::descend(FileDiffValue* a, FileDiffValue* b, FileDiffValue* x, const std::string& semi) {
  checkForCancellation();
  const bool withAncestor = ancestorExists();
  if (!b) {
    // An entry missing on the right was removed there if the ancestor had it; otherwise it was
    // added on the left.
    setStateDeep(*a, withAncestor && x ? kRemovedOnRight : kAddedOnLeft);
    return a->fileState_;
  }
  if (!a->files_ && !b->files_) {
    a->fileState_ = nodesAreDifferent(*a, *b, semi) ? kModified : kIdentical;
    // These flags tell which side moved away from the ancestor. If left matches and right does
    // not, the change was made on the right.
    if (x) {
      a->leftSameAsAncestor_ = !filesAreDifferent(directoryAncestor(), directoryA(), semi);
      a->riteSameAsAncestor_ = !filesAreDifferent(directoryAncestor(), directoryB(), semi);
    }
    return a->fileState_;
  }
  // A file on one side and a directory on the other count as modified, without looking inside the
  // directory.
  if (!a->files_ || !b->files_) {
    a->fileState_ = kModified;
    return a->fileState_;
  }
  // A directory that holds itself (a bind mount, say) is compared once.
  if (descending_.count(a->files_.get())) return a->fileState_ ? a->fileState_ : kIdentical;
  // Holds the map and not the node, because nodes for the same directory share one map.
  descending_.insert(a->files_.get());
  a->fileState_ = kIdentical;
  for (auto& [name, child] : *a->files_) {
    FileDiffValue* bc = nullptr;
    if (auto it = b->files_->find(name); it != b->files_->end()) bc = it->second.get();
    FileDiffValue* xc = nullptr;
    if (x && x->files_)
      if (auto it = x->files_->find(name); it != x->files_->end()) xc = it->second.get();
    // The loop goes on after the first difference, as each child needs its own state. A single
    // added file is enough to make every directory above it modified.
    if (descend(child.get(), bc, xc, HVPathByAppendingComponent(semi, name)) != kIdentical)
      a->fileState_ = kModified;
  }
  for (auto& [name, child] : *b->files_) {
    if (a->files_->count(name)) continue;
    const bool inAncestor = withAncestor && x && x->files_ && x->files_->count(name);
    setStateDeep(*child, inAncestor ? kRemovedOnLeft : kAddedOnRight);
    // The child now hangs in the left tree as well, so its parent must be a and no longer the node
    // on the right.
    child->installDirectoryPointer(a);
    (*a->files_)[name] = child;
    a->fileState_ = kModified;
  }
  // Only directories on the current path stay in the set, so the same one met elsewhere in the
  // tree is compared again.
  descending_.erase(a->files_.get());
  return a->fileState_;
}

bool DirectoryDiffContents::nodesAreDifferent(const FileDiffValue& a, const FileDiffValue& b, const std::string& semi) {
  const auto& ia = a.identity_;
  const auto& ib = b.identity_;
  // The shortcuts below hold only for two regular files whose details are known; links and
  // anything else take the slower path.
  if (!ia.known || !ib.known || !ia.regular || !ib.regular) return filesAreDifferent(directoryA(), directoryB(), semi);
  // The same device and inode mean one file under two names, so nothing has to be read.
  if (ia.device == ib.device && ia.inode == ib.inode) return false;
  const std::string p1 = HVPathByAppendingComponent(directoryA(), semi), p2 = HVPathByAppendingComponent(directoryB(), semi);
  // Files of 120 and 95 bytes differ without being read. If a conversion program applies to either
  // extension, the sizes prove nothing, because the filtered contents are what is compared.
  if (ia.size != ib.size) {
    bool apply1 = false, apply2 = false;
    if (controller_) {
      controller_->conversionProgramForExtension(HVPathExtension(p1), nullptr, &apply1);
      controller_->conversionProgramForExtension(HVPathExtension(p2), nullptr, &apply2);
    }
    if (!apply1 && !apply2) return true;
  }
  return !contentsAreIdentical(p1, p2);
}

bool DirectoryDiffContents::filesAreDifferent(const std::string& dir1, const std::string& dir2,
                                              const std::string& semiPath) {
  const std::string p1 = HVPathByAppendingComponent(dir1, semiPath), p2 = HVPathByAppendingComponent(dir2, semiPath);
  struct stat s1, s2;
  // If either call fails, the structs may be unset, so each use below first tests ok. The contents
  // are then compared, and a file that cannot be read counts as different.
  const bool ok = ::lstat(p1.c_str(), &s1) == 0 && ::lstat(p2.c_str(), &s2) == 0;
  if (ok && s1.st_dev == s2.st_dev && s1.st_ino == s2.st_ino) return false;
  // Two plain files of different sizes differ, unless a filter decides what
  // is compared.
  if (ok && S_ISREG(s1.st_mode) && S_ISREG(s2.st_mode) && s1.st_size != s2.st_size) {
    bool apply1 = false, apply2 = false;
    if (controller_) {
      controller_->conversionProgramForExtension(HVPathExtension(p1), nullptr, &apply1);
      controller_->conversionProgramForExtension(HVPathExtension(p2), nullptr, &apply2);
    }
    if (!apply1 && !apply2) return true;
  }
  return !fileContentsAreIdentical(p1, p2);
}

// lstat does not follow links, so a link and the file it points to are not the same here.
bool DirectoryDiffContents::filesAreSameInode(const std::string& path1, const std::string& path2) const {
  struct stat s1, s2;
  return ::lstat(path1.c_str(), &s1) == 0 && ::lstat(path2.c_str(), &s2) == 0 && s1.st_dev == s2.st_dev &&
         s1.st_ino == s2.st_ino;
}

bool DirectoryDiffContents::fileContentsAreIdentical(const std::string& path1, const std::string& path2) {
  const bool link1 = isSymlink(path1), link2 = isSymlink(path2);
  // Two links are equal when they hold the same target path; what the targets contain is not
  // looked at. A link that cannot be read counts as different.
  if (link1 && link2) {
    const auto t1 = linkTarget(path1), t2 = linkTarget(path2);
    return t1 && t2 && *t1 == *t2;
  }
  if ((link1 || link2) && followSymbolicLinksToFiles_) return false;
  return contentsAreIdentical(path1, path2);
}

bool DirectoryDiffContents::contentsAreIdentical(const std::string& path1, const std::string& path2) {
  std::optional<std::string> c1, c2;
  if (controller_) {
    c1 = controller_->filteredFileContents(path1, true, *temporaryFiles_);
    c2 = controller_->filteredFileContents(path2, true, *temporaryFiles_);
  } else {
    c1 = readFileBytes(path1);
    c2 = readFileBytes(path2);
  }
  if (!c1) HVLog("File '%@' is unreadable or was deleted.", path1);
  if (!c2) HVLog("File '%@' is unreadable or was deleted.", path2);
  // Two files that both fail to read are not identical, so a read error shows up as a difference
  // instead of being hidden.
  return c1 && c2 && *c1 == *c2;
}

// Children come first, so that checkMerged() on a directory runs when their marks are already set.
void DirectoryDiffContents::initMergeSavedState(FileDiffValue& node, const std::string& semi) {
  checkForCancellation();
  const std::string counterpart = HVPathByAppendingComponent(directoryMerge(), semi);
  if (node.files_ && juxtal::isDirectory(counterpart)) {
    for (auto& [name, child] : *node.files_) initMergeSavedState(*child, HVPathByAppendingComponent(semi, name));
    node.checkMerged();
    return;
  }
  struct stat st;
  // Only an entry that is the same on both sides can count as saved without a choice by the user,
  // and the left file then stands for both. The inode test comes first because it can spare
  // reading the contents.
  if (node.fileState_ == kIdentical && ::lstat(counterpart.c_str(), &st) == 0) {
    const std::string left = HVPathByAppendingComponent(directoryA(), semi);
    node.mergeSaved_ = filesAreSameInode(left, counterpart) || fileContentsAreIdentical(left, counterpart);
    return;
  }
  node.mergeSaved_ = false;
}

// Builds the set for comparing one entry of the tree, with the entry's relative path added to each
// root. The merge entry is an empty dictionary, and so is the ancestor when there is none, so the
// keys are present either way.
HVValue DirectoryDiffContents::fileSetWithFDV(const FileDiffValue& node) {
  const std::string semi = node.semiPath();
  HVValue set = HVValue::makeDictionary();
  if (const HVValue* flags = fileSet_.find(keys::kFlags)) set.set(keys::kFlags, *flags);
  set.set(keys::kFileA, HVValue::makeDictionary({{keys::kName, HVPathByAppendingComponent(directoryA(), semi)}}));
  set.set(keys::kFileB, HVValue::makeDictionary({{keys::kName, HVPathByAppendingComponent(directoryB(), semi)}}));
  set.set(keys::kAncestor, ancestorExists() ? HVValue::makeDictionary(
                                                  {{keys::kName, HVPathByAppendingComponent(directoryAncestor(), semi)}})
                                            : HVValue::makeDictionary());
  set.set(keys::kMerge, HVValue::makeDictionary());
  // Both objects go in as weak references, so the set does not own the tree it came from. The
  // const_cast is there only because the reference takes a non-const pointer.
  set.set(keys::kDirectoryDiff, HVValue(HVRef<HVObject>(HVMake<WeakReference>(this))));
  set.set(keys::kFDV, HVValue(HVRef<HVObject>(HVMake<WeakReference>(const_cast<FileDiffValue*>(&node)))));
  return set;
}

// A copy delegate in the file set takes precedence; if it is missing or of another type, the
// shared writer is used.
HVRef<JuxtalCopyProtocol> DirectoryDiffContents::fileManager() const {
  const HVValue* d = fileSet_.find(keys::kCopyDelegate);
  if (HVRef<JuxtalCopyProtocol> delegate = d ? d->objectAs<JuxtalCopyProtocol>() : HVRef<JuxtalCopyProtocol>())
    return delegate;
  return FileWriter::shared();
}

// Changes the name in one entry and keeps its other fields. The tree is not read again, so the
// states still describe the earlier directory until initFromFileSet runs.
void DirectoryDiffContents::setFile(const std::string& path, const char* key) {
  HVValue set = fileSet_;
  if (!set.get(key).isDictionary()) set.set(key, HVValue::makeDictionary());
  set[key].set(keys::kName, path);
  fileSet_ = std::move(set);
}

// Lets go of the tree and the file set before the object itself goes; afterwards the directory
// names are empty.
void DirectoryDiffContents::prepareToDealloc() {
  fdv_.reset();
  fileSet_ = HVValue();
  filesToIgnore_.clear();
}

HV_CLASS_DEFINE_NAMED(DirectoryDiffContents, "DirectoryDiffContents")

}  // namespace juxtal
