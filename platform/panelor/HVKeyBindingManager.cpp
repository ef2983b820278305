/*
 * Turns a property list of key texts into a lookup from modifier flags and a character to a list
 * of selectors, and answers key events from it. setDictionary keeps the dictionary as given and
 * rebuilds the index, with parseKey and commandsOf deciding which entries go in. A lookup starts
 * at commandsForEvent, which picks the character, and goes on to commandsForKey, which reads the
 * index only. The index is therefore as fresh as the last setDictionary call.
 */
#include "panelor/HVKeyBindingManager.h"

#include <memory>

#include "panelor/HVEvent.h"
#include "plinthar/HVException.h"
#include "plinthar/HVLog.h"
#include "plinthar/HVPropertyList.h"

namespace {

// Flags outside this mask are dropped before a lookup, because the index is matched exactly and a
// stray flag would hide a binding. These are the same five flags parseKey can produce, so a new
// prefix sign needs its flag here too.
constexpr unsigned kBindingMask =
    HVShiftKeyMask | HVControlKeyMask | HVAlternateKeyMask | HVCommandKeyMask | HVNumericPadKeyMask;

// Emacs-style editing keys, arrows and the page keys, plus the keys whose
// characters must not be inserted as text.
const char* const kDefaultBindings = R"plist({
  "^a" = "moveToBeginningOfLine:";
  "^b" = "moveBackward:";
  "^d" = "deleteForward:";
  "^e" = "moveToEndOfLine:";
  "^f" = "moveForward:";
  "^h" = "deleteBackward:";
  "^k" = "deleteToEndOfLine:";
  "^l" = "centerSelectionInVisibleArea:";
  "^n" = "moveDown:";
  "^o" = ("insertNewlineIgnoringFieldEditor:", "moveBackward:");
  "^p" = "moveUp:";
  "^t" = "transpose:";
  "^v" = "pageDown:";
  "^w" = "deleteToMark:";
  "^y" = "yank:";
  "^ " = "setMark:";
  "~b" = "moveWordBackward:";
  "~d" = "deleteWordForward:";
  "~f" = "moveWordForward:";
  "~v" = "pageUp:";
  "~<" = "moveToBeginningOfDocument:";
  "~>" = "moveToEndOfDocument:";
  "~\177" = "deleteWordBackward:";
  "\UF700" = "moveUp:";
  "\UF701" = "moveDown:";
  "\UF702" = "moveLeft:";
  "\UF703" = "moveRight:";
  "$\UF700" = "moveUpAndModifySelection:";
  "$\UF701" = "moveDownAndModifySelection:";
  "$\UF702" = "moveLeftAndModifySelection:";
  "$\UF703" = "moveRightAndModifySelection:";
  "~\UF702" = "moveWordLeft:";
  "~\UF703" = "moveWordRight:";
  "\UF728" = "deleteForward:";
  "\UF729" = "scrollToBeginningOfDocument:";
  "\UF72B" = "scrollToEndOfDocument:";
  "\UF72C" = "scrollPageUp:";
  "\UF72D" = "scrollPageDown:";
  "\r" = "insertNewline:";
  "\n" = "insertNewline:";
  "\003" = "insertNewline:";
  "\t" = "insertTab:";
  "$\t" = "insertBacktab:";
  "\031" = "insertBacktab:";
  "\177" = "deleteBackward:";
  "\b" = "deleteBackward:";
  "\033" = "cancelOperation:";
})plist";

// Appends to out and may leave some selectors there when a later item fails, so a caller must
// discard out on false. One bad item rejects the whole list.
bool commandsOf(const HVValue& v, std::vector<HVSelector>* out) {
  if (const std::string* s = v.stringIf()) {
    if (s->empty()) return false;
    out->push_back(HVSelector(*s));
    return true;
  }
  if (const HVArray* a = v.arrayIf()) {
    for (const HVValue& item : *a) {
      const std::string* s = item.stringIf();
      if (!s || s->empty()) return false;
      out->push_back(HVSelector(*s));
    }
    // An empty list counts as no binding. The test relies on out being empty on entry.
    return !out->empty();
  }
  return false;
}

}  // namespace

HVKeyBindingManager& HVKeyBindingManager::sharedManager() {
  static HVKeyBindingManager manager;
  return manager;
}

const HVDictionary& HVKeyBindingManager::defaultDictionary() {
  // Parsed once, on the first call, and kept for the rest of the process, so the returned
  // reference stays valid.
  static const HVDictionary dict = HVPropertyListFromString(kDefaultBindings).dictionary();
  return dict;
}

