// EditManager: Brimwork's central controller and the application's
// delegate. The main interface file makes it; making it sets the tab width,
// creates the preferences (which registers the factory defaults), vends the
// services for external editors and subscribes to the notifications it
// follows. It owns the table of open file documents (by canonical path), the
// list of project windows, the tear-off windows and the edit clock, and it
// routes every request to open a file or a project. Documents are reached
// through core/services/BWDocumentServices.h.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/Preferences.h"
#include "core/services/BWDocumentServices.h"
#include "panelor/HVApplication.h"
#include "panelor/HVWindow.h"
#include "panelor/controls/HVSavePanel.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVConnection.h"
#include "plinthar/HVNotification.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVValue.h"

class File;
class HVForm;
class HVMatrix;
class HVProtocol;
class HVTextField;
class HVTextView;
class ShortNamer;

// The protocol the services for external editors are vended with.
const HVProtocol& BWDOServicesProtocol();
// What the debugger may call on the controller through its view name.
const HVProtocol& BWViewDisplayProviderProtocol();

// The message a project route answers when no project windows are installed.
inline constexpr const char* BWProjectsNotYetMessage = "Projects cannot be opened yet in this version of Brimwork: %@";

class EditManager : public HVObject,
                    public HVApplicationDelegate,
                    public HVWindowDelegate,
                    public HVSavePanelDelegate,
                    public BWModifiedFiles {
  HV_CLASS(EditManager, HVObject)
 public:
  EditManager();
  ~EditManager() override;

  // Start-up of the controller, once (interface files call it through
  // awakeFromGxf; code that makes one itself calls it directly).
  void init();
  void awakeFromGxf() { init(); }
  bool isInitialized() const { return initialized_; }

  Preferences* preferences() const { return preferences_.get(); }
  HVConnection* servicesConnection() const { return connection_.get(); }
  // Gives up the vended name (the connection holds the controller as its
  // root, so this also lets the controller go; tests).
  void closeConnections();

  // The edit clock: only grows; undo records and file versions carry it.
  int currentTime() const;
  int nextTime();

  const HVDictionary& fileEditorTable() const { return canonicalNameToFileEditor_; }
  const HVArray& editorList() const { return editorList_; }
  const HVArray& tornOffWindows() const { return tornOffWindows_; }
  const HVArray& killRing() const { return killRing_; }
  int killRingTop() const { return killRingTop_; }
  int killRingMax() const { return killRingMax_; }
  bool terminating() const { return terminating_; }

  // --- Application delegate ------------------------------------------------
  void applicationWillFinishLaunching(HVApplication* app) override;
  // Opens the files named on the command line.
  void applicationDidFinishLaunching(HVApplication* app) override;
  bool applicationOpenFile(HVApplication* app, const std::string& path) override;
  void applicationDidBecomeActive(HVApplication* app) override;
  bool applicationShouldTerminate(HVApplication* app) override;
  // The file arguments of a command line (options and their values, and
  // "-debug", left out).
  static std::vector<std::string> fileArguments(const std::vector<std::string>& arguments);

  // --- Opening ---------------------------------------------------------------
  HVTextView* openFileNamed(const std::string& path);
  // Opens a project window through the project services; without them
  // (a controller on its own) every project route explains that and opens
  // nothing.
  HVObject* openProjectNamed(const std::string& path);
  // The project windows, most recent last.
  void addEditor(HVObject* editor);
  void removeEditor(HVObject* editor);
  void pushEditorToTop(HVObject* editor);
  HVObject* firstEditor() const;
  void openFile(HVObject* sender) { genericOpen(true); }
  void openProject(HVObject* sender) { genericOpen(false); }
  // Project > New: through the project services (nothing without them).
  void newProject(HVObject* sender);
  bool genericOpen(bool files);
  HVOpenPanel* getOpenPanel();
  void changeOpen(bool files, HVOpenPanel* panel);
  bool panelIsValidFilename(HVSavePanel* panel, const std::string& path) override;
  std::string getDirectoryToOpenFrom();
  void newDocument(HVObject* sender);
  // The next free untitled path in the private autosave directory.
  std::string generateNewFilename();
  void openFileInTearOff(const std::string& path);
  HVTextView* editFileInNewWindow(HVObject* document, bool bringToFront);

  // --- The table of file documents -------------------------------------------
  HVObject* findEditorForFile(const std::string& path) const;
  HVObject* findOrCreateEditorForFile(const std::string& path);
  HVTextView* editFile(HVObject* document);
  bool removeFileEditor(HVObject* document);
  bool removeFileNamed(const std::string& path);
  void reassociateFileEditor(HVObject* document);
  std::vector<HVRef<HVObject>> fileEditors() const;
  void editorDidDealloc(HVObject* sender);
  void removeFEZombies(HVObject* sender);
  HVTextView* mostRecentActiveViewForFile(HVObject* document) const;
  // The document a text view shows, or null.
  HVObject* fileEditorForTextView(HVTextView* view) const;

  // --- Menu commands for the key window's file --------------------------------
  void save(HVObject* sender);
  void saveAs(HVObject* sender);
  void revertToSaved(HVObject* sender);
  void undo(HVObject* sender);
  void redo(HVObject* sender);
  void close(HVObject* sender);
  // Closing the last window of a file closes the file (which may ask).
  bool windowShouldClose(HVWindow* sender) override;

  // --- Modified files and quitting ---------------------------------------------
  bool anyModified() override;
  int numModifiedFiles();
  std::vector<HVRef<HVObject>> modifiedFilesIncludingNewFiles(bool includeNew) override;
  void saveAllModified(HVObject* sender);
  bool attemptToSaveFile(HVObject* file) override;
  void showFile(HVObject* file) override;
  std::string shortNameForFile(HVObject* file) override;
  HVObject* fileForShortName(const std::string& name) override;
  void setUpShortNamer();
  void clearShortNamer();

  // --- Services for external editors ---------------------------------------------
  bool addFileForKeyToProjectDirectory(const HVArray& args);
  bool setApplicationClassInProjectDirectory(const HVArray& args);
  void editorDidOpenFile(const HVArray& args);
  void editorDidModifyFile(const HVArray& args);
  void editorDidSaveFile(const HVArray& args);
  void editorDidCloseFile(const HVArray& args);
  void editorWillTerminate(HVObject* editor);
  std::vector<HVRef<HVObject>> externallyEditedFiles() const;
  File* fileForPath(const std::string& path);
  void connectionDied(HVNotification* n);

  // --- Line-range and prompt windows ---------------------------------------------
  void showLineNumberRange(const std::string& text, bool makeWindowKey);
  void gotoLineRange(HVObject* sender);
  bool autoUpdateLineRange() const;
  void autoupdateChangedState(HVObject* sender);
  void loadPrompt();
  HVTextField* promptTitle();
  HVTextField* promptText();
  HVMatrix* promptButtons();
  HVForm* lineRangeForm() const { return lineRange_.get(); }
  HVButton* lineRangeSwitch() const { return lineRangeAutoUpdate_.get(); }
  // Outlets set by the interface files.
  void setLineRange(HVObject* o);
  void setLineRangeAutoUpdate(HVObject* o);
  void setPromptTitle(HVObject* o);
  void setPromptText(HVObject* o);
  void setPromptButtons(HVObject* o);

  // New field editors: one completing file names (against the file system),
  // one for panels' text fields; each selectable, without the font panel.
  HVRef<HVTextView> makeFileNameFieldEditor();
  HVRef<HVTextView> makeGenericTextFieldEditor();

  // The Info menu's action: shows the Info panel.
  void info(HVObject* sender);
  // The Project menu's "Open Projects...": the window listing the open projects.
  void showLoadedProjects(HVObject* sender);
  void showPreferencesPanel(HVObject* sender) {
    if (preferences_) preferences_->showPanel(sender);
  }

  // The debugger's news of its program's state; nothing to do.
  void inferiorStateChanged(int state) {}
  // The view service's lines (thread, file, start, end), handed to whoever
  // shows them (the debugger, installed by the application).
  void lineChangedForThread(const HVArray& report) {
    if (gdbLines_) gdbLines_(report);
  }
  void setGdbLineDisplay(std::function<void(const HVArray&)> show) { gdbLines_ = std::move(show); }

  // Notification handlers.
  void fileOperationCompleted(HVNotification* n);
  void projectWasModified(HVNotification* n);
  void anyWindowWillClose(HVNotification* n);

 private:
  // The entry of a document in the table, "" when it has none.
  std::string keyOfDocument(HVObject* document) const;
  HVTextView* keyTextView() const;

  bool initialized_ = false;
  std::function<void(const HVArray&)> gdbLines_;
  HVDictionary canonicalNameToFileEditor_;
  HVRef<ShortNamer> shortNamer_;
  HVArray editorList_;
  HVArray killRing_;
  int killRingTop_ = 29;
  int killRingMax_ = 30;
  int currentTime_ = 0;
  HVRef<HVForm> lineRange_;
  HVRef<HVButton> lineRangeAutoUpdate_;
  HVRef<HVTextField> promptTitle_;
  HVRef<HVTextField> promptText_;
  HVRef<HVMatrix> promptButtons_;
  HVRef<Preferences> preferences_;
  HVDictionary externallyEditedFiles_;
  bool terminating_ = false;
  HVArray tornOffWindows_;
  HVRef<HVConnection> connection_;
  HVRef<HVOpenPanel> openPanel_;
  int untitledCounter_ = -1;
  bool zombieSweepPending_ = false;
};
