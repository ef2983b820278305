/*
 * Records the edits of one text and keeps track of whether it matches its saved state. The storage
 * announces a replacement through willReplaceText, which logs it and, unless an undo is running,
 * turns it into an undo record in the history or in the innermost open batch. Loading and saving
 * mark a point in that history and take a snapshot of the line starts; after an undo or redo,
 * edited_ is worked out from the mark.
 */
#include "editor/TextDocument.h"

#include <algorithm>

#include "editor/GenericText.h"

HV_CLASS_DEFINE(TextDocument)

TextDocument::TextDocument(EditClock& clock) : clock_(&clock) {
  storage_ = HVMake<MyTextStorage>();
  storage_->setDelegate(this);
  internalTimeLoaded_ = clock_->currentTime();
}

TextDocument::~TextDocument() {
  // The storage is reference-counted and may outlive the document, so its pointer back is cleared.
  if (storage_) storage_->setDelegate(nullptr);
}

void TextDocument::setText(const std::u16string& text) {
  bool was = undoing_;
  // With undoing_ set the change is logged for position mapping but makes no undo record and does
  // not mark the document edited.
  undoing_ = true;
  storage_->replaceCharactersInRange({0, storage_->length()}, text);
  undoing_ = was;
}

bool TextDocument::isSourceFile() {
  static const char* const kSourceExtensions[] = {"c", "h", "m", "cc", "cpp", "cxx", "hpp", "C", "mm", "M", "hh", "H"};
  std::string ext;
  auto dot = fileName_.rfind('.');
  auto slash = fileName_.rfind('/');
  // A dot counts only after the last slash, so "src.c/notes" has no extension.
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ext = fileName_.substr(dot + 1);
  for (const char* e : kSourceExtensions)
    if (ext == e) return true;
  return false;
}

void TextDocument::setMostRecentView(GenericText* view) { view_ = HVWeak<HVObject>(view); }
GenericText* TextDocument::mostRecentView() const { return dynamic_cast<GenericText*>(view_.get()); }

void TextDocument::willReplaceText(const std::u16string& oldText, const std::u16string& newText, unsigned at) {
  int stamp = clock_->nextTime();
  changes_.push_back({stamp, static_cast<long>(at), static_cast<long>(oldText.size()), static_cast<long>(newText.size())});
  // The change log keeps ten times as many changes as the history entries.
  while (changes_.size() > std::max<std::size_t>(limit_ * 10, 1000)) changes_.pop_front();
  if (undoing_) return;
  edited_ = true;
  newUndo(at, at + static_cast<long>(oldText.size()), oldText, newText);
}

void TextDocument::newUndo(long start, long end, const std::u16string& oldText, const std::u16string& newText) {
  if (undoing_) return;
  redoList_.clear();
  // The entry it pointed to was just freed with the redo list.
  savedOnRedo_ = nullptr;
  UndoList& list = currentList();
  // An insertion or a deletion that continues the open record joins it; replacing text by other
  // text starts a new record. The cast holds because topUndoOpen_ is set only after adding an
  // Undo, and opening or closing a batch clears it.
  if (topUndoOpen_ && topUndoMatches(start)) {
    auto* last = static_cast<Undo*>(list.lastObject());
    if (start == end) {
      last->addText(newText);
      return;
    }
    if (newText.empty()) {
      last->extendDeletion(oldText);
      return;
    }
  }
  list.addObject(std::make_unique<Undo>(changes_.empty() ? clock_->nextTime() : changes_.back().time, start, newText,
                                        oldText));
  topUndoOpen_ = true;
  if (stack_.empty()) trimHistory();
}

bool TextDocument::topUndoMatches(long position) const {
  const UndoEntry* last = currentList().lastObject();
  return last && last->matches(position);
}

void TextDocument::batchUndos() {
  UndoList& list = currentList();
  list.addObject(std::make_unique<UndoList>(clock_->nextTime()));
  // The list owns the batch; the stack holds a plain pointer, valid while the batch stays in the
  // list.
  stack_.push_back(static_cast<UndoList*>(list.lastObject()));
  topUndoOpen_ = false;
}

void TextDocument::unbatchUndos() {
  if (stack_.empty()) return;
  stack_.pop_back();
  topUndoOpen_ = false;
  UndoList& list = currentList();
  // A batch that recorded nothing is removed, so it does not become an undo step without effect.
  if (list.lastObject() && list.lastObject()->isBatch() && list.lastObject()->empty()) list.removeLastObject();
  else if (stack_.empty())
    trimHistory();
}

void TextDocument::setHistoryLimit(std::size_t limit) {
  limit_ = std::max<std::size_t>(1, limit);
  if (stack_.empty()) trimHistory();
}

void TextDocument::trimHistory() {
  if (history_.count() <= limit_) return;
  std::size_t drop = history_.count() - limit_;
  for (std::size_t i = 0; i < drop; ++i) {
    if (history_.realList[i].get() == savedEntry_) savedEntry_ = nullptr;
  }
  // Once an entry is gone, undoing everything no longer leads back to the text the history began
  // with, so an empty history can't count as the saved state.
  if (drop) savedAtEmpty_ = false;
  history_.realList.erase(history_.realList.begin(), history_.realList.begin() + static_cast<long>(drop));
}

bool TextDocument::isAtSavedState() const {
  if (history_.count() == 0) return savedAtEmpty_;
  return !savedAtEmpty_ && history_.lastObject() == savedEntry_;
}

void TextDocument::finishUndo(GenericText* view, const HVRange& selection) {
  if (view) {
    view->setSelectedRange(selection);
    view->didChangeText();
    view->scrollSelToVisible();
    view->displayCaret();
  }
  edited_ = !isAtSavedState();
  // Cleared last, so a replacement made during didChangeText() is not recorded either.
  undoing_ = false;
}

void TextDocument::noteFileLoaded(long externalTime) {
  history_.realList.clear();
  stack_.clear();
  redoList_.clear();
  topUndoOpen_ = false;
  savedEntry_ = nullptr;
  savedOnRedo_ = nullptr;
  savedAtEmpty_ = true;
  internalTimeLoaded_ = clock_->currentTime();
  if (current_.hasIndex()) prior_.push_back(std::move(current_));
  while (prior_.size() > 5) prior_.pop_front();
  current_ = snapshotNow(externalTime);
  edited_ = false;
}

void TextDocument::noteFileSaved(long externalTime) {
  // Without this, typing after the save could join the saved entry, and the changed text would
  // still pass for the saved one.
  closeTopUndo();
  lastFileSaveTime_ = clock_->currentTime();
  savedEntry_ = history_.lastObject();
  savedAtEmpty_ = history_.count() == 0;
  savedOnRedo_ = nullptr;
  if (current_.hasIndex()) prior_.push_back(std::move(current_));
  while (prior_.size() > 5) prior_.pop_front();
  current_ = snapshotNow(externalTime);
  edited_ = false;
}

FileSaveInfo TextDocument::snapshotNow(long externalTime) const {
  FileSaveInfo info;
  info.externalTime = externalTime;
  info.internalTime = clock_->currentTime();
  for (const HVRange& r : storage_->lineCache())
    if (r.location != HVNotFound) info.lineStarts.push_back(r.location);
  return info;
}
