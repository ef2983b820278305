/*
 * Maps positions through recorded text replacements and reverts them, singly or in batches. A
 * batch walks its records oldest first to go forward and newest first to go back, since each
 * record's positions hold only for the text as it stood when that edit was made.
 */
#include "editor/Undo.h"

#include <algorithm>

#include "editor/MyTextStorage.h"

long transformPositionThrough(long p, long s, long e, long n, bool) {
  // With [4, 7) replaced by 5 characters, 3 stays 3, 5 becomes 4 and 7 becomes 7 + 5 - 3 = 9. A
  // position equal to e counts as after the change, so at a pure insertion (s == e) a position
  // there moves past the new text.
  if (p < s) return p;
  if (p < e) return s;
  return p + n - (e - s);
}

long Undo::transformPosition(long p, bool forward, bool isSelectionStart) const {
  long was = static_cast<long>(txtWas.size());
  if (forward) return transformPositionThrough(p, startCharPos, startCharPos + was, replaceLength, isSelectionStart);
  return transformPositionThrough(p, startCharPos, startCharPos + replaceLength, was, isSelectionStart);
}

void Undo::addText(const std::u16string& text) {
  // Text and length must grow together: matches() and the position mapping read replaceLength, not
  // newTxt.
  newTxt += text;
  replaceLength += static_cast<long>(text.size());
}

std::unique_ptr<UndoEntry> Undo::undo(MyTextStorage& text, HVRange& selection) {
  // Swapping the two texts makes the inverse, so undoing that in turn redoes the edit. It must be
  // built before the text changes hands.
  auto inverse = std::make_unique<Undo>(undoTime, startCharPos, txtWas, newTxt);
  unsigned n = text.length();
  unsigned at = static_cast<unsigned>(std::clamp<long>(startCharPos, 0, n));
  unsigned len = static_cast<unsigned>(std::clamp<long>(replaceLength, 0, n - at));
  text.replaceCharactersInRange(HVRange{at, len}, txtWas);
  selection = {at, static_cast<unsigned>(txtWas.size())};
  return inverse;
}

void Undo::revertCopy(std::u16string& text, long& s, long& e) const {
  long at = std::clamp<long>(startCharPos, 0, static_cast<long>(text.size()));
  long len = std::clamp<long>(replaceLength, 0, static_cast<long>(text.size()) - at);
  text.replace(static_cast<std::size_t>(at), static_cast<std::size_t>(len), txtWas);
  s = transformPosition(s, false, true);
  e = transformPosition(e, false, false);
}

void Undo::mapForward(long& s, long& e) const {
  s = transformPosition(s, true, true);
  e = transformPosition(e, true, false);
}

long UndoList::transformPosition(long p, bool forward, bool isSelectionStart) const {
  if (forward)
    for (const auto& m : realList) p = m->transformPosition(p, true, isSelectionStart);
  else
    for (auto it = realList.rbegin(); it != realList.rend(); ++it) p = (*it)->transformPosition(p, false, isSelectionStart);
  return p;
}

std::unique_ptr<UndoEntry> UndoList::undo(MyTextStorage& text, HVRange& selection) {
  auto batch = std::make_unique<UndoList>(undoTime);
  // Empties this list as it goes. Inverses are added in the order they are applied, so the
  // returned batch is again oldest first.
  while (!realList.empty()) {
    std::unique_ptr<UndoEntry> m = removeLastObject();
    batch->addObject(m->undo(text, selection));
  }
  return batch;
}

void UndoList::revertCopy(std::u16string& text, long& s, long& e) const {
  for (auto it = realList.rbegin(); it != realList.rend(); ++it) (*it)->revertCopy(text, s, e);
}

void UndoList::mapForward(long& s, long& e) const {
  for (const auto& m : realList) m->mapForward(s, e);
}

std::unique_ptr<UndoEntry> UndoList::removeLastObject() {
  // The list must not be empty. Ownership is moved out before pop_back destroys the slot.
  std::unique_ptr<UndoEntry> e = std::move(realList.back());
  realList.pop_back();
  return e;
}
