// Undo and UndoList: the records of a file's edit history. An Undo says
// that the text from startCharPos, txtWas long, was replaced by newTxt; an
// UndoList is a batch of records and nested batches (oldest first) that
// undo as one step. Both map positions through themselves, forward (from
// before the change to after it) or backward.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "plinthar/HVGeometry.h"

class MyTextStorage;

class UndoEntry {
 public:
  explicit UndoEntry(int time) : undoTime(time) {}
  virtual ~UndoEntry() = default;
  virtual bool isBatch() const { return false; }
  // YES when an edit starting at the position continues this record.
  virtual bool matches(long position) const { return false; }
  virtual long transformPosition(long position, bool forward, bool isSelectionStart) const = 0;
  // Applies the inverse to the text and answers it (same stamp); the range
  // of the restored text of the last record undone goes to `selection`.
  virtual std::unique_ptr<UndoEntry> undo(MyTextStorage& text, HVRange& selection) = 0;
  // Applies the inverse to a plain copy of the text, mapping s and e back.
  virtual void revertCopy(std::u16string& text, long& s, long& e) const = 0;
  virtual void mapForward(long& s, long& e) const = 0;
  virtual bool empty() const { return false; }

  int undoTime;
};

class Undo : public UndoEntry {
 public:
  Undo(int time, long start, std::u16string newText, std::u16string oldText)
      : UndoEntry(time), startCharPos(start), replaceLength(static_cast<long>(newText.size())),
        newTxt(std::move(newText)), txtWas(std::move(oldText)) {}

  bool matches(long position) const override { return position == startCharPos + replaceLength; }
  long transformPosition(long position, bool forward, bool isSelectionStart) const override;
  std::unique_ptr<UndoEntry> undo(MyTextStorage& text, HVRange& selection) override;
  void revertCopy(std::u16string& text, long& s, long& e) const override;
  void mapForward(long& s, long& e) const override;
  // Continued typing and forward deletion at the end of the new text.
  void addText(const std::u16string& text);
  void extendDeletion(const std::u16string& deleted) { txtWas += deleted; }

  long startCharPos;
  long replaceLength;
  std::u16string newTxt;
  std::u16string txtWas;
};

class UndoList : public UndoEntry {
 public:
  explicit UndoList(int time) : UndoEntry(time) {}
  bool isBatch() const override { return true; }
  long transformPosition(long position, bool forward, bool isSelectionStart) const override;
  std::unique_ptr<UndoEntry> undo(MyTextStorage& text, HVRange& selection) override;
  void revertCopy(std::u16string& text, long& s, long& e) const override;
  void mapForward(long& s, long& e) const override;
  bool empty() const override { return realList.empty(); }

  std::size_t count() const { return realList.size(); }
  UndoEntry* lastObject() const { return realList.empty() ? nullptr : realList.back().get(); }
  void addObject(std::unique_ptr<UndoEntry> e) { realList.push_back(std::move(e)); }
  std::unique_ptr<UndoEntry> removeLastObject();

  std::vector<std::unique_ptr<UndoEntry>> realList;
};

// A position p through the replacement of [s, e) by n characters: before
// it unchanged, inside it to its start, after it moved by the change.
long transformPositionThrough(long p, long s, long e, long n, bool isSelectionStart);
