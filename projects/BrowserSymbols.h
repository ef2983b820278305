// BrowserSymbols: the symbols of a project's files as the index server has
// them, for the project browser's symbol column, and each file's index
// state (not indexed, indexed, out of date, being loaded). The project
// window's index side (EditorIndex) opens and loads the root project at the
// server; this follows its state and asks for one file's records when the
// browser needs them (kept until the project is loaded again). install()
// gives every project window that opens its browser's symbols.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"
#include "projects/BWSymbolRecord.h"

class Editor;
class FileEditor;
class ProjectBrowser;

class BrowserSymbols : public HVObject {
  HV_CLASS(BrowserSymbols, HVObject)
 public:
  BrowserSymbols() = default;
  bool isLoading() const { return loading_; }
  bool isLoaded() const { return loaded_; }

  // The records of a file in file order (references, parameters and locals left out).
  std::vector<HVRef<BWSymbolRecord>> symbolsOfFile(FileEditor* file);
  int indexStateOfFile(FileEditor* file);
  // Gives the browser its symbol and index-state sources; the browser is
  // shown the symbols again when the server has loaded the project.
  void attachTo(ProjectBrowser* browser);

  // One server record as the browser reads it; the name's place is looked
  // up in the text of the record's first line.
  static HVRef<BWSymbolRecord> recordFromValue(const HVValue& value, const std::u16string& text);

  // The symbols of the window's root project as its index side loaded them.
  static HVRef<BrowserSymbols> forEditor(Editor* editor);
  // The window's indexing began, finished or was lost.
  void windowIndexChanged();
  // Gives each project window that opens from now on the symbols of its
  // root project (the application calls it once at start-up).
  static void install();

 private:
  void refreshBrowser();

  HVRef<HVObject> project_;
  HVWeak<HVObject> browser_;
  HVWeak<HVObject> editor_;
  std::vector<HVRef<HVObject>> observers_;
  std::map<std::string, std::vector<HVRef<BWSymbolRecord>>> cache_;
  bool loading_ = false;
  bool loaded_ = false;
};
