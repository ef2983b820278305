// FindMatch: one textual or regular-expression match: where it is (file,
// character offset, length, line, column), the line's text for the result
// list, the edit-clock and file times that let the editor follow it through
// later edits, and for a regular expression its groups relative to the
// match start (-1 for a group that took no part).
#pragma once

#include <string>
#include <utility>
#include <vector>

struct FindMatch {
  std::string fileName;
  long startPosition = 0;
  long startPositionInLine = 0;
  long length = 0;
  int internalFileTime = 0;
  long externalFileTime = 0;
  int line = 1;
  std::string text;
  std::vector<std::pair<long, long>> registers;  // start, end

  std::string fileDisplayName() const {
    auto slash = fileName.rfind('/');
    return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
  }
  bool isSameSectionAs(const FindMatch& o) const { return o.fileName == fileName; }
  bool isSamePlaceAs(const FindMatch& o) const { return o.fileName == fileName && o.line == line; }
};
