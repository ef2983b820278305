// FilesList: the open-files panel. One row per open file of its window by
// short name, the most recently shown at the top (or in file order with
// SortByName); a row click shows that file; selected files can be saved
// or closed; next/previous step through the rows without reordering them.
#pragma once

#include <string>
#include <vector>

#include "panelor/HVPanel.h"
#include "panelor/controls/HVMatrix.h"
#include "panelor/controls/HVScrollView.h"
#include "plinthar/HVObject.h"
#include "projects/OpenFilesWindow.h"

class FilesList : public HVObject {
  HV_CLASS(FilesList, HVObject)
 public:
  FilesList();
  ~FilesList() override;

  void setOpenFilesWindow(OpenFilesWindow* window);
  void updateLoadedFilesMatrix() { selectedFileChanged(nullptr); }
  // Rebuilds the list, selecting file (the window's selected one for null).
  void selectedFileChanged(HVObject* file);
  void didRemoveFileEditor(HVObject*) { updateLoadedFilesMatrix(); }

  bool alphaSort() const { return alphaSort_; }
  void setAlphaSort(bool flag);

  int numberOfRows() const { return matrix_->numberOfRows(); }
  std::string titleOfRow(int row) const;
  HVObject* itemAtRow(int row) const;
  HVObject* selectedFile() const;
  std::vector<HVObject*> selectedFiles() const;
  void selectRow(int row, bool extend = false);

  void selectFile(HVObject*);
  void removeFile(HVObject*);
  void saveFile(HVObject*);
  void gotoNextListItem(bool forward);

  HVPanel* panel() const { return panel_.get(); }
  HVMatrix* matrix() const { return matrix_.get(); }

 private:
  OpenFilesWindow* window_ = nullptr;
  bool alphaSort_ = false;
  HVRef<HVPanel> panel_;
  HVRef<HVScrollView> scroll_;
  HVRef<HVMatrix> matrix_;
};
