// ProjectBrowser: the column browser in the first pane of a project window.
// Column 0 holds the root project's keys (then, by the defaults, its
// subprojects and frameworks, and last the files of the window that belong
// to no project); to the right of a selected cell follows what it holds: a
// key's files, a subproject's keys, a framework's folders, a folder's
// entries, a source file's symbols, a symbol's nested symbols. Selecting a
// file makes it the window's current file; a file made current elsewhere is
// selected here. ProjectBrowser+Editing.cpp adds, removes, renames, sorts
// and reorders the project's entries from the browser.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "bwproject/BWProject.h"
#include "dps/HVImage.h"
#include "panelor/controls/HVBrowser.h"
#include "panelor/controls/HVDraggableCellMatrix.h"
#include "panelor/controls/HVSavePanel.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"
#include "projects/BWSymbolRecord.h"

class BWFileCell;
class EditManager;
class HVButton;
class HVMenuItem;
class HVPasteboard;
class HVPopUpButton;
class Editor;
class FileEditor;
class HVTextView;
class ProjectEditor;
class SubprojectAsk;

inline constexpr const char* BWNonProjectFilesKey = "NON_PROJECT_FILES";

// True when path is dir itself or lies inside it ("/x/proj2" is not inside "/x/proj").
bool BWPathIsInsideDirectory(const std::string& path, const std::string& dir);

