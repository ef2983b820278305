// BrowserSymbols: the symbols of a project's files as the index server has
// them, for the project browser's symbol column, and each file's index
// state (not indexed, indexed, out of date, being loaded). It opens the
// project at the server, has it loaded once, and asks for one file's
// records when the browser needs them (kept until the server loads the
// project again). install() gives every project window that opens its own,
// over one connection to the server, while the default IndexOnOpen is on.
#pragma once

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
  bool isLoaded() const { return loaded_; }

  // The records of a file in file order (references, parameters and locals left out).
  std::vector<HVRef<BWSymbolRecord>> symbolsOfFile(FileEditor* file);
  int indexStateOfFile(FileEditor* file);
  // Gives the browser its symbol and index-state sources; the browser is
  // shown the symbols again when the server has loaded the project.
  void attachTo(ProjectBrowser* browser);

  // The server's calls, once listen() has made this one of its delegates.
  void listen();
  void projectDidLoad(const HVValue& projectAndErrors);
  void handleConnectionDeath(const HVValue& proxy);

  // One server record as the browser reads it; the name's place is looked
  // up in the text of the record's first line.
  static HVRef<BWSymbolRecord> recordFromValue(const HVValue& value, const std::u16string& text);

  // Gives each project window that opens from now on the symbols of its
  // root project (the application calls it once at start-up).
  static void install();

 private:
  HVRef<HVObject> project();
  void refreshBrowser();

  HVRef<HVDistantObject> server_;
  std::string projectPath_;
  HVRef<HVObject> project_;
  HVWeak<HVObject> browser_;
  std::map<std::string, std::vector<HVRef<BWSymbolRecord>>> cache_;
  bool loading_ = false;
  bool loaded_ = false;
};
