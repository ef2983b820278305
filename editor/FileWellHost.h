// What the file cells and wells ask of the window they are in: its
// delegate, the project window, answers when it is a FileWellHost.
#pragma once

#include <string>
#include <vector>

#include "panelor/HVView.h"
#include "panelor/HVWindow.h"
#include "plinthar/HVObject.h"

class FileWellHost {
 public:
  virtual ~FileWellHost() = default;
  // 0 not indexed, 1 indexed, 2 stale, 3 being loaded.
  virtual int isFileIndexed(HVObject* file) {
    (void)file;
    return 0;
  }
  // The file in a window of its own, not brought forward: the window, or null.
  virtual HVWindow* tearOffFile(HVObject* file) = 0;
  // A source file opened in a tear-off window of its own.
  virtual void openFileInTearOff(const std::string& path) = 0;
  // A double click on an empty large well.
  virtual void suitcaseWantsToOpen() {}
  // Files dropped on the large well.
  virtual void wellReceivedFiles(const std::vector<std::string>& paths) { (void)paths; }

  static FileWellHost* of(const HVView* view) {
    HVWindow* w = view ? view->window() : nullptr;
    return w ? dynamic_cast<FileWellHost*>(w->delegate()) : nullptr;
  }
};
