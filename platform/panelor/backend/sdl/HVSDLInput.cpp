#include "panelor/backend/sdl/HVSDLInput.h"

#include <SDL.h>

unsigned HVSDLModifierFlags(std::uint16_t mod) {
  unsigned flags = 0;
  if (mod & KMOD_SHIFT) flags |= HVShiftKeyMask;
  if (mod & KMOD_CTRL) flags |= HVControlKeyMask;
  // The X server has one Alt modifier for both keys, and SDL may report the
  // left one held with the right: while Right Alt is down, Alt is the
  // alternate key only.
  bool alternate = mod & (KMOD_RALT | KMOD_MODE);
  if ((mod & KMOD_GUI) || ((mod & KMOD_LALT) && !alternate)) flags |= HVCommandKeyMask;
  if (alternate) flags |= HVAlternateKeyMask;
  if (mod & KMOD_CAPS) flags |= HVAlphaShiftKeyMask;
  return flags;
}

namespace {

struct FunctionKey {
  SDL_Keycode sym;
  char32_t character;
};

// Keys without a character of their own.
constexpr FunctionKey kFunctionKeys[] = {
    {SDLK_UP, HVUpArrowFunctionKey},         {SDLK_DOWN, HVDownArrowFunctionKey},
    {SDLK_LEFT, HVLeftArrowFunctionKey},     {SDLK_RIGHT, HVRightArrowFunctionKey},
    {SDLK_INSERT, HVInsertFunctionKey},      {SDLK_DELETE, HVDeleteFunctionKey},
    {SDLK_HOME, HVHomeFunctionKey},          {SDLK_END, HVEndFunctionKey},
    {SDLK_PAGEUP, HVPageUpFunctionKey},      {SDLK_PAGEDOWN, HVPageDownFunctionKey},
    {SDLK_PRINTSCREEN, HVPrintScreenFunctionKey}, {SDLK_SCROLLLOCK, HVScrollLockFunctionKey},
    {SDLK_PAUSE, HVPauseFunctionKey},        {SDLK_SYSREQ, HVSysReqFunctionKey},
    {SDLK_STOP, HVStopFunctionKey},          {SDLK_MENU, HVMenuFunctionKey},
    {SDLK_APPLICATION, HVMenuFunctionKey},   {SDLK_CLEAR, HVClearLineFunctionKey},
    {SDLK_SELECT, HVSelectFunctionKey},      {SDLK_EXECUTE, HVExecuteFunctionKey},
    {SDLK_UNDO, HVUndoFunctionKey},          {SDLK_AGAIN, HVRedoFunctionKey},
    {SDLK_FIND, HVFindFunctionKey},          {SDLK_HELP, HVHelpFunctionKey},
    {SDLK_MODE, HVModeSwitchFunctionKey},
};

// F1…F12 and F13…F24 are two runs in SDL.
char32_t functionCharacter(SDL_Keycode sym) {
  if (sym >= SDLK_F1 && sym <= SDLK_F12) return HVF1FunctionKey + (sym - SDLK_F1);
  if (sym >= SDLK_F13 && sym <= SDLK_F24) return HVF1FunctionKey + 12 + (sym - SDLK_F13);
  for (const auto& k : kFunctionKeys)
    if (k.sym == sym) return k.character;
  return 0;
}

// Keypad keys as the characters they type (numbers as without Num Lock
// taken into account: the layer does not move the caret from the pad).
char keypadCharacter(SDL_Keycode sym) {
  switch (sym) {
    case SDLK_KP_0: return '0';
    case SDLK_KP_1: return '1';
    case SDLK_KP_2: return '2';
    case SDLK_KP_3: return '3';
    case SDLK_KP_4: return '4';
    case SDLK_KP_5: return '5';
    case SDLK_KP_6: return '6';
    case SDLK_KP_7: return '7';
    case SDLK_KP_8: return '8';
    case SDLK_KP_9: return '9';
    case SDLK_KP_PERIOD: return '.';
    case SDLK_KP_DIVIDE: return '/';
    case SDLK_KP_MULTIPLY: return '*';
    case SDLK_KP_MINUS: return '-';
    case SDLK_KP_PLUS: return '+';
    case SDLK_KP_EQUALS: return '=';
    case SDLK_KP_ENTER: return 0x03;
    default: return 0;
  }
}

// The shifted character of a US keyboard: used only when a key with
// control or command held gives no text of its own.
char shifted(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  static const char from[] = "1234567890-=[]\\;',./`";
  static const char to[] = "!@#$%^&*()_+{}|:\"<>?~";
  for (int i = 0; from[i]; ++i)
    if (from[i] == c) return to[i];
  return c;
}

}  // namespace

