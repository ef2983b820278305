/*
 * Feeds the open-files list from an OpenFilesWindow and sends row actions back to it. One source
 * orders the controller's documents by when they were last shown, the other asks a project's
 * Editor; both treat the last file as the selected one, and the list fills its rows from that end.
 * File changes, removals and reverts lead to selectedFileChanged, which rebuilds the rows, and
 * showing a file from the list can lead back there. The flag shouldRearrange, shared by every
 * FilesList, holds off that rebuild during a step.
 */
#include "projects/FilesList.h"

#include <algorithm>

#include "core/BWDefaults.h"
#include "core/EditManager.h"
#include "panelor/controls/HVCell.h"
#include "plinthar/HVRunLoop.h"
#include "projects/Editor.h"
#include "projects/FileEditor.h"
#include "projects/ProjectEditor.h"

namespace {
// Cleared while stepping through the list so that the file change the
// step causes does not reorder it.
bool shouldRearrange = true;

bool isEmptyFile(HVObject* o) {
  auto* f = dynamic_cast<FileEditor*>(o);
  return f && f->isEmpty();
}
}  // namespace

// ---- The controller's documents as one window's open files ----

std::vector<HVRef<HVObject>> EditManagerOpenFiles::fileEditors() {
  // A file not in shown_ ranks -1 and so comes first, in the controller's order. With files A, B,
  // C and shown_ holding C then A, the ranks are 1, -1, 0 and the result is B, C, A.
  std::vector<HVRef<HVObject>> all = controller_.fileEditors();
  auto rank = [&](HVObject* o) {
    for (std::size_t i = 0; i < shown_.size(); ++i)
      if (shown_[i].get() == o) return static_cast<long>(i);
    return -1L;
  };
  std::stable_sort(all.begin(), all.end(), [&](const auto& a, const auto& b) { return rank(a.get()) < rank(b.get()); });
  return all;
}

HVObject* EditManagerOpenFiles::selectedFileEditor() {
  auto all = fileEditors();
  return all.empty() ? nullptr : all.back().get();
}

std::string EditManagerOpenFiles::shortNameFor(HVObject* file) {
  namer_->recomputeShortNames(controller_.fileEditors());
  return namer_->shortNameForFile(file);
}

void EditManagerOpenFiles::editFile(HVObject* file) {
  // Drops dead entries and the file's earlier one, so each file is in shown_ at most once and the
  // latest is last. Done before the controller's call, so that a rebuild during it already sees
  // the new order.
  std::erase_if(shown_, [&](const HVWeak<HVObject>& w) { return !w.get() || w.get() == file; });
  shown_.emplace_back(file);
  controller_.editFile(file);
}

void EditManagerOpenFiles::removeFileEditor(HVObject* file) { controller_.removeFileEditor(file); }

// ---- A project window's open files ----

namespace {
FileEditor* asFileEditor(HVObject* o) { return dynamic_cast<FileEditor*>(o); }
}  // namespace

EditorOpenFiles::EditorOpenFiles(Editor* editor) : editor_(editor) {}
EditorOpenFiles::~EditorOpenFiles() = default;

std::vector<HVRef<HVObject>> EditorOpenFiles::fileEditors() {
  std::vector<HVRef<HVObject>> out;
  if (Editor* e = editor_.get())
    for (const auto& f : e->fileEditors()) out.emplace_back(f.get());
  return out;
}

HVObject* EditorOpenFiles::selectedFileEditor() {
  Editor* e = editor_.get();
  return e && !e->fileEditors().empty() ? e->fileEditors().back().get() : nullptr;
}

std::string EditorOpenFiles::shortNameFor(HVObject* file) {
  Editor* e = editor_.get();
  // With the project window gone, the file's own name stands in.
  return e ? e->shortNameForFile(file) : BWFileNameOf(file);
}

void EditorOpenFiles::editFile(HVObject* file) {
  Editor* e = editor_.get();
  FileEditor* f = asFileEditor(file);
  if (!e || !f) return;
  e->editFile(f);
  e->makeKeyAndOrderFront();
}

void EditorOpenFiles::removeFileEditor(HVObject* file) {
  if (Editor* e = editor_.get())
    if (EditManager* controller = e->editManager()) controller->removeFileEditor(file);
}

void EditorOpenFiles::takeOver(HVObject* file) {
  Editor* e = editor_.get();
  FileEditor* f = asFileEditor(file);
  if (!e || !f) return;
  // Showing the file comes first because it supplies the text view that takeOver: is sent to; a
  // view without that method is left alone.
  HVTextView* view = e->editFile(f);
  e->makeKeyAndOrderFront();
  if (view && view->respondsToSelector(HVSelector("takeOver:"))) view->perform("takeOver:", HVValue());
}

// ---- The panel ----

