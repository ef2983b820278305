// ResponderProxy: a responder that passes actions on to another object (or
// that object's delegate), so that menu actions reach controllers outside
// the view hierarchy. The project window puts one in its responder chain.
#pragma once

#include "panelor/HVResponder.h"

class ResponderProxy : public HVResponder {
  HV_CLASS(ResponderProxy, HVResponder)
 public:
  // Not owned.
  void setObject(HVObject* object) { object_ = object; }
  HVObject* object() const { return object_.get(); }

  bool tryToPerform(const HVSelector& action, const HVValue& arg) override;
  bool respondsToSelector(const HVSelector& sel) const override;
  // Messages the proxy does not know go to the object when it answers them.
  bool forwardInvocation(const HVSelector& sel, const HVValue& arg, HVValue& result) override;

 private:
  HVObject* delegateOfObject() const;
  HVWeak<HVObject> object_;
};
