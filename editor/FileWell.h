// FileWell: a small view showing one or more files as an icon. A double
// click opens them; a drag takes their paths along; with Alternate held, a
// drag of one open file tears it off into a window of its own that follows
// the mouse. The items are any file items (core/services/BWDocumentServices.h).
#pragma once

#include <string>
#include <vector>

#include "dps/HVImage.h"
#include "panelor/HVDraggingInfo.h"
#include "panelor/HVEvent.h"
#include "panelor/HVView.h"
#include "plinthar/HVClass.h"

class FileWell : public HVView, public HVDraggingSource {
  HV_CLASS(FileWell, HVView)
 public:
  FileWell() = default;
  explicit FileWell(const HVRect& frame) : HVView(frame) {}

  // A copy of the list; the replacing image is cleared.
  void setFiles(const std::vector<HVRef<HVObject>>& files);
  // One item or none.
  void setFile(HVObject* file);
  const std::vector<HVRef<HVObject>>& files() const { return files_; }
  // An image that stands in for the computed one until the items change.
  void setImage(HVRef<HVImage> image);
  HVImage* fileImage() const { return fileImage_.get(); }
  void revert() { setNeedsDisplay(true); }
  // The replacing image; else, for one item, the small file image for its
  // index and edited state; else null.
  virtual HVRef<HVImage> image() const;
  std::vector<std::string> fileNames() const;

  // Opens every item: a source file in a tear-off window of its own when
  // this program is the editor (the default "Editor" is "Brimwork"), else
  // with the workspace.
  void openFiles();

  void drawRect(const HVRect& rect) override;
  bool acceptsFirstMouse(HVEvent*) override { return true; }
  void mouseDown(HVEvent* event) override;
  HVDragOperation draggingSourceOperationMaskForLocal(bool) override {
    return HVDragOperationCopy | HVDragOperationGeneric;
  }

  // --- Tracking, shared with the browser's file rows ----------------------------
  // Waits for the mouse to go up (null) or to be dragged more than 2 points
  // (the sum of both distances) from where it went down: that drag event.
  static HVRef<HVEvent> waitForDrag(HVEvent* down);
  // The window follows the mouse until it goes up: its origin the mouse
  // less (30, its height - 10).
  static void followMouse(HVWindow* window, HVEvent* first);
  static bool isSourcePath(const std::string& path);

 protected:
  int indexStateOf(HVObject* item) const;

 private:
  std::vector<HVRef<HVObject>> files_;
  HVRef<HVImage> fileImage_;
};
