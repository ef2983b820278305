// CodeEditText: the text view in which a source file is shown and edited.
// It adds to GenericText what needs a document and a window: the link to
// its document (the edit history owner, TextDocument; the file document
// derives from it), the message line over the view, the line display and
// go-to-line, a remembered selection and excursions that follow edits,
// the editing commands (paste clean-up, yank and cycling yank-pop, Tab,
// the brace template, re-indentation after typed characters), source
// navigation, rich/plain conversion, file drops and margin requests.
// What lies outside the editor (the project window, the line-range panel,
// the debugger, path lookup) is reached through a CodeEditHost.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "editor/GenericText.h"
#include "editor/IndentCommands.h"
#include "editor/MarginView.h"
#include "editor/MessageField.h"

class BWFileDocument;
class CodeEditText;
class HVMenuItem;
class TextDocument;

// The services of the window and the application a code view uses. The
// project window implements them; every answer has a quiet default.
class CodeEditHost {
 public:
  virtual ~CodeEditHost() = default;
  // The line-range panel shows "12" or "12:15".
  virtual void showLineNumberRange(const std::string& range, bool makeWindowKey) {}
  virtual bool debuggerRunning() { return false; }
  virtual bool inferiorLoadedAndStopped() { return false; }
  // A "future-break" command ready for the debugger.
  virtual void requestNewBreakpoint(const std::string& command, const std::string& file, int line) {}
  // The full path of a name from an #import or #include line (angle:
  // written in angle brackets); none when it cannot be found.
  virtual std::optional<std::string> fullPathForFile(const std::string& name, bool angle) { return std::nullopt; }
  // Opens the file in the view (or another view of the window); false
  // when it cannot be opened.
  virtual bool openFile(const std::string& path, CodeEditText* view, bool otherView) { return false; }
  virtual void showDefinitions(const std::u16string& text, CodeEditText* view) {}
  // A file holding the formatted manual page of name.
  virtual void showManPage(const std::string& name, const std::string& file) {}
  // The view lies in the project window (not a tear-off window).
  virtual bool isInEditor(CodeEditText* view) { return true; }
  // The caret moved in the key view: the window selects the file and the
  // symbol at the position in its browser.
  virtual void reflectCursorPosition(CodeEditText* view, long position) {}
  // The line-range panel follows the caret.
  virtual bool autoUpdateLineRange() { return false; }
  // The find tool's search string for the text between start and end of
  // the view (a symbol, a selector); none when it has none.
  virtual std::optional<std::string> searchStringForText(CodeEditText* view, long start, long end) {
    return std::nullopt;
  }
  // The text of the find panel.
  virtual void setNewFindText(const std::string& text) {}
};

class CodeEditText : public GenericText, public MarginViewDelegate {
  HV_CLASS(CodeEditText, GenericText)
 public:
  CodeEditText();
  explicit CodeEditText(const HVRect& frame);
  ~CodeEditText() override;

  // ---- Document and host ----
  // Shows the document's text (shared with its other views).
  void setDocument(TextDocument* document);
  TextDocument* document() const;
  HVObject* fileEditor() const override;
  std::string fileName() const override;
  int currentTime() const;
  bool docEdited() const;
  void setReadOnly(bool flag) { readOnly_ = flag; }
  // The view's own flag or its document's.
  bool readOnly() const;
  // Changes to a read-only document are refused with "File is read only."
  // unless the document lets itself be made writable.
  bool shouldChangeTextInRange(const HVRange& range, const std::u16string& replacement) override;
  // Replaces the range with the text (false when refused). When a read-only
  // document is asked first, the characters typed while its question was up
  // follow the text; typing (insertText) does the same.
  bool replaceCharactersInRange(const HVRange& range, const std::u16string& text);
  // Prints the view to fit the page width, on white.
  bool printDocument(HVObject*);
  // Black on light backgrounds, white on dark ones.
  void setBackgroundColor(const HVColor& color);
  // The layout shows control characters as ^X, or not.
  void toggleShowAllCharacters(HVObject*);
  bool showsAllCharacters() const;
  // C, Objective-C and their headers are indented.
  bool isIndentable() const;
  void setHost(HVObject* host) { host_ = HVWeak<HVObject>(host); }
  CodeEditHost* host() const;

  // ---- Class-wide ----
  static std::vector<CodeEditText*> listOfCodeEditTexts();
  static void forceDisplayAll();
  static long transformPosition(long position, long start, long end, long newLength, bool isSelectionStart) {
    return ::transformPosition(position, start, end, newLength, isSelectionStart);
  }

  // ---- Message line ----
  void showMessage(const std::string& message) override;
  void beep(const std::string& message) override;
  void clearMessage() override { clearMessageNow(); }
  void clearMessageNow();
  const std::string& messageText() const { return message_; }
  MessageField* messageField() const { return messageField_.get(); }
  void doCommandBySelector(const HVSelector& sel) override;

