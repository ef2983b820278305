// BrowserSymbols: the symbols of a project's files as the index server has
// them, for the project browser's symbol column, and each file's index
// state (not indexed, indexed, out of date, being loaded). It opens the
// project at the server, has it loaded once, and asks for one file's
// records when the browser needs them.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "plinthar/HVClass.h"
#include "plinthar/HVDistantObject.h"
#include "plinthar/HVObject.h"
#include "projects/BWSymbolRecord.h"

class FileEditor;
class ProjectBrowser;

class BrowserSymbols : public HVObject {
  HV_CLASS(BrowserSymbols, HVObject)
 public:
  BrowserSymbols() = default;
  // The server proxy (connectToQvServer) and the root project's file or directory.
  BrowserSymbols(HVRef<HVDistantObject> server, std::string projectPath);

  // Starts loading the project at the server; loadFinished() when it has.
  void load();
  void loadFinished();
  bool isLoading() const { return loading_; }

  // The records of a file in file order (references, parameters and locals left out).
  std::vector<HVRef<BWSymbolRecord>> symbolsOfFile(FileEditor* file);
  int indexStateOfFile(FileEditor* file);
  // Gives the browser its symbol and index-state sources.
  void attachTo(ProjectBrowser* browser);

  // One server record as the browser reads it; the name's place is looked
  // up in the text of the record's first line.
  static HVRef<BWSymbolRecord> recordFromValue(const HVValue& value, const std::u16string& text);

 private:
  HVRef<HVObject> project();

  HVRef<HVDistantObject> server_;
  std::string projectPath_;
  HVRef<HVObject> project_;
  bool loading_ = false;
  bool loaded_ = false;
};
