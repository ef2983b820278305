// File: a file open in an external editor, as the controller records it
// when the editor reports it modified. It answers the File protocol like a
// document; saving asks the editor that holds it.
#pragma once

#include <string>

#include "core/services/BWDocumentServices.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"

class File : public HVObject, public BWFileItem {
  HV_CLASS(File, HVObject)
 public:
  std::string fileName() const override { return fileName_; }
  void setFileName(const std::string& path) { fileName_ = path; }
  HVObject* externalEditor() const { return externalEditor_.get(); }
  void setExternalEditor(const HVRef<HVObject>& editor) { externalEditor_ = editor; }
  bool docEdited() const override { return docEdited_; }
  bool setDocumentEdited(bool flag) override {
    docEdited_ = flag;
    return docEdited_;
  }
  // Asks the external editor to save ("saveFile:" with the path). When that
  // fails the user is told once, the editor is forgotten and the file no
  // longer counts as modified.
  bool attemptToSave() override;
  // Moves the file on disk to the new name in its directory.
  bool renameTo(const std::string& newName, bool moveFile);

 private:
  std::string fileName_;
  bool docEdited_ = false;
  HVRef<HVObject> externalEditor_;
};
