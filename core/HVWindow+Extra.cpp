/*
 * Forwards each request to the window; with a null window the setters do nothing and the key-event
 * query returns null.
 */
#include "core/HVWindow+Extra.h"

void BWWindowSetBecomesKeyOnlyIfNeeded(HVWindow* window, bool flag) {
  if (window) window->setBecomesKeyOnlyIfNeeded(flag);
}

void BWWindowSetLastLeftHit(HVWindow* window, HVView* view) {
  if (window) window->setLastLeftHit(view);
}

HVResponder* BWWindowResponderForKeyEvent(HVWindow* window, HVEvent* event) {
  return window ? window->responderForKeyEvent(event) : nullptr;
}

void BWWindowDisplayTitle(HVWindow* window) {
  if (window) window->displayTitle();
}
