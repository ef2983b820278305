// HVKeyBindingManager: the process's dictionary from keys to commands, which
// interpretKeyEvents consults. A key is its modifier prefixes ("^" control,
// "~" alternate, "$" shift, "@" command, "#" numeric pad, in any order)
// followed by one character ("^f", "~<", "\UF700"); a command is a selector
// text or a list of them, performed in order. The layer's own dictionary
// gives emacs-style editing keys; programs merge theirs on top.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "plinthar/HVSelector.h"
#include "plinthar/HVValue.h"

class HVEvent;

class HVKeyBindingManager {
 public:
  // The shared manager, made with the default dictionary on first use.
  // Main thread only.
  static HVKeyBindingManager& sharedManager();

  // The layer's own bindings.
  static const HVDictionary& defaultDictionary();
  // The entries of each dictionary in turn, later ones replacing earlier
  // ones with the same key text.
  static HVDictionary mergedDictionary(const std::vector<HVDictionary>& dictionaries);

  HVKeyBindingManager();
  explicit HVKeyBindingManager(HVDictionary dictionary);

  const HVDictionary& dictionary() const { return dict_; }
  // Replaces the bindings. Entries whose key cannot be read, or whose value
  // is neither a selector text nor a list of them, are logged and left out
  // of the lookup (they stay in dictionary()).
  void setDictionary(HVDictionary dictionary);

  // The commands bound to (modifiers, character); shift also falls back to
  // the binding without "$" since the character already carries it.
  std::vector<HVSelector> commandsForKey(unsigned modifierFlags, char32_t character) const;
  // For a key-down event: its characters ignoring modifiers, else its characters.
  std::vector<HVSelector> commandsForEvent(const HVEvent& e) const;

  // Parses a key text; false when it is empty or has more than one
  // character after the prefixes.
  static bool parseKey(const std::string& text, unsigned* modifierFlags, char32_t* character);

 private:
  HVDictionary dict_;
  std::map<std::pair<unsigned, char32_t>, std::vector<HVSelector>> index_;
};
