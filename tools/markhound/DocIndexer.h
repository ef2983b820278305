// DocIndexer: markhound's run: the options of one invocation, the walk of a
// documentation directory that collects help markers (or context ids) into
// the index dictionary, and the read-back report of an index file.
#pragma once

#include <string>

#include "plinthar/HVValue.h"

class MarkerPattern;

class DocIndexer {
 public:
  enum class Platform { Unset = 0, Mach = 1, WinNT = 2 };

  std::string indexFile = ".BW.index";
  std::string docDirectory;
  Platform platform = Platform::Unset;
  bool writing = false;
  bool silent = false;
  bool verbose = false;
  bool tracing = false;

  // Each answers the exit status.
  int write();
  int read();

  // The dictionary built so far (for the write run).
  const HVDictionary& index() const { return index_; }

 private:
  void scanReferenceDocument(MarkerPattern& pattern, const std::string& fullPath, const std::string& relativePath);
  void scanContextFile(const std::string& fullPath);

  HVDictionary index_;
  int processed_ = 0;
};

// Standard output as the tool writes it: nothing for an empty text, else
// the text with a line feed added unless it ends with one.
void BWPrintf(const std::string& text);
// Flushes standard output: 0 when everything BWPrintf wrote arrived, else
// the errno of the first failure.
int BWFinishOutput();
