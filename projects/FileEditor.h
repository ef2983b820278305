// FileEditor: one open file. Every text view of the file shares its one
// text storage; the document holds the path, the disk status last seen, the
// encoding the bytes were read in, the edited and read-only state, the
// bookmarks, the autosave state and the newline index of the last saves.
// The controller makes documents (EditManager, through the document
// services) and asks them whether they may close. The text, its edit
// history and position mapping are the editor's TextDocument. Saving, autosave,
// external changes, revert and the newline index are FileEditor+Saving.cpp.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "core/services/BWDocumentServices.h"
#include "editor/Completion.h"
#include "editor/GenericText.h"
#include "editor/TextDocument.h"
#include "panelor/text/HVTextStorage.h"
#include "panelor/text/view/HVTextView.h"
#include "plinthar/HVClass.h"
#include "plinthar/HVFileManager.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVTextEncoding.h"
#include "projects/NewlineIndex.h"

class BookMark;
class EditManager;

// Posted with the path as object.
inline constexpr const char* BWFileWillSaveNotification = "BWFileWillSaveNotification";
inline constexpr const char* BWFileDidSaveNotification = "BWFileDidSaveNotification";
inline constexpr const char* BWFileSaveDidFailNotification = "BWFileSaveDidFailNotification";
inline constexpr const char* BWFileDidChangeNotification = "BWFileDidChangeNotification";

class FileEditor : public TextDocument, public BWFileDocument, public HVTextViewDelegate, public CompletionSource {
  HV_CLASS(FileEditor, TextDocument)
 public:
  FileEditor() = default;
  ~FileEditor() override;
  // A document for the path (kept as given), not loaded yet.
  static HVRef<FileEditor> initWithFileName(const std::string& path, EditManager* controller);
  // The placeholder a project window shows when it shows no file.
  static HVRef<FileEditor> newEmptyFile();
  // Lets read-only plain files be edited without asking (a replace-all).
  static void allowMakeFilesWritable(bool flag);
  std::string description() const override;

  // --- Names ---------------------------------------------------------------
  std::string fileName() const override { return fileName_; }
  std::string canonicalName() const override { return fileName_; }
  std::string file() const { return fileName_; }
  std::string directory() const;
  const std::string& fileToInitializeFrom() const { return fileToInitializeFrom_; }
  EditManager* editManager() const;

  // --- Showing ---------------------------------------------------------------
  // NO when the file may not be shown (alerts say why); also offers the
  // autosave file and so decides where the text is loaded from.
  bool checkIfViewable();
  void loadTextObjectFromFileSystem(HVTextView* view, bool makeKey = true);
  void addTextObject(HVTextView* view, bool makeKey) override;
  void removeTextObject(HVTextView* view) override;
  // The selection moved: the view tells its window (whose browser follows the caret).
  void textViewDidChangeSelection(HVTextView& view) override;
  void pushToTop(HVTextView* view);
  HVTextView* edit() override;
  HVRef<HVTextView> makeTextView(const HVRect& frame) override;
  HVTextView* anyTextObject() const;
  std::vector<HVTextView*> textObjects() const override;
  HVTextView* firstTearOff() const override;
  HVTextView* firstTextObject() const;
  HVTextView* firstNonVisibleTextObject() const;
  int holderCount() const override;
  MyTextStorage* textStorage() const { return TextDocument::textStorage(); }
  std::u16string getFileAsString() const;
  // Drawing of the file's windows held back and let go, once per window.
  void disableDisplays();
  void reenableDisplays();
  void displayWindows();

  // --- State -------------------------------------------------------------------
  bool docEdited() const override { return docEdited_; }
  bool readOnly() const override { return readOnly_; }
  bool isEmpty() const { return isEmpty_; }
  bool isNewFile() const override { return isNewFile_; }
  bool isLoading() const { return loading_; }
  bool isRTF() override { return rtf_; }
  // Switches the document and every view to rich (true) or plain text;
  // a save then writes that format.
  void becomeRich(bool flag);
  void setRichText(bool flag) override;
  // Rich text with attachments: kept as an RTFD directory.
  bool isRTFD() const { return rtfd_; }
  HVTextEncoding encoding() const { return encoding_; }
  bool hasByteOrderMark() const { return byteOrderMark_; }
  // The file could not be read when it was loaded: its text is not the
  // file's, so it is never written over the file.
  bool loadFailed() const { return loadFailed_; }
  const std::optional<HVFileAttributes>& statBuf() const { return statBuf_; }
  std::uint64_t inode() const { return statBuf_ ? statBuf_->inode : 0; }
  int internalTimeLoaded() const { return internalTimeLoaded_; }
  bool isReadOnly(const std::string& path) const;
  bool isReadOnlyCheck() const;
  bool shouldMakeWritable() override;
  bool removeSelf() override;
  void applicationDidBecomeActive() override;
  bool checkForExternalFileModification() const { return checkForExternalFileModification_; }

