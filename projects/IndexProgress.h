// What a project window does with the index server's progress: the texts
// of its status field and message line and its project's indexing state
// (0 none, 1 indexing, 2 indexed as the window's root project, 3 indexed).
// The window applies the answers; the Indexer's counts expand the texts.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "plinthar/HVValue.h"

class IndexProgress {
 public:
  struct Outcome {
    bool clearStatus = false;
    std::optional<std::string> message;  // for the message line
    std::optional<int> indexingState;
  };
  using Expand = std::function<std::string(const std::string&)>;

  // "Indexing %@" with the source's base name (expanded) for the status field.
  static std::string sourceWillLoadStatus(const std::string& baseFileName, const Expand& expand);
  // A report of loaded sources: only for a single file being indexed whose
  // first path is not a header.
  static Outcome sourcesDidLoad(const HVArray& paths, bool indexingSingleFile, int state, const Expand& expand);
  // A loaded project: the root project of the window when its directory is
  // the window's, else another.
  static Outcome projectDidLoad(bool haveProject, const std::string& projectPath, const std::string& projectName,
                                const std::string& windowProjectDir, const Expand& expand);
};
