// FileSet: the dictionary that names a comparison's files (left, right,
// ancestor, merge) and carries what the steps of a comparison add to it.
// Helpers to read, build and clean sets; used by every part of Juxtal and by
// the clients that send sets (juxtreq, Brimwork, the source-control adaptor).
#pragma once

#include <optional>
#include <string>

#include "plinthar/HVClass.h"
#include "plinthar/HVValue.h"

namespace juxtal {

namespace keys {
inline constexpr const char* kFileA = "fileA";
inline constexpr const char* kFileB = "fileB";
inline constexpr const char* kAncestor = "ancestor";
inline constexpr const char* kMerge = "merge";
inline constexpr const char* kFlags = "flags";
inline constexpr const char* kCopyDelegate = "CopyDelegate";
inline constexpr const char* kInitialViewParameters = "InitialViewParameters";
inline constexpr const char* kDoNotExpandSymbolicLinks = "DoNotExpandSymbolicLinks";
inline constexpr const char* kDoNotApplyFilters = "DoNotApplyFilters";
inline constexpr const char* kAllowMerge = "allowMerge";
inline constexpr const char* kNoMiniDiffs = "noMiniDiffs";
inline constexpr const char* kFDV = "FDV";
inline constexpr const char* kDirectoryDiff = "DirectoryDiff";
// The comparison's temporary files (filter outputs, substituted contents);
// they are deleted when the last set holding the list goes away.
inline constexpr const char* kTemporaryFiles = "TemporaryFiles";

inline constexpr const char* kName = "name";
inline constexpr const char* kDisplayName = "displayName";
inline constexpr const char* kInitName = "initName";
inline constexpr const char* kContents = "contents";
inline constexpr const char* kAttributes = "attributes";

inline constexpr const char* kModificationDate = "HVFileModificationDate";
inline constexpr const char* kFileSize = "HVFileSize";
inline constexpr const char* kFileType = "HVFileType";
}  // namespace keys

// The "name" of an entry ("" when the entry or its name is missing).
std::string entryName(const HVValue& set, const char* key);
// An entry whose name is empty or missing counts as absent.
bool entryPresent(const HVValue& set, const char* key);
bool hasKey(const HVValue& set, const char* key);

// A set with {"name": path} for each path given and "flags" when given.
HVValue dictionaryForFiles(const std::optional<std::string>& fileA, const std::optional<std::string>& fileB,
                           const std::optional<std::string>& ancestor, const std::optional<std::string>& merge,
                           const std::optional<std::string>& flags);

// A set as it may come from another process: without the keys that only
// Juxtal itself may set (the copy delegate is added by the service).
HVValue stripInternalKeys(const HVValue& set);

// Path tests with a leading tilde expanded; an empty path is neither.
bool isDirectory(const std::string& path);
bool isFile(const std::string& path);       // exists, of any kind, links followed
bool isSymlink(const std::string& path);    // the path itself is a link
bool isReadable(const std::string& path);

// The file's attributes with links followed (empty when it has none).
HVDictionary fileAttributes(const std::string& path);

// Holds an object without retaining it, for the keys of a set that point
// back at their owner ("FDV", "DirectoryDiff").
class WeakReference : public HVObject {
  HV_CLASS(WeakReference, HVObject)

 public:
  WeakReference() = default;
  explicit WeakReference(HVObject* target) : target_(target) {}
  HVRef<HVObject> target() const { return target_.lock(); }

 private:
  HVWeak<HVObject> target_;
};

}  // namespace juxtal
