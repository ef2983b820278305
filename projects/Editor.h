// Editor: one project window. From top to bottom: the tool bar, a
// NewSplitView whose first pane shows the project (the place of the project
// browser) and whose further panes each show one file in a text view, then
// the file-name field and the status field. Besides its window an Editor
// owns its tear-off windows (one file in one view each). It keeps the files
// it holds, least recent first, and its ProjectEditor; EditManager keeps the
// list of Editors.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bwproject/BWProject.h"
#include "core/NewSplitView.h"
#include "core/services/BWDocumentServices.h"
#include "editor/BigFileWell.h"
#include "editor/CodeEditText.h"
#include "editor/FileWellHost.h"
#include "panelor/HVWindow.h"
#include "panelor/controls/HVButton.h"
#include "panelor/controls/HVScrollView.h"
#include "panelor/controls/HVTextField.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVNotification.h"
#include "plinthar/HVObject.h"
#include "projects/FilePrompts.h"
#include "zarvoapps/HVToolBar.h"

class DocumentationReference;
class EditManager;
class FileEditor;
class HVTextView;
class ProjectBrowser;
class ProjectEditor;
class ProjectTool;
class ShortNamer;

inline constexpr const char* BWProjectWillOpenNotification = "BWProjectWillOpenNotification";
inline constexpr const char* BWProjectDidOpenNotification = "BWProjectDidOpenNotification";
inline constexpr const char* BWProjectDidCloseNotification = "BWProjectDidCloseNotification";
// Object: the old path; user info "NewFilePath".
inline constexpr const char* BWFileRenamedNotification = "BWFileRenamedNotification";

