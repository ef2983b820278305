/*
 * Calls the SDL input translation functions with plain values, without opening a window or pumping
 * events. Tables pair a key or modifier state with the expected result, and the masks that
 * HVSDLModifierFlags returns are the same ones the key functions take as input. The rest covers
 * mouse event types, the flip between SDL's top-left origin and the layer's bottom-left one, and
 * telling typed text from the text that trails a command key.
 */
#include <SDL.h>
#include <gtest/gtest.h>

#include "panelor/backend/sdl/HVSDLInput.h"

namespace {
// One key press under the given flags. The ignoring field is the expected text with the modifiers
// left out, so Shift-Tab has 0x19 in characters but a plain tab here.
struct KeyCase {
  SDL_Keycode sym;
  unsigned flags;
  std::string characters;
  std::string ignoring;
  bool function;
};
}  // namespace

TEST(SDLInput, KeysTranslateToCharactersAndFunctionKeys) {
  // Caps Lock and Shift together cancel out and give a lower-case letter. Control keeps the low
  // five bits, so e (0x65) becomes 0x05, while Command leaves the letter alone. Function keys
  // count up from F1 at 0xF704, so F12 is 0xF70F; F13 must follow at 0xF710 although SDL's own key
  // codes jump between F12 and F13. A modifier pressed alone gives empty strings.
  const KeyCase cases[] = {
      {SDLK_a, 0, "a", "a", false},
      {SDLK_a, HVShiftKeyMask, "A", "a", false},
      {SDLK_a, HVAlphaShiftKeyMask, "A", "a", false},
      {SDLK_a, HVAlphaShiftKeyMask | HVShiftKeyMask, "a", "a", false},
      {SDLK_1, HVShiftKeyMask, "!", "1", false},
      {SDLK_SLASH, HVShiftKeyMask, "?", "/", false},
      {SDLK_e, HVControlKeyMask, "\x05", "e", false},
      {SDLK_q, HVCommandKeyMask, "q", "q", false},
      {SDLK_RETURN, 0, "\r", "\r", false},
      {SDLK_TAB, 0, "\t", "\t", false},
      {SDLK_TAB, HVShiftKeyMask, "\x19", "\t", false},
      {SDLK_BACKSPACE, 0, "\x7f", "\x7f", false},
      {SDLK_ESCAPE, 0, "\x1b", "\x1b", false},
      {SDLK_UP, 0, HVStringFromCharacter(HVUpArrowFunctionKey), HVStringFromCharacter(0xF700), true},
      {SDLK_RIGHT, HVShiftKeyMask, HVStringFromCharacter(0xF703), HVStringFromCharacter(0xF703), true},
      {SDLK_F1, 0, HVStringFromCharacter(0xF704), HVStringFromCharacter(0xF704), true},
      {SDLK_F12, 0, HVStringFromCharacter(0xF70F), HVStringFromCharacter(0xF70F), true},
      {SDLK_F13, 0, HVStringFromCharacter(0xF710), HVStringFromCharacter(0xF710), true},
      {SDLK_DELETE, 0, HVStringFromCharacter(HVDeleteFunctionKey), HVStringFromCharacter(0xF728), true},
      {SDLK_HOME, 0, HVStringFromCharacter(0xF729), HVStringFromCharacter(0xF729), true},
      {SDLK_END, 0, HVStringFromCharacter(0xF72B), HVStringFromCharacter(0xF72B), true},
      {SDLK_PAGEDOWN, 0, HVStringFromCharacter(0xF72D), HVStringFromCharacter(0xF72D), true},
      {SDLK_LSHIFT, HVShiftKeyMask, "", "", false},
  };
  for (const auto& c : cases) {
    HVSDLKeyTranslation t = HVSDLTranslateKey(c.sym, c.flags);
    // The cases share the same expectation lines, so a failure needs the key's name to be traced
    // to its row.
    SCOPED_TRACE(SDL_GetKeyName(c.sym));
    EXPECT_EQ(t.characters, c.characters);
    EXPECT_EQ(t.charactersIgnoringModifiers, c.ignoring);
    EXPECT_EQ(t.functionKey, c.function);
  }
  // Keypad Enter differs from Return: it sends 0x03 instead of a carriage return and carries the
  // keypad mark.
  HVSDLKeyTranslation enter = HVSDLTranslateKey(SDLK_KP_ENTER, 0);
  EXPECT_EQ(enter.characters, "\x03");
  EXPECT_TRUE(enter.numericPad);
}

TEST(SDLInput, PlainPrintableKeysWaitForTheirText) {
  EXPECT_TRUE(HVSDLKeyWaitsForText(SDLK_a, 0));
  EXPECT_TRUE(HVSDLKeyWaitsForText(SDLK_a, HVShiftKeyMask));
  EXPECT_TRUE(HVSDLKeyWaitsForText(SDLK_2, HVAlternateKeyMask));  // a layout's third level
  EXPECT_FALSE(HVSDLKeyWaitsForText(SDLK_a, HVControlKeyMask));
  EXPECT_FALSE(HVSDLKeyWaitsForText(SDLK_q, HVCommandKeyMask));
  EXPECT_FALSE(HVSDLKeyWaitsForText(SDLK_RETURN, 0));
  EXPECT_FALSE(HVSDLKeyWaitsForText(SDLK_UP, 0));
}