class ProjectBrowser : public HVObject,
                       public HVBrowserDelegate,
                       public HVDraggableCellMatrixDelegate,
                       public HVSavePanelDelegate {
  HV_CLASS(ProjectBrowser, HVObject)
 public:
  ProjectBrowser() = default;
  ~ProjectBrowser() override;
  static HVRef<ProjectBrowser> initForEditor(Editor* editor, const HVRect& frame);

  HVBrowser* browser() const { return browser_.get(); }
  Editor* editor() const;
  ProjectEditor* projectEditor() const;
  EditManager* editManager() const;

  // Where the symbols and index states of files come from (the project
  // window's index information); without them files are not indexed.
  using SymbolSource = std::function<std::vector<HVRef<BWSymbolRecord>>(FileEditor*)>;
  using IndexStateSource = std::function<int(FileEditor*)>;
  void setSymbolSource(SymbolSource s) { symbols_ = std::move(s); }
  void setIndexStateSource(IndexStateSource s) { indexState_ = std::move(s); }
  // Told when the server has read a file again (updateForFile with reload).
  void setFileRereadHandler(std::function<void(FileEditor*)> f) { reread_ = std::move(f); }
  bool hasIndexInformation() const { return static_cast<bool>(indexState_); }
  int isFileIndexed(FileEditor* file) const;
  std::vector<HVRef<BWSymbolRecord>> symbolsOfFile(FileEditor* file) const;

  // --- Browser delegate ---------------------------------------------------------------
  void browserCreateRowsForColumn(HVBrowser*, int column, HVMatrix* matrix) override;
  // --- Row dragging (ProjectBrowser+Editing.cpp) ----------------------------------------
  bool matrixShouldDragCell(HVMatrix*, HVCell* cell, int fromIndex, int* minIndex, int* maxIndex) override;
  void matrixDidDragCell(HVMatrix*, HVCell* cell, int fromIndex, int toIndex) override;

  // --- Selection queries --------------------------------------------------------------
  BWProject* selectedProject() const;
  BWProject* projectForColumn(int column) const;
  int projectCountForColumn(int column) const;
  int columnForSelectedFile() const;
  int columnForKeysForProjectCount() const;
  HVMatrix* fileMatrix() const;
  HVMatrix* typeMatrix() const;
  std::string selectedKeyInActiveProject() const;
  std::string selectedFileInActiveProject() const;
  std::string selectedKeyAtLevel(int column) const;
  std::string keyForColumn(int column) const;
  std::string upperSelectedKey() const;
  bool anyFileSelected() const;
  std::vector<std::string> getSelectedFiles() const;
  std::vector<std::string> getSelectedSubprojects() const;
  std::vector<std::string> getKeysForProject(BWProject* project) const;
  BWFileCell* cellAt(int row, int column) const;
  BWFileCell* selectedCellInColumn(int column) const;

  // What the selection last made current.
  FileEditor* selectedFileEditor() const;
  const std::string& selectedKey() const { return selectedKey_; }
  const std::string& selectedFile() const { return selectedFile_; }
  // The files the window's file well shows, by full path.
  const std::vector<std::string>& wellFiles() const { return wellFiles_; }

  // --- Key images (ProjectBrowser+KeyImages.cpp) -----------------------------------------
  // The suitcase base name the table KeyToSuitcase gives the key; "" when none.
  static std::string suitcaseForKey(const std::string& key);
  // The key's suitcase, closed and open; the generic ones for a key without its own.
  static HVRef<HVImage> imageForKey(const std::string& key);
  static HVRef<HVImage> openImageForKey(const std::string& key);
  // The closed suitcase at 36 by 36 (made once and kept under its name).
  static HVRef<HVImage> smallImageForKey(const std::string& key);
  const std::vector<HVRef<FileEditor>>& nonProjectFiles() const { return nonProjectFiles_; }
  void removeNonProjectFile(FileEditor* file);
  // The window's short name of the file (its name when nothing else is open).
  std::string shortName(FileEditor* file) const;

  // --- Selection commands ---------------------------------------------------------------
  // The file of a text view that became current in the window.
  void selectFile(FileEditor* file);
  BWProject* selectProjectNamed(const std::string& path);
  void selectNonProjectFile(FileEditor* file);
  void selectTrueNonProjectFile(FileEditor* file);
  // The browser path of a file in a Headers, PrivateHeaders or Documentation
  // folder of one of the root project's frameworks ("" when it is in none).
  std::string browserPathForFrameworkFile(const std::string& path) const;
  // Shows the selected file in the desktop's file viewer.
  void selectSelection(HVObject* sender);
  void showKeyAndSelectFiles(const std::string& key, const std::vector<std::string>& names);
  void revert(HVObject* sender);
  void updateForFile(FileEditor* file, bool reload);
  void currentFileRevert();
  void browserClicked(HVObject* sender);
  void openSelection(HVObject* sender);
  // A double click on the empty file well: the selected key's panel.
  void suitcaseWantsToOpen();
  std::string pathFromSubprojectComponents(const std::vector<std::string>& components) const;

  // --- Symbols (SymbolColumn.cpp) -----------------------------------------------------
  // Selects the symbols around a character position of the current file
  // (the caret plus one, unless the caret is on a newline).
  void selectSymbolAt(long position);
  void resortSymbols();
  // The file's records whose lines include the position's line.
  std::vector<HVRef<BWSymbolRecord>> infoArrayForPosition(long position, FileEditor* file) const;
  // The location text of the first text view's divider.
  const std::string& locationText() const { return location_; }

  // --- Editing (ProjectBrowser+Editing.cpp) ---------------------------------------------
  // Adds files (full paths) to a key of the active project the way the add
  // panel does once its paths are chosen.
  bool addPathsToKey(const std::vector<std::string>& paths, const std::string& key);
  void addToProject(HVObject* sender);
  void addSubprojects(HVObject* sender);
  // The add panel (shared by the windows), its directory switch and key pop-up.
  static HVOpenPanel* addPanel();
  static HVButton* addPanelDirectorySwitch();
  static HVPopUpButton* addPanelKeyPopUp();
  // Readies the add panel for the key of the project: keys in the pop-up,
  // the names already listed hidden, title, directories and filter by key;
  // answers the directory it opens in.
  std::string prepareAddPanel(const std::string& key, BWProject* project);
  // The panel's settings for the key its pop-up shows.
  void revertAddPanel();
  void chooseDirs(HVObject* sender);
  void changeKey(HVObject* sender);
  // The add panel's delegate: names already in the project are hidden; a
  // subproject must be of a type the project allows; names must be valid.
  bool panelShouldShowFilename(HVSavePanel*, const std::string& path) override;
  bool panelIsValidFilename(HVSavePanel*, const std::string& path) override;
  void newSubproject(HVObject* sender);
  // The new-subproject panel the windows share.
  static SubprojectAsk* subprojectAsk();
  // Offering the selected file to other applications.
  HVObject* validRequestorForSendType(const std::string& sendType, const std::string& returnType);
  bool writeSelectionToPasteboard(HVPasteboard* pasteboard, const std::vector<std::string>& types);
  void removeFromProject(HVObject* sender);
  void renameFile(HVObject* sender);
  void sortFilesInProject(HVObject* sender);
  bool validateAction(const std::string& action) const;
  // The run, debug, build and index commands are the business of their
  // panels: enabled when the panel is there and enables them; every other
  // item by validateAction.
  bool validateMenuItem(HVMenuItem* item);

 private:
  void addToKey(const std::string& key, BWProject* project);
  std::string frameworkPath(const std::string& framework) const;
  int fillKeyColumn(HVMatrix* m, int column, BWProject* project);
  int fillFileColumn(HVMatrix* m, const std::string& key, BWProject* project);
  int fillFolderContents(HVMatrix* m, const std::string& folder, BWProject* project,
                         const std::set<std::string>& types);
  int fillFrameworkFolders(HVMatrix* m, const std::string& framework);
  int fillSymbolColumn(HVMatrix* m, FileEditor* file, BWSymbolRecord* parent);
  BWFileCell* newRow(HVMatrix* m);
  void loadRows(HVMatrix* m);
  void showFileInWindow(FileEditor* file);
  void setFileField(const std::string& text);
  // Puts the selection in the window's file well: one file, files by path
  // (plain file objects), or, with no files, the key's suitcase.
  void wellShowFile(FileEditor* file);
  void wellShowPaths(const std::vector<std::string>& paths);
  void wellShowKey(const std::string& key);
  // Runs a panel with the well showing the key's open suitcase.
  void openSuitcaseWithKeyPrintName(const std::string& name);
  void ensureColumn();
  FileEditor* symbolColumnFile(int column) const;
  void symbolClicked(BWFileCell* cell);
  // Selects the extent in the first text view; places are those of the file at `time` (0: as loaded).
  void selectExtent(const BWSymbolExtent& extent, long time);
  bool selectContaining(int column, unsigned line, unsigned col);

  HVWeak<HVObject> editor_;
  HVRef<HVBrowser> browser_;
  std::string selectedKey_;
  std::string selectedFile_;
  HVWeak<HVObject> selectedFileEditor_;
  HVWeak<BWProject> selectedProject_;
  std::vector<HVRef<FileEditor>> nonProjectFiles_;
  std::vector<std::string> wellFiles_;
  std::map<std::string, std::string> frameworksFiles_;  // file -> its browser path
  std::map<std::string, std::string> lastAddDirs_;
  std::vector<std::string> addKeys_;
  std::set<std::string> exclusions_;
  std::vector<std::string> validSubprojectTypes_;
  bool checkSubprojectTypes_ = false;
  bool forceReload_ = false;
  SymbolSource symbols_;
  IndexStateSource indexState_;
  std::function<void(FileEditor*)> reread_;
  std::string location_;
};