  // --- Saving (FileEditor+Saving.cpp) ----------------------------------------------
  bool writeToFileName(const std::string& path);
  bool saveAsFileName(const std::string& path);
  bool save(HVTextView* sender) override;
  bool saveAs(HVTextView* sender) override;
  // Save a copy: the document keeps its own name. True when the copy was
  // written.
  bool writeToFile(HVTextView* sender) override;
  // Save as to a path chosen already (saveAs: without its panel).
  bool saveAsPath(const std::string& path);
  bool saveFile(HVTextView* sender) { return save(anyTextObject()); }
  bool attemptToSave() override { return save(firstTextObject() ? firstTextObject() : anyTextObject()); }
  bool setFileName(const std::string& path);
  using TextDocument::currentTime;
  bool renameTo(const std::string& newName, bool moveFile);
  bool doRevert(HVTextView* sender) override;
  // Undo and redo in the file's history; the edited state follows.
  void undo(HVTextView* sender) override;
  void redo(HVTextView* sender) override;
  // 0 no difference, 1 cancel, 2 go on, 3 reloaded.
  int compareToDisk(const std::string& defaultButton);
  bool setDocumentEdited(bool flag) override;
  void saveBackupFile(HVObject* sender);
  void cancelFutureAutosaves() override;
  void removeBackupFile() override;
  bool potentialBackupFileExists() override;
  // The path to load from, or "" when the file is not to be shown.
  std::string checkForAutosaveFile();
  // Where this document's autosave file lives: the private autosave
  // directory, under a name made of the whole path (no two documents share one).
  std::string backupPath();
  static std::string autosavePathFor(const std::string& path);
  // The newline index of the last load or save and the five before it,
  // made from the text document's snapshots (taken by loads, reverts and
  // saves to the document's own file; a copy saved elsewhere takes none).
  NewlineHistory newlineHistory() const;
  int lastFileSaveTime() const { return lastFileSaveTime_; }
  static double modifyTimeForFile(const std::string& path);

  // --- Bookmarks -------------------------------------------------------------------------
  void addBookMark(BookMark* mark);
  void updateBookMark(BookMark* mark);
  void doRemoveBookMark(BookMark* mark);
  void doRemoveAllBookMarks();
  void adjustBookMarks(long start, long end, long newLength, bool newLines);
  void updateMovedBookMarks();
  void updateBookMarks();
  const std::vector<HVRef<BookMark>>& getMarkers() const { return markers_; }
  std::size_t movedBookMarkCount() const { return movedBookMarks_.size(); }
  void doScrollBookMarkToVisible(BookMark* mark, bool select, bool firstResponderOnly);
  // Line and position helpers of a text (lines from 1; a line past the end
  // answers the text's length).
  static long positionFromLine(const std::u16string& text, long line);
  static long lineFromPosition(const std::u16string& text, long position);

  // --- Text view and storage delegate ---------------------------------------------------
  bool textViewShouldChangeTextInRange(HVTextView& view, const HVRange& range,
                                       const std::u16string& replacement) override;
  void textDidEndEditing(HVTextView& view, int movement) override;
  void didReplaceText(const std::u16string& oldText, const std::u16string& newText, unsigned at) override;
  void textDidEndEditing() override { updateMovedBookMarks(); }

  // The document of a text view (null when it shows none).
  static FileEditor* documentOfView(HVTextView* view);
  // Compiled sources: the path's extension is one of moduleExtensions (case counts).
  static const std::vector<std::string>& moduleExtensions();
  static bool isModuleSourcePath(const std::string& path);

  // --- Completion from the project index (FileEditor+Completion.cpp) ------------------
  // The index's project of the project window showing the file: the window
  // of the view, else the most recent project window holding the file;
  // null when that window has none open at the index server.
  HVObject* indexProject(HVTextView* view) const;
  // The index's symbols beginning with the prefix, each far from the caret;
  // nothing without an index project or when the server fails.
  // While a method name is completed only methods are asked for, each cut
  // to one keyword part more than the prefix holds.
  void loadAlternativesWhichMatch(const std::u16string& prefix, CompletionTable& table, GenericText* sender) override;
  bool hasIndexProject(GenericText* view) override { return indexProject(view) != nullptr; }
  // The selector of a method header or of a message expression, "" when it
  // names none; positions as the document services give them.
  static std::string selectorFromMethodDeclaration(const std::string& text, std::vector<int>* positions = nullptr);
  static std::string selectorFromMessageExpression(const std::string& text, std::vector<int>* positions = nullptr);

 private:
  bool readFileInto(HVTextView* view);
  bool writeRichText(const std::string& path);
  void showEditedState();

  std::string fileName_;
  std::string fileToInitializeFrom_;
  bool isNewFile_ = false;
  std::optional<HVFileAttributes> statBuf_;
  int internalTimeLoaded_ = 0;
  std::vector<HVRef<HVTextView>> txtObjects_;
  HVWeak<HVObject> editManager_;
  int lastFileSaveTime_ = 0;
  std::vector<HVRef<BookMark>> markers_;
  std::set<BookMark*> movedBookMarks_;
  std::string backupPath_;
  bool docEditedWithRespectToBackupFile_ = false;
  bool docEdited_ = false;
  bool readOnly_ = false;
  bool isEmpty_ = false;
  bool checkForExternalFileModification_ = false;
  bool loading_ = false;
  bool rtf_ = false;
  bool rtfd_ = false;
  bool loadFailed_ = false;
  HVTextEncoding encoding_ = HVTextEncoding::UTF8;
  bool byteOrderMark_ = false;
  bool undoingInProgress_ = false;
};

// Installs the documents behind the controller's document services.
void BWInstallDocuments();
