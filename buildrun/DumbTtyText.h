// DumbTtyText: the console of the Launch panel. Output is appended at the
// end; the user types only in the input tail after the last output; each
// completed line goes to the delegate. A half-typed line is kept in the
// console's own buffer while output is appended above it, never on the
// user's pasteboard.
#pragma once

#include <functional>
#include <string>

#include "editor/GenericText.h"

class DumbTtyText : public GenericText {
  HV_CLASS(DumbTtyText, GenericText)
 public:
  DumbTtyText();
  explicit DumbTtyText(const HVRect& frame);

  // Completed input (with its newline), as typed.
  void setInputHandler(std::function<void(const std::u16string&)> f) { onInput_ = std::move(f); }
  void appendText(const std::u16string& text);
  // Typing: goes to the end of the input tail when the caret is before it.
  void insertText(const std::string& text) override;
  void typeText(const std::u16string& text);
  // Return: completes the input line wherever the caret is.
  void insertNewline();
  // The Return key: the same.
  void returnKey(HVObject* sender);
  // The general pasteboard's text, line by line: each line that is not
  // empty is typed and, when a newline followed it, sent on its own.
  void paste(HVObject* sender);
  // Shows "^C" and tells the interrupt handler.
  void interrupt(HVObject* sender);
  void setInterruptHandler(std::function<void()> f) { onInterrupt_ = std::move(f); }
  // The up and down keys on the input line ask the history handler for the
  // previous (true) or next (false) command; elsewhere they move the caret.
  void setHistoryHandler(std::function<void(bool previous)> f) { onHistory_ = std::move(f); }
  void moveUp(HVObject* sender);
  void moveDown(HVObject* sender);
  void setInputText(const std::u16string& text);
  void clear();
  long inputTextStart() const { return inputTextStart_; }
  std::u16string pendingInput() const;

 private:
  void insertAtEnd(const std::u16string& text);
  void sendInput();

  long inputTextStart_ = 0;
  std::u16string heldInput_;  // the half-typed line while output goes in
  std::function<void(const std::u16string&)> onInput_;
  std::function<void()> onInterrupt_;
  std::function<void(bool)> onHistory_;
};
