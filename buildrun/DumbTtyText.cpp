/*
 * Keeps a console in one text buffer, divided at inputTextStart_: output and lines already sent
 * lie before it, the unfinished input after it. Typing, pasting and Return all end in sendInput(),
 * which moves the boundary past the last newline and hands the text to the input handler. Output
 * enters through appendText(), which puts it in front of the unfinished input.
 */
#include "buildrun/DumbTtyText.h"
#include "panelor/HVApplication.h"

#include "panelor/HVPasteboard.h"
#include "plinthar/HVString.h"

HV_CLASS_DEFINE(DumbTtyText, {"paste:", HVMethodOf(&DumbTtyText::paste)},
                {"insertNewline:", HVMethodOf(&DumbTtyText::returnKey)},
                {"insertNewlineIgnoringFieldEditor:", HVMethodOf(&DumbTtyText::returnKey)},
                {"interrupt:", HVMethodOf(&DumbTtyText::interrupt)},
                {"moveUp:", HVMethodOf(&DumbTtyText::moveUp)}, {"moveDown:", HVMethodOf(&DumbTtyText::moveDown)})

DumbTtyText::DumbTtyText() = default;
DumbTtyText::DumbTtyText(const HVRect& frame) : GenericText(frame) {}

void DumbTtyText::insertAtEnd(const std::u16string& text) {
  auto end = static_cast<unsigned>(string().size());
  textStorage()->replaceCharactersInRange(HVMakeRange(end, 0), text);
  setSelectedRange(static_cast<long>(string().size()), 0);
}

std::u16string DumbTtyText::pendingInput() const {
  const auto& s = string();
  return static_cast<long>(s.size()) > inputTextStart_ ? s.substr(static_cast<std::size_t>(inputTextStart_))
                                                       : std::u16string();
}

// With "gdb> ru" and the boundary at 5, appending "ok\n" lifts out "ru", gives "gdb> ok\n", moves
// the boundary to 8 and puts "ru" back after it.
void DumbTtyText::appendText(const std::u16string& text) {
  heldInput_ = pendingInput();
  if (!heldInput_.empty())
    textStorage()->replaceCharactersInRange(
        HVMakeRange(static_cast<unsigned>(inputTextStart_), static_cast<unsigned>(heldInput_.size())), u"");
  insertAtEnd(text);
  // Set before the held input returns; otherwise that input would count as output and not be sent.
  inputTextStart_ = static_cast<long>(string().size());
  if (!heldInput_.empty()) insertAtEnd(heldInput_);
  heldInput_.clear();
  // The storage was changed directly, so the view grows here, before the
  // end is scrolled into view (a view that has not grown scrolls nowhere).
  sizeToFit();
  scrollRangeToVisible(HVMakeRange(static_cast<unsigned>(string().size()), 0));
}

void DumbTtyText::insertText(const std::string& text) { typeText(HVUTF16FromUTF8(text)); }

void DumbTtyText::typeText(const std::u16string& text) {
  long start = getSelectionStartPos();
  // A selection that starts in the output collapses to a caret at the end, so typing does not
  // replace output.
  if (start < inputTextStart_) {
    setSelectedRange(static_cast<long>(string().size()), 0);
    start = static_cast<long>(string().size());
  }
  // Read after the possible move above, so the length is then 0 and nothing is replaced.
  long end = getSelectionEndPos();
  textStorage()->replaceCharactersInRange(
      HVMakeRange(static_cast<unsigned>(start), static_cast<unsigned>(end - start)), text);
  setSelectedRange(start + static_cast<long>(text.size()), 0);
  sendInput();
}

void DumbTtyText::insertNewline() {
  // Added at the end, not at the caret, so Return in the middle of a line does not split it.
  insertAtEnd(u"\n");
  sendInput();
}

void DumbTtyText::returnKey(HVObject*) {
  if (!isEditable()) return HVBeep();
  insertNewline();
}

// Replaces the whole unfinished input without calling sendInput(), so a recalled command waits for
// Return.
void DumbTtyText::setInputText(const std::u16string& text) {
  auto len = static_cast<unsigned>(string().size() - static_cast<std::size_t>(inputTextStart_));
  textStorage()->replaceCharactersInRange(HVMakeRange(static_cast<unsigned>(inputTextStart_), len), text);
  setSelectedRange(static_cast<long>(string().size()), 0);
}

void DumbTtyText::clear() {
  setString(u"");
  inputTextStart_ = 0;
}

void DumbTtyText::sendInput() {
  std::u16string tail = pendingInput();
  // The last newline is sought, so "a\nb\nc" sends "a\nb\n" in one call and leaves "c" pending.
  auto nl = tail.rfind(u'\n');
  if (nl == std::u16string::npos) return;
  std::u16string line = tail.substr(0, nl + 1);
  // Moved before the handler runs: if the handler appends output, appendText() must not take the
  // sent line for pending input.
  inputTextStart_ += static_cast<long>(line.size());
  if (onInput_) onInput_(line);
}

void DumbTtyText::paste(HVObject*) {
  if (getSelectionStartPos() < inputTextStart_) setSelectedRange(static_cast<long>(string().size()), 0);
  auto text = HVPasteboard::generalPasteboard()->stringForType(HVStringPboardType);
  if (!text) {
    beep();
    return;
  }
  std::u16string all = HVUTF16FromUTF8(*text);
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t nl = all.find(u'\n', start);
    std::u16string piece = all.substr(start, nl == std::u16string::npos ? std::u16string::npos : nl - start);
    // Pasting "a\n\nb" sends "a", skips the blank line and leaves "b" pending, as no newline
    // follows it.
    if (!piece.empty()) {
      typeText(piece);
      if (nl != std::u16string::npos) insertNewline();
    }
    if (nl == std::u16string::npos) break;
    start = nl + 1;
  }
}

void DumbTtyText::interrupt(HVObject*) {
  // Goes in as output, so a half-typed line survives the interrupt.
  appendText(u"^C\n");
  if (onInterrupt_) onInterrupt_();
}

void DumbTtyText::moveUp(HVObject* sender) {
  if (onHistory_ && getSelectionStartPos() >= inputTextStart_) return onHistory_(true);
  GenericText::moveUp(sender);
}

void DumbTtyText::moveDown(HVObject* sender) {
  if (onHistory_ && getSelectionStartPos() >= inputTextStart_) return onHistory_(false);
  GenericText::moveDown(sender);
}
