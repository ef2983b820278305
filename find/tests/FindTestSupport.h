// Open texts and a project tree for the find tests: documents with views
// keyed by path, a file source over a temporary directory.
#pragma once

#include <filesystem>
#include <fstream>
#include <map>

#include <sys/stat.h>

#include "core/services/BWFindServices.h"
#include "editor/GenericText.h"
#include "editor/TextDocument.h"
#include "find/FindDocuments.h"
#include "find/FindInfo.h"
#include "panelor/tests/PanelorTestSupport.h"
#include "plinthar/HVString.h"

// Stands in for the editor and the project in find tests: the same object answers which files
// exist, which are open and what their views hold, and counts the callbacks. Tests fill files_ and
// current_ directly.
class FindFixture : public PanelorTest, public FindDocuments, public BWProjectFileSource, public FindOwner {
 protected:
  // Members are destroyed in reverse order, so the view's reference goes before the document's.
  struct Open {
    HVRef<TextDocument> doc;
    HVRef<GenericText> view;
  };

  void SetUp() override {
    PanelorTest::SetUp();
    // Built on home_ from the base fixture, whose SetUp therefore runs first.
    dir_ = home_ + "/proj";
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override {
    // Views and documents are released while the base fixture is still set up.
    open_.clear();
    PanelorTest::TearDown();
  }

  std::string write(const std::string& name, const std::string& text) {
    std::string p = dir_ + "/" + name;
    // Lets a name contain directories, as in "sub/c.c".
    std::filesystem::create_directories(std::filesystem::path(p).parent_path());
    // The stream is a temporary, closed at the end of this statement, so the file is complete on
    // return.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }
  // Opens the file as a document (its text from disk unless given).
  GenericText* open(const std::string& path, const std::u16string* text = nullptr) {
    // A path already open gives back its existing view, and the text argument is then ignored.
    Open& o = open_[path];
    if (!o.doc) {
      o.doc = HVMake<TextDocument>();
      o.doc->setFileName(path);
      o.view = HVMake<GenericText>(HVMakeRect(0, 0, 400, 300));
      // The view shares the document's storage, so an edit through either one is seen by both.
      o.view->replaceTextStorage(HVRef<HVTextStorage>(o.doc->textStorage()));
      std::ifstream in(path, std::ios::binary);
      std::string s((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      o.doc->setText(text ? *text : HVUTF16FromUTF8(s));
      // As a file document does when it reads its file.
      struct stat st;
      // The file time is noted only when the text really came from disk.
      if (!text && ::stat(path.c_str(), &st) == 0) o.doc->noteFileLoaded(static_cast<long>(st.st_mtime));
      openOrder_.push_back(path);
    }
    return o.view.get();
  }
  // Indexing adds an empty entry for a path that was never opened, so this answers null then.
  // textOf needs an open path.
  TextDocument* doc(const std::string& path) { return open_[path].doc.get(); }
  std::string textOf(const std::string& path) { return HVUTF8FromUTF16(open_[path].view->getFileAsString()); }

  // FindDocuments
  GenericText* textViewForFile(const std::string& path, bool openIt) override {
    // The view is tested too, because doc may have left an empty entry behind.
    if (open_.count(path) && open_[path].view) return open_[path].view.get();
    if (!openIt || !std::filesystem::exists(path)) return nullptr;
    return open(path);
  }
  // BWProjectFileSource
  bool hasProject() override { return true; }
  std::string projectDirectory() override { return dir_; }
  std::vector<std::string> projectFiles() override { return files_; }
  // In the order of opening, not the sorted order of the map.
  std::vector<std::string> openFiles() override { return openOrder_; }
  std::optional<std::string> currentFile() override { return current_; }
  // FindOwner
  void finishAsynchronousFind() override { ++finished_; }
  void findFailed() override { ++failed_; }
  void setCurrentSearchFile(const std::string& path) override { searching_ = path; }

  std::string dir_;
  std::map<std::string, Open> open_;
  std::vector<std::string> openOrder_;
  std::vector<std::string> files_;
  std::optional<std::string> current_;
  int finished_ = 0, failed_ = 0;
  std::string searching_;
};
