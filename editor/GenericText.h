// GenericText: the base of every editable text view of Brimwork (code
// views, consoles, command lines). It shows a MyTextStorage and offers
// selection and text access in character positions and 1-based lines,
// geometry between lines and view coordinates, tab stops, plain find, the
// emacs-style mark and kill commands (kills go to the shared kill ring),
// key input with bracket flashing, bracket matching and the quote/comment
// scanner. Hooks (fileEditor, editor, showMessage, batchUndos, ...) do
// little here; the code view gives them their meaning.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "editor/MyTextStorage.h"
#include "panelor/text/HVTextTab.h"
#include "panelor/text/view/HVTextView.h"

class KillRing;
class CompletionTable;
class CompletionSource;

// The text a bracket scanner reads: any object answering characters.
class CharacterSource {
 public:
  virtual ~CharacterSource() = default;
  // The 16-bit unit at the position; -1 outside.
  virtual int getCharacterAtPosition(long position) const = 0;
};

// Word scans over a text (a word character is a letter, digit or "_").
long prevWordPosition(const std::u16string& text, long position);
long nextWordPosition(const std::u16string& text, long position);

class GenericText : public HVTextView, public CharacterSource {
  HV_CLASS(GenericText, HVTextView)
 public:
  GenericText();
  explicit GenericText(const HVRect& frame);
  ~GenericText() override;

  MyTextStorage* myTextStorage() const;
  // The kill ring kills go to (the application's unless set).
  KillRing& killRing() const;
  // The kill ring's window, from any text view.
  void showKillRingWindow(HVObject* sender);
  void setKillRing(KillRing* ring) { killRing_ = ring; }

  // ---- Selection ----
  // A negative length becomes 0, a start past the text (or negative) the
  // text's end; clears the mark.
  void setSelectedRange(long location, long length);
  void setSelectedRange(const HVRange& r) { setSelectedRange(static_cast<long>(r.location), static_cast<long>(r.length)); }
  void setSelectionStart(long start, long end) { setSelectedRange(start, end - start); }
  void setSel(long position) { setSelectedRange(position, 0); }
  void setSelStartEnd(long start, long end);
  void setSelRange(long a, long b);
  long getSelectionStartPos() const { return selectedRange().location; }
  long getSelectionEndPos() const { return HVMaxRange(selectedRange()); }
  int getSelectionStartLine();
  int getSelectionEndLine();
  void getLineRange(int* first, int* last);
  std::u16string getSelection() const;
  void scrollSelToVisible();
  // Help documents: the text after the help marker of that name (the run
  // of one font there); {0x7fffffff, 0} when there is none.
  HVRange rangeForMarkerName(const std::string& name) const;
  // Selects that text and scrolls to it; false when the marker is missing.
  bool findMarker(const std::string& name);
  void bringSelToTop();
  void bringSelToBottom();

  // ---- Text access ----
  const std::u16string& getFileAsString() const { return string(); }
  int getCharacterAtPosition(long position) const override;
  std::u16string getTextForPositions(long a, long b) const;
  static std::u16string getTextForPositionsFromText(long a, long b, const std::u16string& text);
  std::u16string getTextForLines(int m, int n);
  std::u16string getTextForLine(int n) { return getTextForLines(n, n); }
  std::u16string getTextForLineSansNL(int n);
  std::u16string getTextForLineSansBlanks(int n);
  static std::u16string stringSansNL(const std::u16string& s);
  std::u16string getWordPriorTo(long position) const;
  std::u16string getWordSubsequentTo(long position) const;
  long backwardWordPosition(long position) const { return prevWordPosition(string(), position); }
  long forwardWordPosition(long position) const { return nextWordPosition(string(), position); }
  static std::u16string generateBlanks(int n);

  // ---- Lines and geometry ----
  int lineFromPosition(long position);
  unsigned positionFromLine(long line);
  double yPositionForLine(long line);
  int lineNumberForYCoordinate(double y);
  unsigned positionFromPoint(const HVPoint& point);

  // ---- Display ----
  void disableFlushWindows();
  void reenableFlushWindows();
  void flushWindows();
  virtual void displayCaret() {}
  void drawRect(const HVRect& rect) override;

  // ---- Plain find ----
  bool findText(const std::u16string& text, bool ignoreCase, bool backwards, bool wrap);

