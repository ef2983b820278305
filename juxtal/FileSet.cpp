/*
 * Builds, reads and cleans the dictionaries that describe a comparison, and asks the file system
 * about the paths in them. Each file entry is itself a dictionary with its path under "name",
 * which is why entryName looks up twice and turns a missing level into an empty string. The path
 * tests treat an empty string as no file, so the result of entryName can be passed to them
 * directly.
 */
#include "juxtal/FileSet.h"

#include <sys/stat.h>
#include <unistd.h>

#include "juxtal/JuxtalUtilities.h"
#include "plinthar/HVPath.h"

namespace juxtal {

std::string entryName(const HVValue& set, const char* key) {
  const HVValue* entry = set.find(key);
  if (!entry) return "";
  const HVValue* name = entry->find(keys::kName);
  // A name of another type is treated like a missing one.
  return name && name->isString() ? name->string() : std::string();
}

bool entryPresent(const HVValue& set, const char* key) { return !entryName(set, key).empty(); }

bool hasKey(const HVValue& set, const char* key) { return set.find(key) != nullptr; }

HVValue dictionaryForFiles(const std::optional<std::string>& fileA, const std::optional<std::string>& fileB,
                           const std::optional<std::string>& ancestor, const std::optional<std::string>& merge,
                           const std::optional<std::string>& flags) {
  HVValue set = HVValue::makeDictionary();
  auto add = [&](const char* key, const std::optional<std::string>& path) {
    // Only nullopt leaves the key out. An empty path still creates an entry, for which hasKey
    // answers true and entryPresent false.
    if (path) set.set(key, HVValue::makeDictionary({{keys::kName, *path}}));
  };
  add(keys::kFileA, fileA);
  add(keys::kFileB, fileB);
  add(keys::kAncestor, ancestor);
  add(keys::kMerge, merge);
  if (flags) set.set(keys::kFlags, *flags);
  return set;
}

HVValue stripInternalKeys(const HVValue& set) {
  // Anything but a dictionary becomes an empty set, so the caller can go on using keys on the
  // result.
  if (!set.isDictionary()) return HVValue::makeDictionary();
  HVValue clean = set;
  HVDictionary& d = clean.dictionary();
  for (const char* key : {keys::kFDV, keys::kDirectoryDiff, keys::kCopyDelegate, keys::kAllowMerge,
                          keys::kDoNotApplyFilters, keys::kTemporaryFiles})
    d.erase(key);
  // Contents sit one level down, inside the file entries, and need a pass of their own; the name
  // and the other keys of the entry stay.
  for (const char* key : {keys::kFileA, keys::kFileB, keys::kAncestor, keys::kMerge}) {
    auto it = d.find(key);
    if (it != d.end() && it->second.isDictionary()) it->second.dictionary().erase(keys::kContents);
  }
  return clean;
}

bool isDirectory(const std::string& path) {
  if (path.empty()) return false;
  struct stat st;
  // stat follows links, so a link to a directory counts as a directory.
  return ::stat(HVExpandingTildeInPath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isFile(const std::string& path) {
  if (path.empty()) return false;
  struct stat st;
  // A link whose target is gone answers false here, although isSymlink answers true for it.
  return ::stat(HVExpandingTildeInPath(path).c_str(), &st) == 0;
}

bool isSymlink(const std::string& path) {
  if (path.empty()) return false;
  struct stat st;
  // lstat examines the link itself; stat would report the target and never show a link.
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool isReadable(const std::string& path) { return !path.empty() && ::access(path.c_str(), R_OK) == 0; }

HVDictionary fileAttributes(const std::string& path) {
  HVDictionary a;
  struct stat st;
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return a;
  // Seconds and nanoseconds are joined into one number: 10 s and 500000000 ns give 10.5.
  a[keys::kModificationDate] =
      HVDate{static_cast<double>(st.st_mtim.tv_sec) + static_cast<double>(st.st_mtim.tv_nsec) / 1e9};
  a[keys::kFileSize] = static_cast<std::int64_t>(st.st_size);
  // Links have been followed by now, so the type is that of the target.
  a[keys::kFileType] = S_ISDIR(st.st_mode) ? "HVFileTypeDirectory" : S_ISREG(st.st_mode) ? "HVFileTypeRegular" : "HVFileTypeOther";
  return a;
}

HV_CLASS_DEFINE_NAMED(WeakReference, "JuxtalWeakReference")

}  // namespace juxtal
