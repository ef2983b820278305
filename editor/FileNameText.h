// FileNameText: the field editor of file prompts. A typed space completes
// the name instead of being inserted; completion is always of file names:
// mode 0 against the file system (relative names against path), mode 1
// among the window's open files with those already shown ranked last,
// mode 2 among the open files in their own order.
#pragma once

#include <functional>

#include "editor/GenericText.h"

class FileNameText : public GenericText {
  HV_CLASS(FileNameText, GenericText)
 public:
  FileNameText();
  explicit FileNameText(const HVRect& frame);

  // The open files' candidates (modes 1 and 2): the project window's part.
  using OpenFilesSource = std::function<void(const std::u16string& name, CompletionTable& table, int order)>;
  void setOpenFilesSource(OpenFilesSource source) { openFiles_ = std::move(source); }
  void setInternalCompletion(int mode) { mode_ = mode; }
  int internalCompletion() const { return mode_; }
  // A nil path is "/"; a path gets a trailing "/" unless it has one.
  bool setPath(const std::string& path);
  const std::string& path() const { return path_; }

  std::vector<std::string> getIPaths(bool) override { return {path_}; }
  void insertText(const std::string& text) override;
  void completeFile(HVObject*);
  void completeFileWide(HVObject*);
  void showAllFileCompletions(HVObject*);
  void loadFileAlternativesWhichMatch(const std::u16string& name, CompletionTable& table, GenericText* sender,
                                      bool wide) override;

 private:
  void setUpField();
  int mode_ = 0;
  std::string path_ = "/";
  OpenFilesSource openFiles_;
};