HV_CLASS_DEFINE(FilesList, {"selectFile:", HVMethodOf(&FilesList::selectFile)},
                {"removeFile:", HVMethodOf(&FilesList::removeFile)}, {"saveFile:", HVMethodOf(&FilesList::saveFile)},
                {"selectFileTakeOver:", HVMethodOf(&FilesList::selectFileTakeOver)},
                {"rebuildLater:", HVMethodOf(&FilesList::rebuildLater)})

FilesList::FilesList() {
  if (!getDefaultValue("SortByName")) putDefaultValue("SortByName", "No");
  alphaSort_ = isDefaultTrue("SortByName");
  panel_ = HVMake<HVPanel>(HVMakeRect(0, 0, 220, 300), HVTitledWindowMask | HVClosableWindowMask | HVResizableWindowMask);
  panel_->setTitle("Open Files");
  // The list floats over the project windows it serves.
  panel_->setFloatingPanel(true);
  scroll_ = HVMake<HVScrollView>(HVMakeRect(0, 0, 220, 300));
  scroll_->setHasVerticalScroller(true);
  scroll_->setBorderType(HVBorderType::NoBorder);
  HVSize size = scroll_->contentSize();
  matrix_ = HVMake<HVMatrix>(HVMakeRect(0, 0, size.width, size.height), HVMatrixMode::List, HVMake<HVCell>(), 0, 1);
  matrix_->setAllowsEmptySelection(true);
  matrix_->setIntercellSpacing({0.0, 1.0});
  // The selected file's row shows white on the rows' grey.
  matrix_->setDrawsBackground(true);
  matrix_->setBackgroundColor(HVControlColor());
  matrix_->setTarget(this);
  matrix_->setAction(HVSelector("selectFile:"));
  scroll_->setDocumentView(HVRef<HVView>(matrix_.get()));
  panel_->setContentView(HVRef<HVView>(scroll_.get()));
  panel_->setReleasedWhenClosed(false);
  setWindow(panel_.get());
}

// A delayed rebuildLater: may still be pending and would otherwise reach a destroyed object.
FilesList::~FilesList() { HVRunLoop::currentRunLoop()->cancelPreviousPerformRequests(this); }

void FilesList::setProjectEditor(ProjectEditor* editor) {
  ProjectTool::setProjectEditor(editor);
  // Destroys the former EditorOpenFiles while window_ may still point to it, so the next call must
  // re-point window_ before anything uses it. A null editor gives an empty list.
  editorFiles_ = std::make_unique<EditorOpenFiles>(editor ? editor->editor() : nullptr);
  setOpenFilesWindow(editorFiles_.get());
}

void FilesList::updateForFile(HVObject* file) {
  for (int row = 0; row < numberOfRows(); ++row)
    if (itemAtRow(row) == file) {
      if (window_) matrix_->cellAtRow(row, 0)->setStringValue(window_->shortNameFor(file));
      matrix_->setNeedsDisplay(true);
    }
}

bool FilesList::mouseIsOverList() const {
  HVWindow* w = window();
  if (!w || !w->isVisible() || !w->contentView()) return false;
  return HVPointInRect(w->mouseLocationOutsideOfEventStream(), w->contentView()->frame());
}

void FilesList::setOpenFilesWindow(OpenFilesWindow* window) {
  window_ = window;
  updateLoadedFilesMatrix();
}

void FilesList::setAlphaSort(bool flag) {
  alphaSort_ = flag;
  putDefaultBoolValue("SortByName", flag);
  updateLoadedFilesMatrix();
}