class Editor : public HVObject,
               public HVWindowDelegate,
               public BWModifiedFiles,
               public NewSplitViewDelegate,
               public CodeEditHost,
               public HVToolBarValidator,
               public FileWellHost {
  HV_CLASS(Editor, HVObject)
 public:
  Editor() = default;
  ~Editor() override;
  // Makes the window for the project, registers it with the controller and
  // shows the file when one is given.
  static HVRef<Editor> initForProject(const HVRef<BWProject>& project, EditManager* controller,
                                      FileEditor* file = nullptr);

  HVWindow* window() const { return window_.get(); }
  NewSplitView* splitView() const { return split_.get(); }
  ProjectEditor* projectEditor() const { return projectEditor_.get(); }
  void setProjectEditor(const HVRef<ProjectEditor>& pe);
  EditManager* editManager() const;
  HVToolBar* toolBar() const { return toolBar_.get(); }
  HVTextField* fileNameText() const { return fileNameText_.get(); }
  HVTextField* statusField() const { return statusField_.get(); }
  // The large icon of the current file, left of the file-name field.
  BigFileWell* fileWell() const { return fileWell_.get(); }
  // The first pane: the project browser.
  HVView* projectPane() const { return projectPane_.get(); }
  ProjectBrowser* projectBrowser() const { return browser_.get(); }
  const std::vector<HVRef<FileEditor>>& fileEditors() const { return fileEditors_; }
  const std::vector<HVRef<HVWindow>>& tornOffWindows() const { return tornOffWindows_; }

  // --- Panes (text pane i is split pane i + 1) ----------------------------------
  int numScrollViews() const;
  HVScrollView* scrollViewAt(int index) const;
  HVTextView* textViewAt(int index) const;
  int indexOfScrollView(HVView* pane) const;

  // --- Showing files ----------------------------------------------------------------
  HVTextView* editFile(FileEditor* file, bool onlyInEditorWindow = false);
  HVTextView* editFileUsingViewLocationOf(FileEditor* file, HVScrollView* pane, bool makeKey = true);
  HVTextView* openFileNamed(const std::string& path);
  HVTextView* editFileNamed(const std::string& path);
  // The file becomes the window's most recent without being shown.
  void loadFile(FileEditor* file);
  void loadFileNamed(const std::string& path);
  HVTextView* editFileInNewWindow(FileEditor* file, bool bringToFront = true);
  void addTextObjectToFile(HVTextView* view, FileEditor* file, bool makeKey = true);
  void removeTextObject(HVTextView* view);
  void closeView(HVScrollView* pane);
  // The close button of a full divider: the pane below it.
  void closeViewBelow(HVObject* divider);
  // A second pane below the view's, on the same file; null (with a beep
  // and a message) when the view is lower than 30 points.
  HVTextView* splitTextIntoTwo(HVTextView* view);
  // Splits the current view.
  void splitIntoTwo(HVObject* sender);
  // Halves the view's pane and shows the file in a new pane after it (or
  // before it); null when the pane is too low.
  HVTextView* splitTextWithFile(HVTextView* view, FileEditor* file, bool after);
  // The view's pane takes the room of every other text pane, which go
  // (their views leave their files); answers the view, null when it is not
  // one of this window's panes. takeOver: does it for the current view.
  HVTextView* takeTextOver(HVTextView* view);
  void takeOver(HVObject* sender);
  // Each divider shows the file of the pane below it.
  void updateDividers();
  void pushToTop(FileEditor* file);
  void makeKeyAndOrderFront();

  // --- Files held ---------------------------------------------------------------------
  FileEditor* firstFile(bool allowTearOffs = false) const;
  HVTextView* firstTextObject() const;
  // The most recent files shown in this window, up to the first that is
  // not; the most recent file not shown here.
  std::vector<FileEditor*> visibleFiles() const;
  FileEditor* firstNonVisibleFile() const;
  // The view a tear-off window shows (its content's first subview).
  static HVView* textObjectForWindow(HVWindow* window);
  bool hasEditedFile(FileEditor* file) const;
  FileEditor* nextFileSans(FileEditor* file) const;
  // Stops holding the file; panes that showed it show the next file.
  bool removeFileEditor(HVObject* file);
  void reassociateFileEditor(HVObject* file);
  // Renames a file of the active project on disk, in the project and in
  // its open document (when it is open).
  bool renameFile(const std::string& oldName, const std::string& newName);

  // --- New files (Editor+NewFile.cpp) ------------------------------------------------
  // Runs the new-file panel for the active project and makes the file (and
  // the header along with a class when asked); this window, or null when
  // refused or cancelled. Beeps under another modal loop.
  Editor* newInProject(HVObject* sender);
  // The name to create: the typed name, with the key's first extension when
  // it has none.
  static std::string expandedNewFile(const std::string& typed, const std::string& key);
  // Refusals alert and answer false: a directory part, a name the active
  // project lists, a file already there.
  bool okToAddFile(const std::string& name);
  // Creates the file in the project's directory (never over an existing
  // file), lists it under the key, shows it and fills it from the root
  // project's template for its extension. Null when refused.
  FileEditor* newInProjectForFile(const std::string& name, const std::string& key, BWProject* project);
  // "<root project directory>/<extension>.template".
  std::string getTemplateForFileNamed(const std::string& path) const;
  // A template's text with its placeholders replaced (in any letter case)
  // and its lines that start with "$$" left out.
  static std::string expandTemplate(const std::string& text, const std::string& path);

  // --- Tool commands (Editor+Tools.cpp) ---------------------------------------------
  // Build and clean through the build panel (brought forward unless
  // "HideBuildPanel"); stop it; run and debug through the launch panel,
  // which comes forward first. A panel not in this version says so.
  void build(HVObject* sender);
  void buildClean(HVObject* sender);
  void interrupt(HVObject* sender);
  void run(HVObject* sender);
  void debug(HVObject* sender);
  // The next or previous message of the build panel, result of the find panel.
  void gotoNextBuilderListItem(bool forward);
  void gotoNextFinderListItem(bool forward);
  void nextItemCommand(HVObject* sender);
  void prevItemCommand(HVObject* sender);
  // The tool of the sender's tag.
  void setTool(HVObject* sender);
  // Pane i's text view takes the keyboard; from the last pane the next is
  // the first and back; from the project pane both go to the first.
  void setFirstToText(int index);
  void nextBuffer(HVObject* sender);
  void prevBuffer(HVObject* sender);
  // Prompts for a file name and opens it (the project's and the include
  // directories are searched); switches to an open file by its short name.
  void quickOpen(HVObject* sender);
  void quickSwitch(HVObject* sender);
  // Open a file by typed name, view or close an open one (Editor+FilePrompts.cpp).
  void showOpenFilePanel(), showSwitchFilePanel(), showKillFilePanel();
  HVView* windowWillReturnFieldEditor(HVWindow* window, HVObject* client) override;

  // The manual page of the name, formatted, opened as a file; "Manual entry
  // not found." in the status field when there is none. `man` is run with an
  // argument vector, the name one argument after "--" when it starts with
  // "-", its output in an exclusive file of a private temporary directory.
  HVTextView* showManPage(const std::string& name);

  // --- Reference documentation ----------------------------------------------------------
  // The reference describing the symbol among the root project's
  // frameworks: of that kind, or with kind 0 of the first kind that has one
  // in documentationKindOrder(); null when none.
  HVRef<DocumentationReference> docExistsFor(const std::string& symbol, int kind);
  // Opens the reference at its description; false when there is none.
  bool showDocFor(const std::string& symbol, int kind = 0);
  static const std::vector<int>& documentationKindOrder();

  // --- The prompt (the controller's one-line prompt window, run modally) --------------------
  // The answer function takes the typed text; true closes the prompt,
  // false keeps it up with the text selected. Beeps and answers false when
  // a modal loop already runs; else whether the prompt was answered.
  bool prompt(const std::string& title, const std::string& initial, const std::string& windowTitle,
              std::function<bool(const std::string&)> answer);
  void prompted(HVObject* sender);
  void cancelPrompt(HVObject* sender);
  // "Show man page for:" and then the page.
  void showManPagePrompt(const std::string& initial);

  // --- Status and titles -----------------------------------------------------------------
  void setStatus(const std::string& text);
  // The message line over the window's current text view (the status field
  // when it shows none); clearMessage takes it away.
  void showMessage(const std::string& text);
  void clearMessage();
  // What the message line shows now ("" when none).
  std::string messageText() const;
  void updateFileName();
  void updateDocEdited();
  // The browser shows the project again; the status field counts its files.
  void revert();

  // --- Project notifications (for projects on this window's stack) --------------------
  void projectWasModified(HVNotification* n);
  void projectWasSaved(HVNotification* n);
  void projectSaveFailed(HVNotification* n);
  // A held file's edited state changed: tear-off windows showing it take
  // the mark, its dividers and the file well show it.
  void setDocEditedForFile(bool edited, FileEditor* file);
  void fileEditedStateChanged(HVNotification* n);
  // A file this window holds was saved, or any file reverted: the index
  // server hears that its contents changed (and reloads it when
  // "UpdateOnSave").
  void fileWasSaved(HVNotification* n);
  void fileEditorWasSaved(FileEditor* file);
  void fileDidRevert(HVObject* file);
  // The save-modified panel for the window's edited files, when there are any.
  void saveAllModifiedQuery(HVObject* sender);
  // Prompts for a file ("Insert File:", starting from the view's file) and
  // inserts it into the view at its selection.
  void promptForAndInsertFileIn(HVTextView* view);
  // Saves every edited file the window holds; the status field tells how many.
  void saveAllModified(HVObject* sender);

  // --- Tool bar and tools ---------------------------------------------------------------------
  void showTool(HVObject* sender);
  // The tool bar read from the application's "Brimwork.toolbar" takes the
  // placeholder's place; when the file cannot be read the placeholder stays.
  void setButtons(HVView* placeholder);
  // A button is enabled when its image names a tool; a click shows that tool.
  bool validateToolBarButton(HVButton* button) override;
  void toolBarAction(HVObject* sender);
  bool toolBarShown() const;
  // Shows or hides the tool bar; the split view takes or gives back its room.
  void toggleToolBar(HVObject* sender);
  // The tool bar menu item (tag 100 in the submenu of the main menu's item
  // tagged 100) says "Hide Tool Bar" or "Show Tool Bar" for this window;
  // "ShowToolBar" keeps whether the tool bar is shown.
  void toggleToolBarMenu(HVObject* sender);
  void windowDidBecomeKey(HVWindow* window) override;
  void saveProject(HVObject* sender);

  // --- Closing ----------------------------------------------------------------------------------
  bool windowShouldClose(HVWindow* sender) override;
  void windowDidResize(HVWindow* window) override;
  // The project window's frame is kept under "EditorWindow".
  void windowDidMove(HVWindow* window) override;
  void windowDidMiniaturize(HVWindow* window) override;
  void windowDidDeminiaturize(HVWindow* window) override;
  // A tear-off window's size: "TearOffWinColsNum" columns and
  // "TearOffWinRowsNum" lines of the plain-text font, with its scroller.
  static HVSize tearOffWindowSize();
  void windowWillClose(HVWindow* window) override;
  bool projectShouldClose();
  bool applicationShouldTerminate(HVObject* sender);

  // --- Modified files --------------------------------------------------------------------------------
  std::vector<HVRef<HVObject>> modifiedFilesIncludingNewFiles(bool includeNew) override;
  bool attemptToSaveFile(HVObject* file) override;
  void showFile(HVObject* file) override;
  bool anyModified() override;
  std::string shortNameForFile(HVObject* file) override;
  HVObject* fileForShortName(const std::string& name) override;

  // --- What the code views of this window ask of it --------------------------------------
  void showLineNumberRange(const std::string& range, bool makeWindowKey) override;
  bool autoUpdateLineRange() override;
  // A name of an #include line: beside the project's files (quoted names), else none.
  std::optional<std::string> fullPathForFile(const std::string& name, bool angle) override;
  bool openFile(const std::string& path, CodeEditText* view, bool otherView) override;
  void showManPage(const std::string& name, const std::string& file) override;
  bool isInEditor(CodeEditText* view) override;
  bool debuggerRunning() override { return debuggerRunning_; }
  // The launch panel's debugger started or stopped: every view of the
  // window's files in this window or its tear-offs shows its margin while
  // it runs; new panes follow.
  void setDebuggerRunning(bool running);
  // The browser follows the caret: its file and the symbol around it.
  void reflectCursorPosition(CodeEditText* view, long position) override;
  // The find side's answers (Editor+Forwarding.cpp), and what the window
  // answers of the commands its code views pass on.
  std::optional<std::string> searchStringForText(CodeEditText* view, long start, long end) override;
  void setNewFindText(const std::string& text) override;
  void setAutofocusMode(bool flag);

  // --- Context help (Editor+ContextHelp.cpp) -------------------------------------------
  // The context-help button: the application enters context-help mode, the
  // button of every project window shows it, and the code views of source
  // files follow the mouse; when the mode ends the buttons go off and the
  // views stop following.
  void activateHelpContext(HVObject* sender);
  void helpModeDidDeactivate(HVNotification* n);
  // The button is on while the application's context-help mode is.
  void showHelpContextMode();
  HVButton* helpContextButton() const { return helpButton_.get(); }

  bool respondsToSelector(const HVSelector& sel) const override;
  bool forwardInvocation(const HVSelector& sel, const HVValue& arg, HVValue& result) override;

  // --- What the file wells and file rows ask of this window ---------------------------
  HVWindow* tearOffFile(HVObject* file) override;
  void openFileInTearOff(const std::string& path) override;
  // Files dropped on the window's well join the active project under the
  // selected key; with none selected, or the non-project files, they are
  // opened and shown here.
  void wellReceivedFiles(const std::vector<std::string>& paths) override;
  void suitcaseWantsToOpen() override;
  // The key selected in the project browser ("" when none), or what the
  // key source set in its place answers.
  std::string selectedKeyInActiveProject() const;
  void setSelectedKeySource(std::function<std::string()> source) { selectedKeySource_ = std::move(source); }
  // What the index server knows of a file: 0 nothing, 1 indexed, 2 stale, 3
  // being loaded; asked of the index-state source when one is set, else of
  // the project browser.
  int isFileIndexed(HVObject* file) override;
  using FileIndexStateSource = std::function<int(FileEditor*)>;
  void setFileIndexStateSource(FileIndexStateSource source) { fileIndexState_ = std::move(source); }

  // --- Split view -------------------------------------------------------------------------------------
  std::optional<double> splitViewGetInsetOfSubview(NewSplitView*, HVView*) override { return 8.0; }
  std::optional<bool> splitViewShouldResizeSubview(NewSplitView*, HVView* pane) override;

 private:
  void buildWindow();
  void loadUnindexedModuleSource(FileEditor* file);
  ProjectTool* buildPanel(bool show);
  void runOrDebug(HVObject* sender, const char* command);
  int paneOfText(HVObject* sender, bool* inProjectPane) const;
  FilePrompts::Lookup fileLookup();
  HVRef<HVScrollView> makePane(const HVRect& frame, FileEditor* file, HVTextView** viewOut);
  bool showsFile(HVTextView* view, FileEditor* file) const;
  bool showsHere(FileEditor* file) const;
  void tellIndexContentsChanged(FileEditor* file);
  BWProject* projectOnStack(HVNotification* n) const;
  void recomputeShortNames();
  void closeProject();

  HVWeak<HVObject> editManager_;
  HVRef<HVWindow> window_;
  HVRef<NewSplitView> split_;
  HVRef<HVToolBar> toolBar_;
  HVRef<HVTextField> fileNameText_;
  HVRef<HVTextField> statusField_;
  HVRef<HVButton> helpButton_;
  HVRef<BigFileWell> fileWell_;
  HVRef<HVView> projectPane_;
  HVRef<ProjectBrowser> browser_;
  HVRef<ProjectEditor> projectEditor_;
  HVRef<ShortNamer> shortNamer_;
  std::vector<HVRef<FileEditor>> fileEditors_;
  std::vector<HVRef<HVWindow>> tornOffWindows_;
  std::vector<HVRef<HVWindow>> hiddenWindows_;  // tear-offs put away with the miniaturized window
  bool closing_ = false;
  bool debuggerRunning_ = false;
  FileIndexStateSource fileIndexState_;
  std::function<std::string()> selectedKeySource_;
  std::function<bool(const std::string&)> promptAnswer_;
  bool promptAnswered_ = false;
};

// Installs the project windows behind the controller's project services.
void BWInstallProjects();
