// HVDirectoryEnumerator: a depth-first walk of everything below a directory,
// yielding paths relative to it, each directory's entries in byte order and
// a directory before its contents. Made by HVFileManager::enumeratorAtPath;
// used by the core's protection helper, the documentation indexer and the
// directory comparison.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "plinthar/HVFileManager.h"

class HVDirectoryEnumerator {
 public:
  // Walks below root. Symbolic links are yielded but not entered unless
  // followLinks is set; then a link to a directory is entered unless that
  // directory is already being walked (a loop), so the walk always ends.
  HVDirectoryEnumerator(std::string root, bool followLinks);

  // The next path relative to the root ("a", "a/b"...), or none at the end.
  std::optional<std::string> nextObject();
  // Do not enter the directory last returned.
  void skipDescendents() { pendingDirectory_.reset(); }
  // Attributes of the entry last returned (of the link itself unless links
  // are followed).
  const HVFileAttributes& fileAttributes() const { return current_; }
  // Depth of the entry last returned: 1 for an entry of the root itself.
  std::size_t level() const { return level_; }
  // Directories below the root that could not be read (they are yielded but
  // not entered).
  const std::vector<HVFileError>& errors() const { return errors_; }

 private:
  struct Frame {
    std::string relative;  // "" for the root
    std::vector<std::string> names;
    std::size_t next = 0;
    std::pair<std::uint64_t, std::uint64_t> id;  // device, inode
  };
  bool push(const std::string& relative);

  std::string root_;
  bool followLinks_;
  std::vector<Frame> stack_;
  std::optional<std::string> pendingDirectory_;
  HVFileAttributes current_;
  std::size_t level_ = 0;
  std::vector<HVFileError> errors_;
};