  // ---- Hooks ----
  virtual HVObject* fileEditor() const { return nullptr; }
  virtual HVObject* editManager() const { return nullptr; }
  virtual HVObject* editor() const;
  virtual std::string fileName() const { return ""; }
  virtual void showMessage(const std::string& message) {}
  virtual void clearMessage() {}
  virtual void beep(const std::string& message);
  virtual void beep();
  virtual void tink();
  virtual void batchUndos() {}
  virtual void unbatchUndos() {}
  virtual void pushExcursion() {}
  virtual void popExcursion() {}
  // The next kill joins the current kill-ring item.
  virtual void continueDeleting();
  virtual void putKillRingText(const std::u16string& text, bool forward);
  virtual bool isAutoIndentChar(char16_t c) { return false; }
  virtual bool isAutoIndentCharRelativeToPosition(char16_t c, long position) { return false; }
  virtual void whatIs(HVObject*) {}
  virtual void whatIs3(HVObject*) {}
  virtual void showDefForSelection(HVObject*) {}
  virtual void doKeyBindingTransitionActions(const HVSelector* selector);
  virtual bool allowResignFirstResponder() { return true; }

  // ---- Mouse, keys ----
  void mouseDown(HVEvent* e) override;
  void mouseDragged(HVEvent* e) override;
  void mouseUp(HVEvent* e) override;
  void mouseDragged1(HVEvent* e);
  // In help mode the mouse passing over an expression selects it as a drag
  // with Control and Shift would.
  void mouseMoved(HVEvent* e) override;
  // Whether the application's context-help mode is on.
  static bool inHelpMode();
  void reflectMouseLocation(HVEvent* e);
  void doPeriodicAutoscroll(HVObject*);
  bool isAutoscrolling() const { return autoscrolling_; }
  bool locationIsInsideP(const HVPoint& windowPoint);
  virtual bool expandSelectionForFind(long* start, long* end);
  bool simpleExpansion(long* start, long* end);
  bool resignFirstResponder() override;
  void keyDown(HVEvent* e) override;
  void doCommandBySelector(const HVSelector& sel) override;
  void insertText(const std::string& text) override;
  void insertText(const std::u16string& text);
  void doInsertText(const std::u16string& text, bool indent, bool flashParen);
  void processOpenBrace(HVObject*);
  // The second key of a two-key binding is awaited.
  bool hasPendingKeys() const { return !pendingKeys_.empty(); }

  // ---- Tab stops ----
  static const std::vector<HVTextTab>& tabStopsArray(bool rich);
  void setupTabStopsInRange(const HVRange& range);
  void setupTabStops();

  // ---- Mark and editing commands ----
  long theMark() const { return theMark_; }
  bool explicitMark() const { return explicitMark_; }
  void mark(HVObject*);
  void clearMark() { explicitMark_ = false; }
  void noteCursorMoved() { clearMark(); }
  void selectToMark(HVObject*);
  void exchangePointAndMark(HVObject*);
  void moveBackward(HVObject*);
  void moveForward(HVObject*);
  void moveUp(HVObject*);
  void moveDown(HVObject*);
  void moveWordBackward(HVObject*);
  void moveWordForward(HVObject*);
  void moveToBeginningOfParagraph(HVObject*);
  void moveToEndOfParagraph(HVObject*);
  void extendMarkedSelection(const HVSelector& move, HVObject* sender);
  void copy(HVObject*);
  void cut(HVObject*);
  void paste(HVObject*);
  void killRegion(HVObject*);
  void deleteToEndOfParagraph(HVObject*);
  void forwardDeleteWord(HVObject*);
  void backwardDeleteWord(HVObject*);
  void deleteForward(HVObject*);
  void backDelete(HVObject*);
  static bool expandTabsWhenDeleting();
  void replaceTabAtPosition(long position);
  void openLine(HVObject*);
  void compressWhitespaceIncludeNewlines(bool newlines);
  void compressWhitespace(HVObject*) { compressWhitespaceIncludeNewlines(true); }
  void compressWhitespaceAroundCursor(HVObject*) { compressWhitespaceIncludeNewlines(false); }
  void compressWhitespaceForLine(HVObject*);
  // The selected message expression, or the innermost one around the caret,
  // with each keyword part from the second on its own line, re-indented.
  // One undo step.
  void reformatMessageExpression(HVObject*);
  void reformatMethod();
  // Keyword ranges (offset, length) of a message expression "[r a: x b: y]"
  // or a method header "- (t)a:(t)x b:(t)y", at its outer level.
  static std::vector<std::pair<long, long>> selectorPositions(const std::u16string& text);
  int countCRsAndRemove(bool remove);
  void countCRsInFile(HVObject*);
  void removeCRsInFile(HVObject*);
  void insertFileWithName(const std::string& path);
  void replaceSelIfDifferent(const std::u16string& text);
  void transpose(HVObject*);
  void yank(HVObject*);
  void yankPop(HVObject*);
  void nextBuffer(HVObject*);
  void prevBuffer(HVObject*);
  void nextFinderListItemCommand(HVObject*);
  void prevFinderListItemCommand(HVObject*);
  void nextItemCommand(HVObject*);
  void prevItemCommand(HVObject*);
  void interrupt(HVObject*);
  void abort(HVObject*);
  void toggleProfiling(HVObject*);
  void writeProfilingInfo(HVObject*);

