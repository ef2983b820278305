// HVResponder: an object in the responder chain (views, windows, the
// application, controllers placed in the chain). Events not handled pass to
// the next responder; key events become commands through the key-binding
// manager (interpretKeyEvents) and actions travel the chain by selector
// (tryToPerform). Controls and the text system override these members.
#pragma once

#include <string>
#include <vector>

#include "plinthar/HVClass.h"
#include "plinthar/HVObject.h"
#include "plinthar/HVSelector.h"
#include "plinthar/HVValue.h"

class HVEvent;

class HVResponder : public HVObject {
  HV_CLASS(HVResponder, HVObject)
 public:
  HVResponder() = default;

  // Not owned: a view's next responder is its superview, a content view's
  // is its window.
  HVResponder* nextResponder() const { return next_.get(); }
  virtual void setNextResponder(HVResponder* r) { next_ = r; }

  // First responder protocol. A window asks acceptsFirstResponder before
  // making the responder first, then resignFirstResponder of the old one
  // and becomeFirstResponder of the new one; either may refuse.
  virtual bool acceptsFirstResponder() const { return false; }
  virtual bool becomeFirstResponder() { return true; }
  virtual bool resignFirstResponder() { return true; }

  // Events. The default passes the event to the next responder; the end of
  // the chain calls noResponderFor (which beeps for keyDown:).
  virtual void mouseDown(HVEvent* e);
  virtual void mouseDragged(HVEvent* e);
  virtual void mouseUp(HVEvent* e);
  virtual void rightMouseDown(HVEvent* e);
  virtual void rightMouseDragged(HVEvent* e);
  virtual void rightMouseUp(HVEvent* e);
  virtual void mouseMoved(HVEvent* e);
  virtual void mouseEntered(HVEvent* e);
  virtual void mouseExited(HVEvent* e);
  virtual void scrollWheel(HVEvent* e);
  virtual void keyDown(HVEvent* e);
  virtual void keyUp(HVEvent* e);
  virtual void flagsChanged(HVEvent* e);
  virtual void noResponderFor(const HVSelector& eventSelector);

  // Key equivalents (menus, buttons): answers true when handled.
  virtual bool performKeyEquivalent(HVEvent* e);

  // Performs `action` with `arg` on the first responder along the chain,
  // from this one, that answers it; true when one did.
  virtual bool tryToPerform(const HVSelector& action, const HVValue& arg);

  // Key input: each key-down event becomes the commands bound to its key
  // (doCommandBySelector) or, when unbound and without control or command,
  // insertText of its characters; other unbound keys give doCommandBySelector
  // of "noop:".
  void interpretKeyEvents(const std::vector<HVRef<HVEvent>>& events);
  // Performs the command on this responder or the next ones; when nobody
  // answers it, the key being handled is offered to the key equivalents of
  // its window (unless it has Command), and only then is there a beep.
  virtual void doCommandBySelector(const HVSelector& sel);
  // Typed text: the text system answers it; the default passes it on.
  virtual void insertText(const std::string& text);

  // Called by the window server glue for the event's type.
  void dispatchEvent(HVEvent* e);

 private:
  HVWeak<HVResponder> next_;
};

// Offers the key being handled (a plain key-down, no Command) to the key
// equivalents of its window; answers whether a control took it. For a
// responder that ends its own handling of a key without using it.
bool HVOfferKeyAsKeyEquivalent();
