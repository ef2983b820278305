// MyTextStorage: the text storage of a comparison pane, with a table of
// line starts that follows every edit without reading the text again, and
// the hook through which the merge pane's controller hears of the user's
// replacements before they happen. Not the engine's line arithmetic of the
// same name (juxtal::MyTextStorage), nor Brimwork's text storage.
#pragma once

#include <cstddef>
#include <vector>

#include "panelor/text/HVLayoutManager.h"
#include "panelor/text/HVTextStorage.h"

namespace juxtal::ui {

// What the merge pane's storage tells its controller.
class TextStorageEditObserver {
 public:
  virtual ~TextStorageEditObserver() = default;
  // Before a replacement made by the user (through the text view).
  virtual void replacedText(const std::u16string& oldText, const std::u16string& newText, unsigned position) = 0;
  // Whether the lines of an edit lose their word-mark colour.
  virtual bool deboldOnEdit() { return false; }
};

class MyTextStorage : public HVTextStorage {
  HV_CLASS(MyTextStorage, HVTextStorage)

 public:
  MyTextStorage();
  explicit MyTextStorage(TextStorageEditObserver* localDelegate);

  void setLocalDelegate(TextStorageEditObserver* d) { localDelegate_ = d; }

  // The user's edits: the delegate hears of them first.
  void replaceCharactersInRange(const HVRange& range, const std::u16string& text) override;
  // The program's own replacements: the delegate is not told.
  void replaceCharactersInRange(const HVRange& range, const HVAttributedString& text) override;
  void fixAttributesInRange(const HVRange& range) override;

  // Lines count from 1. The number of lines (a last line without a newline
  // counts as if it had one).
  int lineCount() const;
  // The line holding a position; the text's end, and anything past it, is
  // on the line after the last.
  int lineFromCharacterPosition(std::size_t position) const;
  // Where a line starts; lines past the last (and before the first) give the
  // text's length.
  std::size_t characterPositionFromLine(int line) const;

  // A table built from the text, for checking the kept one.
  std::vector<std::size_t> computedLineStarts() const;
  std::vector<std::size_t> lineStarts() const;

 private:
  void noteReplacement(unsigned location, unsigned oldLength, const std::u16string& text);
  std::size_t startAt(std::size_t index) const {
    return static_cast<std::size_t>(starts_[index] + (index >= shiftFrom_ ? shift_ : 0));
  }
  // The first index whose start lies after position.
  std::size_t indexAfter(std::size_t position) const;
  void moveShiftTo(std::size_t index);

  TextStorageEditObserver* localDelegate_ = nullptr;  // not owned: the window controller outlives its texts
  bool programEdit_ = false;
  // Line starts after the first (each just after a newline). Entries from
  // shiftFrom_ on still need shift_ added: a run of edits at one place
  // moves the rest of the table once, like the gap of a gap buffer.
  std::vector<long> starts_;
  std::size_t shiftFrom_ = 0;
  long shift_ = 0;
};

}  // namespace juxtal::ui
