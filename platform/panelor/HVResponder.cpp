/*
 * Passes an event along the next responders until a class that overrides the handler takes it or
 * the chain ends, and turns typed keys into commands or text. Events enter through dispatchEvent;
 * a key handler can give them to interpretKeyEvents, which asks the key-binding manager and then
 * calls doCommandBySelector or insertText. Commands climb the chain through tryToPerform, and one
 * without a taker is offered to the window as a key equivalent before the beep. The chain must not
 * loop, since a walk without a taker ends only at a null next responder.
 */
#include "panelor/HVResponder.h"

#include "panelor/HVApplication.h"
#include "panelor/HVEvent.h"
#include "panelor/HVKeyBindingManager.h"
#include "panelor/HVWindow.h"

HV_CLASS_DEFINE(HVResponder,
                {"mouseDown:", HVMethodOf(&HVResponder::mouseDown)},
                {"mouseDragged:", HVMethodOf(&HVResponder::mouseDragged)},
                {"mouseUp:", HVMethodOf(&HVResponder::mouseUp)},
                {"rightMouseDown:", HVMethodOf(&HVResponder::rightMouseDown)},
                {"rightMouseDragged:", HVMethodOf(&HVResponder::rightMouseDragged)},
                {"rightMouseUp:", HVMethodOf(&HVResponder::rightMouseUp)},
                {"mouseMoved:", HVMethodOf(&HVResponder::mouseMoved)},
                {"mouseEntered:", HVMethodOf(&HVResponder::mouseEntered)},
                {"mouseExited:", HVMethodOf(&HVResponder::mouseExited)},
                {"scrollWheel:", HVMethodOf(&HVResponder::scrollWheel)},
                {"keyDown:", HVMethodOf(&HVResponder::keyDown)},
                {"keyUp:", HVMethodOf(&HVResponder::keyUp)},
                {"flagsChanged:", HVMethodOf(&HVResponder::flagsChanged)},
                {"insertText:", HVMethodOf(&HVResponder::insertText)},
                {"acceptsFirstResponder", HVMethodOf(&HVResponder::acceptsFirstResponder)},
                {"becomeFirstResponder", HVMethodOf(&HVResponder::becomeFirstResponder)},
                {"resignFirstResponder", HVMethodOf(&HVResponder::resignFirstResponder)})

#define HV_PASS_ON(method, sel)                 \
  void HVResponder::method(HVEvent* e) {        \
    if (HVResponder* n = nextResponder())       \
      n->method(e);                             \
    else                                        \
      noResponderFor(HVSelector(sel));          \
  }

HV_PASS_ON(mouseDown, "mouseDown:")
HV_PASS_ON(mouseDragged, "mouseDragged:")
HV_PASS_ON(mouseUp, "mouseUp:")
HV_PASS_ON(rightMouseDown, "rightMouseDown:")
HV_PASS_ON(rightMouseDragged, "rightMouseDragged:")
HV_PASS_ON(rightMouseUp, "rightMouseUp:")
HV_PASS_ON(mouseMoved, "mouseMoved:")
HV_PASS_ON(mouseEntered, "mouseEntered:")
HV_PASS_ON(mouseExited, "mouseExited:")
HV_PASS_ON(scrollWheel, "scrollWheel:")
HV_PASS_ON(keyDown, "keyDown:")
HV_PASS_ON(keyUp, "keyUp:")
HV_PASS_ON(flagsChanged, "flagsChanged:")
#undef HV_PASS_ON

void HVResponder::noResponderFor(const HVSelector& sel) {
  // Other events run off the end of the chain silently, so a stray mouse move or key-up makes no
  // noise.
  if (sel == HVSelector("keyDown:")) HVBeep();
}

bool HVResponder::performKeyEquivalent(HVEvent*) { return false; }

