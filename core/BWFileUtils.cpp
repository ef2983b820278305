/*
 * Thin helpers over the default file manager that report file work as booleans. The lazy existence
 * tests share one cache, which answers from earlier lookups until ZRResetFilePresenceTable empties
 * it. Workspace requests go through callbacks set by BWSetWorkspaceLink; without them a local flag
 * carries a change from ZRNotifyFileSystemChanged to ZRDidFileSystemChange.
 */
#include "core/BWFileUtils.h"

#include <sys/stat.h>

#include <cstring>
#include <map>
#include <mutex>

#include "core/BWAlerts.h"
#include "core/BWDefaults.h"
#include "plinthar/HVDirectoryEnumerator.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVGeometry.h"
#include "plinthar/HVPath.h"

namespace {
HVFileManager& fm() { return HVFileManager::defaultManager(); }

// The umask is read by setting it to 0 and back, which would race with any
// thread creating files meanwhile. Read it once, while the library loads and
// no other thread runs yet.
mode_t processUmask() {
  static const mode_t mask = [] {
    mode_t old = umask(0);
    umask(old);
    return old;
  }();
  return mask;
}
[[maybe_unused]] const mode_t umaskAtLoad = processUmask();

// A symbolic link has no permissions of its own, and changing them would
// change whatever it points to, possibly outside the tree: links are left
// alone and count as done.
bool standardProtection(const std::string& path) {
  auto attrs = fm().attributesOfItemAtPath(path, false);
  if (attrs && attrs->type == HVFileType::SymbolicLink) return true;
  std::uint32_t perms = attrs ? attrs->permissions : 0;
  // With umask 022, 0744 becomes 0755 and 0600 becomes 0644. Missing attributes count as
  // permissions 0 and so take the 0666 base.
  std::uint32_t wanted = ((perms & 0111) ? 0777u : 0666u) & ~static_cast<std::uint32_t>(processUmask());
  return fm().changePermissions(path, wanted);
}

std::map<std::string, bool>& presenceTable() {
  static std::map<std::string, bool> table;
  return table;
}

BWWorkspaceLink& workspace() {
  static BWWorkspaceLink link;
  return link;
}
bool fileSystemChangedFlag = false;

// Zero bytes and control bytes pass, and so does an empty range.
bool asciiBytes(const unsigned char* p, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] > 127) return false;
  return true;
}
}  // namespace

// Resolving first lets a link to a directory lead to a walk of that directory. The walk ends at
// the first failure; entries done before it keep their new permissions.
bool ZRSetStandardProtection(const std::string& path) {
  std::string real = ZRRealPath(path);
  bool isDir = false;
  if (!fm().fileExistsAtPath(real, &isDir)) return false;
  if (!isDir) return standardProtection(real);
  auto walk = fm().enumeratorAtPath(real, false);
  if (!walk) return false;
  while (auto rel = walk->nextObject())
    if (!standardProtection(HVPathByAppendingComponent(real, *rel))) return false;
  return true;
}

std::string ZRRealPath(const std::string& path) { return HVResolvingSymlinksInPath(HVStandardizingPath(path)); }

// A missing file is remembered as well, so one created later still reads as missing until the
// table is reset. The key is the path as given: "a/b" and "a/./b" are looked up separately.
bool ZRDoesPathExistLazy(const std::string& path) {
  auto& table = presenceTable();
  auto it = table.find(path);
  if (it == table.end()) it = table.emplace(path, fm().fileExistsAtPath(path)).first;
  return it->second;
}

bool ZRDoesFileExistLazy(const std::string& directory, const std::string& name) {
  return ZRDoesPathExistLazy(ZRCatDirFile(directory, name));
}

bool ZRResetFilePresenceTable() {
  presenceTable().clear();
  return true;
}

std::string ZRCatDirFile(const std::string& directory, const std::string& file) {
  return HVPathByAppendingComponent(directory, file);
}

bool BWCopyFiles(const std::string& sourceDirectory, const std::string& sourceName,
                 const std::string& targetDirectory, const std::string& targetName) {
  std::string source = ZRCatDirFile(sourceDirectory, sourceName);
  std::string target = ZRCatDirFile(targetDirectory, targetName);
  // The entry itself is examined without following a link, so even a link that points nowhere
  // blocks the copy.
  if (fm().attributesOfItemAtPath(target, false)) {
    BWRunAlertPanel("Copy Files", "Unable to copy files to %@ - it already exists.", "OK", nullptr, nullptr, target);
    return false;
  }
  // On failure the copy removes what it created itself and nothing else.
  if (fm().copyPath(source, target)) return true;
  BWRunAlertPanel("Copy Files", "Unable to copy %@ to %@.", "OK", nullptr, nullptr, source, target);
  return false;
}

bool ZRIsFileWritable(const std::string& path) { return fm().isWritableFileAtPath(path); }

