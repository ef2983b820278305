#include "core/ResponderProxy.h"

HV_CLASS_DEFINE(ResponderProxy, {"setObject:", HVMethodOf(&ResponderProxy::setObject)})

HVObject* ResponderProxy::delegateOfObject() const {
  // Null when there is no object, when it has no "delegate" method, or when that method answers
  // something other than an object.
  HVObject* o = object_.get();
  if (!o || !o->respondsToSelector(HVSelector("delegate"))) return nullptr;
  HVValue d = o->perform(HVSelector("delegate"));
  return d.isObject() ? d.object().get() : nullptr;
}

// The first taker ends the search.
bool ResponderProxy::tryToPerform(const HVSelector& action, const HVValue& arg) {
  if (HVObject* o = object_.get(); o && o->respondsToSelector(action)) {
    o->perform(action, arg);
    return true;
  }
  if (HVObject* d = delegateOfObject(); d && d->respondsToSelector(action)) {
    d->perform(action, arg);
    return true;
  }
  HVResponder* next = nextResponder();
  return next && next->tryToPerform(action, arg);
}

// Asks the same two receivers as tryToPerform, in the same order, before the proxy's own methods.
bool ResponderProxy::respondsToSelector(const HVSelector& sel) const {
  if (HVObject* o = object_.get(); o && o->respondsToSelector(sel)) return true;
  if (HVObject* d = delegateOfObject(); d && d->respondsToSelector(sel)) return true;
  return HVResponder::respondsToSelector(sel);
}

// The result is written only when the answer is true.
bool ResponderProxy::forwardInvocation(const HVSelector& sel, const HVValue& arg, HVValue& result) {
  if (HVObject* o = object_.get(); o && o->respondsToSelector(sel)) {
    result = o->perform(sel, arg);
    return true;
  }
  return false;
}
