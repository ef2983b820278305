// EditDivider: the bar above a text pane of a split project window, showing
// the name of the file below it (darker while that pane is the active one).
// FullEditDivider, used while the tool bar is hidden, is taller: a file well
// with the file at its left, the file's place (a symbol's location) at its
// right, and a close button at its right end that closes the pane below on
// the next pass and shows whether the file is edited.
// The file is any file item (core/services/BWDocumentServices.h).
#pragma once

#include <string>

#include "core/NewSplitView.h"
#include "editor/FileWell.h"
#include "panelor/controls/HVButton.h"
#include "plinthar/HVClass.h"

class EditDivider : public Divider {
  HV_CLASS(EditDivider, Divider)
 public:
  EditDivider() = default;
  double dividerThickness() const override { return 8.0; }
  // The file shown below (a file item: its name and edited state); weak.
  // A change of file reverts the divider.
  void setFileEditor(HVObject* file);
  HVObject* fileEditor() const { return file_.get(); }
  virtual void revert() { setNeedsDisplay(true); }
  virtual void setDocumentEdited(bool flag) { (void)flag; }
  virtual void setClosable(bool flag) { (void)flag; }
  virtual bool isClosable() const { return false; }
  // The name drawn: the file's last path component, "" without a file.
  std::string title() const;
  bool isLit() const { return lit_; }
  void highlight(bool flag) override;
  void drawRect(const HVRect& rect) override;

 protected:
  // Where the name starts.
  virtual double nameOffset() const { return 8.0; }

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
  FileWell* well() const { return well_.get(); }
  // The well shows the file (none for the empty file); the close button its
  // edited state.
  void revert() override;
  void setDocumentEdited(bool flag) override;
  // The close button is in the divider or not.
  void setClosable(bool flag) override;
  bool isClosable() const override;
  // Drawn at the right end of the divider; "" for none.
  void setLocation(const std::string& location);
  const std::string& location() const { return location_; }
  // Asks the window's delegate to close the pane below ("closeViewBelow:"
  // with this divider), on the next pass of the event loop.
  void closeClicked(HVObject* sender);
  void setFrame(const HVRect& frame) override;
  void drawRect(const HVRect& rect) override;

 protected:
  double nameOffset() const override { return 26.0; }

 private:
  HVRef<HVButton> close_;
  HVRef<FileWell> well_;
  std::string location_;
};
