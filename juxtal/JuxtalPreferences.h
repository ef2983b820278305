// JuxtalPreferences: the settings the comparison engine reads: the ignore
// list of the directory walk, the directory toggles, the built-in filter
// switches, word marks and the text test's limit. The application controller
// fills it from the user defaults; a walk works on a copy taken before it
// starts.
#pragma once

#include <string>

namespace juxtal {

struct JuxtalPreferences {
  std::string filesToIgnore = "*~ *.o *.out .nfs* tags";
  bool includeIdenticalFiles = false;
  bool includeAddedFiles = false;
  bool includeModifiedLeft = false;
  bool includeModifiedRight = false;
  bool compressWhitespace = false;
  bool ignoreCase = false;
  bool showWordHighlighting = true;
  double maxNonAscii = 0.1;
  bool followSymbolicLinksToFiles = false;
};

}  // namespace juxtal