void FilesList::selectedFileChanged(HVObject* file) {
  // The step's own change is swallowed once and the flag set again, so that the next change
  // rebuilds.
  if (!shouldRearrange) {
    shouldRearrange = true;
    return;
  }
  std::vector<HVRef<HVObject>> files = window_ ? window_->fileEditors() : std::vector<HVRef<HVObject>>{};
  HVObject* select = file ? file : (window_ ? window_->selectedFileEditor() : nullptr);
  // Empty files get no row, so when the file to select is empty no row ends up selected.
  std::erase_if(files, [](const HVRef<HVObject>& f) { return isEmptyFile(f.get()); });
  // A file just added while the pointer rests on the list: listed a
  // little later, by the delayed rebuild, which does not wait again.
  HVRunLoop* loop = HVRunLoop::currentRunLoop();
  // Only growth by exactly one counts as a file just added: with 3 rows, 4 files wait, while 2 or
  // 5 files are listed at once.
  if (!rebuildingLater_ && files.size() == static_cast<std::size_t>(numberOfRows()) + 1 && mouseIsOverList()) {
    // The earlier request is dropped first, so repeated changes restart the delay and leave a
    // single rebuild pending.
    loop->cancelPreviousPerformRequests(this, HVSelector("rebuildLater:"), HVValue());
    loop->performSelector(this, HVSelector("rebuildLater:"), HVValue(), kRestingMouseDelay);
    return;
  }
  if (alphaSort_)
    std::stable_sort(files.begin(), files.end(), [](const auto& a, const auto& b) {
      return alphaFileCompare(BWFileNameOf(a.get()), BWFileNameOf(b.get())) < 0;
    });
  matrix_->renewRows(static_cast<int>(files.size()), 1);
  matrix_->setCellSize({scroll_->contentSize().width, 20.0});
  int selectRowIndex = -1;
  for (std::size_t i = 0; i < files.size(); ++i) {
    // Rows run opposite to files: of three files, row 0 gets files[2], which without the name sort
    // is the one shown last.
    HVObject* f = files[files.size() - 1 - i].get();
    HVCell* cell = matrix_->cellAtRow(static_cast<int>(i), 0);
    cell->setRepresentedObject(HVRef<HVObject>(f));
    cell->setStringValue(window_->shortNameFor(f));
    if (f == select) selectRowIndex = static_cast<int>(i);
  }
  matrix_->sizeToCells();
  matrix_->deselectAllCells();
  if (selectRowIndex >= 0) {
    matrix_->selectCellAtRow(selectRowIndex, 0);
    matrix_->scrollCellToVisible(selectRowIndex, 0);
  }
  matrix_->setNeedsDisplay(true);
}

std::string FilesList::titleOfRow(int row) const {
  HVCell* c = matrix_->cellAtRow(row, 0);
  return c ? c->stringValue() : std::string();
}

HVObject* FilesList::itemAtRow(int row) const {
  HVCell* c = matrix_->cellAtRow(row, 0);
  return c ? c->representedObject().get() : nullptr;
}

HVObject* FilesList::selectedFile() const {
  HVCell* c = matrix_->selectedCell();
  return c ? c->representedObject().get() : nullptr;
}

std::vector<HVObject*> FilesList::selectedFiles() const {
  std::vector<HVObject*> out;
  for (HVCell* c : matrix_->selectedCells())
    if (c && c->representedObject()) out.push_back(c->representedObject().get());
  return out;
}

void FilesList::selectRow(int row, bool extend) {
  if (!extend) return matrix_->selectCellAtRow(row, 0);
  // Extending only highlights the row's cell, without the call that selects a row; a row without a
  // cell is ignored.
  if (HVCell* c = matrix_->cellAtRow(row, 0)) c->setHighlighted(true);
}

void FilesList::selectFile(HVObject*) {
  if (HVObject* f = selectedFile(); f && window_) window_->editFile(f);
}

void FilesList::removeFile(HVObject*) {
  if (!window_) return;
  // The references are taken before the first removal, because a removal can come back through
  // didRemoveFileEditor and rebuild the rows, after which the cells no longer hold these files.
  std::vector<HVRef<HVObject>> files;
  for (HVObject* f : selectedFiles()) files.emplace_back(f);
  for (auto it = files.rbegin(); it != files.rend(); ++it) window_->removeFileEditor(it->get());
  updateLoadedFilesMatrix();
}

void FilesList::saveFile(HVObject*) {
  auto files = selectedFiles();
  for (auto it = files.rbegin(); it != files.rend(); ++it)
    if (auto* f = dynamic_cast<FileEditor*>(*it)) f->saveFile(nullptr);
}

void FilesList::selectFileTakeOver(HVObject*) {
  if (!window_) return;
  std::vector<HVRef<HVObject>> files;
  for (HVObject* f : selectedFiles()) files.emplace_back(f);
  // Goes from the bottom row up, so the topmost selected file takes over last and ends as the
  // current one.
  for (auto it = files.rbegin(); it != files.rend(); ++it) window_->takeOver(it->get());
}

void FilesList::gotoNextListItem(bool forward) {
  int n = numberOfRows(), row = matrix_->selectedRow();
  if (row < 0 || n < 2) return;
  // Wraps at both ends: of 3 rows, forward from row 2 gives 0 and back from row 0 gives (0 + 2) %
  // 3 = 2. Adding n keeps the left side of % from going negative.
  row = forward ? (row + 1) % n : (row + n - 1) % n;
  matrix_->deselectAllCells();
  matrix_->selectCellAtRow(row, 0);
  // Has to be cleared before selectFile, whose file change may call selectedFileChanged at once.
  // Setting it again at the end covers a window that reports no change; otherwise the next real
  // change would be swallowed.
  shouldRearrange = false;
  matrix_->scrollCellToVisible(row, 0);
  selectFile(matrix_.get());
  // Showing a file answers with a rebuild; nothing else asked for one.
  shouldRearrange = true;
}
