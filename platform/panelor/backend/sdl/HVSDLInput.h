// HVSDLInput: the pure translation of SDL key symbols, modifier states and
// mouse buttons into the layer's event vocabulary. The SDL window server
// uses it for every input event; kept apart so the tables can be tested
// without a display.
#pragma once

#include <cstdint>
#include <string>

#include "panelor/HVEvent.h"

// SDL's key modifier bits (KMOD_*) to HVEvent modifier flags. Left Alt and
// the Super keys are the command key (menu key equivalents); Right Alt is
// the alternate key (the "~" bindings); with Right Alt down, Left Alt adds
// nothing.
unsigned HVSDLModifierFlags(std::uint16_t sdlKeyMod);

// What a key down of `sdlKeySym` (SDL_Keycode) gives when no text-input
// event supplies the characters: the characters with and without
// modifiers, and whether the key is a function key (arrows, F-keys, Home…;
// HVFunctionKeyMask is then added to the flags). `characters` is empty for
// keys that give nothing by themselves (shift, control, …).
struct HVSDLKeyTranslation {
  std::string characters;
  std::string charactersIgnoringModifiers;
  bool functionKey = false;
  bool numericPad = false;
};
HVSDLKeyTranslation HVSDLTranslateKey(std::int32_t sdlKeySym, unsigned modifierFlags);

// Whether a key down waits for the text-input event that follows it (a
// plain printable key without control or command); other keys are
// reported at once from HVSDLTranslateKey.
bool HVSDLKeyWaitsForText(std::int32_t sdlKeySym, unsigned modifierFlags);

// Whether the text-input event a desktop may send after this key down is
// the key's own and no typing: a printable key with the command or
// control key held, which is reported at once as that key.
bool HVSDLKeyTextIsNotTyped(std::int32_t sdlKeySym, unsigned modifierFlags);
// Whether typed text is the text of a key whose characters (ignoring
// modifiers) were these: the same, or the same letter in the other case.
bool HVSDLSameKeyText(const std::string& text, const std::string& keyCharacters);

// Mouse button (SDL_BUTTON_*) and press to the event type: the right
// button is the right mouse, every other button the left one.
HVEventType HVSDLMouseButtonType(std::uint8_t sdlButton, bool down);
// A motion with these buttons held (SDL_BUTTON_*MASK): dragged or moved.
HVEventType HVSDLMouseMotionType(std::uint32_t sdlButtonState);

// A point of an SDL window (top-left origin, y down) in the layer's base
// coordinates of that window (bottom-left origin, y up).
HVPoint HVSDLPointToBase(int x, int y, double windowHeight);
// A layer screen frame (y up) to the SDL top-left corner of the window.
void HVSDLFrameToTopLeft(const HVRect& frame, double screenHeight, int& x, int& y);
