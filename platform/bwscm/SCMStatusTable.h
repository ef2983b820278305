// SCMStatusTable: what the source-control framework knows of each file: a
// set of status bits per canonical path. Adaptors write it from the output of
// their version-control program; the editor shows it. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Status bits (0 is up to date).
enum : std::uint32_t {
  SCMStatusNeedsPatch = 0x1,  // the repository has a newer revision
  SCMStatusAdded = 0x2,       // locally added
  SCMStatusRemoved = 0x4,     // locally removed
  SCMStatusModified = 0x10,   // locally modified
  SCMStatusConflict = 0x100,  // a merge left conflicts in the file
  SCMStatusUnknown = 0x200,   // the adaptor could not tell
};

// One file's record.
class SCMFileStatus {
 public:
  std::uint32_t bits() const { return bits_; }
  void setStatusBits(std::uint32_t bits) { bits_ = bits; }
  void setStatusOr(std::uint32_t bits) { bits_ |= bits; }
  void setStatusAnd(std::uint32_t bits) { bits_ &= bits; }

 private:
  std::uint32_t bits_ = 0;
};

// A short description of a status for people ("Up-to-date", "Locally
// Modified, Conflict"...).
std::string SCMDescribeStatus(std::uint32_t bits);

class SCMStatusTable {
 public:
  // Absolute, standardised form: the key of every record.
  static std::string canonicalPathForPath(const std::string& path);
  // Groups paths by directory (in sorted order): directory -> file names.
  static std::map<std::string, std::vector<std::string>> binFiles(const std::vector<std::string>& paths);

  // The record of the path, made (status 0) when missing.
  SCMFileStatus& addFile(const std::string& path);
  void removeStatusForFile(const std::string& path);
  // Null when the framework has no record of the path.
  SCMFileStatus* statusForFile(const std::string& path);
  const SCMFileStatus* statusForFile(const std::string& path) const;
  // For each name in the directory: bits = (bits | orBits) & andBits
  // (records made as needed).
  void setFileStatusOr(std::uint32_t orBits, std::uint32_t andBits, const std::string& directory,
                       const std::vector<std::string>& names);
  // The canonical paths of the names in the directory.
  static std::vector<std::string> filesWithNames(const std::string& directory, const std::vector<std::string>& names);
  // The files that have a record with one of the bits; the others are left out.
  std::vector<std::string> removeFilesNotWithStatus(std::uint32_t bits, const std::vector<std::string>& files) const;

  // Marks the table changed; sync() tells the observer once per change.
  void dirty() { dirty_ = true; }
  void sync();
  void setObserver(std::function<void()> observer) { observer_ = std::move(observer); }
  std::size_t count() const { return records_.size(); }
  void clear() { records_.clear(); }

 private:
  std::map<std::string, SCMFileStatus> records_;
  bool dirty_ = false;
  std::function<void()> observer_;
};
