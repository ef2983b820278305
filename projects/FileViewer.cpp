/*
 * Runs a small panel with a file field, a path field and a mode menu, and reports the outcome as a
 * modal stop code: 1 for OK, 0 for Cancel or closing. The file field gets its own completing field
 * editor, the other controls a plain one. setEditor supplies the open files and the starting
 * folder, which reach the completing editor when the window asks for it.
 */
#include "projects/FileViewer.h"

#include "panelor/HVApplication.h"
#include "panelor/controls/HVButton.h"
#include "plinthar/HVPath.h"

HV_CLASS_DEFINE(FileViewer, {"changeMode:", HVMethodOf(&FileViewer::changeMode)},
                {"ok:", HVMethodOf(&FileViewer::ok)}, {"cancel:", HVMethodOf(&FileViewer::cancel)})

FileViewer& FileViewer::shared() {
  static HVRef<FileViewer> viewer = HVMake<FileViewer>();
  return *viewer;
}

FileViewer::FileViewer() {
  panel_ = HVMake<HVPanel>(HVMakeRect(240, 240, 360, 130), HVTitledWindowMask | HVClosableWindowMask);
  panel_->setTitle("View File");
  panel_->setDelegate(this);
  fileField_ = HVMake<HVTextField>(HVMakeRect(10, 90, 340, 24));
  pathField_ = HVMake<HVTextField>(HVMakeRect(10, 56, 250, 24));
  modeButton_ = HVMake<HVPopUpButton>(HVMakeRect(270, 56, 80, 24));
  modeButton_->addItemWithTitle("Open files");
  modeButton_->addItemWithTitle("Files");
  modeButton_->setTarget(this);
  modeButton_->setAction(HVSelector("changeMode:"));
  auto cancelButton = HVMake<HVButton>(HVMakeRect(150, 12, 90, 28));
  cancelButton->setTitle("Cancel");
  cancelButton->setTarget(this);
  cancelButton->setAction(HVSelector("cancel:"));
  auto okButton = HVMake<HVButton>(HVMakeRect(260, 12, 90, 28));
  okButton->setTitle("OK");
  okButton->setTarget(this);
  okButton->setAction(HVSelector("ok:"));
  for (HVView* v : std::initializer_list<HVView*>{fileField_.get(), pathField_.get(), modeButton_.get(),
                                                  cancelButton.get(), okButton.get()})
    panel_->contentView()->addSubview(HVRef<HVView>(v));
  fileEditor_ = HVMake<FileNameText>();
  fileEditor_->setSelectable(true);
  plainEditor_ = HVMake<GenericText>();
  plainEditor_->setFieldEditor(true);
  plainEditor_->setSelectable(true);
}

// An empty firstFile leaves both fields as they were. The field is selected last, after the source
// and path that windowWillReturnFieldEditor reads are in place.
void FileViewer::setEditor(const std::string& firstFile, FileNameText::OpenFilesSource source) {
  source_ = std::move(source);
  if (!firstFile.empty()) {
    std::string dir = HVPathByDeletingLastComponent(firstFile);
    fileField_->setStringValue(dir);
    pathField_->setStringValue(dir);
  }
  fileField_->selectText(nullptr);
}

// Passes the new mode on at once, since the file field may already be using its editor.
void FileViewer::changeMode(HVObject*) {
  fileEditor_->setInternalCompletion(completionMode());
  fileField_->selectText(nullptr);
}

// Mode, source and path are set afresh on each request, so an edit in the path field counts the
// next time the file field asks for its editor.
HVView* FileViewer::windowWillReturnFieldEditor(HVWindow*, HVObject* client) {
  if (client != fileField_.get()) return plainEditor_.get();
  fileEditor_->setInternalCompletion(completionMode());
  fileEditor_->setOpenFilesSource(source_);
  fileEditor_->setPath(pathField_->stringValue());
  return fileEditor_.get();
}

// Without a running application object the panel is merely hidden and the code goes nowhere.
void FileViewer::stop(int code) {
  panel_->orderOut(nullptr);
  if (HVApplication* app = HVApplication::sharedApplicationIfAny()) app->stopModalWithCode(code);
}

void FileViewer::ok(HVObject*) { stop(1); }
void FileViewer::cancel(HVObject*) { stop(0); }
// Ends the modal run with the same code as Cancel, but leaves out orderOut because returning true
// lets the window close itself.
bool FileViewer::windowShouldClose(HVWindow*) {
  if (HVApplication* app = HVApplication::sharedApplicationIfAny()) app->stopModalWithCode(0);
  return true;
}