  // ---- Brackets, quotes and comments ----
  static int nextMatchCharacter(long* position, const CharacterSource& text, bool ignoreComments,
                                const char* charSet);
  static int prevMatchCharacter(long* position, const CharacterSource& text, bool ignoreComments,
                                const char* charSet, bool stopAtOpenComment);
  static long commentStartPos(long position, const CharacterSource& text);
  static long matchCharAtPosition(long position, bool forward, bool strict, long* unmatched1, long* unmatched2,
                                  const CharacterSource& text);
  static int isInQuoteOrComment(const std::u16string& line, long position, long* start);
  long matchCharAtPosition(long position, bool forward) { return matchCharAtPosition(position, forward, true, nullptr, nullptr, *this); }
  long matchCharAtPosition(long position);
  int isInQuoteOrComment(long position);
  static std::string nameForChar(int c);
  void selectToMatchingParen(HVObject*);
  void flashMatchingParen();
  std::u16string getEmbellishedTextForLine(int line);
  // How long a flash shows the opening bracket (tests set 0).
  static void setFlashDelay(double seconds);

  // ---- Word completion (+Completion) ----
  void complete(HVObject*);
  void doCompletionR(HVObject*);
  void doCompletionWide(HVObject*);
  void showAllCompletions(HVObject*);
  // Style 3 lists the candidates; 1 and 2 put them in the text.
  void doCompletion1(int style, bool forceFileCompletion, bool wide);
  // Ends an open run before any command other than a completion command.
  void considerCancellingCompletion(const HVSelector* sel);
  bool isDoingCompletion() const { return doingCompletion_; }
  // Replaces the word before the selection (prefix length back) with word.
  void changeCompletion(const std::u16string& word, long priorWordLength);
  std::optional<std::u16string> getPriorWordForCompletion(long position) const;
  std::optional<std::u16string> getPriorWordForCompletion_simple(long position) const;
  std::optional<std::u16string> getPriorSelectorForCompletion(long position) const;
  static std::u16string getPriorFilename(const std::u16string& line, long position);
  // Candidate sources. The window's text views (others last to first, then
  // this one); the delegate that adds the project index's words.
  virtual std::vector<GenericText*> completionWindowViews();
  virtual void loadAlternativesWhichMatch(const std::u16string& prefix, CompletionTable& table, GenericText* sender);
  virtual void loadFileAlternativesWhichMatch(const std::u16string& name, CompletionTable& table,
                                              GenericText* sender, bool wide);
  // The view's delegate when it answers completions (a file document
  // asking its project index), else none.
  virtual CompletionSource* completionDelegate() const;
  // Directories searched for quoted file names.
  virtual std::vector<std::string> getIPaths(bool doubleQuoted) { return {}; }
  virtual void installCompletionList(int index);

  // The deepest nesting the matcher follows.
  static constexpr int kMatchStackSize = 250;

 protected:
  void deleteSelectionToKillRing(bool forward, const HVRange& before);
  int getPossibleCompletionsForString(const std::u16string& prefix, bool fileCompletion, bool wide);
  bool setupCompletionState(const std::u16string& prefix, bool fileCompletion, bool wide, int style);
  void installCompletion(const std::u16string& word);
  void installMethodCompletion(const std::u16string& word);
  void endCompletionBatch();
  void endCompletionRun();
  void clearUnderline();

  long theMark_ = 0;
  bool explicitMark_ = false;
  bool doingCompletion_ = false;
  bool postNotifications_ = true;
  long firstFindStart_ = 0, lastFindStart_ = 0, lastFindEnd_ = 0;
  std::u16string lastFindText_;
  unsigned lastFindFlags_ = 0;

 private:
  void setUpGeneric();
  KillRing* killRing_ = nullptr;
  bool autoscrolling_ = false;
  HVDictionary pendingKeys_;
  // The last command was a yank (M-y then cycles), and how far back.
  bool lastWasYank_ = false;
  int yankDepth_ = 0;
  HVRange yankRange_{0, 0};
  bool killContinues_ = false;
  bool lastWasKill_ = false;
};
