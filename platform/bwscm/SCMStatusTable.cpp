/*
 * Keeps status bits per file in a map keyed by canonical path, so that different spellings of one
 * path meet in one record. Changes only set a dirty mark, and sync() turns however many came
 * before it into a single observer call. The static helpers group and build paths in the same
 * canonical form and need no table.
 */
#include "bwscm/SCMStatusTable.h"

#include "plinthar/HVFileManager.h"
#include "plinthar/HVPath.h"

// Names come in the order of the list below, not by bit value: 0x110 gives "Locally Modified,
// Conflict". A value with only unlisted bits, such as 0x8, gives "Unknown".
std::string SCMDescribeStatus(std::uint32_t bits) {
  if (bits == 0) return "Up-to-date";
  static const std::pair<std::uint32_t, const char*> names[] = {
      {SCMStatusNeedsPatch, "Needs Patch"},    {SCMStatusAdded, "Locally Added"}, {SCMStatusRemoved, "Locally Removed"},
      {SCMStatusModified, "Locally Modified"}, {SCMStatusConflict, "Conflict"},   {SCMStatusUnknown, "Unknown"}};
  std::string out;
  for (const auto& [bit, name] : names)
    if (bits & bit) out += (out.empty() ? "" : ", ") + std::string(name);
  return out.empty() ? "Unknown" : out;
}

std::string SCMStatusTable::canonicalPathForPath(const std::string& path) {
  // The tilde is expanded before the test for an absolute path, or "~/a" would be joined to the
  // current directory. Relative paths depend on the current directory at the time of the call.
  std::string p = HVExpandingTildeInPath(path);
  if (!HVIsAbsolutePath(p)) p = HVPathByAppendingComponent(HVFileManager::defaultManager().currentDirectoryPath(), p);
  return HVStandardizingPath(p);
}

std::map<std::string, std::vector<std::string>> SCMStatusTable::binFiles(const std::vector<std::string>& paths) {
  std::map<std::string, std::vector<std::string>> bins;
  for (const std::string& path : paths) {
    const std::string canonical = canonicalPathForPath(path);
    // "/w/sub/../b.c" lands under "/w" as "b.c". Names keep the order of the input, and duplicates
    // stay.
    bins[HVPathByDeletingLastComponent(canonical)].push_back(HVLastPathComponent(canonical));
  }
  return bins;
}

SCMFileStatus& SCMStatusTable::addFile(const std::string& path) {
  // Marked even when the record exists, because the caller gets a reference to write through. The
  // reference holds until the record is erased or the table cleared.
  dirty_ = true;
  return records_[canonicalPathForPath(path)];
}

void SCMStatusTable::removeStatusForFile(const std::string& path) {
  if (records_.erase(canonicalPathForPath(path))) dirty_ = true;
}

// Writing through this pointer does not mark the table; a caller that changes bits this way has to
// call dirty() for sync() to tell anyone.
SCMFileStatus* SCMStatusTable::statusForFile(const std::string& path) {
  auto it = records_.find(canonicalPathForPath(path));
  return it == records_.end() ? nullptr : &it->second;
}

const SCMFileStatus* SCMStatusTable::statusForFile(const std::string& path) const {
  auto it = records_.find(canonicalPathForPath(path));
  return it == records_.end() ? nullptr : &it->second;
}

void SCMStatusTable::setFileStatusOr(std::uint32_t orBits, std::uint32_t andBits, const std::string& directory,
                                     const std::vector<std::string>& names) {
  for (const std::string& path : filesWithNames(directory, names)) {
    SCMFileStatus& record = addFile(path);
    // OR comes before AND, so passing the same mask twice replaces the status: (0x110 | 0x4) & 0x4
    // is 0x4. A new record starts from 0.
    record.setStatusOr(orBits);
    record.setStatusAnd(andBits);
  }
}

std::vector<std::string> SCMStatusTable::filesWithNames(const std::string& directory,
                                                        const std::vector<std::string>& names) {
  std::vector<std::string> out;
  out.reserve(names.size());
  for (const std::string& name : names)
    out.push_back(canonicalPathForPath(HVPathByAppendingComponent(directory, name)));
  return out;
}

std::vector<std::string> SCMStatusTable::removeFilesNotWithStatus(std::uint32_t bits,
                                                                  const std::vector<std::string>& files) const {
  std::vector<std::string> out;
  // One shared bit is enough to stay. Files without a record and files with status 0 both drop
  // out, and the rest are returned as the caller spelled them.
  for (const std::string& file : files)
    if (const SCMFileStatus* s = statusForFile(file); s && (s->bits() & bits)) out.push_back(file);
  return out;
}

void SCMStatusTable::sync() {
  if (!dirty_) return;
  // Cleared before the call, so a change made by the observer itself marks the table again for the
  // next sync.
  dirty_ = false;
  if (observer_) observer_();
}