bool HVResponder::tryToPerform(const HVSelector& action, const HVValue& arg) {
  if (respondsToSelector(action)) {
    HVRef<HVResponder> hold(this);  // the action may close the window it is in
    perform(action, arg);
    return true;
  }
  // The call is virtual, so a responder further on may send the action elsewhere by overriding it.
  // The reference keeps that responder alive while the action runs.
  HVRef<HVResponder> n(nextResponder());
  return n ? n->tryToPerform(action, arg) : false;
}

void HVResponder::interpretKeyEvents(const std::vector<HVRef<HVEvent>>& events) {
  HVKeyBindingManager& keys = HVKeyBindingManager::sharedManager();
  for (const HVRef<HVEvent>& e : events) {
    // Null entries and other event types are skipped without ending the batch.
    if (!e || e->type() != HVEventType::KeyDown) continue;
    std::vector<HVSelector> commands = keys.commandsForEvent(*e);
    // A key may be bound to several commands: they run in order, each looking for its own taker,
    // and the key is then never inserted as text.
    if (!commands.empty()) {
      for (const HVSelector& sel : commands) doCommandBySelector(sel);
      continue;
    }
    unsigned flags = e->modifierFlags();
    char32_t c = HVFirstCharacter(e->characters());
    // Rules out control characters, delete and the range 0xF700 to 0xF8FF, which keyboards on this
    // kind of system use for arrow and function keys. For example 0x61 passes, while 0x0d and
    // 0xF700 do not.
    bool printable = c >= 0x20 && c != 0x7f && !(c >= 0xF700 && c <= 0xF8FF);
    // Only Control and Command block typing, so characters made with Shift or other modifiers
    // still go in. The test looks at the first character, but the whole string is inserted.
    if (printable && !(flags & (HVControlKeyMask | HVCommandKeyMask)))
      insertText(e->characters());
    else
      doCommandBySelector(HVSelector("noop:"));
  }
}

// A key whose command no responder answers may still be the key equivalent
// of a control in the window it was typed in (Return for the default
// button, Escape for Cancel). Command keys were offered before the
// responders saw them.
bool HVOfferKeyAsKeyEquivalent() {
  // Looks for an existing application only, so that a key handled without one gives false here.
  HVApplication* app = HVApplication::sharedApplicationIfAny();
  HVRef<HVEvent> e(app ? app->currentEvent() : nullptr);
  if (!e || e->type() != HVEventType::KeyDown || (e->modifierFlags() & HVCommandKeyMask)) return false;
  HVRef<HVWindow> w(e->window());
  return w && w->performKeyEquivalent(e.get());
}

void HVResponder::doCommandBySelector(const HVSelector& sel) {
  // This object goes along as the argument, so the responder that answers further up the chain can
  // see where the command began.
  if (tryToPerform(sel, HVValue(static_cast<HVObject*>(this)))) return;
  if (!HVOfferKeyAsKeyEquivalent()) HVBeep();
}

void HVResponder::insertText(const std::string& text) {
  // Text that reaches the end of the chain is dropped without a beep.
  if (HVResponder* n = nextResponder()) n->insertText(text);
}

void HVResponder::dispatchEvent(HVEvent* e) {
  switch (e->type()) {
    case HVEventType::LeftMouseDown: mouseDown(e); break;
    case HVEventType::LeftMouseUp: mouseUp(e); break;
    case HVEventType::LeftMouseDragged: mouseDragged(e); break;
    case HVEventType::RightMouseDown: rightMouseDown(e); break;
    case HVEventType::RightMouseUp: rightMouseUp(e); break;
    case HVEventType::RightMouseDragged: rightMouseDragged(e); break;
    case HVEventType::MouseMoved: mouseMoved(e); break;
    case HVEventType::MouseEntered: mouseEntered(e); break;
    case HVEventType::MouseExited: mouseExited(e); break;
    case HVEventType::ScrollWheel: scrollWheel(e); break;
    case HVEventType::KeyDown: keyDown(e); break;
    case HVEventType::KeyUp: keyUp(e); break;
    case HVEventType::FlagsChanged: flagsChanged(e); break;
    // Event types without a handler here are ignored and do not travel the chain.
    default: break;
  }
}