TEST(SDLInput, ModifierBits) {
  // Left Alt acts as Command and Right Alt as Alternate. With both set, Left Alt is dropped,
  // because a Right Alt chord can arrive marked with both; Left GUI is a separate key and keeps
  // its Command bit beside Right Alt. Num Lock adds no flag.
  const struct {
    Uint16 mod;
    unsigned flags;
  } cases[] = {
      {KMOD_NONE, 0},
      {KMOD_LSHIFT, HVShiftKeyMask},
      {KMOD_RSHIFT, HVShiftKeyMask},
      {KMOD_RCTRL, HVControlKeyMask},
      {KMOD_LALT, HVCommandKeyMask},
      {KMOD_LGUI, HVCommandKeyMask},
      {KMOD_RALT, HVAlternateKeyMask},
      {Uint16(KMOD_LALT | KMOD_RALT), HVAlternateKeyMask},
      {Uint16(KMOD_LGUI | KMOD_RALT), HVCommandKeyMask | HVAlternateKeyMask},
      {KMOD_CAPS, HVAlphaShiftKeyMask},
      {Uint16(KMOD_LCTRL | KMOD_LSHIFT | KMOD_RALT), HVControlKeyMask | HVShiftKeyMask | HVAlternateKeyMask},
      {KMOD_NUM, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(HVSDLModifierFlags(c.mod), c.flags) << c.mod;
}

TEST(SDLInput, MouseButtonsAndMotion) {
  EXPECT_EQ(HVSDLMouseButtonType(SDL_BUTTON_LEFT, true), HVEventType::LeftMouseDown);
  EXPECT_EQ(HVSDLMouseButtonType(SDL_BUTTON_LEFT, false), HVEventType::LeftMouseUp);
  EXPECT_EQ(HVSDLMouseButtonType(SDL_BUTTON_RIGHT, true), HVEventType::RightMouseDown);
  EXPECT_EQ(HVSDLMouseButtonType(SDL_BUTTON_RIGHT, false), HVEventType::RightMouseUp);
  // The middle button is reported as a left press.
  EXPECT_EQ(HVSDLMouseButtonType(SDL_BUTTON_MIDDLE, true), HVEventType::LeftMouseDown);
  EXPECT_EQ(HVSDLMouseMotionType(0), HVEventType::MouseMoved);
  EXPECT_EQ(HVSDLMouseMotionType(SDL_BUTTON_LMASK), HVEventType::LeftMouseDragged);
  EXPECT_EQ(HVSDLMouseMotionType(SDL_BUTTON_RMASK), HVEventType::RightMouseDragged);
  // With both buttons held, the left one decides the drag type.
  EXPECT_EQ(HVSDLMouseMotionType(SDL_BUTTON_LMASK | SDL_BUTTON_RMASK), HVEventType::LeftMouseDragged);
}

TEST(SDLInput, CoordinatesFlipBetweenTopLeftAndBottomLeft) {
  EXPECT_EQ(HVSDLPointToBase(10, 0, 200), (HVPoint{10, 200}));
  EXPECT_EQ(HVSDLPointToBase(10, 200, 200), (HVPoint{10, 0}));
  // Starting at -1 makes an output that was never written fail the checks below.
  int x = -1, y = -1;
  // A window whose top edge is 100 points below the top of a 768-high screen.
  HVSDLFrameToTopLeft({{50, 468}, {300, 200}}, 768, x, y);
  // The top edge is at 468 + 200 = 668 from the bottom, and 768 - 668 = 100 from the top.
  EXPECT_EQ(x, 50);
  EXPECT_EQ(y, 100);
}

TEST(SDLInput, TheTextOfACommandKeyIsNotTyping) {
  // Only a printable key held with Command or Control has trailing text to discard. F3 and Return
  // answer false even with those modifiers.
  struct Case {
    std::int32_t sym;
    unsigned flags;
    bool notTyped;
  } cases[] = {{SDLK_f, HVCommandKeyMask, true},         {SDLK_f, HVControlKeyMask, true},
               {SDLK_f, HVShiftKeyMask | HVCommandKeyMask, true}, {SDLK_f, 0, false},
               {SDLK_f, HVShiftKeyMask, false},          {SDLK_F3, HVCommandKeyMask, false},
               {SDLK_RETURN, HVControlKeyMask, false}};
  for (const Case& c : cases) EXPECT_EQ(HVSDLKeyTextIsNotTyped(c.sym, c.flags), c.notTyped) << c.sym << " " << c.flags;
  // Case is ignored, but the whole string must match, so two letters are not the text of one key.
  EXPECT_TRUE(HVSDLSameKeyText("f", "f"));
  EXPECT_TRUE(HVSDLSameKeyText("F", "f"));
  EXPECT_FALSE(HVSDLSameKeyText("g", "f"));
  EXPECT_FALSE(HVSDLSameKeyText("ff", "f"));
}
