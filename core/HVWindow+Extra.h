// Window settings and queries Brimwork's views use on windows of any class:
// key status only when needed, the view of the last left click, where key
// events go, and a redrawn title bar.
#pragma once

#include "panelor/HVWindow.h"

// Any window, not only a panel, may become key only when a view inside it
// that needs keyboard input is clicked.
void BWWindowSetBecomesKeyOnlyIfNeeded(HVWindow* window, bool flag);
// The view that gets the drags and the mouse-up of the current left click.
void BWWindowSetLastLeftHit(HVWindow* window, HVView* view);
// The first responder, or the window itself when there is none.
HVResponder* BWWindowResponderForKeyEvent(HVWindow* window, HVEvent* event);
// Marks the title bar for drawing again (after the title's look changed).
void BWWindowDisplayTitle(HVWindow* window);