  // ---- Focus ----
  // Taking the focus brings back the stashed selection (unless edits it
  // was not moved through came since) and keeps the event that did it;
  // the click that only made the view first responder is swallowed.
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  bool acceptsFirstMouse(HVEvent*) override { return false; }
  void mouseDown(HVEvent* e) override;
  // Help mode, while the project window's context help is on: the view
  // takes the focus when the mouse enters it and follows the mouse.
  // Turning it on needs the window on screen; off always ends the tracking.
  void setAutofocusMode(bool flag);
  bool tracksMouseForHelp() const { return trackingRectTag_ != 0; }
  void mouseEntered(HVEvent* e) override;
  void mouseExited(HVEvent* e) override;
  // True when the click ends (button up) within 0.5 s and 7 points.
  bool tossFirstMouseEvent(HVEvent* first);

  // ---- Line display and go-to-line ----
  // "12" for a selection on one line, "12:15" for lines 12 to 15.
  std::string lineRangeString();
  void showLine1(bool makeWindowKey);
  void showLine(HVObject*) { showLine1(true); }
  // Selects the lines the text names ("12", "12:15", inclusive both).
  void setLineRangeFromString(const std::string& text);
  // Start and end lines (end exclusive) of a line-range text; false for a
  // text that names none.
  static bool setStartEndFromString(const std::string& text, int* start, int* end);
  static constexpr int kMaxLineNumber = 100000000;

  // ---- Remembered selection and excursions ----
  void stashSelection();
  void restoreSelection();
  void adjustStashedSelection(long start, long end, long newLength);
  void pushExcursion() override;
  void popExcursion() override;
  long stashedStart() const { return savedSp0_; }
  long stashedEnd() const { return savedSpN_; }

  // ---- Undo ----
  void batchUndos() override;
  void unbatchUndos() override;
  void undoCommand(HVObject*);
  void redoCommand(HVObject*);

  // ---- Passed on to the document, the project window or the view ----
  BWFileDocument* fileDocument() const;
  bool save(HVObject*);
  bool saveAs(HVObject*);
  bool writeToFile(HVObject*);
  void undo(HVObject*);
  void redo(HVObject*);
  void regionUndo(HVObject*);
  // The document reverts, then the project window hears of it.
  void revert(HVObject*);
  void newWindow(HVObject*);
  void showBufferList(HVObject*);
  void saveAllModifiedCommand(HVObject*);
  void jumpToSelection(HVObject*);
  void recenterIfSelectionNotVisible();
  // Only in the project window; a tear-off window says so.
  void splitIntoTwo(HVObject*);
  void takeOver(HVObject*);
  void deleteThisView(HVObject*) {}
  void keyboardMacro(HVObject*);
  // The file commands run from the event loop, once per burst (their
  // "Actual" twins); the twins act.
  void later(const char* twin);
  void killBuffer(HVObject*) { later("killBufferCommandActual:"); }
  void saveFileCommand(HVObject*) { later("saveFileCommandActual:"); }
  void saveAsFileCommand(HVObject*) { later("saveAsFileCommandActual:"); }
  void insertFileCommand(HVObject*) { later("insertFileCommandActual:"); }
  void switchFileCommand(HVObject*) { later("switchFileCommandActual:"); }
  void openFileCommand(HVObject*) { later("openFileCommandActual:"); }
  void saveAllModifiedQ(HVObject*) { later("saveAllModifiedQActual:"); }
  void killBufferCommandActual(HVObject*);
  void saveFileCommandActual(HVObject*);
  void saveAsFileCommandActual(HVObject*);
  void insertFileCommandActual(HVObject*);
  void switchFileCommandActual(HVObject*);
  void openFileCommandActual(HVObject*);
  void saveAllModifiedQActual(HVObject*);

  // ---- Editing commands ----
  void insertText(const std::string& text) override;
  void insertNewlineCommand(HVObject*);
  void insertTabCommand(HVObject*);
  void processOpenBraceCommand(HVObject*);
  void pasteCommand(HVObject*);
  void yankCommand(HVObject*);
  void yankPopCommand(HVObject*);
  void copyRegion(HVObject*);
  void doKeyBindingTransitionActions(const HVSelector* selector) override;
  std::u16string cleanupNonbreakingSpaces(const std::u16string& text) const;
  static const std::map<char16_t, char16_t>& pasteConversionDictionary();
  static void setPasteConversionDictionary(std::map<char16_t, char16_t> table);
  bool indentForPasteText(const std::u16string& text);
  static std::u16string sansWS(const std::u16string& text);
  bool isAutoIndentChar(char16_t c) override;
  bool isAutoIndentCharRelativeToPosition(char16_t c, long position) override;
  // The characters that re-indent their line when typed.
  static std::u16string autoIndentCharacters();

  // ---- Indentation commands ----
  IndentCommands indentation() { return IndentCommands(*this); }
  void indentSelectionCommand(HVObject*);
  void shiftSelectionRight(HVObject*);
  void shiftSelectionLeft(HVObject*);

