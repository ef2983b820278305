// EditDivider: the bar above a text pane of a split project window, showing
// the name of the file below it (darker while that pane is the active one).
// FullEditDivider, used while the tool bar is hidden, is taller and has a
// close button at its right end that closes the pane below on the next pass.
// The file is any file item (core/services/BWDocumentServices.h).
#pragma once

#include <string>

#include "core/NewSplitView.h"
#include "panelor/controls/HVButton.h"
#include "plinthar/HVClass.h"

class EditDivider : public Divider {
  HV_CLASS(EditDivider, Divider)
 public:
  EditDivider() = default;
  double dividerThickness() const override { return 8.0; }
  // The file shown below (a file item: its name and edited state); weak.
  void setFileEditor(HVObject* file);
  HVObject* fileEditor() const { return file_.get(); }
  // The name drawn: the file's last path component, "" without a file.
  std::string title() const;
  bool isLit() const { return lit_; }
  void highlight(bool flag) override;
  void drawRect(const HVRect& rect) override;

 private:
  HVWeak<HVObject> file_;
  bool lit_ = false;
};

class FullEditDivider : public EditDivider {
  HV_CLASS(FullEditDivider, EditDivider)
 public:
  FullEditDivider();
  double dividerThickness() const override { return 20.0; }
  HVButton* closeButton() const { return close_.get(); }
  // Asks the window's delegate to close the pane below ("closeViewBelow:"
  // with this divider), on the next pass of the event loop.
  void closeClicked(HVObject* sender);
  void setFrame(const HVRect& frame) override;
  void drawRect(const HVRect& rect) override;

 private:
  HVRef<HVButton> close_;
};
