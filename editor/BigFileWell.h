// BigFileWell: the project window's large well. It shows the file's own icon
// (darkened while the file is edited) with a coloured corner tab for its
// index state, several files as a stack, and, while it holds nothing, takes
// files dropped on it for the project window.
#pragma once

#include <string>

#include "editor/FileWell.h"

class BigFileWell : public FileWell {
  HV_CLASS(BigFileWell, FileWell)
 public:
  BigFileWell() = default;
  explicit BigFileWell(const HVRect& frame);

  HVRef<HVImage> image() const override;
  // The tab drawn for an index state: none, "yellowTab", "redTab", "greenTab".
  static HVRef<HVImage> tabForState(int state);
  static std::string extensionKey(const std::string& path);
  // The image named like the current one without / with a trailing "H".
  HVRef<HVImage> normalImage() const;
  HVRef<HVImage> openImage() const;

  void drawRect(const HVRect& rect) override;
  void mouseDown(HVEvent* event) override;

  HVDragOperation draggingEntered(HVObject* sender) override { return draggingUpdated(sender); }
  HVDragOperation draggingUpdated(HVObject* sender) override;
  void draggingExited(HVObject* sender) override;
  bool prepareForDragOperation(HVObject*) override { return takesDrops(); }
  bool performDragOperation(HVObject*) override { return true; }
  void concludeDragOperation(HVObject* sender) override;

 private:
  bool takesDrops() const { return files().empty() && fileImage() != nullptr; }
  HVRef<HVImage> unmodifiedImage() const;
  HVRef<HVImage> modifiedImage() const;
};
