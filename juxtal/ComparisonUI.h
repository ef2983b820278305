// ComparisonUI: what the comparison engine asks of the user interface:
// opening the comparison windows and the pasteboard (alerts go through the
// platform's alert panel). The application gives the engine its windows
// through this; tests give it a fake.
#pragma once

#include <string>

#include "plinthar/HVObject.h"
#include "plinthar/HVValue.h"

namespace juxtal {

class ComparisonUI {
 public:
  struct OpenResult {
    bool interfaceLoaded = true;   // false: the window's interface file could not be loaded
    HVRef<HVObject> controller;    // the new window controller, or null
  };

  virtual ~ComparisonUI() = default;
  // A directory comparison window started with initFromFileSet:.
  virtual OpenResult openDirectoryComparison(const HVValue& fileSet) = 0;
  // A file comparison window started with doDiffForFileSet:.
  virtual OpenResult openFileComparison(const HVValue& fileSet) = 0;
  virtual bool putStringOnPasteboard(const std::string& text) { return false; }
  virtual void beep() {}
};

}  // namespace juxtal
