// Stacking a window without activating it.
#pragma once

struct SDL_Window;

// Puts the window on top of its siblings on the X server, leaving the
// input focus and the window manager's active window alone (SDL's own
// raise also asks the window manager to activate it). False where the
// window is not on X.
bool HVSDLRaiseWithoutActivating(SDL_Window* window);