  // ---- Source navigation ----
  void showDefOrOpenSelection(HVObject*);
  static long getPositionForNextElseOrEnd(const std::u16string& text, long position);
  static long getPositionForPreviousIfDef(const std::u16string& text, long position);
  // From the line that holds position: the other end of its #if block.
  long getOtherEndOfIfDef(long position);
  bool expandSelectionForFind(long* start, long* end) override;
  bool expandSelectionForFind1(long* start, long* end);
  bool expandSelectionAsMessageExpression(long a, long b, long* selStart, long* selEnd);
  static std::optional<std::string> includedFileName(const std::u16string& line, bool* angle);
  void openSelectionBasic(bool otherView);
  void openSelectionCommand(HVObject*) { openSelectionBasic(false); }
  void openSelectionOtherViewCommand(HVObject*) { openSelectionBasic(true); }
  void manPage(HVObject*);
  void showDefForSelection(HVObject*) override;
  // C-s, C-r and the method-name variant open the incremental search on
  // this view through the search the application installs; without one
  // the keys beep.
  using IncrementalSearch = std::function<void(CodeEditText& view, bool forward, bool methodSearch)>;
  static void setIncrementalSearch(IncrementalSearch search);
  void isearchForward(HVObject*);
  void isearchMethodForward(HVObject*);
  void isearchBackward(HVObject*);
  // The "what is" lookup: while it runs no code view gives up the focus.
  void whatIs(HVObject*) override;
  // The expression under the mouse becomes the find panel's text, unless
  // the find tool makes a bracketed expression of it.
  void whatIs3(HVObject*) override;
  bool allowResignFirstResponder() override;
  static bool doingWhatIf();
  void reflectCursorPosition(HVObject*);
  // Offset of the first character of text that is one of chars; -1 when none.
  static long findOneOf(const std::u16string& chars, const std::u16string& text);
  // The same among the 512 characters from position; a text position or -1.
  long findOneOfSubsequentTo(const std::u16string& chars, long position);
  // Each keyword of the selector occurs in the expression, in order, case
  // ignored; an empty selector does.
  static bool expressionContainsSelector(const std::u16string& expression, const std::u16string& selector);
  static std::u16string methodDeclarationFromMethodDefinition(const std::u16string& text);
  // A name fit to be given to the manual-page reader.
  static bool isSafeManPageName(const std::string& name);
  // Formats the manual page into a new private file; none on failure.
  static std::optional<std::string> formatManPage(const std::string& name, std::string* error);

  // ---- Margin requests ----
  bool allowInputToMarginView(MarginView* margin) override;
  void marginViewDoubleClick(MarginView* margin, const HVPoint& position) override;
  // "future-break "<file>":<line>", the name quoted; none for a name that
  // holds a control character.
  static std::optional<std::string> futureBreakCommand(const std::string& file, int line);
  void showMarginView(HVObject*);

  // ---- Rich and plain ----
  // Asks, then switches the document between rich and plain text (every
  // view of it follows).
  void toggleRich(HVObject*);
  void setRichTextFormat(bool rich);
  void removeAllAttributes();
  bool validateMenuItem(HVMenuItem* item);
  // What the menus ask (validateMenuItem: with the item).
  bool validateMenuItemObject(HVObject* item);

  // ---- File drops ----
  // Opens every named file (from the event loop, after the drop) when the
  // view lies in its project window; false in a tear-off window.
  bool concludeFileDrop(const std::vector<std::string>& names);
  // A drag of file names over a view of the project window is framed.
  HVDragOperation draggingEntered(HVObject* sender) override;
  HVDragOperation draggingUpdated(HVObject* sender) override;
  void draggingExited(HVObject* sender) override;
  bool prepareForDragOperation(HVObject* sender) override;
  bool performDragOperation(HVObject* sender) override;
  void concludeDragOperation(HVObject* sender) override;
  bool isDragHighlighted() const { return dragging_; }
  void drawRect(const HVRect& rect) override;

 private:
  void setUpCodeEditText();
  void placeMessageField();
  void reindentAfterTyping(long position);
  // A read-only document is asked to become writable: false (with a beep,
  // the typed-ahead characters dropped) when it stays read-only; the
  // characters typed while it asked go to typed (when given).
  bool mayChangeDocument(std::optional<std::u16string>* typed);

  HVWeak<TextDocument> document_;
  HVWeak<HVObject> host_;
  bool readOnly_ = false;
  bool dragging_ = false;
  HVTrackingRectTag trackingRectTag_ = 0;
  std::string message_;
  HVRef<MessageField> messageField_;
  long savedSp0_ = 0, savedSpN_ = 0;
  int stashTime_ = -1;  // the edit time the stash is good for
  HVRef<HVEvent> firstResponderEvent_;
  std::vector<HVRange> excursions_;
  // Yank state: the start of the yanked text (kept apart from the mark,
  // which any selection change clears), its end, and how far back.
  long yankMark_ = -1, yankEnd_ = -1;
  std::u16string yankShown_;
  int yankPopCount_ = 0;
  bool lastWasYankCommand_ = false, doingYankPops_ = false;
};
