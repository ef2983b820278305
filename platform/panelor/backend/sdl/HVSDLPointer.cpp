/*
 * Asks the X server for the pointer through the display and window handles that SDL holds, and
 * gives false when SDL has no X window to name.
 */
#include "panelor/backend/sdl/HVSDLPointer.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

bool HVSDLPointerOnScreen(SDL_Window* window, int& x, int& y) {
  if (!window) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  ::Window root = 0, child = 0;
  int winX = 0, winY = 0;
  unsigned int buttons = 0;
  return XQueryPointer(info.info.x11.display, info.info.x11.window, &root, &child, &x, &y, &winX, &winY, &buttons);
}