HVDictionary HVKeyBindingManager::mergedDictionary(const std::vector<HVDictionary>& dictionaries) {
  HVDictionary merged;
  // Values are replaced whole: a nested dictionary under the same key is not merged with the
  // earlier one. Keys are compared as text, so "^$a" and "$^a" both survive here although they
  // parse to the same key.
  for (const HVDictionary& d : dictionaries)
    for (const auto& [key, value] : d) merged[key] = value;
  return merged;
}

HVKeyBindingManager::HVKeyBindingManager() : HVKeyBindingManager(defaultDictionary()) {}

HVKeyBindingManager::HVKeyBindingManager(HVDictionary dictionary) { setDictionary(std::move(dictionary)); }

// Writes the outputs only on success. For "~<" the sign at 0 is a prefix because 0 + 1 < 2, and
// "<" at 1 is the key because 1 + 1 == 2. "ab" fails, since "a" is not a prefix sign.
bool HVKeyBindingManager::parseKey(const std::string& text, unsigned* flags, char32_t* character) {
  unsigned f = 0;
  std::size_t i = 0;
  // The last character is the key even when it is a prefix sign ("^$" is control-$).
  auto charLength = [&](std::size_t at) -> std::size_t {
    // Reads the byte length of a UTF-8 character from its lead byte, so a key of several bytes
    // still counts as one character. A stray continuation byte counts as 1.
    unsigned char c = static_cast<unsigned char>(text[at]);
    if (c < 0x80) return 1;
    if ((c & 0xE0) == 0xC0) return 2;
    if ((c & 0xF0) == 0xE0) return 3;
    if ((c & 0xF8) == 0xF0) return 4;
    return 1;
  };
  while (i < text.size() && i + charLength(i) < text.size()) {
    switch (text[i]) {
      case '^': f |= HVControlKeyMask; break;
      case '~': f |= HVAlternateKeyMask; break;
      case '$': f |= HVShiftKeyMask; break;
      case '@': f |= HVCommandKeyMask; break;
      case '#': f |= HVNumericPadKeyMask; break;
      default: return false;
    }
    ++i;
  }
  // Rejects an empty text, and a last character cut short: its lead byte then promises more bytes
  // than the text has left.
  if (i >= text.size() || i + charLength(i) != text.size()) return false;
  *flags = f;
  *character = HVFirstCharacter(text.substr(i));
  return true;
}

void HVKeyBindingManager::setDictionary(HVDictionary dictionary) {
  dict_ = std::move(dictionary);
  // Without this, bindings from the previous dictionary would still be found.
  index_.clear();
  for (const auto& [key, value] : dict_) {
    unsigned flags;
    char32_t c;
    std::vector<HVSelector> commands;
    if (!parseKey(key, &flags, &c)) {
      HVLog("Key binding for unreadable key \"%@\" ignored", key);
      continue;
    }
    // A dictionary of second keys is for the responders that wait for one
    // (the editor's text views); it stays in dictionary().
    if (value.dictionaryIf()) continue;
    if (!commandsOf(value, &commands)) {
      HVLog("Key binding for \"%@\" is not a selector or a list of selectors: ignored", key);
      continue;
    }
    // When two key texts parse to the same flags and character, the one visited last wins.
    index_[{flags, c}] = std::move(commands);
  }
}

// Tries the exact flags, then without shift, then without the numeric pad flag, then without both.
// With the default bindings, shift and numeric pad on \UF700 miss twice and then find "$\UF700",
// so the selection is still extended. An unbound key gives an empty list.
std::vector<HVSelector> HVKeyBindingManager::commandsForKey(unsigned modifierFlags, char32_t c) const {
  unsigned f = modifierFlags & kBindingMask;
  auto it = index_.find({f, c});
  // A "<" typed with alternate and shift finds "~<" this way. The exact match goes first so that
  // "$\t" wins over "\t".
  if (it == index_.end() && (f & HVShiftKeyMask)) it = index_.find({f & ~HVShiftKeyMask, c});
  // The numeric pad's keys fall back to the same keys elsewhere.
  if (it == index_.end() && (f & HVNumericPadKeyMask)) {
    f &= ~HVNumericPadKeyMask;
    it = index_.find({f, c});
    if (it == index_.end() && (f & HVShiftKeyMask)) it = index_.find({f & ~HVShiftKeyMask, c});
  }
  return it == index_.end() ? std::vector<HVSelector>{} : it->second;
}

std::vector<HVSelector> HVKeyBindingManager::commandsForEvent(const HVEvent& e) const {
  const std::string& chars = e.charactersIgnoringModifiers().empty() ? e.characters() : e.charactersIgnoringModifiers();
  // Leaves before HVFirstCharacter is given an empty string.
  if (chars.empty()) return {};
  return commandsForKey(e.modifierFlags(), HVFirstCharacter(chars));
}