// Inode numbers repeat between file systems, so the device must match too. Links are not followed:
// a link differs from its target, while two hard links to one file match.
bool ZRsameInodes(const std::string& a, const std::string& b) {
  auto x = fm().attributesOfItemAtPath(a, false);
  auto y = fm().attributesOfItemAtPath(b, false);
  return x && y && x->device == y->device && x->inode == y->inode;
}

// Goes from the last name to the first and stops at the first failure without undoing earlier
// moves. With a, b, c and a failing b, c has moved and a is not tried.
bool ZRMoveFiles(const std::string& sourceDirectory, const std::string& targetDirectory,
                 const std::vector<std::string>& names) {
  for (auto it = names.rbegin(); it != names.rend(); ++it)
    if (!fm().movePath(ZRCatDirFile(sourceDirectory, *it), ZRCatDirFile(targetDirectory, *it))) return false;
  return true;
}

// Unlike ZRMoveFiles, this goes on with the remaining names after a failure. The copy stands to
// the left of && ok so that it still runs when ok is already false. An empty list gives true.
bool ZRCopyFiles(const std::string& sourceDirectory, const std::string& targetDirectory,
                 const std::vector<std::string>& names) {
  bool ok = true;
  for (auto it = names.rbegin(); it != names.rend(); ++it)
    ok = fm().copyPath(ZRCatDirFile(sourceDirectory, *it), ZRCatDirFile(targetDirectory, *it)) && ok;
  return ok;
}

bool ZRCopyFile(const std::string& sourceDirectory, const std::string& targetDirectory, const std::string& name) {
  return ZRCopyFiles(sourceDirectory, targetDirectory, {name});
}

bool ZRRenameFile(const std::string& directory, const std::string& oldName, const std::string& newName) {
  return fm().movePath(ZRCatDirFile(directory, oldName), ZRCatDirFile(directory, newName));
}

bool ZRMakeDirectory(const std::string& path) { return fm().createDirectoryAtPath(path, false); }

bool ZRRemoveFile(const std::string& path) { return fm().removePath(path); }

bool ZRRemoveDirFiles(const std::string& directory, const std::vector<std::string>& names) {
  bool ok = true;
  for (auto it = names.rbegin(); it != names.rend(); ++it) ok = fm().removePath(ZRCatDirFile(directory, *it)) && ok;
  return ok;
}

void BWSetWorkspaceLink(BWWorkspaceLink link) { workspace() = std::move(link); }

bool ZRDidFileSystemChange() {
  // Reading the local flag clears it: after one or more notifications the first call answers true
  // and the next one false.
  if (workspace().fileSystemChanged) return workspace().fileSystemChanged();
  return std::exchange(fileSystemChangedFlag, false);
}

// This callback and the one in ZRDidFileSystemChange are tested separately, so a link should
// supply both or neither; with just one, changes are noted in one place and looked for in another.
bool ZRNotifyFileSystemChanged() {
  if (workspace().noteFileSystemChanged)
    workspace().noteFileSystemChanged();
  else
    fileSystemChangedFlag = true;
  return true;
}

bool ZRwmOpenDirFile(const std::string& directory, const std::string& name) {
  return workspace().openFile && workspace().openFile(ZRCatDirFile(directory, name));
}

bool ZRwmSelectDirFile(const std::string& directory, const std::string& name) {
  return workspace().selectFile && workspace().selectFile(ZRCatDirFile(directory, name), "");
}

bool ZRwmOpenDirFileAndSlideImage(const std::string& directory, const std::string& name, HVImage* image,
                                  const HVPoint& point, HVObject* view) {
  return workspace().openFileSlidingImage &&
         workspace().openFileSlidingImage(ZRCatDirFile(directory, name), image, point, view);
}

// A byte above 127 at offset 8092 or later goes unnoticed here, while ZRIsAsciiFile reads on to
// the end.
bool AppearsToBeAscii(const std::string& path) {
  auto mapped = fm().mappedContentsAtPath(path);
  if (!mapped) return false;
  return asciiBytes(mapped->bytes(), std::min<std::size_t>(mapped->size(), 8092));
}

bool ZRIsAsciiFile(const std::string& path) {
  auto data = fm().contentsAtPath(path);
  return data && asciiBytes(data->data(), data->size());
}

bool excludeFileFromViewing(const std::string& path) {
  // Built at first use, so a changed default takes effect in the next process. "p exe dll" is cut
  // at offsets 1 and 5 into p and exe, and the rest, dll, is added after the loop. Two spaces in a
  // row give an empty entry.
  static const std::vector<std::string> excluded = [] {
    std::string text = getDefaultValue("uneditableExtensions").value_or("p exe dll o obj a lib");
    std::vector<std::string> list;
    std::size_t start = 0;
    for (std::size_t space; (space = text.find(' ', start)) != std::string::npos; start = space + 1)
      list.push_back(text.substr(start, space - start));
    list.push_back(text.substr(start));
    return list;
  }();
  std::string ext = HVPathExtension(path);
  for (const auto& e : excluded)
    if (e == ext) return true;
  return false;
}
