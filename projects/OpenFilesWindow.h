// OpenFilesWindow: what the open-files panel needs of the window whose
// files it lists. The project window gives this; until it exists the
// controller's own table of documents does (EditManagerOpenFiles), with
// the files in the order they were last shown.
#pragma once

#include <string>
#include <vector>

#include "core/ShortNamer.h"
#include "plinthar/HVObject.h"

class EditManager;

class OpenFilesWindow {
 public:
  virtual ~OpenFilesWindow() = default;
  // The open documents, least recently shown first.
  virtual std::vector<HVRef<HVObject>> fileEditors() = 0;
  virtual HVObject* selectedFileEditor() = 0;
  virtual std::string shortNameFor(HVObject* file) = 0;
  virtual void editFile(HVObject* file) = 0;
  virtual void removeFileEditor(HVObject* file) = 0;
  // Shows the file with its view taking over the window's main text area.
  virtual void takeOver(HVObject* file) { editFile(file); }
};

class EditManagerOpenFiles : public OpenFilesWindow {
 public:
  explicit EditManagerOpenFiles(EditManager& controller) : controller_(controller) {}
  std::vector<HVRef<HVObject>> fileEditors() override;
  HVObject* selectedFileEditor() override;
  std::string shortNameFor(HVObject* file) override;
  void editFile(HVObject* file) override;
  void removeFileEditor(HVObject* file) override;

 private:
  EditManager& controller_;
  std::vector<HVWeak<HVObject>> shown_;  // least recently shown first
  HVRef<ShortNamer> namer_ = HVMake<ShortNamer>();
};
