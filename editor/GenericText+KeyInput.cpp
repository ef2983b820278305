// Key input: commands traced when asked, pending key states ended before
// anything else happens, two-key bindings (a key bound to a dictionary of
// second keys), typed text with bracket flashing.
#include "core/BWDefaults.h"
#include "editor/GenericText.h"
#include "panelor/HVEvent.h"
#include "panelor/HVKeyBindingManager.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVString.h"

namespace {
// The dictionary bound to the event's key in dict, if the binding is one.
const HVDictionary* secondKeysFor(const HVDictionary& dict, const HVEvent& e, const HVValue** commands) {
  const std::string& chars = e.charactersIgnoringModifiers().empty() ? e.characters() : e.charactersIgnoringModifiers();
  if (chars.empty()) return nullptr;
  char32_t c = HVFirstCharacter(chars);
  unsigned mask = HVShiftKeyMask | HVControlKeyMask | HVAlternateKeyMask | HVCommandKeyMask;
  unsigned flags = e.modifierFlags() & mask;
  for (const auto& [key, value] : dict) {
    unsigned f;
    char32_t k;
    if (!HVKeyBindingManager::parseKey(key, &f, &k) || k != c) continue;
    // A binding may leave Shift out, since the character can already show it: Control-Shift-{
    // matches a key written with Control and "{" alone. Extra Control, Alternate or Command keys
    // don't match.
    if (f != flags && f != (flags & ~HVShiftKeyMask)) continue;
    if (commands) *commands = &value;
    return value.dictionaryIf();
  }
  return nullptr;
}
}  // namespace

void GenericText::keyDown(HVEvent* e) {
  if (!pendingKeys_.empty()) {
    // The table is taken out before any command runs, so the pending state is over whatever the
    // key does. The local also keeps alive the value commands points to.
    HVDictionary second = std::move(pendingKeys_);
    pendingKeys_.clear();
    const HVValue* commands = nullptr;
    secondKeysFor(second, *e, &commands);
    // An unmatched second key beeps and is used up, not typed as text.
    if (!commands) return beep(std::string());
    if (const std::string* s = commands->stringIf()) return doCommandBySelector(HVSelector(*s));
    if (const HVArray* a = commands->arrayIf())
      for (const HVValue& v : *a)
        if (const std::string* s = v.stringIf()) doCommandBySelector(HVSelector(*s));
    return;
  }
  if (isSelectable())
    if (const HVDictionary* second = secondKeysFor(HVKeyBindingManager::sharedManager().dictionary(), *e, nullptr)) {
      // The first key types nothing; it just leaves its table for the next keyDown.
      pendingKeys_ = *second;
      return;
    }
  HVTextView::keyDown(e);
}

void GenericText::doCommandBySelector(const HVSelector& sel) {
  static const bool trace = isDefaultTrue("KeyBindingTrace");
  if (trace) HVLog("key binding invokes: %@", sel.name());
  considerCancellingCompletion(&sel);
  doKeyBindingTransitionActions(&sel);
  // A kill joins the previous item only right after another kill; M-y
  // only right after a yank.
  bool continuing = killContinues_;
  // The flag lasts for one command: it moves to lastWasKill_ and is cleared before the command
  // runs, so that command can set it anew for its successor. Every command of an array binding
  // passes through here and counts separately.
  killContinues_ = false;
  lastWasKill_ = continuing;
  std::string name = sel.name();
  if (name != "yank:" && name != "yankPop:") lastWasYank_ = false;
  HVTextView::doCommandBySelector(sel);
}

void GenericText::insertText(const std::string& text) { insertText(HVUTF16FromUTF8(text)); }

void GenericText::insertText(const std::u16string& s) {
  considerCancellingCompletion(nullptr);
  doKeyBindingTransitionActions(nullptr);
  // Typing ends kill and yank sequences, and this comes before the empty test, so even empty text
  // ends them.
  killContinues_ = lastWasKill_ = lastWasYank_ = false;
  if (s.empty()) return;
  long p = getSelectionStartPos();
  bool indent = false;
  char16_t c;
  if (s.size() == 1) {
    c = s[0];
    indent = isAutoIndentCharRelativeToPosition(c, p + 1);
  } else {
    for (char16_t ch : s)
      if (isAutoIndentCharRelativeToPosition(ch, p)) {
        indent = true;
        break;
      }
    // For longer text the last character decides about flashing, so "f(x)" flashes its bracket.
    c = s.back();
  }
  doInsertText(s, indent, c == u')' || c == u']' || c == u'}');
}

void GenericText::doInsertText(const std::u16string& text, bool indent, bool flashParen) {
  // Groups the insertion and the changes it brings into one undo step. The flash waits until the
  // bracket is in the text.
  if (indent) batchUndos();
  HVTextView::insertText(HVUTF8FromUTF16(text));
  if (flashParen) flashMatchingParen();
  if (indent) unbatchUndos();
}

void GenericText::processOpenBrace(HVObject*) { insertText(std::u16string(u"{")); }
