// DirectoryDiffLink: what a file comparison window opened from a directory
// comparison asks of that comparison's window. The directory window is the
// walk delegate of the DirectoryDiffContents named by the file set's
// "DirectoryDiff" entry.
#pragma once

#include <string>

#include "juxtal/FileDiffValue.h"
#include "plinthar/HVValue.h"

namespace juxtal::ui {

class FileDiffController;

class DirectoryDiffLink {
 public:
  virtual ~DirectoryDiffLink() = default;
  virtual std::string versusString() const = 0;
  // The merge directory (asked for when none is named yet); "" when declined.
  virtual std::string mergeDirectory() = 0;
  virtual void removeSubsidiary(FileDiffController* window) = 0;
  virtual void postSuccessNotificationForFDV(FileDiffValue& node) = 0;
};

// The directory window and the node of a file set, when it came from one.
DirectoryDiffLink* directoryDiffLinkOf(const HVValue& fileSet);
HVRef<FileDiffValue> fileDiffValueOf(const HVValue& fileSet);

}  // namespace juxtal::ui
