// FilesList: the open-files panel, a tool of the project window ("loadedFiles").
// One row per open file of its window by short name, the most recently
// shown at the top (or in file order with SortByName); a row click shows
// that file; selected files can be saved, closed or made to take over the
// window's main text pane; next/previous step through the rows without
// reordering them. While the mouse rests over the list, a file just added
// is listed half a second later, so the rows do not jump under the pointer.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "panelor/HVPanel.h"
#include "panelor/controls/HVMatrix.h"
#include "panelor/controls/HVScrollView.h"
#include "plinthar/HVObject.h"
#include "projects/OpenFilesWindow.h"
#include "projects/ProjectTool.h"

class Editor;

// A project window's open files, for the panel.
class EditorOpenFiles : public OpenFilesWindow {
 public:
  explicit EditorOpenFiles(Editor* editor);
  ~EditorOpenFiles() override;
  std::vector<HVRef<HVObject>> fileEditors() override;
  HVObject* selectedFileEditor() override;
  std::string shortNameFor(HVObject* file) override;
  void editFile(HVObject* file) override;
  void removeFileEditor(HVObject* file) override;
  void takeOver(HVObject* file) override;

 private:
  HVWeak<Editor> editor_;
};

class FilesList : public ProjectTool {
  HV_CLASS(FilesList, ProjectTool)
 public:
  FilesList();
  ~FilesList() override;

  // The panel lists the files of this window (the project window's own
  // when the tool is given its project).
  void setOpenFilesWindow(OpenFilesWindow* window);
  void updateLoadedFilesMatrix() { selectedFileChanged(nullptr); }
  // Rebuilds the list, selecting file (the window's selected one for null).
  void selectedFileChanged(HVObject* file) override;
  void didRemoveFileEditor(HVObject*) override { updateLoadedFilesMatrix(); }
  void updateForFile(HVObject* file) override;
  void setProjectEditor(ProjectEditor* editor) override;
  void revert(int) override { updateLoadedFilesMatrix(); }
  // The postponed rebuild (a delayed message).
  void rebuildLater(HVObject*) {
    rebuildingLater_ = true;
    updateLoadedFilesMatrix();
    rebuildingLater_ = false;
  }
  static constexpr double kRestingMouseDelay = 0.5;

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
  void selectFileTakeOver(HVObject*);
  void gotoNextListItem(bool forward);

  HVPanel* panel() const { return panel_.get(); }
  HVMatrix* matrix() const { return matrix_.get(); }

 private:
  bool mouseIsOverList() const;

  OpenFilesWindow* window_ = nullptr;
  std::unique_ptr<EditorOpenFiles> editorFiles_;
  bool rebuildingLater_ = false;
  bool alphaSort_ = false;
  HVRef<HVPanel> panel_;
  HVRef<HVScrollView> scroll_;
  HVRef<HVMatrix> matrix_;
};