HVSDLKeyTranslation HVSDLTranslateKey(std::int32_t sym, unsigned flags) {
  HVSDLKeyTranslation t;
  if (char32_t f = functionCharacter(sym)) {
    t.functionKey = true;
    t.characters = t.charactersIgnoringModifiers = HVStringFromCharacter(f);
    return t;
  }
  if (char k = keypadCharacter(sym)) {
    t.numericPad = true;
    t.characters = t.charactersIgnoringModifiers = std::string(1, k);
    return t;
  }
  switch (sym) {
    case SDLK_RETURN: t.characters = "\r"; break;
    case SDLK_TAB: t.characters = (flags & HVShiftKeyMask) ? "\x19" : "\t"; break;
    // The key left of Return deletes backward: the DEL character.
    case SDLK_BACKSPACE: t.characters = "\x7f"; break;
    case SDLK_ESCAPE: t.characters = "\x1b"; break;
    default:
      if (sym >= 32 && sym < 127) {
        char c = static_cast<char>(sym);
        t.charactersIgnoringModifiers = std::string(1, c);
        char typed = (flags & (HVShiftKeyMask | HVAlphaShiftKeyMask)) ? shifted(c) : c;
        if ((flags & HVShiftKeyMask) && (flags & HVAlphaShiftKeyMask) && c >= 'a' && c <= 'z') typed = c;
        // Control with a letter gives the control character, as terminals do.
        if ((flags & HVControlKeyMask) && c >= 'a' && c <= 'z') typed = static_cast<char>(c - 'a' + 1);
        t.characters = std::string(1, typed);
        return t;
      }
      return t;
  }
  t.charactersIgnoringModifiers = t.characters == "\x19" ? "\t" : t.characters;
  return t;
}

bool HVSDLKeyWaitsForText(std::int32_t sym, unsigned flags) {
  if (flags & (HVControlKeyMask | HVCommandKeyMask)) return false;
  return sym >= 32 && sym < 127;
}

bool HVSDLKeyTextIsNotTyped(std::int32_t sym, unsigned flags) {
  return (flags & (HVControlKeyMask | HVCommandKeyMask)) && sym >= 32 && sym < 127;
}

bool HVSDLSameKeyText(const std::string& text, const std::string& key) {
  if (text.size() != 1 || key.size() != 1) return text == key;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  return lower(text[0]) == lower(key[0]);
}

HVEventType HVSDLMouseButtonType(std::uint8_t button, bool down) {
  if (button == SDL_BUTTON_RIGHT) return down ? HVEventType::RightMouseDown : HVEventType::RightMouseUp;
  return down ? HVEventType::LeftMouseDown : HVEventType::LeftMouseUp;
}

HVEventType HVSDLMouseMotionType(std::uint32_t state) {
  if (state & (SDL_BUTTON_LMASK | SDL_BUTTON_MMASK)) return HVEventType::LeftMouseDragged;
  if (state & SDL_BUTTON_RMASK) return HVEventType::RightMouseDragged;
  return HVEventType::MouseMoved;
}

HVPoint HVSDLPointToBase(int x, int y, double windowHeight) { return {double(x), windowHeight - double(y)}; }

void HVSDLFrameToTopLeft(const HVRect& frame, double screenHeight, int& x, int& y) {
  x = static_cast<int>(frame.origin.x);
  y = static_cast<int>(screenHeight - (frame.origin.y + frame.size.height));
}
