/*
 * Raises a window through Xlib, leaving input focus alone, and flushes so the request leaves at
 * once; false without X.
 */
#include "panelor/backend/sdl/HVSDLStacking.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>

bool HVSDLRaiseWithoutActivating(SDL_Window* window) {
  if (!window) return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return false;
  XRaiseWindow(info.info.x11.display, info.info.x11.window);
  XFlush(info.info.x11.display);
  return true;
}
