// FileViewer: the small "View File" panel asking for a file name, with the
// directory relative names complete against and a pop-up choosing between
// the window's open files and the file system. Its file field edits with
// the shared file-name field editor set to that mode, window and path.
#pragma once

#include <string>

#include "editor/FileNameText.h"
#include "panelor/HVPanel.h"
#include "panelor/controls/HVPopUpButton.h"
#include "panelor/controls/HVTextField.h"
#include "plinthar/HVObject.h"

class FileViewer : public HVObject, public HVWindowDelegate {
  HV_CLASS(FileViewer, HVObject)
 public:
  static FileViewer& shared();
  FileViewer();

  // Both fields start at the directory of the window's first file; the
  // open-files candidates come from source.
  void setEditor(const std::string& firstFile, FileNameText::OpenFilesSource source);
  void changeMode(HVObject*);
  // The pop-up's item 0 completes among the open files (mode 1), item 1
  // against the file system (mode 0).
  int completionMode() const { return modeButton_->indexOfSelectedItem() == 0 ? 1 : 0; }
  HVView* windowWillReturnFieldEditor(HVWindow* window, HVObject* client) override;
  bool windowShouldClose(HVWindow*) override;
  void ok(HVObject*);
  void cancel(HVObject*);

  HVPanel* panel() const { return panel_.get(); }
  HVTextField* fileField() const { return fileField_.get(); }
  HVTextField* pathField() const { return pathField_.get(); }
  HVPopUpButton* modeButton() const { return modeButton_.get(); }
  FileNameText* fileNameEditor() const { return fileEditor_.get(); }
  GenericText* plainEditor() const { return plainEditor_.get(); }

 private:
  void stop(int code);
  HVRef<HVPanel> panel_;
  HVRef<HVTextField> fileField_, pathField_;
  HVRef<HVPopUpButton> modeButton_;
  HVRef<FileNameText> fileEditor_;
  HVRef<GenericText> plainEditor_;
  FileNameText::OpenFilesSource source_;
};
