// The pointer's position on the screen as the display server has it now.
#pragma once

struct SDL_Window;

// Top-left based screen coordinates of the pointer, asked of the X server
// where SDL runs on X: SDL's own global mouse state is only brought up to
// date by some kinds of input and can lag behind the pointer. False where
// the window is not on X (the caller then asks SDL).
bool HVSDLPointerOnScreen(SDL_Window* window, int& x, int& y);
