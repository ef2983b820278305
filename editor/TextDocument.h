// TextDocument: the owner of one text and its edit history. It is the
// storage's delegate, records every replacement (undo records, batches,
// the change log that positions are mapped through), undoes and redoes,
// restores a region to its saved text, and maps positions and lines
// between the current text, earlier internal times and the file as it was
// on disk at earlier saves. The file document (FileEditor) derives from it;
// until then tests and tools make one directly.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "editor/EditClock.h"
#include "editor/MyTextStorage.h"
#include "editor/Undo.h"
#include "plinthar/HVObject.h"

class GenericText;

// Line starts of the text as it was at one load or save, with the
// external (file) time and the internal clock at that moment.
struct FileSaveInfo {
  long externalTime = 0;
  int internalTime = 0;
  std::vector<unsigned> lineStarts;  // empty: nothing recorded
  bool hasIndex() const { return !lineStarts.empty(); }
};

struct LineColumn {
  int line = 1;    // from 1
  int column = 0;  // from 0
  bool operator==(const LineColumn&) const = default;
};

class TextDocument : public HVObject, public MyTextStorageDelegate {
  HV_CLASS(TextDocument, HVObject)
 public:
  static constexpr std::size_t kDefaultHistoryLimit = 100000;

  explicit TextDocument(EditClock& clock = EditClock::shared());
  ~TextDocument() override;

  MyTextStorage* textStorage() const { return storage_.get(); }
  // A document that may not be changed as it stands (a read-only file).
  // shouldMakeWritable may offer to allow changes: true when they are now.
  virtual bool readOnly() const { return false; }
  virtual bool shouldMakeWritable() { return true; }
  // Sets the text without recording it (a file just read).
  void setText(const std::u16string& text);

  // Settings the storage asks.
  void setFileName(const std::string& name) { fileName_ = name; }
  const std::string& fileName() const { return fileName_; }
  // Documents that keep their own format follow it.
  virtual void setRichText(bool flag) { rtf_ = flag; }
  void setSyntaxColoring(bool flag) { coloring_ = flag; }
  void setWrappingIndentSpaces(int k) { wrapIndent_ = k; }
  bool isRTF() override { return rtf_; }
  bool isSourceFile() override;
  bool shouldDoSyntaxColoring() override { return coloring_ && !rtf_ && isSourceFile(); }
  int wrappingIndentSpaces() override { return wrapIndent_; }
  std::string fileNameForColoring() override { return fileName_; }
  void willReplaceText(const std::u16string& oldText, const std::u16string& newText, unsigned at) override;

  bool isEdited() const { return edited_; }
  void setEdited(bool flag) { edited_ = flag; }
  // The view last used to edit (undo selects in it).
  void setMostRecentView(GenericText* view);
  GenericText* mostRecentView() const;

  // Clock.
  int currentTime() const { return clock_->currentTime(); }
  int nextTime() { return clock_->nextTime(); }
  long externalTime() const { return current_.externalTime; }

  // Recording.
  void newUndo(long start, long end, const std::u16string& oldText, const std::u16string& newText);
  void closeTopUndo() { topUndoOpen_ = false; }
  void batchUndos();
  void unbatchUndos();
  bool topUndoMatches(long position) const;
  // The most top-level entries kept; the oldest go first, never the last.
  void setHistoryLimit(std::size_t limit);
  std::size_t historyLimit() const { return limit_; }
  std::size_t historyCount() const { return history_.count(); }
  std::size_t redoCount() const { return redoList_.size(); }

  // Undo and redo through a view (its storage must be this document's).
  void undo(GenericText* view);
  void redo(GenericText* view);
  void regionUndo(GenericText* view);

  // The file was read or written with this external time: a new newline
  // snapshot, and (for a save) the history entry the saved text stands at.
  void noteFileLoaded(long externalTime);
  void noteFileSaved(long externalTime);
  int lastFileSaveTime() const { return lastFileSaveTime_; }

  // Position mapping.
  long transformPositionFromTime(long position, int time, bool isSelectionStart) const;
  long transformPositionToTime(long position, int time, bool isSelectionStart) const;
  // Many positions at once (find results, build messages): the changes are
  // composed first, so each position costs a search, not a walk.
  void transformPositionsFromTime(std::vector<long>& positions, int time, bool isSelectionStart) const;
  // 0 answers the current snapshot; -1..-5 the prior ones, newest first.
  const FileSaveInfo& fileSaveInfoForExternalTime(long externalTime) const;
  // The snapshot of the last load or save and the (at most five) before it, oldest first.
  const FileSaveInfo& currentFileSaveInfo() const { return current_; }
  const std::deque<FileSaveInfo>& priorFileSaveInfos() const { return prior_; }
  static long positionFromLineColumn(const LineColumn& lc, const FileSaveInfo& info);
  static LineColumn lineColumnForPosition(long position, const FileSaveInfo& info);
  long getPositionForLineColumn(const LineColumn& lc, long externalTime) const;
  LineColumn getLineColumnForPosition(long position, long externalTime) const;

 private:
  struct Change {
    int time;
    long start, oldLength, newLength;
  };
  UndoList& currentList() { return stack_.empty() ? history_ : *stack_.back(); }
  const UndoList& currentList() const { return stack_.empty() ? history_ : *stack_.back(); }
  void trimHistory();
  bool isAtSavedState() const;
  void finishUndo(GenericText* view, const HVRange& selection);
  FileSaveInfo snapshotNow(long externalTime) const;

  EditClock* clock_;
  HVRef<MyTextStorage> storage_;
  HVWeak<HVObject> view_;
  std::string fileName_;
  bool rtf_ = false, coloring_ = true, edited_ = false;
  int wrapIndent_ = -1;

  UndoList history_{0};
  std::vector<UndoList*> stack_;
  std::vector<std::unique_ptr<UndoEntry>> redoList_;
  bool topUndoOpen_ = false;
  bool undoing_ = false;
  std::size_t limit_ = kDefaultHistoryLimit;
  // The saved text: the entry that was last when it was saved (or the
  // empty history), or the redo entry that brings it back.
  const UndoEntry* savedEntry_ = nullptr;
  bool savedAtEmpty_ = true;
  const UndoEntry* savedOnRedo_ = nullptr;
  int lastFileSaveTime_ = 0;
  int internalTimeLoaded_ = 0;

  // Every change applied to the text, undos and redos included, in order.
  std::deque<Change> changes_;
  FileSaveInfo current_;
  std::deque<FileSaveInfo> prior_;  // at most 5, newest last
};
